// A whole test started from the test-control dialog and run to its end by the main window's main loop
// against a simulated controller and pile, checked in the files it leaves.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/queren.h"
#include "app/shizhuang_kongzhi.h"
#include "fixture.h"
#include "model/datafiles.h"
#include "model/helpers.h"
#include "setup/standard_commit.h"
#include "setup/timing.h"
#include "run_to_end_fixture.h"

using namespace apptest;

namespace {

class KongZhiWholeTest : public AppTest {};

// The set-up of channel 1 as the set-up dialogs leave it: a maintained load test (standard 4) from
// 300 kN in steps of 300 kN to 1500 kN on the standard's schedule, which `schedule` may change,
// uploads to the built-in module.
void setUpTest(Parameter& p, const std::function<void(StandardSettings&)>& schedule) {
  const std::string base = "\\Storage Card\\2026004-P9";
  p.controllerNumber = "000001";
  p.serialNumber = "2026004";
  p.pileLabel = "P9";
  p.testFilePath = base + ".krv";
  {
    std::lock_guard<std::mutex> lk(p.queueLock);
    p.moduleQueuePath = base + ".gps";
    p.boxQueuePath = base + ".gpsw";
  }
  p.testType = 1;
  p.loadingMode = 1;
  p.forceSensorType = 0;
  p.pressureMethod = 1;
  p.sensorCoefficient = 1.0f;
  p.jackSetting = 1;
  p.link.jackK = 1.0f;
  p.channelMask = 15;
  for (std::size_t i = 0; i < 4; ++i) p.displacementOn[i] = 1;
  for (auto& d : p.sensorTableC) d = 1;
  p.ParameterList.set(56, 0.0f);
  p.ParameterList.set(57, 1.0f);
  p.ParameterList.set(88, 1.0f);
  for (int k = 1; k <= 8; ++k) p.ParameterList.set(k, k <= 4 ? 1.0f : 0.0f);

  const StandardDefaults* d = FindStandardDefaults(4);
  ASSERT_NE(d, nullptr);
  const TimingRow row = StandardTimingTable()[static_cast<std::size_t>(d->row)];
  StandardSettings s;
  s.code = 4;
  s.controlLoad = 300.0f;
  s.refillLower = 5.0f;
  s.singleStep = 300.0f;
  s.maxLoad = 1500.0f;
  s.holdTime = static_cast<float>(row[kHoldTime]);
  s.judgeTime = static_cast<float>(row[kJudgeTime]);
  s.judgeCount = static_cast<float>(row[kJudgeCount]);
  s.stableSettlement = d->stableSettlement[0] ? static_cast<float>(std::atof(d->stableSettlement)) : 0.1f;
  s.judgementMode = d->mode;
  for (int k = 0; k < 6; ++k) {
    s.loadIntervals[static_cast<std::size_t>(k)] = static_cast<float>(row[static_cast<std::size_t>(kLoadInterval1 + k)]);
    s.unloadIntervals[static_cast<std::size_t>(k)] =
        static_cast<float>(row[static_cast<std::size_t>(kUnloadInterval1 + k)]);
  }
  s.loadIntervals[6] = static_cast<float>(row[kLoadInterval7]);
  s.unloadIntervals[6] = static_cast<float>(row[kUnloadInterval7]);
  s.unloadSteps = static_cast<float>(row[kUnloadSteps]);
  s.nonZeroTime = static_cast<float>(row[kNonZeroTime]);
  s.zeroTime = static_cast<float>(row[kZeroTime]);
  schedule(s);
  JDQFile::PackParameters(p, p.ParameterList);
  JDQFile::BuildHeaderRecords(p);
  ASSERT_TRUE(CommitStandardSettings(p, s).accepted);
  JDQFile::PackParameters(p, p.ParameterList);
  JDQFile::BuildHeaderRecords(p);
  JDQFile::SetHeaderText(p.testRecords, 7, 3, "2026004");
  JDQFile::SetHeaderText(p.testRecords, 8, 1, "P9");
  {
    std::lock_guard<std::mutex> lk(p.loadLock);
    p.loadingPhase = 0;
    p.previousLoad = 0.0f;
  }
}

// A quick test: the operator shortens the schedule to readings every 5 minutes, 15 minutes a level,
// half an hour at zero load.
void setUpQuickTest(Parameter& p) {
  setUpTest(p, [](StandardSettings& s) {
    s.loadIntervals.fill(5.0f);
    s.unloadIntervals.fill(5.0f);
    s.holdTime = 15.0f;
    s.judgeTime = 5.0f;
    s.nonZeroTime = 10.0f;
    s.zeroTime = 30.0f;
  });
}

}  // namespace

