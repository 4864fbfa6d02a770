// A running state that the header records of a test's file and its copy lost (a record damaged in both)
// or hold in a form no procedure leaves: the test is taken up paused with the running state named in
// doubt and what going on will do, the state rebuilt from the test's readings; one "恢复试验" takes the
// test on as it would have gone: every reading at the standard's minute, no loading level ended before
// the standard allows, the cycles of a multi-cycle lateral test counted on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "tests/endtoend/instrument.h"
#include "tests/endtoend/take_up.h"

using namespace endtoend;

namespace {

// Damage of the storage in record k of a file: every byte but no marker.
void damage(std::string& bytes, int k, unsigned seed) {
  for (std::size_t i = 0; i < kRec; ++i)
    bytes[static_cast<std::size_t>(k) * kRec + i] = static_cast<char>(0x80 | (((i + seed) * 2654435761u) >> 11 & 0x7f));
}

// A header text written into record k of a file (field 1 at 82, 3 at 122), as its writers leave one.
void putText(std::string& bytes, int k, std::size_t offset, std::size_t size, const std::string& text) {
  std::string field(size, '\0');
  field.replace(0, text.size(), text);
  bytes.replace(static_cast<std::size_t>(k) * kRec + offset, size, field);
}

// Both files of channel 1's test changed alike by `change`.
template <class Change>
void changeBoth(Instrument& inst, Change change) {
  const std::string path = inst.ch(1).testFilePath;
  const std::string copy = JDQFile::BackupPathFor(path, 1);
  std::string file = bytesAt(inst, path), backup = bytesAt(inst, copy);
  change(file, 1);
  change(backup, 2);
  putBytes(inst, path, file);
  putBytes(inst, copy, backup);
}

}  // namespace

