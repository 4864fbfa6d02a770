/*
 * Checks that JDQFile::BuildHeaderRecords turns a Parameter's items and texts into 74 header
 * records with fixed marker, step and time bytes and zero-padded GBK text fields, and that these
 * records come back unchanged through a test file. knownSetup gives every stored item a value that
 * can be recognised in the output, expectedTexts lists the texts those values must produce by
 * record and field, and field picks one of a record's three text fields with its size. Further
 * tests cover single edge values, cutting an over-long text between characters, and the fixed bit
 * each doubtful setting owns in header_table's mask.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "model/datafiles.h"
#include "model/header_table.h"
#include "model_fixture.h"
#include "platform/text/text.h"

namespace {

// A known set-up: item k holds k + 0.25, flags and a few items set apart. The typed values that the
// restore reads back (plate area, sensitivity, rated pressure and output) keep their decimals.
void knownSetup(Parameter& p) {
  std::vector<float> items(ParameterList::kStoredCount);
  // The 0.25 makes each item recognisable: record 5 field 2 must read "25.25", while texts printed
  // without decimals, such as "15", show a field that takes the whole number.
  for (int k = 0; k < ParameterList::kStoredCount; ++k) items[k] = static_cast<float>(k) + 0.25f;
  for (int k : {1, 3, 6, 8, 89, 96}) items[k] = 1.0f;   // flags on
  // These are 0.5 rather than 0, so the build must compare with exactly 1 to count a flag as on;
  // EdgeValues checks the same rule on item 1.
  for (int k : {2, 4, 5, 7, 92}) items[k] = 0.5f;       // not exactly 1: off
  items[64] = 2.0f;                                     // self-balanced
  // This value reappears as the text "72" in record 69 field 3.
  items[51] = 72.0f;
  p.ParameterList.assign(items);
  p.serialNumber = "流水号123";
  p.pileLabel = "桩7";
  p.externalSerialNumber = "EXT-9";
}

using Key = std::tuple<int, int>;  // record, field

// Keys are (record, field); any field whose key is missing must hold nothing but zero bytes.
std::map<Key, std::string> expectedTexts() {
  std::map<Key, std::string> e = {
      {{3, 2}, "23.250"},   {{4, 2}, "24.25"},    {{5, 2}, "25.25"},     {{6, 1}, "15"},
      {{6, 2}, "26.25"},    {{7, 2}, "27.25"},    {{7, 3}, "流水号123"}, {{8, 1}, "桩7"},
      {{8, 2}, "28.25"},    {{8, 3}, "EXT-9"},    {{9, 2}, "29.25"},     {{9, 3}, "16"},
      {{10, 2}, "30.25"},   {{10, 3}, "17"},      {{11, 2}, "31.25"},    {{11, 3}, "18.250"},
      {{12, 1}, "12"},      {{12, 2}, "32.25"},   {{12, 3}, "11"},       {{13, 2}, "35"},
      {{13, 3}, "60"},      {{14, 1}, "13.25"},   {{14, 2}, "36"},       {{14, 3}, "61"},
      {{15, 1}, "14.25"},   {{15, 2}, "37"},      {{15, 3}, "62.25000"}, {{16, 1}, "39"},
      {{16, 2}, "38.250"},  {{16, 3}, "63.25000"}, {{17, 2}, "58"},      {{18, 2}, "59"},
      {{19, 2}, "82.25"},   {{17, 3}, "68"},      {{18, 3}, "69"},       {{20, 3}, "97.25"},
      {{21, 2}, "0"},       {{22, 2}, "1"},       {{23, 2}, "0"},        {{24, 2}, "1"},
      {{28, 1}, "52"},      {{29, 1}, "53"},      {{30, 1}, "54"},       {{30, 2}, "1"},
      {{31, 1}, "1"},       {{32, 1}, "0"},       {{33, 1}, "1"},        {{34, 1}, "0"},
      {{32, 2}, "10"},      {{36, 1}, "2"},       {{57, 1}, "86"},       {{58, 1}, "87"},
      {{63, 1}, "90.250"},  {{64, 1}, "91"},      {{65, 1}, "0"},        {{66, 1}, "93"},
      {{67, 1}, "94"},      {{68, 1}, "95"},      {{67, 3}, "1"},        {{69, 1}, "1"},
      {{69, 3}, "72"},      {{71, 3}, "73.25"},
  };
  // For example, j = 1 expects "40" in record 17 field 1, and j = 11 expects "50" in record 27.
  for (int j = 1; j <= 11; ++j) e[{16 + j, 1}] = std::to_string(39 + j);
  // Three runs of twelve records each: fields in records 33-44 and 46-57 read "0", and those in
  // 59-70 read "1".
  for (int j = 0; j < 12; ++j) {
    e[{33 + j, 2}] = "0";
    e[{46 + j, 2}] = "0";
    e[{59 + j, 2}] = "1";
  }
  return e;
}

// Fields 1 and 2 are the 20-byte text1 and text2; any other number selects the 60-byte text3. The
// size is returned through the reference.
const char* field(const TestRecord& r, int f, std::size_t& size) {
  size = f == 1 ? 20 : f == 2 ? 20 : 60;
  return f == 1 ? r.text1 : f == 2 ? r.text2 : r.text3;
}

}  // namespace

TEST(HeaderRecords, KnownSetupGivesTheTableTextsAndNothingElse) {
  Parameter p;
  knownSetup(p);
  // Starting with 100 records checks that the build replaces the list, since exactly 74 must
  // remain.
  p.testRecords.assign(100, TestRecord{});
  // Both sensor table entries start at values the build must reset: C[3] to 1 and A[2] to 0.
  p.sensorTableC[3] = -1;
  p.sensorTableA[2] = 5.0f;
  ASSERT_EQ(JDQFile::BuildHeaderRecords(p), 1);
  ASSERT_EQ(p.testRecords.size(), 74u);
  EXPECT_EQ(p.fileLoaded.load(), 1);
  EXPECT_EQ(p.sensorTableC[3].load(), 1);
  EXPECT_EQ(p.sensorTableA[2].load(), 0.0f);

  const std::map<Key, std::string> expected = expectedTexts();
  for (int k = 0; k < 74; ++k) {
    const TestRecord& r = p.testRecords[k];
    EXPECT_EQ(std::string(r.marker, 5), "11111") << k;
    EXPECT_EQ(std::string(r.stepMark, 5), "11111") << k;
    EXPECT_EQ(std::string(r.time, 5), "99999") << k;
    for (int f = 1; f <= 3; ++f) {
      const auto it = expected.find({k, f});
      // The expected texts are written in UTF-8 and converted, because the fields hold GBK bytes.
      const std::string want = it == expected.end() ? "" : platform::text::utf8ToGbk(it->second);
      std::size_t size = 0;
      const char* bytes = field(r, f, size);
      // The GBK text, then zero bytes to the end of the field.
      EXPECT_EQ(std::string(bytes, size), want + std::string(size - want.size(), '\0'))
          << "record " << k << " text" << f;
    }
  }
}

class HeaderFile : public DeviceRoot {};

TEST_F(HeaderFile, BuiltHeaderReadsBackFromTheFileByteForByte) {
  ASSERT_TRUE(platform::fs::createFolders("\\nandflash\\"));
  Parameter p;
  p.boardFlag = 1;
  knownSetup(p);
  JDQFile::BuildHeaderRecords(p);
  // The test file reads back as 75 records, so only the first 74, the header, are compared.
  ASSERT_EQ(JDQFile::CreateTestFile("\\nandflash\\H.krv", p.testRecords, p), 1);
  std::vector<TestRecord> back;
  ASSERT_EQ(JDQFile::LoadTestFile("\\nandflash\\H.krv", back), 1);
  ASSERT_EQ(back.size(), 75u);
  for (int k = 0; k < 74; ++k) {
    // memcmp covers every byte of the record, not just the text fields.
    EXPECT_EQ(std::memcmp(&back[k], &p.testRecords[k], sizeof(TestRecord)), 0) << k;
  }
  // HeaderText decodes the GBK field back to UTF-8.
  EXPECT_EQ(JDQFile::HeaderText(back, 7, 3), "流水号123");
  EXPECT_EQ(JDQFile::HeaderText(back, 8, 1), "桩7");
  EXPECT_EQ(JDQFile::HeaderText(back, 8, 3), "EXT-9");
}

TEST(HeaderRecords, EdgeValues) {
  struct Case {
    int item;
    float value;
    int record, field;
    std::string want;
  };
  // Each case changes one item of the known setup and checks one field; an empty want means the
  // field is all zero bytes.
  const Case cases[] = {
      {64, 3.0f, 36, 1, ""},            // no test type character
      {64, 0.0f, 36, 1, "0"},
      {62, 0.0f, 15, 3, ""},            // 60 zero bytes
      {62, 1.5f, 15, 3, "1.50000"},
      {12, 0.0f, 12, 1, ""},            // jacks in parallel: 20 zero bytes
      {1, 0.5f, 31, 1, "0"},
      {1, 1.0f, 31, 1, "1"},
  };
  for (const Case& c : cases) {
    Parameter p;
    knownSetup(p);
    p.ParameterList.set(c.item, c.value);
    JDQFile::BuildHeaderRecords(p);
    std::size_t size = 0;
    const char* bytes = field(p.testRecords[c.record], c.field, size);
    EXPECT_EQ(std::string(bytes, size), c.want + std::string(size - c.want.size(), '\0'))
        << "item " << c.item << " = " << c.value;
  }
}

TEST(HeaderRecords, LongTextsAreCutBetweenCharactersAndTerminated) {
  Parameter p;
  knownSetup(p);
  p.pileLabel = "桩桩桩桩桩桩桩桩桩桩桩桩";  // 24 GBK bytes for a 20-byte field
  JDQFile::BuildHeaderRecords(p);
  const TestRecord& r = p.testRecords[8];
  // Twelve two-byte characters make 24 bytes; a 20-byte field keeps 19 before its terminator, and
  // 19 bytes would split a character, so 9 characters (18 bytes) remain.
  EXPECT_EQ(JDQFile::HeaderText(p.testRecords, 8, 1), "桩桩桩桩桩桩桩桩桩");  // 18 bytes + zero
  EXPECT_EQ(r.text1[18], '\0');
  EXPECT_EQ(r.text1[19], '\0');
}

// The settings in doubt are kept in the test's header (record 45 text3) as a number with a bit for
// each: the test files already written keep these bits, so each setting keeps its bit for good.
TEST(HeaderRecords, EachSettingInDoubtKeepsItsBitInTheHeader) {
  // Each setting name is tied to a fixed bit; DoubtMask and DoubtNames must map the name and the
  // bit onto each other in both directions.
  const std::pair<const char*, int> bits[] = {{"试验设置", 0}, {"控载值", 1},   {"最大加荷值", 2}, {"稳定标准", 3},
                                              {"千斤顶编号", 4}, {"运行状态", 5}, {"试验日期", 6},   {"试验时钟", 7},
                                              {"传感器零点", 8}, {"加载方式", 9}};
  int all = 0;
  for (const auto& [setting, bit] : bits) {
    SCOPED_TRACE(setting);
    EXPECT_EQ(header_table::DoubtMask({setting}), 1 << bit);
    EXPECT_EQ(header_table::DoubtNames(1 << bit), std::vector<std::string>{setting});
    all |= 1 << bit;
  }
  // All ten bits together give back ten names, so no two settings share a bit.
  EXPECT_EQ(header_table::DoubtNames(all).size(), std::size(bits));
  EXPECT_EQ(header_table::DoubtMask({"运行状态", "控载值"}), (1 << 5) | (1 << 1));
  EXPECT_EQ(std::string(header_table::kRunningStateSetting), "运行状态");
}
