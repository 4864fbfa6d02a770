// Sets the typed members of a channel from the header records of its test.
#include <cstring>
#include <string>
#include <vector>

#include "model/header_fields.h"
#include "model/header_table.h"
#include "model/helpers.h"
#include "model/level_table.h"
#include "model/opened_test.h"
#include "model/restore.h"
#include "platform/text/text.h"

using namespace header_fields;

namespace {

// The header keeps an identifier only as the number `value` ("%.0f"); keep the operator's text when
// the header holds nothing more than that number (or nothing at all).
void restoreIdentifier(std::string& member, float value, const std::string& header) {
  if (header.empty() || header == platform::text::format("%.0f", static_cast<double>(value))) return;
  member = header;
}

}  // namespace

void JDQFile::RestoreSettingsFromHeader(Parameter& p, std::vector<TestRecord>& records) {
  const int n = static_cast<int>(records.size());
  auto rec = [&](int i) -> const TestRecord* { return i < n ? &records[i] : nullptr; };

  // 1. Record counts: the first record without a reading, by each of its three marks.
  CountRecords(p, records);

  // The plain numbers of the header records, as the table of the header's settings places them.
  for (const header_table::Field& f : header_table::Fields()) {
    if (f.apply == nullptr || f.read == header_table::Read::Special) continue;
    const TestRecord* r = rec(f.record);
    if (r == nullptr) continue;
    const std::string t = f.field == 1 ? raw(r->text1) : f.field == 2 ? raw(r->text2) : raw(r->text3);
    switch (f.read) {
      case header_table::Read::Float: f.apply(p, StrToFloat(t)); break;
      case header_table::Read::Whole: f.apply(p, intPart(StrToFloat(t))); break;
      case header_table::Read::Int: f.apply(p, textToInt(t)); break;
      case header_table::Read::Special: break;
    }
  }

  // 2. Displacement channels.
  {
    int mask = 0;
    for (int k = 0; k < 8; ++k) {
      const TestRecord* r = rec(k < 4 ? 31 + k : 17 + k);
      if (r) p.displacementOn[k] = (k < 4 ? first(r->text1) : first(r->text2)) == '1' ? 1 : 0;
      if (p.displacementOn[k] == 1) mask |= 1 << k;
    }
    p.channelMask = mask;
    for (int k = 0; k < 8; ++k) p.displacementOnCopy[k] = p.displacementOn[k];
  }

  // 3. Identity texts.
  if (const TestRecord* r = rec(7)) p.serialNumber = text(r->text3);
  if (const TestRecord* r = rec(8)) {
    p.externalSerialNumber = text(r->text3);
    p.pileLabel = text(r->text1);
  }

  // 4. Test type.
  if (const TestRecord* r = rec(36)) {
    switch (first(r->text1)) {
      case '0': p.testType = 0; break;
      case '1': p.testType = 1; break;
      case '2': p.testType = 2; break;
      case '4': p.testType = 4; break;
      case '5': p.testType = 5; break;
      default: break;
    }
  }

  // 6. Criteria flags.
  if (const TestRecord* r = rec(67)) p.criterionMode2 = first(r->text3) == '0' ? 0 : 1;
  if (const TestRecord* r = rec(65)) p.altCriterion5 = first(r->text1) == '0' ? 0 : 1;
  if (const TestRecord* r = rec(69)) p.altCriterion6 = first(r->text1) == '0' ? 0 : 1;
  if (const TestRecord* r = rec(30)) p.criteriaFlag = first(r->text2) == '1' ? 1 : 0;

  // 7. Standard and the level loads of the standards with fixed levels.
  if (const TestRecord* r = rec(69)) {
    p.standardCode = toInt(r->text3);
    FillLevelTable(p.standardCode, p.stepLoad2, p.stepLoad3, p.stepLoad4, p.levelLoads);
  }

  // 9. Protection: the value of record 19 and whether it shows as other than 0.00.
  if (const TestRecord* r = rec(19)) {
    const float v = toFloat(r->text2);
    p.extraValue82 = v;
    std::string shown = platform::text::format("%0.2f", static_cast<double>(v));
    while (!shown.empty() && shown.back() == '0') shown.pop_back();
    if (!shown.empty() && shown.back() == '.') shown.pop_back();
    p.extraValue82Set = (shown.empty() || shown == "0") ? 0 : 1;
  }

  // 10. Controller number: item 83 as six digits.
  {
    const std::string whole = platform::text::format("%.0f", static_cast<double>(p.ParameterList.item(83)));
    long long v = std::strtoll(whole.c_str(), nullptr, 10);
    if (v > INT_MAX) v = INT_MAX;
    if (v < INT_MIN) v = INT_MIN;
    p.controllerNumber = platform::text::format("%.6d", static_cast<int>(v));
  }

  // 11. Loading mode.
  if (const TestRecord* r = rec(32)) {
    const char c = first(r->text2);
    p.loadingMode = (c == '1' || c == '2' || c == '3') ? c - '0' : 0;
  }

  // 12. Sensor and jack.
  if (const TestRecord* r = rec(9)) restoreIdentifier(p.sensorText, StrToFloat(p.sensorText), text(r->text3));
  if (const TestRecord* r = rec(15)) {
    const std::string s = raw(r->text3);
    p.jackCoefficientC = IsValidNumber(s) ? StrToFloat(s) : 0.0f;
  }
  if (const TestRecord* r = rec(16)) {
    const std::string s = raw(r->text3);
    p.jackCoefficientD = IsValidNumber(s) ? StrToFloat(s) : 0.0f;
  }
  if (const TestRecord* r = rec(12)) {
    // text1 of record 12 runs on into text3 of record 19: one text of at most 80 bytes.
    std::string jack(r->text1, sizeof r->text1);
    if (const TestRecord* r19 = rec(19)) jack.append(r19->text3, sizeof r19->text3);
    jack.resize(strnlen(jack.data(), jack.size()));
    restoreIdentifier(p.jackText, JackTextNumber(p.jackText), platform::text::gbkToUtf8(jack));
  }
}
