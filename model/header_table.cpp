// The table of the header records' settings.
#include "model/header_table.h"

#include <mutex>

#include "model/datafiles.h"
#include "model/helpers.h"
#include "model/standard_codes.h"
#include "platform/text/text.h"

namespace header_table {

namespace {

template <auto Member>
void setFloat(Parameter& p, double v) {
  p.*Member = static_cast<float>(v);
}
template <auto Member>
void setInt(Parameter& p, double v) {
  p.*Member = static_cast<int>(v);
}
template <std::size_t K>
void setLevelMinutes(Parameter& p, double v) {
  p.levelMinutes[K] = static_cast<int>(v);
}
template <std::size_t K>
void setAltCriterion(Parameter& p, double v) {
  p.altCriteria[K] = static_cast<int>(v);
}
void setControlLoad(Parameter& p, double v) {
  std::lock_guard<std::mutex> g(p.loadLock);
  p.controlLoad = static_cast<float>(v);
}
void setHeaderFloat0(Parameter& p, double v) { p.headerFloat0 = static_cast<float>(v); }

constexpr const char* kControlLoad = "控载值";
constexpr const char* kRunningState = "运行状态";
constexpr const char* kTestDate = "试验日期";
constexpr const char* kTestClock = "试验时钟";
constexpr const char* kZeroPoints = "传感器零点";
constexpr const char* kLoadingMode = "加载方式";
constexpr const char* kMaximumLoad = "最大加荷值";
constexpr const char* kCriteria = "稳定标准";
constexpr const char* kJackNumber = "千斤顶编号";

// A plain number the builder writes from an item and the restore reads back.
constexpr Field num(int record, int field, int item, const char* format, Read read, void (*apply)(Parameter&, double)) {
  return {record, field, item, Write::Number, format, 0, read, apply, Keeper::Item, nullptr};
}
// A field the running test may change past what the parameter file keeps, named as the operator is
// told it is in doubt.
constexpr Field named(Field f, const char* setting) {
  f.setting = setting;
  return f;
}
constexpr Field exact(int record, int field, int item, int decimals, void (*apply)(Parameter&, double)) {
  return {record, field, item, Write::Exact, nullptr, decimals, Read::Float, apply, Keeper::Item, nullptr};
}
// A text of an item that the restore's own code reads.
constexpr Field special(int record, int field, int item, Write write, const char* format) {
  return {record, field, item, write, format, 0, Read::Special, nullptr, Keeper::Item, nullptr};
}
// A text the header records alone keep.
constexpr Field kept(int record, int field, const char* setting, Read read = Read::Special,
                     void (*apply)(Parameter&, double) = nullptr) {
  return {record, field, -1, Write::None, nullptr, 0, read, apply, Keeper::Header, setting};
}

constexpr Field kFields[] = {
    // Set-up values and load steps.
    exact(3, 2, 23, 3, setFloat<&Parameter::setupValue>),
    {4, 2, 24, Write::Number, "%.2f", 0, Read::Float, setControlLoad, Keeper::Header, kControlLoad},
    num(5, 2, 25, "%.2f", Read::Float, setFloat<&Parameter::stepLoad1>),
    num(6, 2, 26, "%.2f", Read::Float, setFloat<&Parameter::stepLoad2>),
    named(num(7, 2, 27, "%.2f", Read::Float, setFloat<&Parameter::stepLoad3>), kMaximumLoad),
    num(20, 3, 97, "%.2f", Read::Float, setFloat<&Parameter::stepLoad4>),
    num(71, 3, 73, "%.2f", Read::Float, setFloat<&Parameter::levelMinutesLast>),
    // Criteria and timing.
    named(num(13, 2, 35, "%.0f", Read::Int, setInt<&Parameter::holdMinutes>), kCriteria),
    named(num(14, 2, 36, "%.0f", Read::Int, setInt<&Parameter::judgeIntervalMinutes>), kCriteria),
    named(num(15, 2, 37, "%.0f", Read::Int, setInt<&Parameter::judgeCount>), kCriteria),
    num(17, 2, 58, "%.0f", Read::Int, setInt<&Parameter::criterionMode1>),
    named(num(18, 2, 59, "%.0f", Read::Int, setInt<&Parameter::criterionMode3>), kCriteria),
    num(66, 1, 93, "%.0f", Read::Int, setAltCriterion<0>),
    num(67, 1, 94, "%.0f", Read::Int, setAltCriterion<1>),
    num(68, 1, 95, "%.0f", Read::Int, setAltCriterion<2>),
    num(64, 1, 91, "%.0f", Read::Int, setInt<&Parameter::altCriterion4>),
    num(28, 1, 52, "%.0f", Read::Int, setLevelMinutes<14>),
    num(29, 1, 53, "%.0f", Read::Int, setLevelMinutes<15>),
    num(30, 1, 54, "%.0f", Read::Int, setLevelMinutes<16>),
    named(num(16, 2, 38, "%.3f", Read::Float, setFloat<&Parameter::stableSettlement>), kCriteria),
    num(63, 1, 90, "%.3f", Read::Float, setFloat<&Parameter::altSettlement>),
    num(16, 1, 39, "%.0f", Read::Whole, setLevelMinutes<0>),
    num(17, 1, 40, "%.0f", Read::Whole, setLevelMinutes<1>),
    num(18, 1, 41, "%.0f", Read::Whole, setLevelMinutes<2>),
    num(19, 1, 42, "%.0f", Read::Whole, setLevelMinutes<3>),
    num(20, 1, 43, "%.0f", Read::Whole, setLevelMinutes<4>),
    num(21, 1, 44, "%.0f", Read::Whole, setLevelMinutes<5>),
    num(57, 1, 86, "%.0f", Read::Whole, setLevelMinutes<6>),
    num(22, 1, 45, "%.0f", Read::Whole, setLevelMinutes<7>),
    num(23, 1, 46, "%.0f", Read::Whole, setLevelMinutes<8>),
    num(24, 1, 47, "%.0f", Read::Whole, setLevelMinutes<9>),
    num(25, 1, 48, "%.0f", Read::Whole, setLevelMinutes<10>),
    num(26, 1, 49, "%.0f", Read::Whole, setLevelMinutes<11>),
    num(27, 1, 50, "%.0f", Read::Whole, setLevelMinutes<12>),
    num(58, 1, 87, "%.0f", Read::Whole, setLevelMinutes<13>),
    // Protection.
    num(8, 2, 28, "%.2f", Read::Float, setFloat<&Parameter::protection1>),
    num(9, 2, 29, "%.2f", Read::Float, setFloat<&Parameter::protection2>),
    num(10, 2, 30, "%.2f", Read::Whole, setInt<&Parameter::protectionSetting>),
    num(11, 2, 31, "%.2f", Read::Float, setFloat<&Parameter::protection3>),
    num(12, 2, 32, "%.2f", Read::Float, setFloat<&Parameter::protection4>),
    // Sensor and jack.
    num(12, 3, 11, "%.0f", Read::Int, setInt<&Parameter::forceSensorType>),
    num(13, 3, 60, "%.0f", Read::Int, setInt<&Parameter::pressureMethod>),
    num(14, 3, 61, "%.0f", Read::Int, setInt<&Parameter::pressureOption>),
    num(10, 3, 17, "%.0f", Read::Int, setInt<&Parameter::sensorSetting>),
    exact(11, 3, 18, 3, setFloat<&Parameter::sensorCoefficient>),
    num(6, 1, 15, "%.0f", Read::Int, setInt<&Parameter::jackSetting>),
    exact(14, 1, 13, 2, setFloat<&Parameter::jackCoefficientA>),
    exact(15, 1, 14, 0, setFloat<&Parameter::jackCoefficientB>),
    // Texts, characters and flags the restore reads by its own code.
    special(9, 3, 16, Write::NumberOrZero, "%.0f"),   // sensor number
    named(special(12, 1, 12, Write::NumberOrZero, "%.0f"), kJackNumber),  // running on into record 19 text3
    named(special(19, 3, 12, Write::None, nullptr), kJackNumber),
    // The regression coefficients: the calibration writes six decimals; the builder keeps every one.
    {15, 3, 62, Write::ExactOrZero, nullptr, 5, Read::Special, nullptr, Keeper::Item, nullptr},
    {16, 3, 63, Write::ExactOrZero, nullptr, 5, Read::Special, nullptr, Keeper::Item, nullptr},
    special(19, 2, 82, Write::Number, "%.2f"),
    special(17, 3, 68, Write::NumberOrZero, "%.0f"),
    special(18, 3, 69, Write::Number, "%.0f"),
    special(21, 2, 5, Write::Flag, nullptr),  // displacement channels 5-8
    special(22, 2, 6, Write::Flag, nullptr),
    special(23, 2, 7, Write::Flag, nullptr),
    special(24, 2, 8, Write::Flag, nullptr),
    special(31, 1, 1, Write::Flag, nullptr),  // displacement channels 1-4
    special(32, 1, 2, Write::Flag, nullptr),
    special(33, 1, 3, Write::Flag, nullptr),
    special(34, 1, 4, Write::Flag, nullptr),
    special(32, 2, 10, Write::Number, "%.0f"),  // loading mode
    special(36, 1, 64, Write::None, nullptr),   // test type character
    special(65, 1, 92, Write::Flag, nullptr),
    special(67, 3, 89, Write::Flag, nullptr),
    special(69, 1, 96, Write::Flag, nullptr),
    special(69, 3, 51, Write::Number, "%.0f"),  // standard code
    {7, 3, -1, Write::None, nullptr, 0, Read::Special, nullptr, Keeper::Identity, nullptr},  // serial number
    {8, 1, -1, Write::None, nullptr, 0, Read::Special, nullptr, Keeper::Identity, nullptr},  // pile label
    {8, 3, -1, Write::None, nullptr, 0, Read::Special, nullptr, Keeper::Identity, nullptr},  // pile number
    {0, 2, -1, Write::None, nullptr, 0, Read::Float, setHeaderFloat0, Keeper::Nothing, nullptr},
    {0, 2, -1, Write::None, nullptr, 0, Read::Int, setInt<&Parameter::headerValue0>, Keeper::Nothing, nullptr},
    {2, 2, -1, Write::None, nullptr, 0, Read::Int, setInt<&Parameter::headerValue2>, Keeper::Nothing, nullptr},
    // What the header records alone keep.
    kept(30, 2, kLoadingMode),  // automatic loading
    kept(9, 1, kTestDate),
    kept(47, 1, kTestDate),
    kept(51, 1, kTestClock),
    kept(41, 1, kRunningState),
    kept(41, 3, kRunningState),
    kept(42, 1, kRunningState),
    kept(42, 3, kRunningState),
    kept(43, 1, kRunningState),
    kept(43, 3, kRunningState),
    kept(44, 1, kRunningState),
    kept(44, 3, kRunningState),
    kept(45, 1, kRunningState),
    kept(46, 1, kRunningState),
    kept(46, 3, kRunningState),
    kept(56, 1, kRunningState),
    kept(56, 3, kRunningState),
    // The zero points, offsets and directions of the force sensor and gauges 1-8 taken at the start
    // (entries 0-8 of the three tables: records 33-41, 46-54 and 59-67, text2; entries 9-11 are kept
    // by nothing).
    kept(33, 2, kZeroPoints), kept(34, 2, kZeroPoints), kept(35, 2, kZeroPoints), kept(36, 2, kZeroPoints),
    kept(37, 2, kZeroPoints), kept(38, 2, kZeroPoints), kept(39, 2, kZeroPoints), kept(40, 2, kZeroPoints),
    kept(41, 2, kZeroPoints), kept(46, 2, kZeroPoints), kept(47, 2, kZeroPoints), kept(48, 2, kZeroPoints),
    kept(49, 2, kZeroPoints), kept(50, 2, kZeroPoints), kept(51, 2, kZeroPoints), kept(52, 2, kZeroPoints),
    kept(53, 2, kZeroPoints), kept(54, 2, kZeroPoints), kept(59, 2, kZeroPoints), kept(60, 2, kZeroPoints),
    kept(61, 2, kZeroPoints), kept(62, 2, kZeroPoints), kept(63, 2, kZeroPoints), kept(64, 2, kZeroPoints),
    kept(65, 2, kZeroPoints), kept(66, 2, kZeroPoints), kept(67, 2, kZeroPoints),
};

}  // namespace

std::span<const Field> Fields() { return kFields; }

namespace {
// The bit of each setting in the number that a test's header keeps of what is in doubt. The test files
// already written keep these bits: a setting keeps its bit for good, and a new one takes a new bit.
struct DoubtBit {
  int bit;
  const char* setting;
};
constexpr DoubtBit kDoubtBits[] = {{0, kAllSettings}, {1, kControlLoad},   {2, kMaximumLoad}, {3, kCriteria},
                                   {4, kJackNumber},  {5, kRunningState},  {6, kTestDate},    {7, kTestClock},
                                   {8, kZeroPoints},  {9, kLoadingMode}};
}  // namespace

const char* const kRunningStateSetting = kRunningState;

int DoubtMask(const std::vector<std::string>& settings) {
  int mask = 0;
  for (const DoubtBit& d : kDoubtBits)
    for (const std::string& s : settings)
      if (s == d.setting) mask |= 1 << d.bit;
  return mask;
}

std::vector<std::string> DoubtNames(int mask) {
  std::vector<std::string> names;
  for (const DoubtBit& d : kDoubtBits)
    if ((mask >> d.bit) & 1) names.emplace_back(d.setting);
  return names;
}

bool InDoubtWithoutItsRecord(const Field& f, int standard, const ::ParameterList& list) {
  if (f.setting == nullptr) return false;
  if (f.setting == kZeroPoints) {
    // Entry j of the tables of zero points (records 33 + j), offsets (46 + j) and directions (59 + j):
    // the force sensor's zero point (entry 0 of the first table), and those of the gauges in use.
    const int j = f.record >= 59 ? f.record - 59 : f.record >= 46 ? f.record - 46 : f.record - 33;
    return j == 0 ? f.record == 33 : list.item(j) == 1.0f;
  }
  if (f.keeper == Keeper::Header) return true;
  if (f.item == 27) return IsCyclicLateralStandard(standard);
  if (f.item == 35 || f.item == 36 || f.item == 37 || f.item == 38 || f.item == 59) return IsLevelCriteriaStandard(standard);
  if (f.item == 12 && list.item(12) == 0.0f) {
    // Item 12 holds the jack list as a number; 0 is also jacks in parallel, whose list reckons the
    // load from the oil pressure with the jack coefficients or the rating data.
    const float method = list.item(60);
    return method == 2.0f || method == 3.0f;
  }
  return false;
}

Form FormOf(int record, int field) {
  if ((record == 9 || record == 47) && field == 1) return Form::Date;
  // Texts the operator names (the sensor's number, the jacks' list running on from record 12 into 19).
  if ((record == 9 && field == 3) || (record == 12 && field == 1) || (record == 19 && field == 3)) return Form::Text;
  for (const Field& f : kFields)
    if (f.record == record && f.field == field) return f.keeper == Keeper::Identity || f.keeper == Keeper::Nothing ? Form::Text : Form::Number;
  return Form::Text;
}

std::vector<TestRecord> BuildFromSettings(const ::ParameterList& list, const std::string& serialNumber,
                                          const std::string& externalSerialNumber, const std::string& pileLabel) {
  using platform::text::format;
  std::vector<TestRecord> records(kHeaderRecordCount, JDQFile::BlankTestRecord());
  for (const Field& f : kFields) {
    if (f.item < 0) continue;
    const float v = list.item(f.item);
    switch (f.write) {
      case Write::None:
        break;
      case Write::Number:
        JDQFile::SetHeaderText(records, f.record, f.field, format(f.format, static_cast<double>(v)));
        break;
      case Write::NumberOrZero:
        // A fresh record's texts are zero bytes already.
        if (v != 0.0f) JDQFile::SetHeaderText(records, f.record, f.field, format(f.format, static_cast<double>(v)));
        break;
      case Write::Exact:
        JDQFile::SetHeaderText(records, f.record, f.field, ExactDecimalText(v, f.decimals));
        break;
      case Write::ExactOrZero:
        if (v != 0.0f) JDQFile::SetHeaderText(records, f.record, f.field, ExactDecimalText(v, f.decimals));
        break;
      case Write::Flag:
        JDQFile::SetHeaderText(records, f.record, f.field, v == 1.0f ? "1" : "0");
        break;
    }
  }
  JDQFile::SetHeaderText(records, 7, 3, serialNumber);
  JDQFile::SetHeaderText(records, 8, 1, pileLabel);
  JDQFile::SetHeaderText(records, 8, 3, externalSerialNumber);
  JDQFile::SetHeaderText(records, 30, 2, "1");
  const float type = list.item(64);
  for (int t : {1, 0, 2, 4, 5})
    if (type == static_cast<float>(t)) JDQFile::SetHeaderText(records, 36, 1, std::to_string(t));
  // The sensors' per-point tables start over: zero 0, offset 0, direction 1.
  for (int j = 0; j < 12; ++j) {
    JDQFile::SetHeaderText(records, 33 + j, 2, "0");
    JDQFile::SetHeaderText(records, 46 + j, 2, "0");
    JDQFile::SetHeaderText(records, 59 + j, 2, "1");
  }
  return records;
}

}  // namespace header_table