TEST_F(KongZhiWholeTest, AQuickTestStartedHereRunsToItsEndAgainstTheSimulator) {
  fsys::create_directories(root_ / "nandflash");
  fsys::create_directories(root_ / "Storage Card");
  // Every question of the run (the maximum load, the end of the test) is answered yes, every message
  // box closed.
  AnswerEverythingYes answers;
  std::vector<std::string>& asked = answers.asked;
  CMonitorDlg& w = startMain(1);
  Parameter& p = w.channel(1);
  setUpQuickTest(p);
  if (HasFatalFailure()) return;

  // The operator opens the test control from the main window and starts the test.
  ASSERT_TRUE(drv::tap(w, 1127));
  auto* dlg = dialog<ShiZhuangKongZhi>(MonitorSlot::ShiZhuangKongZhi);
  ASSERT_TRUE(dlg->isWindowVisible());
  ASSERT_TRUE(drv::tap(*dlg, ShiZhuangKongZhi::kStartEnd));
  ASSERT_EQ(p.testRunning.load(), 1);
  EXPECT_EQ(drv::text(*dlg, 1010), "试验进行中......");

  // The main loop runs the test; the simulated controller answers each tick's command.
  RunTestToItsEnd(p, "000001");
  ASSERT_EQ(p.testRunning.load(), 0) << "the test did not end";

  // The file and its backup copy hold the same readings: the five loading levels up to 1500 kN, the
  // unloading levels and the zero-load readings.
  const std::string path = "\\Storage Card\\2026004-P9.krv";
  std::string file, backup;
  ASSERT_TRUE(platform::fs::readFile(path, file));
  ASSERT_TRUE(platform::fs::readFile(JDQFile::BackupPathFor(path, 1), backup));
  EXPECT_EQ(file, backup);
  std::vector<TestRecord> r;
  ASSERT_EQ(JDQFile::LoadTestFile(path, r), 1);
  std::vector<float> levels;
  int readings = 0;
  for (const TestRecord& t : r) {
    if (std::memcmp(t.marker, "11111", 5) == 0) break;
    ++readings;
    if (std::memcmp(t.marker, "--:--", 5) == 0) levels.push_back(std::round(t.valuesA[0]));
  }
  ASSERT_GE(levels.size(), 6u);
  EXPECT_EQ(std::vector<float>(levels.begin(), levels.begin() + 5),
            (std::vector<float>{300.0f, 600.0f, 900.0f, 1200.0f, 1500.0f}));
  EXPECT_EQ(levels.back(), 0.0f);
  EXPECT_GT(r[static_cast<std::size_t>(readings - 1)].valuesA[2], 0.0f);  // the pile settled
  // One upload record per reading in the module's queue file.
  EXPECT_EQ(platform::fs::fileSize("\\Storage Card\\2026004-P9.gps"), static_cast<long long>(readings) * 128);
  // The test ended by itself: the channel holds no test after a restart, and the finished test is
  // the opened test.
  Parameter reloaded;
  reloaded.boardFlag = 1;
  std::string stored = "x";
  ASSERT_EQ(JDQFile::LoadParameterFile(stored, "1", reloaded), 1);
  EXPECT_TRUE(stored.empty());
  EXPECT_EQ(p.readingCount, readings);
  EXPECT_FALSE(asked.empty());
  // The dialog, activated again, offers a new start.
  ASSERT_TRUE(drv::tap(w, 1127));
  EXPECT_EQ(drv::text(*dlg, 1010), "试验未开始");
  EXPECT_EQ(drv::text(*dlg, ShiZhuangKongZhi::kStartEnd), "开始试验");
}