// A slow maintained test (JGJ106-2014) in its second level: the phase and level (record 41) or the
// reading clock (record 56) lost in both files, or a phase 0 with a question its standard never asks
// or with no question of that number. Taken up paused, named; after the operator's one tap the level
// goes on at the standard's minutes and it and the next level end only after 120 minutes.
TEST(RunningStateRebuilt, ASlowMaintainedTestGoesOnAtTheStandardsMinutes) {
  struct Case {
    const char* name;
    void (*change)(std::string&, unsigned);
  };
  const Case cases[] = {
      {"record 41 damaged in both", [](std::string& b, unsigned seed) { damage(b, 41, seed); }},
      {"record 56 damaged in both", [](std::string& b, unsigned seed) { damage(b, 56, seed); }},
      {"phase 0 with a question of the cyclic standards",
       [](std::string& b, unsigned) {
         putText(b, 41, 82, 20, "0");
         putText(b, 46, 122, 60, "1");
       }},
      {"phase 0 with a question no procedure asks",
       [](std::string& b, unsigned) {
         putText(b, 41, 82, 20, "0");
         putText(b, 46, 122, 60, "99");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Instrument inst;
    TestSetup t;  // JGJ106-2014 slow maintained: 400 kN, then 200 kN a level
    inst.start(1, t);
    Parameter& p = inst.ch(1);
    ASSERT_TRUE(inst.runUntil(
        [&] {
          const std::vector<Level> levels = levelsOf(readingsOf(p.testRecords));
          return levels.size() == 2 && levels[1].readings.size() == 5;
        },
        8.0));
    const std::array<int, 7> intervals = loadingIntervals(p);
    ASSERT_EQ(intervals, (std::array<int, 7>{5, 10, 15, 15, 15, 30, 30}));
    const int readings = p.readingCount;
    changeBoth(inst, c.change);

    takeUpInPlace(inst, 1);
    ASSERT_EQ(p.testRunning.load(), 1);
    EXPECT_EQ(p.paused.load(), 1);
    EXPECT_EQ(p.readingCount, readings);
    // The second level's readings stand at 0, 5, 15, 30, 45: the next at 60.
    EXPECT_EQ(settingsLine(p), "1#设置存疑：运行状态按第2级第60分钟续，核对后恢复试验！");
    inst.runFor(2.0);
    EXPECT_EQ(p.readingCount, readings) << "a test in doubt took a reading";

    // The operator goes on: the levels follow the standard's schedule.
    inst.procedure->TogglePause(p);
    EXPECT_EQ(p.paused.load(), 0);
    ASSERT_TRUE(inst.runUntil([&] { return levelsOf(readingsOf(p.testRecords)).size() >= 4; }, 16.0))
        << p.readingCount << " readings, phase " << p.loadingPhase.load();
    const std::vector<Level> levels = levelsOf(readingsOf(inst.loadFile(p.testFilePath)));
    for (std::size_t l = 0; l + 1 < levels.size(); ++l) {
      SCOPED_TRACE(testing::Message() << "level " << l + 1);
      std::vector<int> minutes;
      for (const Reading& r : levels[l].readings) minutes.push_back(r.minutes);
      EXPECT_EQ(minutes, scheduleTimes(intervals, minutes.size()));
      EXPECT_GE(minutes.back(), 120) << "the level ended before the standard allows";
    }
    EXPECT_EQ(p.link.levelNumber.load(), 4);
  }
}

// A multi-cycle lateral test (code 62) in the third cycle of its first load, its cycle count (record
// 44) lost in both files: the one tap goes on with the cycles counted on, five cycles of one reading at
// the load and one unloaded, counters 1 to 5, then the next load.
TEST(RunningStateRebuilt, ALateralTestCountsItsCyclesOn) {
  Instrument inst;
  TestSetup t = lateralTest();
  inst.start(1, t);
  Parameter& p = inst.ch(1);
  ASSERT_TRUE(inst.runUntil(
      [&] {
        return p.procedure.reloadCounter == 3 && p.loadingPhase.load() == 2 && p.procedure.readingClock == 0;
      },
      2.0));
  changeBoth(inst, [](std::string& b, unsigned seed) { damage(b, 44, seed); });

  takeUpInPlace(inst, 1);
  EXPECT_EQ(p.paused.load(), 1);
  EXPECT_EQ(settingsLine(p), "1#设置存疑：运行状态按第1级第2次循环续，核对后恢复试验！");
  inst.procedure->TogglePause(p);
  ASSERT_TRUE(inst.runUntil([&] { return p.link.levelNumber.load() == 2 && p.loadingPhase.load() >= 2; }, 2.0));

  const std::vector<TestRecord> records = inst.loadFile(p.testFilePath);
  const std::vector<Level> levels = levelsOf(readingsOf(records));
  ASSERT_EQ(levels.size(), 2u);
  EXPECT_FLOAT_EQ(levels[0].load, 100.0f);
  EXPECT_FLOAT_EQ(levels[1].load, 200.0f);
  std::vector<int> counters;
  for (const Reading& r : levels[0].readings)
    counters.push_back(static_cast<int>(records[static_cast<std::size_t>(r.index)].valuesA[13]));
  EXPECT_EQ(counters, (std::vector<int>{1, 1, 2, 2, 3, 3, 4, 4, 5, 5}));
}

// The status line names each setting in doubt with the value the test goes on with: on one line where
// they fit (about 38 Chinese characters), else on as many numbered lines as they need, which the status
// line shows in turns. The tap on "恢复试验" takes every one of them, so none may be left unnamed.
TEST(RunningStateRebuilt, EverySettingInDoubtIsNamedWithItsValueOnLinesThatFit) {
  Parameter p;
  p.channelName = "2";
  p.controlLoad = 400.0f;
  p.stepLoad3 = 1200.0f;
  p.stampTime.year = 2026;
  p.stampTime.month = 12;
  p.stampTime.day = 1;
  p.criteriaFlag = 1;
  p.backupCopy.runningStateNote = "按第3级第60分钟续";
  struct Case {
    std::vector<std::string> doubts;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {{}, {}},
      {{"传感器零点"}, {"2#设置存疑：传感器零点按0，核对后恢复试验！"}},
      {{"控载值", "运行状态"}, {"2#设置存疑：运行状态按第3级第60分钟续、控载值按400kN，核对后恢复试验！"}},
      {{"试验设置"}, {"2#设置存疑：试验设置按参数文件，核对后恢复试验！"}},
      {{"试验日期", "试验时钟", "加载方式"},
       {"2#设置存疑(1/2)：试验日期按2026-12-01、试验时钟按仪器时间，核对后恢复试验！",
        "2#设置存疑(2/2)：加载方式按自动加载，核对后恢复试验！"}},
      {{"运行状态", "控载值", "最大加荷值", "稳定标准", "千斤顶编号", "传感器零点"},
       {"2#设置存疑(1/3)：运行状态按第3级第60分钟续、控载值按400kN，核对后恢复试验！",
        "2#设置存疑(2/3)：最大加荷值按1200kN、稳定标准按设置，核对后恢复试验！",
        "2#设置存疑(3/3)：千斤顶编号按设置、传感器零点按0，核对后恢复试验！"}},
  };
  for (const Case& c : cases) {
    p.backupCopy.settingsInDoubt = c.doubts;
    const std::vector<std::string> lines = frontend::SettingsInDoubtTexts(p);
    EXPECT_EQ(lines, c.lines);
    for (const std::string& text : lines) {
      std::size_t width = 0;
      for (unsigned char ch : text) width += ch < 0x80 ? 1 : ch >= 0xC0 ? 2 : 0;
      EXPECT_LE(width, 76u) << text;
    }
  }
}
