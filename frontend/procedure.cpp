// Procedure actions: the pump's forced stop, the end of a test, the end of an unloading level, and
// pause and resume.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <mutex>

#include "frontend/procedure.h"

#include "frontend/command.h"
#include "model/computations.h"
#include "model/datafiles.h"
#include "model/header_fields.h"
#include "model/header_table.h"
#include "model/helpers.h"
#include "model/level_table.h"
#include "model/restore.h"
#include "model/opened_test.h"
#include "model/record_values.h"
#include "model/standard_codes.h"
#include "platform/clock/clock.h"
#include "platform/text/text.h"

namespace frontend {

namespace {

int hundredths(float x) { return toIntSaturated(static_cast<float>(x * 100.0f + 0.5f)); }
int thousandths(float x) { return toIntSaturated(static_cast<float>(x * 1000.0f + 0.5f)); }

bool in(int code, std::initializer_list<int> set) { return std::find(set.begin(), set.end(), code) != set.end(); }

// Readings an intermediate unloading level needs before it is complete (0: never by count).
int unloadReadingsNeeded(int code) {
  if (IsOneCycleTableStandard(code)) return 4;
  if (in(code, {1, 2, 3, 5, 8, 10, 13, 14, 17, 18, 19, 31, 32, 33, 47, 57, 58, 60, 61, 63, 64, 65, 69, 70,
                71, 73, 74, 80, 82, 84, 85, 87, 88, 91, 93, 102, 115, 140, 144, 145}))
    return 3;
  if (in(code, {4, 7, 11, 118, 34, 46, 50, 53, 59, 72, 75, 77, 83, 86, 119, 120, 121})) return 2;
  if (in(code, {6, 16, 79, 122})) return 1;
  if (in(code, {12, 35, 45, 51, 52, 68, 78, 81, 103, 104})) return 4;
  if (code == 92) return 5;
  if (in(code, {89, 90})) return 6;
  return 0;
}

// The number at the start of a record's time field (minutes of the reading).
int timeNumber(const TestRecord& r) { return header_fields::toInt(r.time); }

// The readings of the current level among the test's recorded ones: those after its last level start.
int readingsOfLevel(const Parameter& p) {
  const int count = std::clamp(p.readingCount, 0, static_cast<int>(p.testRecords.size()));
  const std::vector<record_values::LevelStart> starts =
      record_values::LevelStarts(p.testRecords, count, record_values::SettingsOf(p, p.testRecords));
  int n = 0;
  for (int i = starts.empty() ? 0 : starts.back().index + 1; i < count; ++i)
    // A record the storage lost is no reading of the level.
    if (!record_values::isDamaged(p.testRecords[static_cast<std::size_t>(i)])) ++n;
  return n;
}

// A record the operator took by hand over the record after the last reading: the next reading goes
// over it, and it took no place in the schedule.
bool manualRecord(const TestRecord& r) {
  return record_values::holdsReading(r) && !record_values::isStepRecord(r) && record_values::timeIs(r, "99999");
}

// The clock of a reading's marker ("hh:mm"), in seconds of the day; -1 for none.
int clockOf(const TestRecord& r) {
  if (record_values::isStepRecord(r) || !record_values::holdsReading(r)) return -1;
  return ((r.marker[0] - '0') * 10 + (r.marker[1] - '0')) * 3600 + ((r.marker[3] - '0') * 10 + (r.marker[4] - '0')) * 60;
}

// The last instant at or before `now` (seconds) whose clock reads `clock` (seconds of the day), and the
// one nearest to `near`.
std::int64_t lastAt(std::int64_t now, int clock) {
  const std::int64_t day = now - ((now % 86400) + 86400) % 86400;
  const std::int64_t at = day + clock;
  return at > now ? at - 86400 : at;
}
std::int64_t nearestAt(std::int64_t near, int clock) { return lastAt(near + 43200, clock); }

// How wide a text stands on the status line, in halves of a Chinese character.
std::size_t widthOf(const std::string& utf8) {
  std::size_t w = 0;
  for (unsigned char c : utf8)
    if (c < 0x80) w += 1;
    else if (c >= 0xC0) w += 2;
  return w;
}

}  // namespace

void ClearPumpControl(Parameter& p) {
  LinkState& l = p.link;
  p.pumpCommand.store(0);
  l.manualOverride.store(0);
  l.autoLoading.store(0);
  l.pumpBlock.store(0);
  l.auxCountdown.store(0);
}

void ClearToIdle(Parameter& p) {
  ProcedureState& s = p.procedure;
  LinkState& l = p.link;
  std::lock_guard<std::mutex> lock(p.loadLock);
  p.testRunning.store(0);
  p.paused.store(0);
  // The test is no longer one to resume: a restore of the header records must not start it again.
  p.resumeMarker = 0;
  p.loadingPhase.store(0);
  p.previousLoad.store(0.0f);
  l.levelNumber.store(0);
  l.levelChange.store(0);
  l.reached.store(0);
  l.unloadStepCounter.store(0);
  s.levelCounter = 0;
  s.levelReadings = 0;
  s.levelStart = s.readingClock = s.useTarget = 0;
  s.waitingAfterStable = s.advanceRequested = 0;
  s.levelEndCounter = 0;
  s.reloadCounter = 1;
  s.standingQuestion = kNoQuestion;
  s.unloadLevelComplete = 0;
  // No reading is scheduled any more.
  s.readingIndex = 0;
  s.nextReadingAt = 0;
  s.levelClockAt = 0;
  s.catchUpTaken = 0;
  s.overdue = 0;
  p.nextReadingText = kNoReadingText;
  // The pump released, every mark of the next reading cleared.
  ClearPumpControl(p);
  p.pumpForcedStop.store(0);
  s.pumpStopKind = 0;
  s.pumpStopMark = 0;
  s.stopRelease = 0;
  s.alarmMarks.fill(0);
  s.pausedMark = 0;
  s.zeroingMarks.fill(0);
  s.settingsChanged = 0;
  s.scheduleBreak = 0;
  s.lateReading = 0;
  s.ownMinutes = -1;
  s.slotMinutes = -1;
  p.procedureChanged.store(0);
  // The alarms of the ended test: no pause asked for, nothing counting towards one, nothing shown.
  l.pauseRequest.fill(0);
  l.persistence.fill(0);
  l.pauseRequested.store(0);
  l.stopState.store(0);
  l.pressureDeviation.store(0);
  for (std::string& t : l.alarmText) t.clear();
  for (std::string* t : {&l.deviationText, &l.moduleText, &l.boxText, &l.gaugeText, &l.commText, &l.batteryText,
                         &l.configText, &l.backupText, &l.asideText, &l.restoredText})
    t->clear();
  l.takeUpTexts.clear();
  l.settingsTexts.clear();
  l.auxOutput.store(0);
}

int ChannelProcedure::TogglePumpStop(Parameter& p) {
  ProcedureState& s = p.procedure;
  if (p.pumpForcedStop.load() != 64) {
    p.pumpForcedStop.store(64);
    s.pumpStopKind = 1;
    s.pumpStopMark = 1;
    window_.setControlText(1038, "强停");
    window_.showControl(1038, true);
  } else if (s.pumpStopKind != 2) {
    ClearPumpControl(p);
    s.pumpStopKind = 0;
    s.pumpStopMark = 0;
    p.pumpForcedStop.store(0);
    p.link.stopState.store(0);
    if (p.pumpCommand.load() >= 1) {
      window_.setControlText(1038, "工作");
      window_.showControl(1038, false);
    } else {
      window_.setControlText(1038, "停止");
      window_.showControl(1038, true);
    }
  }
  p.link.manualOverride.store(0);
  p.link.autoLoading.store(0);
  const bool positive = p.controlLoad.load() > 0.0f;
  s.stopRelease = (!positive && p.pumpForcedStop.load() != 64) ? 1 : 0;
  return positive ? 1 : 0;
}

void ChannelProcedure::FinishTest(Parameter& p, const std::string& name) {
  ProcedureState& s = p.procedure;
  p.pollWhenIdle.store(1);
  const std::size_t slash = p.testFilePath.rfind('\\');
  s.lastTestFileName = slash == std::string::npos ? p.testFilePath : p.testFilePath.substr(slash + 1);
  // Readings the storage has not taken yet go on being written once it takes them, after the end too.
  if (CatchUpStorage(p) && channel1().alarmOn.load() == 0) alarmOn();
  ClearToIdle(p);
  KeepUnwrittenOfEndedTest(p);
  p.fileLoaded.store(1);
  p.testFilePath.clear();
  p.clockShift = 0;
  p.uploadStatus.store(0);

  // Queue files with nothing left to send go (the routine deletes an emptied file of an idle channel).
  const int routeCode = toIntSaturated(route() + 0.5f);
  std::int64_t none = QueueRecord::kNoSlot;
  if (routeCode == 0 || routeCode == 3) JDQFile::WriteQueueFile(name, 1, 0, p, &none);
  if (routeCode == 2 || routeCode == 3) JDQFile::WriteQueueFile(name, 1, 1, p, &none);

  for (std::size_t i = 0; i < p.texts.size(); ++i) p.texts[i].clear();
  for (std::size_t i = 0; i < 4; ++i) p.texts2[i].clear();

  p.ParameterList.set(24, 0.0f);  // the next test's set-up gives its own control load
  JDQFile::BuildHeaderRecords(p);
  JDQFile::PackParameters(p, p.ParameterList);
  JDQFile::RestoreFromHeader(p, p.testRecords);
  JDQFile::SaveParameterFile(p.testFilePath, p.channelName, p);

  if (s.lastTestFileName.empty()) return;
  JDQFile::LoadOpenedTest(p, GetDataRoot(ch_[0]->boardFlag.load()) + s.lastTestFileName);
}

void ChannelProcedure::CheckCycleEnd(Parameter& p, const std::string& name) {
  ProcedureState& s = p.procedure;
  const int i = s.readingIndex;
  const int code = p.standardCode.load();
  const float target = p.controlLoad.load();
  const float step = p.stepLoad2.load();

  // Time number of the last reading, and value 16 of it and of the reading three before it, at their
  // rebuilt positions (a reading left out of the rebuild takes none), as the stability judgement
  // reads them.
  const int last = p.readingIndex - 1;
  const std::vector<TestRecord>& r = p.testRecords;
  const bool haveLast = last >= 0 && static_cast<std::size_t>(last) < r.size();
  const int minutes = haveLast ? timeNumber(r[static_cast<std::size_t>(last)]) : 0;
  const float lastSettlement = haveLast ? r[static_cast<std::size_t>(last)].valuesA[16] : 0.0f;
  const bool haveEarlier = haveLast && last >= 3;
  const float earlierSettlement = haveEarlier ? r[static_cast<std::size_t>(last - 3)].valuesA[16] : 0.0f;

  if (target > 0.0f) {
    bool complete = false;
    const int needed = unloadReadingsNeeded(code);
    if (needed > 0) {
      complete = i >= needed;
    } else if (code == 15) {
      complete = i >= 5 && JDQFile::JudgeStableCycle(p) == 1;
    } else if (code == 48) {
      complete = i >= 4 && JDQFile::JudgeStableCycle(p) == 1;
    } else if (code == 9) {
      complete = minutes >= p.levelMinutes[15];
    }
    if (!complete) return;
    s.unloadLevelComplete = 0;
    if (IsOneCycleTableStandard(code)) {
      s.levelCounter = std::min(s.levelCounter + 1, 19);
      if (s.levelCounter > LastLevel(code)) {
        FinishTest(p, name);
      } else {
        setTarget(p, levelLoad(p, s.levelCounter));
      }
    } else if (code == 72) {
      const int before = s.levelCounter;
      s.levelCounter = std::min(s.levelCounter + 1, 20);
      if (s.levelCounter > 19) {
        FinishTest(p, name);
      } else if (before == 6) {
        secondCycleQuestion(p, name);
      } else {
        setTarget(p, levelLoad(p, s.levelCounter));
      }
    } else {
      const int n = p.levelMinutes[14];
      std::lock_guard<std::mutex> lock(p.loadLock);
      if (hundredths(target) - hundredths(step) * n < 1) {
        // The last intermediate level is done: unloading goes on to zero load.
        p.loadingPhase.store(5);
        p.controlLoad.store(0.0f);
      } else {
        p.controlLoad.store(target - static_cast<float>(n) * step);
      }
    }
    return;
  }

  // Zero load: the final readings decide when the test ends.
  bool ends = false;
  if (in(code, {3, 58, 88, 90, 102, 119, 121}) && i >= 3) {
    ends = haveEarlier && thousandths(earlierSettlement) - thousandths(lastSettlement) < 10;
  } else if ((code == 15 && i >= 5) || code == 48) {
    ends = JDQFile::JudgeStableCycle(p) == 1;
  } else if (code == 72 && i >= 2) {
    s.levelCounter = std::min(s.levelCounter + 1, 20);
    if (s.levelCounter > 19) {
      ends = true;
    } else if (s.levelCounter == 7) {
      secondCycleQuestion(p, name);
    } else {
      setTarget(p, levelLoad(p, s.levelCounter));
    }
  } else if (in(code, {73, 74}) && i >= 3) {
    ends = minutes >= p.levelMinutes[16] && haveEarlier && earlierSettlement - lastSettlement <= 0.25f;
  } else if (code == 11 || code == 118) {
    ends = JDQFile::JudgeStableCycle(p) == 1;
  } else if (code != 72) {
    ends = minutes >= p.levelMinutes[16];
  }
  if (ends) FinishTest(p, name);
}

// The first cycle of standard 72 is complete (its level counter, 6, counts on to 7): the second
// begins once the operator has turned the pump to loading.
void ChannelProcedure::secondCycleQuestion(Parameter& p, const std::string& name) {
  const int mode = p.loadingMode.load();
  const char* text = mode == 1 ? "# 第二次循环，先将油泵换向阀打到\r\n加载！然后确认."
                     : (mode == 2 || mode == 3) ? "# 第二次循环，比例双油路，\r\n5秒钟后自动卸载!"
                                                : "# 第二次循环，先保证油泵的加载状态\r\n，然后确认.";
  if (askStanding(p, kSecondCycleQuestion, name + text) == 1) {
    std::lock_guard<std::mutex> lock(p.loadLock);
    p.loadingPhase.store(1);
    p.controlLoad.store(levelLoad(p, p.procedure.levelCounter));
    p.judgeIntervalMinutes.store(15);
    p.holdMinutes.store(15);
    p.judgeCount.store(1);
  }
  writeRunningState(p);
}

bool SecondCycleFollows(const Parameter& p) {
  // CheckCycleEnd: an unloading level of standard 72 is complete after two readings, and the counter
  // at 6 (the first cycle's zero load) counts on to the second cycle, at any target load.
  return p.standardCode.load() == 72 && p.procedure.levelCounter == 6 &&
         p.procedure.readingIndex >= unloadReadingsNeeded(72);
}

std::vector<std::string> StatusLines(const std::string& head, const std::string& lead,
                                     const std::vector<std::string>& items, const std::string& tail) {
  if (items.empty()) return {};
  // The status line holds about 38 Chinese characters.
  constexpr std::size_t kLine = 76;
  // One line when all fit on it; else as many lines as they need, numbered, each naming what it holds
  // of them, so that the status line's turns name every one.
  auto join = [](std::vector<std::string>::const_iterator from, std::vector<std::string>::const_iterator to) {
    std::string all;
    for (auto i = from; i != to; ++i) all += (all.empty() ? "" : "、") + *i;
    return all;
  };
  const std::string single = head + lead + join(items.begin(), items.end()) + tail;
  if (widthOf(single) <= kLine) return {single};
  const std::size_t numbered = widthOf(head + "(9/9)" + lead + tail);
  std::vector<std::string> lines;
  for (auto i = items.begin(); i != items.end();) {
    auto j = i + 1;
    while (j != items.end() && numbered + widthOf(join(i, j + 1)) <= kLine) ++j;
    lines.push_back(join(i, j));
    i = j;
  }
  for (std::size_t n = 0; n < lines.size(); ++n)
    lines[n] = head + platform::text::format("(%zu/%zu)", n + 1, lines.size()) + lead + lines[n] + tail;
  return lines;
}

std::vector<std::string> SettingsInDoubtTexts(const Parameter& p) {
  const std::vector<std::string>& settings = p.backupCopy.settingsInDoubt;
  if (settings.empty()) return {};
  // The running state first: it says what going on with the test will do.
  std::vector<std::string> doubts(settings);
  std::stable_partition(doubts.begin(), doubts.end(),
                        [](const std::string& d) { return d == header_table::kRunningStateSetting; });
  std::vector<std::string> items;
  for (const std::string& d : doubts) {
    std::string item = d;
    if (d == header_table::kAllSettings) {
      item += "按参数文件";
    } else if (d == "控载值") {
      item += "按" + TrimmedLoad(p.controlLoad.load()) + "kN";
    } else if (d == "最大加荷值") {
      item += "按" + TrimmedLoad(p.stepLoad3.load()) + "kN";
    } else if (d == "稳定标准" || d == "千斤顶编号") {
      item += "按设置";
    } else if (d == header_table::kRunningStateSetting) {
      item += p.backupCopy.runningStateNote.empty() ? std::string("按记录") : p.backupCopy.runningStateNote;
    } else if (d == "试验日期") {
      item += platform::text::format("按%04d-%02d-%02d", p.stampTime.year, p.stampTime.month, p.stampTime.day);
    } else if (d == "试验时钟") {
      item += "按仪器时间";
    } else if (d == "传感器零点") {
      item += "按0";
    } else if (d == "加载方式") {
      item += p.criteriaFlag.load() != 0 ? "按自动加载" : "按手动加载";
    }
    items.push_back(std::move(item));
  }
  // The status line's turns name every one before the tap on "恢复试验" takes them all.
  return StatusLines(p.channelName + "#设置存疑", "：", items, "，核对后恢复试验！");
}

std::string ChannelProcedure::resumeFromReadings(Parameter& p) {
  using namespace record_values;
  namespace clk = platform::clock;
  ProcedureState& s = p.procedure;
  const std::vector<TestRecord>& records = p.testRecords;
  const int count = std::clamp(p.readingCount, 0, static_cast<int>(records.size()));
  const int code = p.standardCode.load();
  const bool cyclic = IsCyclicLateralStandard(code);
  const TestSettings settings = SettingsOf(p, records);
  const std::vector<LevelStart> starts = LevelStarts(records, count, settings);
  const std::int64_t now = clk::toSeconds(p.localTime);
  s.readingIndex = 0;
  s.catchUpTaken = 0;
  s.waitingAfterStable = 0;
  s.levelEndCounter = 0;
  s.standingQuestion = kNoQuestion;
  s.levelEndPending = 0;
  s.levelClockAt = 0;
  s.nextReadingAt = now;
  s.reloadCounter = 1;
  s.levelStart = s.readingClock = s.useTarget = 0;
  p.nextReadingText = kNoReadingText;
  int phase = 1;
  float load = p.controlLoad.load(), previous = 0.0f;
  std::string note = "第1级重新开始";
  if (!starts.empty()) {
    // The level the test stands in: its load (that of its first record; where that record is damaged,
    // the level the reading after it stands at, on the steps of the levels before it), whether it
    // loads or unloads, and the levels counted up to it.
    const LevelStart& last = starts.back();
    load = last.load;
    const float before = starts.size() > 1 ? starts[starts.size() - 2].load : 0.0f;
    const float step = p.stepLoad2.load();
    if (!cyclic && !isStepRecord(records[static_cast<std::size_t>(last.index)]) && starts.size() > 1 && step > 0.0f)
      load = before + std::round((load - before) / step) * step;
    previous = load;
    const bool loading = cyclic || starts.size() == 1 || R(load) > R(before);
    const int level = LevelsCounted(starts, code);
    p.link.levelNumber.store(level);
    if (code == 72) s.levelCounter = std::clamp(static_cast<int>(starts.size()) - 1, 0, 19);
    for (std::size_t i = 0; i < starts.size() && IsOneCycleTableStandard(code); ++i) {
      const bool up = i == 0 || R(starts[i].load) > R(starts[i - 1].load);
      const int index = LevelTableIndex(p, up ? 1 : 2, starts[i].load);
      if (index >= 0) s.levelCounter = index;
    }
    // The level's records after its first, but for one taken by hand over the record after the last.
    std::vector<int> after;
    for (int i = last.index + 1; i < count; ++i)
      if (!manualRecord(records[static_cast<std::size_t>(i)])) after.push_back(i);
    const int n = static_cast<int>(after.size());
    int w = 0;  // the last whole reading of the level, counted from 1
    for (int j = n; j > 0 && w == 0; --j)
      if (clockOf(records[static_cast<std::size_t>(after[static_cast<std::size_t>(j - 1)])]) >= 0) w = j;
    note = platform::text::format("第%d级重新开始", std::max(level, 1));
    if (cyclic && n > 0) {
      // A cycle is a reading at the load and one unloaded: the question that follows the last one is
      // asked again (and confirms itself), the cycles counted on.
      phase = 0;
      s.reloadCounter = std::clamp((n + 1) / 2, 1, 5);
      s.standingQuestion = n % 2 == 1 ? kUnloadingQuestion : kReloadingQuestion;
      note = platform::text::format("按第%d级第%d次循环续", std::max(level, 1), s.reloadCounter);
    } else if (cyclic || n == 0) {
      // No reading of the level yet: its load is reached again and its readings begin.
      phase = loading ? 1 : 5;
    } else if (w == 0) {
      // No reading of the level whole: its time 0 is taken again at its load.
      phase = loading ? 2 : 6;
      s.readingClock = 1;
      s.useTarget = 1;
      note = platform::text::format("第%d级重新计时", std::max(level, 1));
    } else {
      // The level's clock from its first reading (at the moment its load was reached), placed by the
      // last whole reading and the minute it stands at; the schedule goes on after that reading.
      phase = loading ? 2 : 6;
      const TestRecord& lastWhole = records[static_cast<std::size_t>(after[static_cast<std::size_t>(w - 1)])];
      const int minute = keepsItsMinute(lastWhole) ? truncToInt(lastWhole.valuesA[kTakenMinutes]) : timeMinutes(lastWhole);
      const std::int64_t taken = lastAt(now, clockOf(lastWhole));
      std::int64_t clock = taken - 60 * static_cast<std::int64_t>(std::max(0, minute));
      const int first = clockOf(records[static_cast<std::size_t>(after[0])]);
      if (first >= 0 && !isDamaged(records[static_cast<std::size_t>(after[0])])) clock = nearestAt(clock, first);
      s.levelClockAt = clock;
      {
        std::lock_guard<std::mutex> lock(p.loadLock);
        p.loadingPhase.store(phase);
        p.controlLoad.store(load);
      }
      const std::int64_t slot = clock + 60 * static_cast<std::int64_t>(std::max(0, minute));
      if (w == 1) {
        scheduleAt(p, slot + FirstIntervalSeconds(p, phase));
      } else {
        s.readingIndex = std::min(w - 2, 5);
        s.nextReadingAt = slot;
        if (loading) scheduleHolding(p);
        else scheduleUnloading(p);
      }
      // An unloading level may have ended with that reading.
      if (!loading) s.levelEndPending = 1;
      note = platform::text::format("按第%d级第%d分钟续", std::max(level, 1),
                                    static_cast<int>((s.nextReadingAt - clock) / 60));
    }
  }
  {
    std::lock_guard<std::mutex> lock(p.loadLock);
    p.loadingPhase.store(phase);
    p.controlLoad.store(load);
    p.previousLoad.store(previous);
    if ((phase == 2 || phase == 3) && !cyclic && s.readingClock == 0) JDQFile::JudgeStable(p);
  }
  // A level its readings show stable: the test goes on to what follows it (the next level, or the
  // maximum load's question).
  if (p.loadingPhase.load() == 4) note = platform::text::format("第%d级已稳定", std::max(p.link.levelNumber.load(), 1));
  s.levelReadings = readingsOfLevel(p);
  writeRunningState(p);
  return note;
}

void ChannelProcedure::ResumeFromRunningState(Parameter& p) {
  ProcedureState& s = p.procedure;
  const std::vector<std::string>& doubts = p.backupCopy.settingsInDoubt;
  if (std::find(doubts.begin(), doubts.end(), std::string(header_table::kRunningStateSetting)) != doubts.end()) {
    // The header records lost the running state, or hold one no procedure leaves: the readings say
    // where the test stood.
    p.backupCopy.runningStateNote = resumeFromReadings(p);
    p.link.settingsTexts = SettingsInDoubtTexts(p);
    return;
  }
  if (!doubts.empty()) p.link.settingsTexts = SettingsInDoubtTexts(p);
  s.readingIndex = std::clamp(p.runCounters[0], 0, 6);
  s.levelCounter = std::clamp(p.runCounters[1], 0, 19);
  p.link.levelNumber.store(std::max(0, p.runCounters[2]));
  s.reloadCounter = std::max(1, p.runCounter4);
  s.levelEndCounter = std::clamp(p.runCounter5, 0, 6500);
  // Not kept with the running state: the level's readings are counted again from the test's records,
  // or the screen and the platform's text frames would count the level from 0 again.
  s.levelReadings = readingsOfLevel(p);
  s.catchUpTaken = p.runSwitch1 != 0 ? 1 : 0;
  s.waitingAfterStable = p.runSwitch2 != 0 ? 1 : 0;
  s.nextReadingAt = p.elapsedCounter;
  s.standingQuestion = JDQFile::KnownQuestion(p.runQuestion, p.standardCode.load());
  if (s.levelClockAt <= 0 || s.levelClockAt > s.nextReadingAt) {
    // A file of an older build keeps no time 0 of the level: it lies as many minutes before the next
    // reading as the schedule puts between them (the last reading's minutes and the next interval).
    const int last = p.readingIndex - 1;
    const int minutes = last >= 0 && static_cast<std::size_t>(last) < p.testRecords.size()
                            ? timeNumber(p.testRecords[static_cast<std::size_t>(last)])
                            : 0;
    const int k = std::clamp(s.readingIndex + 1, 1, 7);
    const int phase = p.loadingPhase.load();
    const int next = p.levelMinutes[static_cast<std::size_t>(phase >= 5 ? 6 + k : k - 1)];
    s.levelClockAt = s.nextReadingAt - 60 * static_cast<std::int64_t>(std::max(0, minutes) + std::max(1, next));
  }
  p.nextReadingText = TestClockTimeText(p.nextReadingSeconds, p.clockShift);
  std::lock_guard<std::mutex> lock(p.loadLock);
  p.previousLoad.store(p.runValue);
}

void ChannelProcedure::TogglePause(Parameter& p) {
  if (p.testRunning.load() != 1) return;
  if (p.paused.load() != 0) {
    ResumeTest(p);
    return;
  }
  p.procedure.pausedMark = 1;
  p.paused.store(1);
  JDQFile::PackParameters(p, p.ParameterList);
  JDQFile::SaveParameterFile(p.testFilePath, p.channelName, p);
  window_.setControlText(1276, "恢复\r\n试验");
}

void ChannelProcedure::ResumeTest(Parameter& p) {
  if (p.testRunning.load() != 1) return;
  LinkState& l = p.link;
  p.paused.store(0);
  for (auto& r : l.pauseRequest) r = 0;
  for (auto& c : l.persistence) c = 0;
  l.stopState.store(0);
  l.pauseRequested.store(0);
  JDQFile::PackParameters(p, p.ParameterList);
  JDQFile::SaveParameterFile(p.testFilePath, p.channelName, p);
  window_.setControlText(1276, "暂停\r\n试验");
  // The operator has looked at the settings a take-up left in doubt: neither the status line nor the
  // test's header keeps them any more.
  l.settingsTexts.clear();
  if (!JDQFile::HeaderText(p.testRecords, header_table::kDoubtRecord, header_table::kDoubtField).empty()) {
    JDQFile::SetHeaderText(p.testRecords, header_table::kDoubtRecord, header_table::kDoubtField, "");
    JDQFile::UpdateHeaderTexts(p.testFilePath, 0, p.testRecords, p);
  }
  p.procedure.scheduleBreak = 1;
  ClearPumpControl(p);
  if (p.procedure.pumpStopKind != 2) {
    p.pumpForcedStop.store(0);
    p.procedure.pumpStopKind = 0;
    p.procedure.pumpStopMark = 0;
  }
}

}  // namespace frontend
