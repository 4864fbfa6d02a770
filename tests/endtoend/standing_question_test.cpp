// Power losses while the test procedure waits on a question, and in the holds of a cyclic lateral
// test: what the running state in the test file's header records says then, as the restore after the
// power loss reads it back, and what the test does when it is taken up again.
//
// A power loss is a copy of the device's storage taken at that moment and put back afterwards: the
// procedure of this process runs on past it (the question is answered), then the program's restart
// (Instrument::restart) takes the test up again from the files as they were at the loss.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/header_table.h"
#include "tests/endtoend/instrument.h"

using namespace endtoend;
namespace fsys = std::filesystem;

namespace {

// The storage card's folder as it stands, and put back.
void takeCopy(Instrument& inst) {
  std::error_code ec;
  fsys::remove_all(inst.root() / "at the loss", ec);
  fsys::copy(inst.root() / "Storage Card", inst.root() / "at the loss", fsys::copy_options::recursive);
}
void putBack(Instrument& inst) {
  fsys::remove_all(inst.root() / "Storage Card");
  fsys::rename(inst.root() / "at the loss", inst.root() / "Storage Card");
}

// The test procedure, with a copy of the storage taken after each reading while it is armed.
class CopyAfterEachReading : public frontend::ChannelProcedure {
 public:
  explicit CopyAfterEachReading(Instrument& inst)
      : ChannelProcedure(inst.ch(1), inst.ch(2), inst.ch(3), inst.window, &inst.link()), inst_(inst) {}
  int RecordReading(Parameter& p, const std::string& name) override {
    const int taken = ChannelProcedure::RecordReading(p, name);
    if (armed) takeCopy(inst_);
    return taken;
  }
  bool armed = false;

 private:
  Instrument& inst_;
};

// The running state as the restore after a power loss reads it from the records of channel n's test.
std::unique_ptr<Parameter> restoredFrom(std::vector<TestRecord> records, int n = 1) {
  auto q = std::make_unique<Parameter>();
  q->channelName = channelName(n);
  q->boardFlag = 1;
  q->ParameterList.setChannelNumber(n);
  q->ParameterList.extendWithDefaults();
  q->resumeMarker = 1;
  JDQFile::RestoreFromHeader(*q, records);
  return q;
}
// The same from the test file now.
std::unique_ptr<Parameter> restoredFromFile(Instrument& inst, int n = 1) {
  return restoredFrom(inst.loadFile(inst.ch(n).testFilePath), n);
}

constexpr const char* kUnloading = "1# 请将油泵换向阀打到卸载方向，\r\n5秒钟后自动卸载!62";
constexpr const char* kReloading = "1# 请将油泵换向阀打到加载方向，\r\n5秒钟后自动加载!62";
constexpr const char* kBeyond = "1# 已达到最大荷载,“确定”继续试验,\r\n“取消”结束试验!";

}  // namespace

