// The 74 header records of a test: the test's settings as texts in records 0..73.
#include <cstring>
#include <string>
#include <vector>

#include "model/datafiles.h"
#include "model/header_table.h"
#include "model/helpers.h"
#include "platform/text/text.h"

namespace {

// Field 1 selects text1, field 2 selects text2, and any other number selects text3. `size` is set
// to the chosen array's byte size, so callers never read or write past that field.
char* fieldOf(TestRecord& r, int field, std::size_t& size) {
  switch (field) {
    case 1: size = sizeof r.text1; return r.text1;
    case 2: size = sizeof r.text2; return r.text2;
    default: size = sizeof r.text3; return r.text3;
  }
}

// The const overload reuses the mutable one through const_cast. It only hands back a const
// pointer, so nothing is written through it.
const char* fieldOf(const TestRecord& r, int field, std::size_t& size) {
  return fieldOf(const_cast<TestRecord&>(r), field, size);
}

}  // namespace

namespace JDQFile {

// An index outside the vector gives an empty text. Otherwise the field's bytes are decoded from
// GBK, bounded by the field's size.
std::string HeaderText(const std::vector<TestRecord>& records, int index, int field) {
  if (index < 0 || static_cast<std::size_t>(index) >= records.size()) return {};
  std::size_t size = 0;
  const char* f = fieldOf(records[static_cast<std::size_t>(index)], field, size);
  return platform::text::getGbkField(reinterpret_cast<const std::uint8_t*>(f), size);
}

// An index outside the vector is ignored without any sign. The UTF-8 text is stored as GBK fitted
// to the field by putGbkField.
void SetHeaderText(std::vector<TestRecord>& records, int index, int field, const std::string& utf8) {
  if (index < 0 || static_cast<std::size_t>(index) >= records.size()) return;
  std::size_t size = 0;
  char* f = fieldOf(records[static_cast<std::size_t>(index)], field, size);
  platform::text::putGbkField(reinterpret_cast<std::uint8_t*>(f), size, utf8);
}

namespace {

// The first trailing text of a header record, as UTF-8 / written as GBK cut to its field.
std::string tail1Text(const std::vector<TestRecord>& r, int k) {
  if (k < 0 || static_cast<std::size_t>(k) >= r.size()) return {};
  const TestRecord& t = r[static_cast<std::size_t>(k)];
  // strnlen stops at the first zero byte or at the field's end, so a field filled to the brim
  // still yields a bounded text.
  return platform::text::gbkToUtf8(std::string(t.tail1, strnlen(t.tail1, sizeof t.tail1)));
}
void setTail1(std::vector<TestRecord>& r, int k, const std::string& utf8) {
  if (k < 0 || static_cast<std::size_t>(k) >= r.size()) return;
  TestRecord& t = r[static_cast<std::size_t>(k)];
  const std::string gbk = platform::text::gbkFit(utf8, sizeof t.tail1);
  // The whole tail is cleared first so that a shorter text leaves no bytes of the old one behind.
  // gbkFit bounds the copy to the field.
  std::memset(t.tail1, 0, sizeof t.tail1);
  std::memcpy(t.tail1, gbk.data(), gbk.size());
}

}  // namespace

// Copies chosen header texts into the tail1 of records 0 to 13. The order matters: tail 9 must be
// written before it is tested below, and tail 8 is cleared here so that only the branch starting
// with '1' fills it.
void FillHeaderExtraTexts(std::vector<TestRecord>& r, int testType, const std::string& versionText) {
  setTail1(r, 0, HeaderText(r, 0, 2));
  setTail1(r, 1, HeaderText(r, 9, 1));
  setTail1(r, 2, HeaderText(r, 8, 1));
  setTail1(r, 3, HeaderText(r, 12, 1));
  setTail1(r, 8, "");
  setTail1(r, 9, platform::text::truncateChars(HeaderText(r, 12, 3), 1));
  if (testType == 0) setTail1(r, 11, HeaderText(r, 3, 2));
  // rfind at position 0 is a starts-with test, so the branch is taken only when the one-character
  // tail 9 is "1".
  if (tail1Text(r, 9).rfind('1', 0) == 0) {
    setTail1(r, 4, HeaderText(r, 15, 1));
    setTail1(r, 5, HeaderText(r, 14, 1));
    setTail1(r, 6, HeaderText(r, 9, 3));
    setTail1(r, 7, HeaderText(r, 10, 3));
    setTail1(r, 8, HeaderText(r, 11, 3));
  } else {
    setTail1(r, 4, "");
    setTail1(r, 5, "");
    setTail1(r, 6, HeaderText(r, 17, 3));
    setTail1(r, 7, HeaderText(r, 18, 3));
  }
  setTail1(r, 10, HeaderText(r, 6, 1));
  setTail1(r, 12, "KRV718C-" + versionText);
  setTail1(r, 13, "0");
}

// Replaces testRecords wholesale with freshly built records. It then puts the parameter's own
// sensor tables into the same starting state and marks the file as loaded. It always returns 1.
int BuildHeaderRecords(Parameter& p) {
  p.testRecords = header_table::BuildFromSettings(p.ParameterList, p.serialNumber, p.externalSerialNumber, p.pileLabel);
  // The three per-point sensor tables start over with the header's: zero 0, offset 0, direction 1.
  for (std::size_t j = 0; j < 12; ++j) {
    p.sensorTableA[j] = 0.0f;
    p.sensorTableB[j] = 0.0f;
    p.sensorTableC[j] = 1;
  }
  p.fileLoaded = 1;
  return 1;
}

}  // namespace JDQFile
