/*
 * Tests how a channel's load coefficient is worked out, stored and previewed from a
 * sensor-and-jack entry. `ApplyLoadCoefficient` either writes the coefficient, method, counts and
 * sensor fields into the channel and its header text, or refuses with a message and leaves the
 * channel as it was. `PreviewCoefficient` takes the same entry and returns the coefficient to
 * three decimals, or "参数不全！" when it cannot. It can also fill the entry from a found database
 * record. Each worked case runs apply and then preview on the same entry, and each refused case
 * checks both calls together.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>

#include "calib/load_coefficient.h"
#include "model/datafiles.h"
#include "tests/header_text.h"

namespace {

// A channel with blank header records and known non-default values, so a refusal can be checked as
// leaving every one of them untouched.
struct Channel {
  Parameter p;
  explicit Channel(int sensorType) {
    p.testRecords.assign(kHeaderRecordCount, JDQFile::BlankTestRecord());
    p.forceSensorType = sensorType;
    p.sensorCoefficient = 1.5f;  // the stored sensitivity (kept by a 20S sensor)
    // 9.0 is not among the expected coefficients, so a change to it shows that something was
    // stored.
    p.headerFloat0 = 9.0f;
    p.jackText = "OLD";
    p.sensorText = "S-OLD";
    p.pressureMethod = 2;
  }
};

// An entry with fixed sensor and jack numbers. Modes "计算" and "回归方程" select the computed or
// regression path, and all values are text as typed in the dialog.
SensorJackEntry Entry(const char* mode, const char* range, const char* sens, const char* count, const char* out,
                      const char* pressure, const char* a = "", const char* b = "") {
  SensorJackEntry e;
  e.mode = mode;
  e.sensorNumber = "S-17";
  e.fullRange = range;
  e.sensitivity = sens;
  e.jackCount = count;
  e.ratedOutput = out;
  e.ratedPressure = pressure;
  e.constantA = a;
  e.coefficientB = b;
  e.jackNumber = "J-5";
  return e;
}

// `storedCount` is the jack setting expected after apply. It can differ from the typed count,
// which the header keeps as entered.
struct WorkedCase {
  const char* name;
  int sensorType;
  SensorJackEntry entry;
  std::string storedJacks;  // the channel's jack number before OK
  float k;
  int method;
  int storedCount;
  const char* record0;
  const char* preview;
};

std::ostream& operator<<(std::ostream& os, const WorkedCase& c) { return os << c.name; }

class Worked : public ::testing::TestWithParam<WorkedCase> {};

// A stored coefficient goes to both `headerFloat0` and header record 0, field 2, to six decimals.
// The method, 1 for computed and 3 for regression, goes to record 13, field 3. The full range, 80
// in every case, becomes the sensor setting.
TEST_P(Worked, CoefficientStoredAndPreviewed) {
  const WorkedCase& c = GetParam();
  Channel ch(c.sensorType);
  ch.p.jackText = c.storedJacks;
  const CoefficientResult r = ApplyLoadCoefficient(ch.p, c.entry);
  ASSERT_TRUE(r.stored) << r.message;
  EXPECT_FLOAT_EQ(r.coefficient, c.k);
  EXPECT_FLOAT_EQ(ch.p.headerFloat0, c.k);
  EXPECT_EQ(Text(ch.p, 0, 2), c.record0);
  EXPECT_EQ(ch.p.pressureMethod.load(), c.method);
  EXPECT_EQ(Text(ch.p, 13, 3), std::to_string(c.method));
  EXPECT_EQ(ch.p.jackSetting.load(), c.storedCount);
  // The typed count is kept as text even when the stored count differs: "0" stays "0" while the
  // setting becomes 1.
  EXPECT_EQ(Text(ch.p, 6, 1), c.entry.jackCount);
  EXPECT_EQ(ch.p.sensorText, "S-17");
  EXPECT_EQ(Text(ch.p, 9, 3), "S-17");
  EXPECT_EQ(ch.p.sensorSetting.load(), 80);
  EXPECT_EQ(Text(ch.p, 10, 3), "80");

  // The preview is passed the channel's jack text after apply, so a jack list written by apply is
  // what it reads.
  const PreviewResult v = PreviewCoefficient(c.sensorType, c.entry, PreviewFocus::None, std::nullopt, ch.p.jackText);
  EXPECT_EQ(v.result, 1);
  EXPECT_EQ(v.coefficientText, c.preview);
  EXPECT_EQ(v.message, "");
}

// "已选择" in the jack edit marks a list chosen in the selection dialog. Apply then keeps the
// channel's own jack text.
SensorJackEntry Listed(SensorJackEntry e) {
  e.jackNumber = "已选择";
  return e;
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, Worked,
    ::testing::Values(
        WorkedCase{"LoadCell", 0, Entry("计算", "80", "2.5", "2", "", ""), "", 1.25f, 1, 2, "1.250000", "1.250"},
        WorkedCase{"LoadCellNoJackCount", 0, Entry("计算", "80", "2.5", "0", "", ""), "", 2.5f, 1, 1, "2.500000",
                   "2.500"},
        WorkedCase{"Computed20S", 2, Entry("计算", "80", "", "1", "1000", "64"), "", 2.56f, 1, 1, "2.560000",
                   "2.560"},
        WorkedCase{"Computed10S", 1, Entry("计算", "80", "1.882", "2", "1000", "64"), "", 0.90336f, 1, 2,
                   "0.903360", "0.903"},
        WorkedCase{"Regression20SJackList", 2, Listed(Entry("回归方程", "80", "", "3", "", "", "-0.5", "0.05")),
                   "J1,J2,J3", 2.0f, 3, 3, "2.000000", "2.000"},
        WorkedCase{"Regression20SOneJack", 2, Entry("回归方程", "80", "", "3", "", "", "-0.5", "0.05"), "",
                   0.6666667f, 3, 3, "0.666667", "0.667"},
        WorkedCase{"Regression10S", 1, Entry("回归方程", "80", "2", "1", "", "", "0.2", "0.05"), "", 1.5f, 3, 1,
                   "1.500000", "1.500"}));

// Each sensor kind writes its own fields. A load cell stores its sensitivity in record 11, field
// 3, and the typed jack number in record 12. A 20S oil sensor keeps its old sensitivity, stores
// the rated output as B (record 15) and the rated pressure as A (record 14).
TEST(LoadCoefficient, FieldsOfEachKind) {
  Channel cell(0);
  ASSERT_TRUE(ApplyLoadCoefficient(cell.p, Entry("计算", "500", "2.5", "1", "", "")).stored);
  EXPECT_EQ(cell.p.sensorCoefficient.load(), 2.5f);
  EXPECT_EQ(Text(cell.p, 11, 3), "2.500");
  EXPECT_EQ(cell.p.jackText, "J-5");
  EXPECT_EQ(Text(cell.p, 12, 1), "J-5");

  Channel oil20(2);
  ASSERT_TRUE(ApplyLoadCoefficient(oil20.p, Entry("计算", "80", "9", "1", "1000", "63.5")).stored);
  EXPECT_EQ(oil20.p.sensorCoefficient.load(), 1.5f);  // a 20S sensor keeps its stored sensitivity
  EXPECT_EQ(Text(oil20.p, 11, 3), "");
  EXPECT_EQ(oil20.p.jackCoefficientB.load(), 1000.0f);
  EXPECT_EQ(Text(oil20.p, 15, 1), "1000");
  EXPECT_EQ(oil20.p.jackCoefficientA.load(), 63.5f);
  EXPECT_EQ(Text(oil20.p, 14, 1), "63.50");

  // The regression mode stores constant a as C and coefficient b as D, both to six decimals, in
  // field 3 of records 15 and 16.
  Channel reg(2);
  ASSERT_TRUE(ApplyLoadCoefficient(reg.p, Entry("回归方程", "80", "", "1", "", "", "-0.5", "0.05")).stored);
  EXPECT_EQ(reg.p.jackCoefficientC.load(), -0.5f);
  EXPECT_EQ(Text(reg.p, 15, 3), "-0.500000");
  EXPECT_EQ(reg.p.jackCoefficientD.load(), 0.05f);
  EXPECT_EQ(Text(reg.p, 16, 3), "0.050000");

  // The selection dialog's list stays in the channel.
  Channel listed(2);
  listed.p.jackText = "J1,J2";
  ASSERT_TRUE(ApplyLoadCoefficient(listed.p, Listed(Entry("回归方程", "80", "", "2", "", "", "0", "0.1"))).stored);
  EXPECT_EQ(listed.p.jackText, "J1,J2");
  EXPECT_EQ(Text(listed.p, 12, 1), "J1,J2");
}

// Record 12, field 1 holds 20 bytes of the jack number with no terminator. The rest runs on into
// record 19, field 3, so 25 characters leave "JKLMN" there.
TEST(LoadCoefficient, LongJackNumberRunsOnIntoRecord19) {
  Channel ch(0);
  JDQFile::SetHeaderText(ch.p.testRecords, 19, 3, "stale");
  SensorJackEntry e = Entry("计算", "80", "2", "1", "", "");
  e.jackNumber = "J0123456789ABCDEFGHIJKLMN";  // 25 characters
  ASSERT_TRUE(ApplyLoadCoefficient(ch.p, e).stored);
  EXPECT_EQ(std::string(ch.p.testRecords[12].text1, 20), "J0123456789ABCDEFGHI");  // no terminator
  EXPECT_EQ(Text(ch.p, 19, 3), "JKLMN");

  // 100 characters are cut to 79, that is 20 in record 12 and 59 in record 19.
  e.jackNumber = std::string(100, '7');  // at most 79 bytes are kept
  ASSERT_TRUE(ApplyLoadCoefficient(ch.p, e).stored);
  EXPECT_EQ(Text(ch.p, 19, 3), std::string(59, '7'));

  e.jackNumber = "J2";
  ASSERT_TRUE(ApplyLoadCoefficient(ch.p, e).stored);
  EXPECT_EQ(Text(ch.p, 12, 1), "J2");
  // A short number still clears record 19, so no tail of an older long number remains.
  EXPECT_EQ(Text(ch.p, 19, 3), "");  // emptied
}

// Each refusal case breaks one condition and names the message the user is shown for it.
struct RefusalCase {
  const char* name;
  int sensorType;
  SensorJackEntry entry;
  const char* message;
};

std::ostream& operator<<(std::ostream& os, const RefusalCase& c) { return os << c.name; }

class Refused : public ::testing::TestWithParam<RefusalCase> {};

// After a refusal the channel keeps every value set by `Channel`, and no header text field in
// fields 1 to 3 of any record is written.
TEST_P(Refused, ChannelKeepsWhatItHad) {
  const RefusalCase& c = GetParam();
  Channel ch(c.sensorType);
  const CoefficientResult r = ApplyLoadCoefficient(ch.p, c.entry);
  EXPECT_FALSE(r.stored);
  EXPECT_EQ(r.message, c.message);
  EXPECT_EQ(ch.p.headerFloat0, 9.0f);
  EXPECT_EQ(ch.p.jackText, "OLD");
  EXPECT_EQ(ch.p.sensorText, "S-OLD");
  EXPECT_EQ(ch.p.pressureMethod.load(), 2);
  EXPECT_EQ(ch.p.sensorCoefficient.load(), 1.5f);
  // The check goes over every header record, so a partial write to any field before the refusal
  // would fail here.
  for (int k = 0; k < kHeaderRecordCount; ++k) {
    for (int f = 1; f <= 3; ++f) EXPECT_EQ(Text(ch.p, k, f), "") << k << "/" << f;
  }
  // The preview refuses to show a coefficient for the same entry.
  const PreviewResult v = PreviewCoefficient(c.sensorType, c.entry, PreviewFocus::None, std::nullopt, "");
  EXPECT_EQ(v.result, 0);
  EXPECT_EQ(v.coefficientText, "参数不全！");
  EXPECT_TRUE(v.messageFlag);
}

// Slope b is refused when it is zero, negative or as small as 0.000001. An oil range of 0.5 counts
// as not above zero. A rated pressure of 3e38 with an output of 1 yields a result the code rejects
// as invalid.
INSTANTIATE_TEST_SUITE_P(
    Values, Refused,
    ::testing::Values(
        RefusalCase{"LoadCellRange", 0, Entry("计算", "0", "2.5", "1", "", ""), "荷重传感器满量程值要求大于零！"},
        RefusalCase{"LoadCellCoefficient", 0, Entry("计算", "80", "0", "1", "", ""), "荷重传感器标定系数要求大于零！"},
        RefusalCase{"LoadCellNegative", 0, Entry("计算", "80", "-2.5", "1", "", ""), "荷重传感器标定系数要求大于零！"},
        RefusalCase{"OilRange", 2, Entry("计算", "0.5", "", "1", "1000", "64"), "油压传感器满量程值要求大于零！"},
        RefusalCase{"Sensitivity10S", 1, Entry("计算", "80", "0", "1", "1000", "64"), "油压传感器灵敏度要求大于零！"},
        RefusalCase{"RatedOutput", 2, Entry("计算", "80", "", "1", "0", "64"), "千斤顶额定出力值要求大于零！"},
        RefusalCase{"RatedPressure", 1, Entry("计算", "80", "2", "1", "1000", "-1"), "千斤顶额定油压值要求大于零！"},
        RefusalCase{"SlopeZero", 2, Entry("回归方程", "80", "", "1", "", "", "0", "0"), "千斤顶回归方程系数b不能为零！"},
        RefusalCase{"SlopeTiny", 2, Entry("回归方程", "80", "", "1", "", "", "0", "0.000001"),
                    "千斤顶回归方程系数b不能为零！"},
        RefusalCase{"SlopeNegative", 2, Entry("回归方程", "80", "", "1", "", "", "0", "-1"),
                    "千斤顶回归方程系数b不能为零！"},
        RefusalCase{"RegressionSensitivity", 1, Entry("回归方程", "80", "0", "1", "", "", "0", "0.05"),
                    "油压传感器灵敏度要求大于零！"},
        RefusalCase{"Overflow", 2, Entry("计算", "80", "", "1", "1", "300000000000000000000000000000000000000"),
                    "标定系数计算结果无效！"}));

// With no mode chosen, an oil sensor stores nothing and gives no message; only a load cell needs
// no mode.
TEST(LoadCoefficient, OilSensorWithoutModeStoresNothing) {
  Channel ch(1);
  const CoefficientResult r = ApplyLoadCoefficient(ch.p, Entry("", "80", "2", "1", "1000", "64", "0", "0.05"));
  EXPECT_FALSE(r.stored);
  EXPECT_EQ(r.message, "");
  EXPECT_EQ(ch.p.headerFloat0, 9.0f);
  EXPECT_EQ(ch.p.pressureMethod.load(), 2);
}

// A missing rated output or jack count, or a number typed as "2.", leaves the preview incomplete
// with an empty message but `messageFlag` set.
TEST(PreviewCoefficient, MissingEntries) {
  const SensorJackEntry entries[] = {
      Entry("计算", "80", "", "1", "", "64"),     // no rated output
      Entry("计算", "80", "2", "", "1000", "64"),  // no jack count
      Entry("计算", "80", "2.", "1", "1000", "64"),
  };
  for (const SensorJackEntry& e : entries) {
    const PreviewResult v = PreviewCoefficient(1, e, PreviewFocus::None, std::nullopt, "");
    EXPECT_EQ(v.result, 0);
    EXPECT_EQ(v.coefficientText, "参数不全！");
    EXPECT_EQ(v.message, "");
    EXPECT_TRUE(v.messageFlag);
  }
  // A load cell needs no jack data.
  EXPECT_EQ(PreviewCoefficient(0, Entry("计算", "80", "2", "1", "", ""), PreviewFocus::None, std::nullopt, "").result, 1);
}

// The four floats of a found record fill the field in focus. For the sensor number they are full
// range and sensitivity. For the jack number they are rated output and pressure in computed mode,
// or a and b in regression mode, and the preview is then recomputed.
TEST(PreviewCoefficient, FillsFromTheFoundDatabaseRecord) {
  const std::array<float, 4> sensor{80.0f, 1.882f, 0, 0};
  PreviewResult v = PreviewCoefficient(1, Entry("计算", "", "", "1", "1000", "64"), PreviewFocus::SensorNumber,
                                       sensor, "");
  EXPECT_EQ(v.entry.fullRange, "80");
  EXPECT_EQ(v.entry.sensitivity, "1.882");
  EXPECT_EQ(v.coefficientText, "1.807");  // 64 x 1.882 x 1200 / 80000

  v = PreviewCoefficient(2, Entry("计算", "", "", "1", "1000", "64"), PreviewFocus::SensorNumber, sensor, "");
  EXPECT_EQ(v.entry.fullRange, "80");
  EXPECT_EQ(v.entry.sensitivity, "");  // a 20S sensor has none

  const std::array<float, 4> jack{1500.0f, 63.5f, -0.5f, 0.05f};
  v = PreviewCoefficient(2, Entry("计算", "80", "", "1", "", ""), PreviewFocus::JackNumber, jack, "");
  EXPECT_EQ(v.entry.ratedOutput, "1500");
  EXPECT_EQ(v.entry.ratedPressure, "63.5");
  EXPECT_EQ(v.entry.constantA, "");
  v = PreviewCoefficient(2, Entry("回归方程", "80", "", "2", "", ""), PreviewFocus::JackNumber, jack, "");
  EXPECT_EQ(v.entry.constantA, "-0.5");
  EXPECT_EQ(v.entry.coefficientB, "0.05");
  EXPECT_EQ(v.entry.ratedOutput, "");
  EXPECT_EQ(v.coefficientText, "1.000");  // 0.05 x 40 / 2 jacks
  // The jack list exception reads the channel's stored number, not the edit.
  v = PreviewCoefficient(2, Entry("回归方程", "80", "", "2", "", ""), PreviewFocus::JackNumber, jack, "J1,J2");
  EXPECT_EQ(v.coefficientText, "2.000");

  // A load cell's dialog fills the jack fields of its mode too.
  v = PreviewCoefficient(0, Entry("计算", "80", "2", "1", "", ""), PreviewFocus::JackNumber, jack, "");
  EXPECT_EQ(v.entry.ratedOutput, "1500");
  EXPECT_EQ(v.entry.ratedPressure, "63.5");
  EXPECT_EQ(v.coefficientText, "2.000");
  v = PreviewCoefficient(0, Entry("回归方程", "80", "2", "1", "", ""), PreviewFocus::JackNumber, jack, "");
  EXPECT_EQ(v.entry.constantA, "-0.5");
  EXPECT_EQ(v.entry.coefficientB, "0.05");

  // Nothing found, nothing filled.
  v = PreviewCoefficient(2, Entry("计算", "80", "", "1", "", ""), PreviewFocus::JackNumber, std::nullopt, "");
  EXPECT_EQ(v.entry.ratedOutput, "");
  EXPECT_EQ(v.result, 0);
}

// A slope under the limit gives the regression message as well as the incomplete text, unlike
// entries that are merely missing.
TEST(PreviewCoefficient, SlopeTooSmall) {
  const PreviewResult v =
      PreviewCoefficient(2, Entry("回归方程", "80", "", "1", "", "", "0", "0.000001"), PreviewFocus::None,
                         std::nullopt, "");
  EXPECT_EQ(v.result, 0);
  EXPECT_EQ(v.message, "千斤顶回归方程系数b不能为零！");
  EXPECT_EQ(v.coefficientText, "参数不全！");
}

// A list needs a comma after the first character, so a leading comma or no comma means a single
// jack number.
TEST(IsJackList, CommaAfterTheFirstCharacter) {
  EXPECT_TRUE(IsJackList("J1,J2"));
  EXPECT_FALSE(IsJackList(",J2"));
  EXPECT_FALSE(IsJackList("J1"));
  EXPECT_FALSE(IsJackList(""));
}

}  // namespace