// For each question a test waits on: while its box stands, the restore reads the question back from the
// running state (with the phase 0 of the waiting channel and the counters as they stand); a program
// that lost its power then (or right after the reading that the question follows) asks the same
// question again as soon as its link is up, with no reading between; and once it is answered the
// running state holds no question and the counters as the answer left them.
TEST(StandingQuestion, IsKeptWhileItsBoxStandsAndAskedAgainAtOnceAfterAPowerLoss) {
  struct Case {
    const char* what;
    TestSetup setup;
    std::string question;  // the question, as the confirmation box is given it
    int code;              // as the running state keeps it
    // Brings the started test of channel 1 to where the question comes by itself.
    std::function<void(Instrument&)> prepare;
    // The running state restored after the answer (yes), beside the channel's own.
    std::function<void(const Parameter& p, const Parameter& restored)> afterYes;
    bool afterAReading = true;  // the question follows a reading
  };
  auto phase = [](const Parameter& restored) { return restored.loadingPhase.load(); };
  TestSetup atTheMaximum = lateralTest();
  atTheMaximum.maxLoad = atTheMaximum.firstLoad;
  TestSetup secondCycle;
  secondCycle.code = 72;
  secondCycle.route = 1.0f;
  secondCycle.schedule = [](TimingRow& row) { readingsEvery(row, 1); };
  const std::vector<Case> cases = {
      {"unloading question", lateralTest(), kUnloading, kUnloadingQuestion, nullptr,
       [&](const Parameter&, const Parameter& r) { EXPECT_EQ(phase(r), 5); }},
      {"reloading question", lateralTest(), kReloading, kReloadingQuestion, nullptr,
       [&](const Parameter&, const Parameter& r) {
         EXPECT_EQ(phase(r), 1);
         EXPECT_EQ(r.runCounter4, 2);  // the second cycle of the level
       }},
      {"question beyond the maximum", atTheMaximum, kBeyond, kBeyondMaximumQuestion,
       [](Instrument& inst) { inst.ch(1).procedure.reloadCounter = 5; },
       [&](const Parameter&, const Parameter& r) {
         EXPECT_EQ(phase(r), 1);
         EXPECT_EQ(r.runCounter4, 1);
         EXPECT_FLOAT_EQ(r.controlLoad.load(), 200.0f);
         EXPECT_FLOAT_EQ(r.stepLoad3.load(), 200.0f);
       },
       false},
      {"maximum-load question", shortTest(1.0f), "1# 已加到最大荷载，若卸载请先油路换向！\r\n然后单击确定.",
       kMaximumLoadQuestion, nullptr,
       [&](const Parameter& p, const Parameter& r) {
         EXPECT_EQ(phase(r), 5);
         EXPECT_FLOAT_EQ(r.controlLoad.load(), p.controlLoad.load());
         EXPECT_LT(r.controlLoad.load(), 400.0f);
       }},
      {"second cycle of standard 72", secondCycle, "1# 第二次循环，先将油泵换向阀打到\r\n加载！然后确认.",
       kSecondCycleQuestion,
       [](Instrument& inst) {
         // To the zero load that ends the first cycle, one reading before its end.
         Parameter& p = inst.ch(1);
         ASSERT_TRUE(inst.runUntil([&] { return p.loadingPhase.load() >= 2 && p.link.goodCount.load() > 3; }, 1));
         std::lock_guard<std::mutex> lock(p.loadLock);
         p.controlLoad = 0.0f;
         p.previousLoad = 0.0f;
         p.loadingPhase = 6;
         p.procedure.levelCounter = 6;
         p.procedure.readingIndex = 1;
         p.procedure.readingClock = 0;
         p.procedure.useTarget = 0;
       },
       [&](const Parameter& p, const Parameter& r) {
         EXPECT_EQ(phase(r), 1);
         EXPECT_EQ(r.runCounters[1], 7);
         EXPECT_FLOAT_EQ(r.controlLoad.load(), p.levelLoads[7]);
       }},
  };
  for (const Case& c : cases) {
    for (const bool inTheBox : {true, false}) {
      if (!inTheBox && !c.afterAReading) continue;
      SCOPED_TRACE(testing::Message() << c.what << (inTheBox ? ", its box standing" : ", right after the reading before it"));
      Instrument inst;
      auto* procedure = new CopyAfterEachReading(inst);
      inst.procedure.reset(procedure);
      inst.start(1, c.setup);
      Parameter& p = inst.ch(1);
      if (c.prepare) c.prepare(inst);
      if (HasFatalFailure()) return;

      // The first time the question comes: the running state while its box stands, and a copy of the
      // storage then (or the one after the reading before it).
      bool asked = false;
      procedure->armed = !inTheBox;
      inst.window.whileAsked = [&](const std::string& q) {
        if (asked || q != c.question) return;
        asked = true;
        procedure->armed = false;
        if (inTheBox) takeCopy(inst);
        const auto r = restoredFromFile(inst);
        EXPECT_EQ(r->runQuestion, c.code);
        EXPECT_EQ(phase(*r), 0);
        EXPECT_EQ(r->readingCount, p.readingCount);
      };
      ASSERT_TRUE(inst.runUntil([&] { return asked; }, 12)) << "the question never came";
      c.afterYes(p, *restoredFromFile(inst));
      EXPECT_EQ(restoredFromFile(inst)->runQuestion, kNoQuestion);

      // The power loss: the program takes the test up again from the storage as it was then, and asks
      // the question again before it takes any reading.
      putBack(inst);
      inst.restart(1);
      if (inTheBox) {
        EXPECT_EQ(p.procedure.standingQuestion, c.code);
      }
      const int readings = p.readingCount;
      std::optional<std::string> first;
      int readingsThen = -1;
      inst.window.whileAsked = [&](const std::string& q) {
        if (first) return;
        first = q;
        readingsThen = p.readingCount;
      };
      ASSERT_TRUE(inst.runUntil([&] { return first.has_value(); }, 0.5)) << "the question was not asked again";
      EXPECT_EQ(*first, c.question);
      EXPECT_EQ(readingsThen, readings) << "a reading before the question";
      EXPECT_EQ(p.readingCount, readings);
      c.afterYes(p, *restoredFromFile(inst));
      EXPECT_EQ(restoredFromFile(inst)->runQuestion, kNoQuestion);
      inst.window.whileAsked = nullptr;
    }
  }
}