// The one-hour settlement beside a running test, looked at after every tick of a whole test and judged
// from the readings themselves: the readings of the level (from the one taken when the level's load
// was reached, at minute 0) with their minutes and settlements (the mean of the four gauges); the
// next reading is due one interval of the schedule after the last; the value is the settlement now
// less that of the last reading of the level at least an hour before the next one, and "— —" while
// the level has no such reading or the test is not in a loading level.
TEST_F(KongZhiWholeTest, TheOneHourSettlementShownIsThatOfTheLevelsLastHour) {
  fsys::create_directories(root_ / "nandflash");
  fsys::create_directories(root_ / "Storage Card");
  AnswerEverythingYes answers;
  CMonitorDlg& w = startMain(1);
  Parameter& p = w.channel(1);
  // The standard's own schedule, which the test judges by: readings at 5, 15 and 30 minutes, then
  // every quarter of an hour.
  const std::array<int, 7> intervals = {5, 10, 15, 15, 15, 15, 15};
  setUpTest(p, [&](StandardSettings& s) {
    for (std::size_t k = 0; k < 7; ++k) s.loadIntervals[k] = static_cast<float>(intervals[k]);
  });
  if (HasFatalFailure()) return;
  ASSERT_TRUE(drv::tap(w, 1307));  // channel 1 on screen
  ASSERT_TRUE(drv::tap(w, 1127));
  ASSERT_TRUE(drv::tap(*dialog<ShiZhuangKongZhi>(MonitorSlot::ShiZhuangKongZhi), ShiZhuangKongZhi::kStartEnd));
  ASSERT_EQ(p.testRunning.load(), 1);

  struct Reading {
    std::int64_t minute;
    float settlement;
  };
  std::vector<Reading> level;   // the readings of the current level
  std::int64_t levelStart = -1;  // the instrument time (s) of the level's minute 0
  int levelNumber = 0;
  int seen = 0;                  // records of the test looked at
  std::map<int, int> dueByLevel;  // ticks with a value due, by level
  int compacted = 0;  // the most records the rebuilt list stood behind the file's while a value was due
  int wrong = 0;
  bool unloading = false;
  auto nextMinute = [&] {
    return level.back().minute + intervals[std::min<std::size_t>(level.size() - 1, intervals.size() - 1)];
  };
  RunTestToItsEnd(p, "000001", [&] {
    const std::int64_t now = clk::localSeconds();
    for (; seen < p.readingCount; ++seen) {
      const TestRecord& r = p.testRecords[static_cast<std::size_t>(seen)];
      if (std::memcmp(r.marker, "--:--", 5) == 0) {
        level.clear();
        levelStart = -1;
        ++levelNumber;
        continue;
      }
      if ((static_cast<unsigned char>(r.tail2[0]) & 0x40u) != 0 || (static_cast<unsigned char>(r.tail2[5]) & 0x01u) != 0)
        continue;  // left out of the test's readings
      if (levelStart < 0) levelStart = now;
      float sum = 0.0f;
      for (int g = 0; g < 4; ++g) sum += r.valuesA[2 + g];
      const Reading reading{(now - levelStart + 30) / 60, RoundHalfEven(sum / 4.0f, 2)};
      const int phase = p.loadingPhase.load();
      if (!level.empty() && phase >= 1 && phase <= 4) {
        EXPECT_EQ(reading.minute, nextMinute()) << "level " << levelNumber << ": a reading off the schedule";
      }
      level.push_back(reading);
    }
    const int phase = p.loadingPhase.load();
    std::string expected = "— —";
    float value = 0.0f;
    if (phase >= 1 && phase <= 4 && !level.empty() && p.timeText != "— : — : —" && p.link.goodCount.load() > 3) {
      const std::int64_t next = nextMinute();
      for (auto it = level.rbegin(); it != level.rend(); ++it) {
        if (next - it->minute < 60) continue;
        value = RoundHalfEven(p.link.meanDisplacement.load(), 2) - it->settlement;
        expected = "";
        ++dueByLevel[levelNumber];
        compacted = std::max(compacted, p.readingCount - p.readingIndex);
        break;
      }
    }
    const std::string shown = drv::text(w, 1053);
    char* end = nullptr;
    const float number = std::strtof(shown.c_str(), &end);
    const bool isNumber = !shown.empty() && *end == '\0';
    const bool ok = expected.empty() ? isNumber && std::fabs(number - value) < 0.001f : shown == expected;
    if (!ok && ++wrong <= 5)
      ADD_FAILURE() << "level " << levelNumber << ", phase " << phase << ", " << level.size() << " readings, last at minute "
                    << (level.empty() ? -1 : level.back().minute) << ": shows " << shown << ", due "
                    << (expected.empty() ? std::to_string(value) : expected) << " (average "
                    << drv::text(w, 1024) << ")";
    unloading = phase >= 5;
    return !unloading;  // up to the end of the loading levels
  });
  ASSERT_TRUE(unloading) << "the test did not reach its unloading";
  EXPECT_EQ(wrong, 0);
  // The value was due in every loading level, the first one and those where the rebuilt readings stand
  // two or more records behind the file's.
  EXPECT_EQ(levelNumber, 5);
  for (int n = 1; n <= 5; ++n) EXPECT_GT(dueByLevel[n], 0) << "level " << n;
  EXPECT_GE(compacted, 5);
}
