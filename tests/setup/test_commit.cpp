/*
 * Exercises the standard catalogue and CommitStandardSettings on a Parameter channel held in
 * memory. Each test builds a fresh Channel, commits a StandardSettings made by Settings, then
 * reads back fields, arrays and header texts through Text. Refused commits are checked to leave
 * the channel untouched. Accepted ones are traced into level tables, criteria, file extensions,
 * control-load flags and rotating values. The RunningTest fixture points the platform file root at
 * a per-process temporary directory, so a commit during a running test can rewrite the test file
 * and the parameter file on disk, and both are loaded back and compared.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <ostream>
#include <unistd.h>

#include "model/datafiles.h"
#include "model/parameter.h"
#include "platform/fs/fs.h"
#include "setup/catalogue.h"
#include "setup/standard_commit.h"
#include "tests/header_text.h"

namespace {

// A channel with a header-record image and its parameter list, no test under way.
struct Channel {
  Parameter p;
  // Defaults are filled first so every item index the tests read or set exists. The blank image of
  // kHeaderRecordCount records gives header texts somewhere to land. fileLoaded 1 marks a set-up
  // in progress, which ControlLoadChangeFlags varies.
  Channel() {
    p.ParameterList.extendWithDefaults();
    p.testRecords.assign(kHeaderRecordCount, JDQFile::BlankTestRecord());
    p.fileLoaded = 1;
    p.channelName = "1";
    p.testType = 1;
  }
};

// Sets only the four loads the commit compares and copies; every other StandardSettings field
// keeps its default, so tests assign any extras afterwards.
StandardSettings Settings(int code, float control, float step, float max) {
  StandardSettings s;
  s.code = code;
  s.controlLoad = control;
  s.singleStep = step;
  s.maxLoad = max;
  return s;
}

// ---------------------------------------------------------------------------------------------------
TEST(Catalogue, BuiltIntoTheChannelWithEveryPositionOffered) {
  Channel c;
  // A stale entry placed before building: the size of 83 afterwards shows the catalogue replaces
  // the list rather than appending to it.
  c.p.standards.push_back(StandardEntry{"old", "", 1, 99, 0});
  // Items 130 to 219 start at zero, so every offered flag comes from BuildStandardCatalogue; item
  // 213 = 130 + 83 sits just past the last position.
  for (int k = 130; k < 220; ++k) c.p.ParameterList.set(k, 0.0f);
  BuildStandardCatalogue(c.p);
  ASSERT_EQ(c.p.standards.size(), 83u);
  EXPECT_EQ(c.p.standards[0].name, "GB50007-2011单桩");
  // Positions are zero-based list indexes, not standard codes: position 32 carries code 9 with
  // test type 6.
  EXPECT_EQ(StandardAt(c.p, 32)->standardCode, 9);
  EXPECT_EQ(StandardAt(c.p, 32)->testType, 6);
  EXPECT_EQ(StandardAt(c.p, 82)->standardCode, 149);
  // Out-of-range positions, 83 and anything below zero, give nullptr.
  EXPECT_EQ(StandardAt(c.p, 83), nullptr);
  EXPECT_EQ(StandardAt(c.p, -1), nullptr);
  for (int pos = 0; pos < 83; ++pos) EXPECT_TRUE(IsStandardOffered(c.p, pos)) << pos;
  EXPECT_EQ(c.p.ParameterList.item(213), 0.0f);  // the flag after the last position is left alone
  // Codes listed twice, once per test type; the flag belongs to the position.
  EXPECT_EQ(StandardAt(c.p, 7)->standardCode, 33);
  EXPECT_EQ(StandardAt(c.p, 8)->standardCode, 33);
  // Clearing item 130 + 8 withdraws position 8 alone, though position 7 shares its code 33.
  c.p.ParameterList.set(130 + 8, 0.0f);
  EXPECT_TRUE(IsStandardOffered(c.p, 7));
  EXPECT_FALSE(IsStandardOffered(c.p, 8));
  // A flag of 0.5 does not offer position 12, so a value merely nonzero is not enough.
  c.p.ParameterList.set(130 + 12, 0.5f);
  EXPECT_FALSE(IsStandardOffered(c.p, 12));
}

TEST(Catalogue, HeaderTextsOfTheImage) {
  Channel c;
  JDQFile::SetHeaderText(c.p.testRecords, 67, 3, "1");
  const HeaderTextReader read = HeaderTextsOf(c.p.testRecords);
  EXPECT_EQ(read(67, 3), "1");
  EXPECT_EQ(read(100, 1), "");
}

// ---------------------------------------------------------------------------------------------------
struct RefusalCase {
  float control, max;
  bool accepted;
};
std::ostream& operator<<(std::ostream& os, const RefusalCase& c) { return os << c.control << " / " << c.max; }

class MaximumCheck : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(MaximumCheck, RefusedBeforeAnythingChanges) {
  const RefusalCase& k = GetParam();
  Channel c;
  c.p.testFilePath = "\\Storage Card\\T1.krv";
  c.p.levelLoads.fill(7.0f);
  c.p.stepLoad2 = 3.0f;
  // Code 62 turns .krv into .krs on acceptance, so the path shows whether the commit went through.
  // The prefilled level table, stepLoad2, standardCode and header 6/2 show a refusal changes none
  // of them.
  const StandardCommitResult r = CommitStandardSettings(c.p, Settings(62, k.control, 10, k.max));
  EXPECT_EQ(r.accepted, k.accepted);
  if (k.accepted) {
    EXPECT_EQ(r.message, "");
    EXPECT_EQ(c.p.testFilePath, "\\Storage Card\\T1.krs");
    EXPECT_EQ(c.p.stepLoad2.load(), 10.0f);
  } else {
    EXPECT_EQ(r.message, "当前控载值不允许超过最大加荷值！");
    EXPECT_EQ(c.p.testFilePath, "\\Storage Card\\T1.krv");
    EXPECT_EQ(c.p.levelLoads[0], 7.0f);
    EXPECT_EQ(c.p.stepLoad2.load(), 3.0f);
    EXPECT_EQ(c.p.standardCode.load(), 0);
    EXPECT_EQ(Text(c.p, 6, 2), "");
    EXPECT_FALSE(r.showMainWindow);
  }
}

// Equal loads pass and 99.99 is refused. A maximum a hair under 100, 99.999995f, is still
// accepted, so the check does not refuse every excess of a float step. A control load of 0 passes,
// and a negative maximum refuses a positive control load.
INSTANTIATE_TEST_SUITE_P(Loads, MaximumCheck,
                         ::testing::Values(RefusalCase{100, 99.99f, false}, RefusalCase{100, 100, true},
                                           RefusalCase{100, 99.999995f, true}, RefusalCase{0, 400, true},
                                           RefusalCase{10, -1, false}));

// With code 0, control 60, step 20 and max 200, the table runs 60, 100, 140, then 160, 180, 200,
// and unloads through 100 and 60 to 0. Index 9 keeps its -1 fill, so only the levels in use are
// written.
TEST(CommitStandard, LevelTablesAndUnloadingStepsByCode) {
  Channel c;
  c.p.levelLoads.fill(-1.0f);
  StandardSettings s = Settings(0, 60, 20, 200);
  s.unloadSteps = 5;
  ASSERT_TRUE(CommitStandardSettings(c.p, s).accepted);
  const float want[] = {60, 100, 140, 160, 180, 200, 100, 60, 0, -1};
  for (int k = 0; k < 10; ++k) EXPECT_FLOAT_EQ(c.p.levelLoads[static_cast<std::size_t>(k)], want[k]) << k;
  EXPECT_EQ(c.p.levelMinutes[14], 2);  // code 0 always unloads in two steps
  // The unload-step count reaches header text 28/1 as 2, not the requested 5.
  EXPECT_EQ(Text(c.p, 28, 1), "2");

  // Code 72 puts maxLoad at index 4 and extraValue at 14, reaching 0 by index 19. Here the five
  // requested unload steps are kept, and extraValue also becomes stepLoad4 and header text 20/3
  // with two decimals.
  s = Settings(72, 100, 100, 1000);
  s.extraValue = 2000;
  s.unloadSteps = 5;
  ASSERT_TRUE(CommitStandardSettings(c.p, s).accepted);
  EXPECT_FLOAT_EQ(c.p.levelLoads[4], 1000);
  EXPECT_FLOAT_EQ(c.p.levelLoads[14], 2000);
  EXPECT_FLOAT_EQ(c.p.levelLoads[19], 0);
  EXPECT_EQ(c.p.levelMinutes[14], 5);
  EXPECT_EQ(c.p.stepLoad4.load(), 2000.0f);
  EXPECT_EQ(Text(c.p, 20, 3), "2000.00");

  c.p.levelLoads.fill(-1.0f);
  ASSERT_TRUE(CommitStandardSettings(c.p, Settings(5, 100, 50, 500)).accepted);
  EXPECT_EQ(c.p.levelLoads[0], -1.0f);  // other standards keep the table
}

// Codes 62 and 144 turn .krv into .krs, 93 turns .krs into .krv, 77 turns .zph into .krv, and code
// 1 leaves the path alone. Empty paths, names without a dot and the .kr suffix stay as they are.
TEST(CommitStandard, TestFileExtension) {
  struct Case {
    int code;
    const char* before;
    const char* after;
  };
  const Case cases[] = {
      {62, "\\Storage Card\\A-1.krv", "\\Storage Card\\A-1.krs"},
      {144, "\\Storage Card\\A-1.krv", "\\Storage Card\\A-1.krs"},
      {93, "\\Storage Card\\A-1.krs", "\\Storage Card\\A-1.krv"},
      {77, "x.zph", "x.krv"},
      {62, "", ""},                 // no test file stays without one
      {62, "\\nandflash\\A1", "\\nandflash\\A1"},  // no extension to replace
      {62, "\\nandflash\\A1.kr", "\\nandflash\\A1.kr"},
      {1, "\\Storage Card\\A-1.krv", "\\Storage Card\\A-1.krv"},
  };
  for (const Case& k : cases) {
    Channel c;
    c.p.testFilePath = k.before;
    ASSERT_TRUE(CommitStandardSettings(c.p, Settings(k.code, 10, 10, 100)).accepted);
    EXPECT_EQ(c.p.testFilePath, k.after) << k.code << " " << k.before;
  }
}

// Codes 4 and 118 force settlement 0.1 with mode 1, codes 8 and 144 force 111 with mode 0, and
// code 1 keeps the typed 0.05/3 and 0.25/2. Each forced pair reaches both the normal and the over
// fields.
TEST(CommitStandard, CriteriaByCode) {
  struct Case {
    int code;
    float stable, overStable;
    int mode, overMode;
  };
  const Case cases[] = {{4, 0.1f, 0.1f, 1, 1}, {118, 0.1f, 0.1f, 1, 1}, {8, 111.0f, 111.0f, 0, 0},
                        {144, 111.0f, 111.0f, 0, 0}, {1, 0.05f, 0.25f, 3, 2}};
  for (const Case& k : cases) {
    Channel c;
    // Header 18/2 is prefilled with 9abc to show the commit replaces only its first character with
    // the mode digit.
    JDQFile::SetHeaderText(c.p.testRecords, 18, 2, "9abc");
    StandardSettings s = Settings(k.code, 10, 10, 100);
    s.stableSettlement = 0.05f;
    s.judgementMode = 3;
    s.overStableSettlement = 0.25f;
    s.overJudgementMode = 2;
    ASSERT_TRUE(CommitStandardSettings(c.p, s).accepted);
    EXPECT_FLOAT_EQ(c.p.stableSettlement.load(), k.stable) << k.code;
    EXPECT_EQ(c.p.criterionMode3.load(), k.mode) << k.code;
    EXPECT_FLOAT_EQ(c.p.altSettlement, k.overStable) << k.code;
    EXPECT_EQ(c.p.altCriterion4, k.overMode) << k.code;
    EXPECT_EQ(Text(c.p, 18, 2), std::string(1, char('0' + k.mode)) + "abc");  // first character only
    EXPECT_EQ(Text(c.p, 64, 1), std::string(1, char('0' + k.overMode)));
  }
  Channel c;
  // Forced settlements are written with two decimals: 0.1 appears as 0.10 in header texts 16/2 and
  // 63/1.
  ASSERT_TRUE(CommitStandardSettings(c.p, Settings(4, 10, 10, 100)).accepted);
  EXPECT_EQ(Text(c.p, 16, 2), "0.10");
  EXPECT_EQ(Text(c.p, 63, 1), "0.10");
}

TEST(CommitStandard, ScheduleLoadsAndChoicesWithTheirHeaderTexts) {
  Channel c;
  // Code 1 keeps every typed value, so this case traces each StandardSettings field to its
  // parameter and its header text.
  StandardSettings s = Settings(1, 25.5f, 25.5f, 204);
  s.refillLower = 12.25f;
  s.holdTime = 120.9f;
  s.judgeTime = 60;
  s.judgeCount = 2;
  s.overHoldTime = 30;
  s.overJudgeTime = 15;
  s.overJudgeCount = 1;
  s.loadIntervals = {5, 5, 5, 15, 15, 15, 30};
  s.unloadIntervals = {15, 15, 30, 30, 30, 30, 31};
  s.unloadSteps = 3;
  s.nonZeroTime = 60;
  s.zeroTime = 180;
  s.characteristic = 250;
  s.extraValue = 600;
  s.crossFlag = 1;
  s.overCrossFlag = 0;
  s.soilType = 1;
  s.refillUnitMode = 1;
  ASSERT_TRUE(CommitStandardSettings(c.p, s).accepted);

  EXPECT_EQ(c.p.controlLoad.load(), 25.5f);
  EXPECT_EQ(c.p.stepLoad1.load(), 12.25f);
  EXPECT_EQ(c.p.stepLoad2.load(), 25.5f);
  EXPECT_EQ(c.p.stepLoad3.load(), 204.0f);
  EXPECT_EQ(c.p.standardCode.load(), 1);
  EXPECT_EQ(c.p.holdMinutes.load(), 120);  // truncated
  EXPECT_EQ(c.p.judgeIntervalMinutes.load(), 60);
  EXPECT_EQ(c.p.judgeCount.load(), 2);
  EXPECT_EQ(c.p.altCriteria, (std::array<int, 3>{30, 15, 1}));
  // levelMinutes holds 17 entries in this order: the seven load intervals, the seven unload
  // intervals, the unload step count, then nonZeroTime and zeroTime.
  EXPECT_EQ(c.p.levelMinutes, (std::array<int, 17>{5, 5, 5, 15, 15, 15, 30, 15, 15, 30, 30, 30, 30, 31, 3, 60, 180}));
  EXPECT_EQ(c.p.levelMinutesLast, 250.0f);
  EXPECT_EQ(c.p.stepLoad4.load(), 600.0f);
  EXPECT_EQ(c.p.altCriterion5, 1);
  EXPECT_EQ(c.p.altCriterion6, 0);
  EXPECT_EQ(c.p.criterionMode2.load(), 1);
  EXPECT_EQ(c.p.criterionMode1.load(), 1);
  EXPECT_EQ(c.p.link.reloadPercent.load(), 1);

  // Each record/field pair maps to its expected text. Loads take two decimals, but refillLower
  // 12.25 shows as 12.2. Times, counts and choices appear as integers.
  const std::pair<std::pair<int, int>, const char*> texts[] = {
      {{4, 2}, "25.50"},  {{5, 2}, "12.2"},  {{6, 2}, "25.50"},  {{7, 2}, "204.00"}, {{69, 3}, "1"},
      {{13, 2}, "120"},   {{14, 2}, "60"},   {{15, 2}, "2"},     {{66, 1}, "30"},    {{67, 1}, "15"},
      {{68, 1}, "1"},     {{16, 1}, "5"},    {{21, 1}, "15"},    {{57, 1}, "30"},    {{22, 1}, "15"},
      {{27, 1}, "30"},    {{58, 1}, "31"},   {{28, 1}, "3"},     {{29, 1}, "60"},    {{30, 1}, "180"},
      {{71, 3}, "250.00"}, {{20, 3}, "600.00"}, {{17, 2}, "1"},  {{67, 3}, "1"},     {{65, 1}, "1"},
      {{69, 1}, "0"},
  };
  for (const auto& [at, want] : texts) EXPECT_EQ(Text(c.p, at.first, at.second), want) << at.first << "/" << at.second;
}

// procedureChanged and controlRequest report a control-load change. In a running test they become
// 1 and 2, and a change of 0.000001 counts as none. A set-up before the test clears the flag, and
// a stopped test not yet reset keeps 1 without a request.
TEST(CommitStandard, ControlLoadChangeFlags) {
  struct Case {
    bool running;
    bool setupOpen;
    float before, after;
    int changed, request;
  };
  const Case cases[] = {
      {false, true, 10, 20, 0, 0},   // before a test: the flag is cleared again
      {true, false, 10, 20, 1, 2},   // during a test: change the level
      {true, false, 10, 10.000001f, 0, 0},
      {false, false, 10, 20, 1, 0},  // a stopped test that has not been reset
  };
  for (const Case& k : cases) {
    Channel c;
    c.p.testRunning = k.running ? 1 : 0;
    c.p.fileLoaded = k.setupOpen ? 1 : 0;
    c.p.controlLoad = k.before;
    // Starts at 1 so each case shows the commit resets it. The main window is asked for only when
    // no test runs.
    c.p.pumpProcedure = 1;
    const StandardCommitResult r = CommitStandardSettings(c.p, Settings(1, k.after, 10, 1000));
    ASSERT_TRUE(r.accepted);
    EXPECT_EQ(c.p.procedureChanged.load(), k.changed) << k.before << "->" << k.after;
    EXPECT_EQ(c.p.controlRequest.load(), k.request);
    EXPECT_EQ(c.p.pumpProcedure.load(), 0);
    EXPECT_EQ(c.p.controlLoad.load(), k.after);
    EXPECT_EQ(r.showMainWindow, !k.running);
  }
}

TEST(CommitStandard, RotatingFrameValues) {
  struct Case {
    int type;
    float area, step;
    int value1, value2;
  };
  // For type 0 the expected values equal step × area × 8 cut to an integer, so 12.3 × 0.5 × 8 =
  // 49.2 gives 49. Type 1 ignores the area and gives 98, type 5 gives 0, and type 3 gives two
  // different values.
  const Case cases[] = {{0, 2.0f, 10.0f, 160, 160}, {0, 0.5f, 12.3f, 49, 49}, {1, 0, 12.3f, 98, 98},
                        {5, 0, 0.06f, 0, 0},       {3, 0, 50, 100, 200}};
  for (const Case& k : cases) {
    Channel c;
    c.p.testType = k.type;
    c.p.setupValue = k.area;
    ASSERT_TRUE(CommitStandardSettings(c.p, Settings(1, k.step, k.step, 1000)).accepted);
    EXPECT_EQ(c.p.rotatingValue1.load(), k.value1) << k.type << " " << k.step;
    EXPECT_EQ(c.p.rotatingValue2.load(), k.value2);
  }
}

// A running test: the file takes the new header texts and the parameter file the new values.
class RunningTest : public ::testing::Test {
 protected:
  // Each SetUp clears a per-process directory under the temp path and adds a nandflash folder. It
  // then points platform::fs at it, so the backslash paths below resolve there.
  void SetUp() override {
    root_ = std::filesystem::temp_directory_path() / ("setup-commit-" + std::to_string(::getpid()));
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_ / "nandflash");
    platform::fs::setRoot(root_);
  }
  void TearDown() override { std::filesystem::remove_all(root_); }
  std::filesystem::path root_;
};

TEST_F(RunningTest, RewritesTheFileHeaderAndSavesTheRotatingValues) {
  Channel c;
  c.p.boardFlag = 1;
  c.p.testFilePath = "\\nandflash\\S1-P1.krv";
  // boardFlag 1 selects the nandflash layout these paths use; the file must exist before the
  // running commit can rewrite its header.
  ASSERT_EQ(JDQFile::CreateTestFile(c.p.testFilePath, c.p.testRecords, c.p), 1);
  c.p.testRunning = 1;
  c.p.fileLoaded = 0;
  // Items 100 and 101 start at 100 and 200, so one differs from the computed rotating values and
  // forces a parameter-file save.
  c.p.ParameterList.set(100, 100.0f);
  c.p.ParameterList.set(101, 200.0f);

  const StandardCommitResult r = CommitStandardSettings(c.p, Settings(1, 25, 25, 200));
  ASSERT_TRUE(r.accepted);
  EXPECT_TRUE(r.headerTextsRewritten);
  EXPECT_TRUE(r.parameterFileSaved);  // rotating values 200 differ from the items
  EXPECT_FALSE(r.showMainWindow);
  EXPECT_EQ(c.p.ParameterList.item(100), 200.0f);
  EXPECT_EQ(c.p.ParameterList.item(101), 200.0f);
  // The save lands in krv7181.ini under nandflash, which the next step deletes to prove it is
  // written again.
  EXPECT_TRUE(platform::fs::isFile("\\nandflash\\krv7181.ini"));

  std::vector<TestRecord> disk;
  ASSERT_EQ(JDQFile::LoadTestFile(c.p.testFilePath, disk), 1);
  EXPECT_EQ(JDQFile::HeaderText(disk, 6, 2), "25.00");
  EXPECT_EQ(JDQFile::HeaderText(disk, 7, 2), "200.00");

  // Unchanged rotating values: every OK keeps the standard in the parameter file all the same, the
  // control load in item 24 with it.
  std::filesystem::remove(root_ / "nandflash" / "krv7181.ini");
  // Only the maximum changes to 300, yet the parameter file is still saved: item 27 takes the
  // maximum and item 24 the control load.
  const StandardCommitResult again = CommitStandardSettings(c.p, Settings(1, 25, 25, 300));
  EXPECT_TRUE(again.headerTextsRewritten);
  EXPECT_TRUE(again.parameterFileSaved);
  Parameter stored;
  stored.boardFlag = 1;
  std::string path;
  ASSERT_EQ(JDQFile::LoadParameterFile(path, "1", stored), 1);
  EXPECT_EQ(path, c.p.testFilePath);
  EXPECT_EQ(stored.ParameterList.item(27), 300.0f);
  EXPECT_EQ(stored.ParameterList.item(24), 25.0f);
  ASSERT_EQ(JDQFile::LoadTestFile(c.p.testFilePath, disk), 1);
  EXPECT_EQ(JDQFile::HeaderText(disk, 7, 2), "300.00");

  // The user-input standard keeps its typed schedule in the parameter file as well.
  StandardSettings user = Settings(9, 25, 25, 300);
  user.holdTime = 45;
  // Code 9 stores its typed schedule too: holdTime 45 reaches item 35 and the code itself item 51.
  const StandardCommitResult typed = CommitStandardSettings(c.p, user);
  EXPECT_TRUE(typed.parameterFileSaved);
  EXPECT_TRUE(platform::fs::isFile("\\nandflash\\krv7181.ini"));
  EXPECT_EQ(c.p.ParameterList.item(35), 45.0f);
  EXPECT_EQ(c.p.ParameterList.item(51), 9.0f);
}

}  // namespace
