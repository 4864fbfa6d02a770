/*
 * Checks that UpdateStateRecords writes a channel's running state into the header texts of its
 * test records, that the criteria texts appear only for some standards and options, and that
 * AppendTextExport appends export records to two UTF-16 text files. runningState fills a Parameter
 * with one known state; each running-state test starts from it, may change the standard or
 * options, calls UpdateStateRecords and reads the texts back through text(). The TextExport
 * fixture makes the card folder and sets the test file path, from whose name the S1.txt and
 * S1BL.txt paths follow.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "model/datafiles.h"
#include "model/header_table.h"
#include "model_fixture.h"
#include "platform/fs/fs.h"
#include "platform/text/text.h"

namespace {

// Seventy-four blank records hold every record the cases read. The values show the formatting: 250
// becomes "250.00", 12.5 becomes "12.50", and a zero counter (runCounters[1]) leaves its text
// empty. elapsedCounter needs more than 32 bits, so it must come back whole as "2240611200".
void runningState(Parameter& p) {
  p.testRecords.assign(74, JDQFile::BlankTestRecord());
  p.readingCount = 12;
  p.controlLoad = 250.0f;
  p.stepLoad3 = 12.5f;
  p.loadingPhase = 2;
  p.runCounters = {7, 0, 31};
  p.runCounter4 = 4;
  p.runSwitch1 = 5;
  p.runSwitch2 = 0;
  p.runValue = 1.005f;
  p.nextReadingSeconds = 3600;
  p.runCounter5 = 0;
  p.runQuestion = 2;
  p.stampTime.year = 2026;
  p.stampTime.month = 3;
  p.stampTime.day = 9;
  p.elapsedCounter = 2240611200LL;  // 2041-01-01: beyond 32 signed bits
  p.procedure.levelClockAt = 2240610000LL;
  p.stableSettlement = 0.1f;
  p.judgeIntervalMinutes = 30;
  p.criterionMode3 = 0;
  p.holdMinutes = 120;
  p.judgeCount = 2;
}

// Field is 1 to 3, one of the record's header texts, as the cases below use it.
std::string text(const Parameter& p, int rec, int field) { return JDQFile::HeaderText(p.testRecords, rec, field); }

}  // namespace

TEST(RunningState, WritesTheStateIntoItsHeaderTexts) {
  Parameter p;
  runningState(p);
  p.standardCode = 0;
  ASSERT_EQ(UpdateStateRecords(p), 1);
  const struct {
    int rec, field;
    const char* want;
  } cases[] = {
      {31, 2, "12"},   {4, 2, "250.00"}, {7, 2, "12.50"}, {41, 1, "2"},  {41, 3, "7"},
      {42, 3, ""},     {43, 3, "31"},    {44, 3, "4"},    {42, 1, "1"},  {43, 1, "1.00"},
      {44, 1, ""},     {45, 1, "3600"},  {46, 1, ""},     {46, 3, "2"},  {47, 1, "2026-03-09"},
      {56, 1, "2240611200"}, {56, 3, "2240610000"}, {16, 2, "0.10"},  {14, 2, "30"},   {18, 2, ""},   {13, 2, "120"},
      {15, 2, "2"},
  };
  for (const auto& c : cases) EXPECT_EQ(text(p, c.rec, c.field), c.want) << c.rec << "/" << c.field;
  // Each text written is one that the take-up of a file and its copy a reading apart knows as written
  // anew with every reading.
  for (int rec = 0; rec < 74; ++rec)
    for (int field = 1; field <= 3; ++field) {
      // An empty text counts as unwritten, so only the texts set above must appear in
      // kRunningStateTexts.
      if (text(p, rec, field).empty()) continue;
      const std::pair<int, int> written{rec, field};
      EXPECT_NE(std::find(std::begin(header_table::kRunningStateTexts), std::end(header_table::kRunningStateTexts), written),
                std::end(header_table::kRunningStateTexts))
          << rec << "/" << field;
    }

  // With no readings, record 31's second text is left as 20 zero bytes, not "0".
  p.readingCount = 0;
  UpdateStateRecords(p);
  EXPECT_EQ(std::string(p.testRecords[31].text2, 20), std::string(20, '\0'));
}

TEST(RunningState, CriteriaAreWrittenOnlyForTheirStandards) {
  struct Case {
    int standard, uploadOption, secondOption;
    bool written;
  };
  // Standards 0, 53 and 72 get their criteria whatever the options are. Standard 4 gets them only
  // with either option set. Standard 5 gets none, even with both set.
  const Case cases[] = {{0, 0, 0, true},  {53, 0, 0, true}, {72, 0, 0, true}, {4, 0, 0, false},
                        {4, 1, 0, true},  {4, 0, 1, true},  {5, 1, 1, false}};
  for (const Case& c : cases) {
    Parameter p;
    runningState(p);
    p.standardCode = c.standard;
    p.uploadOption = c.uploadOption;
    p.secondOption = c.secondOption;
    UpdateStateRecords(p);
    EXPECT_EQ(text(p, 13, 2), c.written ? "120" : "") << c.standard;
    EXPECT_EQ(text(p, 16, 2), c.written ? "0.10" : "") << c.standard;
  }
  Parameter shortList;
  runningState(shortList);
  // Setting up 40 records drops records 40 to 73. The call must still return 1 and write only the
  // records that remain.
  shortList.testRecords.resize(40);  // records 41.. missing: skipped, no crash
  EXPECT_EQ(UpdateStateRecords(shortList), 1);
}

class TextExport : public DeviceRoot {
 protected:
  void SetUp() override {
    DeviceRoot::SetUp();
    makeFolder("\\Storage Card\\");
    p_.testFilePath = "\\Storage Card\\S1.krv";
    p_.runCounters = {0, 0, 9};
  }
  TestRecord sample(int i, const char* stamp) {
    TestRecord r = JDQFile::BlankTestRecord();
    std::memcpy(r.text4, stamp, std::strlen(stamp));
    for (int k = 0; k < 18; ++k) r.valuesA[k] = static_cast<float>(i * 10 + k) + 0.125f;
    return r;
  }
  std::string utf16(const std::string& s) { return platform::text::utf8ToUtf16le(s); }
  Parameter p_;
};

TEST_F(TextExport, EvenSamplesGoToTxtAndOddOnesToBlTxt) {
  // Even-indexed samples go to S1.txt and odd ones to S1BL.txt. Each file counts its own lines
  // from 000, the 9 comes from runCounters[2], and each value is written with two decimals, so
  // 0.125 becomes "0.12". The short stamp "08:0" is padded with spaces to eight characters.
  p_.exportRecords = {sample(0, "08:00:01"), sample(1, "08:00:02"), sample(2, "08:0")};
  ASSERT_EQ(AppendTextExport(p_), 1);
  EXPECT_EQ(readAll("\\Storage Card\\S1.txt"),
            utf16("000,9,08:00:01,0.12,1.12,2.12,3.12,4.12,5.12\r\n\n"
                  "001,9,08:0    ,20.12,21.12,22.12,23.12,24.12,25.12\r\n\n"));
  EXPECT_EQ(readAll("\\Storage Card\\S1BL.txt"), utf16("000,9,08:00:02,10.12,11.12,12.12,13.12,14.12,15.12\r\n\n"));

  // A second call appends, its line counter starting again at 0.
  p_.exportRecords = {sample(3, "09:00:00")};
  ASSERT_EQ(AppendTextExport(p_), 1);
  const std::string txt = readAll("\\Storage Card\\S1.txt");
  EXPECT_EQ(txt.substr(txt.size() - utf16("000,9,09:00:00,30.12,31.12,32.12,33.12,34.12,35.12\r\n\n").size()),
            utf16("000,9,09:00:00,30.12,31.12,32.12,33.12,34.12,35.12\r\n\n"));
  EXPECT_EQ(readAll("\\Storage Card\\S1BL.txt").size(), utf16("000,9,08:00:02,10.12,11.12,12.12,13.12,14.12,15.12\r\n\n").size());
}

TEST_F(TextExport, EmptyListCreatesBothFilesAndBadPathsFail) {
  ASSERT_EQ(AppendTextExport(p_), 1);
  EXPECT_EQ(readAll("\\Storage Card\\S1.txt"), "");
  EXPECT_EQ(readAll("\\Storage Card\\S1BL.txt"), "");

  // A path with no folder part fails, and so does a folder that cannot be made.
  p_.testFilePath = "krv";
  EXPECT_EQ(AppendTextExport(p_), 0);
  p_.testFilePath = "\\No Card\\S1.krv";  // folder missing: cannot be created
  EXPECT_EQ(AppendTextExport(p_), 0);
}