// A power loss at any moment of the cycles of a lateral test leaves its level with the standard's five
// cycles, each with its one reading at the load and its one unloaded reading (value 13 the cycle): the
// losses here fall while the unloading box and the reloading box stand, in the hold after a reload
// (one short, one over the time of its reading, which is then taken late) and in the unloaded hold, and
// while the question beyond the maximum stands after the fifth cycle. The readings of a hold come at
// their minute of the level's schedule, counted from the moment the load was reached before the loss.
TEST(StandingQuestion, PowerLossesInTheCyclesOfALateralTestLeaveTheStandardsCycles) {
  TestSetup t = lateralTest();
  t.maxLoad = t.firstLoad;  // the question beyond the maximum after the fifth cycle
  Instrument inst;
  inst.start(1, t);
  Parameter& p = inst.ch(1);
  const std::string path = p.testFilePath;

  // A loss while the box of `question` stands, the `time`-th time it comes.
  auto lossInTheBox = [&](const std::string& question, int time) {
    int seen = 0;
    bool taken = false;
    inst.window.whileAsked = [&](const std::string& q) {
      if (taken || q != question || ++seen < time) return;
      takeCopy(inst);
      taken = true;
    };
    ASSERT_TRUE(inst.runUntil([&] { return taken; }, 2)) << question;
    inst.window.whileAsked = nullptr;
    putBack(inst);
    inst.restart(1);
  };
  // A loss in a hold (phase 2 after a reload, or 6 unloaded) once its schedule has begun, `outage`
  // seconds long.
  auto lossInTheHold = [&](int phase, int reloads, int outage) {
    ASSERT_TRUE(inst.runUntil(
        [&] {
          return p.loadingPhase.load() == phase && p.procedure.reloadCounter == reloads &&
                 p.procedure.readingClock == 0 && p.procedure.nextReadingAt > clk::toSeconds(clk::localTime()) + 20;
        },
        2));
    const std::int64_t due = p.procedure.nextReadingAt;
    clk::advance(static_cast<std::uint64_t>(outage) * 1000);
    inst.restart(1);
    EXPECT_EQ(p.procedure.nextReadingAt, due);
    EXPECT_EQ(p.loadingPhase.load(), phase);
  };

  lossInTheBox(kUnloading, 1);
  lossInTheBox(kReloading, 2);
  lossInTheHold(2, 3, 10);
  lossInTheHold(6, 3, 10);
  lossInTheHold(2, 4, 90);  // the reading falls due during the loss
  lossInTheBox(kUnloading, 1);
  lossInTheBox(kReloading, 2);
  lossInTheBox(kBeyond, 1);  // the operator goes on (yes)
  ASSERT_TRUE(inst.runUntil([&] { return p.link.levelNumber.load() == 2 && p.loadingPhase.load() >= 2; }, 1));

  const std::vector<TestRecord> records = inst.loadFile(path);
  const std::vector<Level> levels = levelsOf(readingsOf(records));
  ASSERT_EQ(levels.size(), 2u);
  EXPECT_FLOAT_EQ(levels[0].load, 100.0f);
  EXPECT_FLOAT_EQ(levels[1].load, 200.0f);
  const std::vector<Reading>& cycles = levels[0].readings;
  ASSERT_EQ(cycles.size(), 10u);
  int late = 0;
  for (std::size_t k = 0; k < cycles.size(); ++k) {
    const Reading& r = cycles[k];
    SCOPED_TRACE(testing::Message() << "reading " << k + 1);
    const TestRecord& record = records[static_cast<std::size_t>(r.index)];
    EXPECT_EQ(static_cast<int>(record.valuesA[13]), static_cast<int>(k / 2) + 1);
    if (k % 2 == 0) {
      EXPECT_GT(r.load, 90.0f);
    } else {
      EXPECT_LT(r.load, 20.0f);
    }
    if (r.status[5] == 0) {
      EXPECT_EQ(r.minutes, 1);
    } else {
      ++late;
      EXPECT_EQ(k, 6u) << "only the reading of the fourth cycle's hold fell due during a loss";
    }
  }
  EXPECT_EQ(late, 1);
}

// A power loss the moment an unloading level is complete (its last reading taken, the next target
// set): the test taken up again goes on to the next level, and the finished level keeps the readings
// its standard asks for, none taken again.
TEST(StandingQuestion, APowerLossAsAnUnloadingLevelEndsTakesNoReadingOfItAgain) {
  TestSetup t = shortTest(1.0f);
  t.maxLoad = 800.0f;
  auto unloadingLevels = [](const std::vector<Level>& levels) {
    std::vector<std::size_t> counts;
    for (std::size_t l = 1; l < levels.size(); ++l)
      if (levels[l].load < levels[l - 1].load && levels[l].load > 0.0f) counts.push_back(levels[l].readings.size());
    return counts;
  };
  std::vector<std::size_t> uncut;
  for (const bool cut : {false, true}) {
    SCOPED_TRACE(cut ? "a power loss as the level ends" : "no power loss");
    Instrument inst;
    inst.start(1, t);
    Parameter& p = inst.ch(1);
    bool lost = false;
    auto toZero = [&] { return p.testRunning.load() != 1 || (p.loadingPhase.load() >= 5 && !(p.controlLoad.load() > 0.0f)); };
    for (int steps = 0; !toZero(); ++steps) {
      ASSERT_LT(steps, 20000) << "the unloading to zero never began";
      const float target = p.controlLoad.load();
      const bool unloading = p.loadingPhase.load() >= 6;
      inst.step();
      if (cut && !lost && unloading && p.controlLoad.load() < target) {
        inst.restart(1);
        lost = true;
      }
    }
    EXPECT_EQ(lost, cut);
    const std::vector<std::size_t> counts = unloadingLevels(levelsOf(readingsOf(inst.loadFile(p.testFilePath))));
    ASSERT_FALSE(counts.empty());
    if (!cut) uncut = counts;
    else EXPECT_EQ(counts, uncut);
  }
}

// The standards that load by a table of levels ask the maximum-load question as the maximum level of
// a cycle ends: one the operator refuses leaves the test waiting in phase 0 with no question, its level
// counter counted on past that level. The restore takes that running state for one the procedure
// leaves, also where the test's maximum load lies above the table's (so the load itself does not say
// that the test stands at its maximum); a level counter that no refusal leaves puts it in doubt.
TEST(StandingQuestion, ARefusedMaximumLoadQuestionOfATableStandardLeavesASoundRunningState) {
  struct Case {
    int code;
    int maximumLevel;  // the table's entry whose end asks the question
  };
  for (const Case c : {Case{0, 5}, Case{149, 4}, Case{72, 4}, Case{72, 14}}) {
    SCOPED_TRACE(testing::Message() << "standard " << c.code << ", level " << c.maximumLevel);
    TestSetup t = shortTest(1.0f);
    t.code = c.code;
    t.firstLoad = 300.0f;
    t.step = 100.0f;
    t.maxLoad = 5000.0f;
    Instrument inst;
    inst.start(1, t);
    Parameter& p = inst.ch(1);
    // The first level, once stable, stands for the maximum level: its end asks the question.
    ASSERT_TRUE(inst.runUntil([&] { return p.loadingPhase.load() == 4; }, 3));
    p.procedure.levelCounter = c.maximumLevel;
    bool refused = false;
    inst.window.whileAsked = [&](const std::string&) {
      if (p.procedure.standingQuestion != kMaximumLoadQuestion) return;
      inst.window.answers.push_back(0);
      refused = true;
    };
    ASSERT_TRUE(inst.runUntil([&] { return refused && p.procedure.standingQuestion == kNoQuestion; }, 1))
        << "the maximum-load question never came";
    inst.window.whileAsked = nullptr;
    inst.runFor(1.0);
    ASSERT_EQ(p.loadingPhase.load(), 0);
    ASSERT_EQ(p.procedure.levelCounter, c.maximumLevel + 1);

    const auto inDoubt = [](const Parameter& q) {
      const std::vector<std::string>& d = q.backupCopy.settingsInDoubt;
      return std::find(d.begin(), d.end(), std::string(header_table::kRunningStateSetting)) != d.end();
    };
    const auto restored = restoredFromFile(inst);
    EXPECT_EQ(restored->loadingPhase.load(), 0);
    EXPECT_EQ(restored->runQuestion, kNoQuestion);
    EXPECT_FALSE(inDoubt(*restored));

    std::vector<TestRecord> records = inst.loadFile(p.testFilePath);
    JDQFile::SetHeaderText(records, 42, 3, std::to_string(c.maximumLevel + 2));
    EXPECT_TRUE(inDoubt(*restoredFrom(records))) << "a level counter no refusal leaves";
  }
}
