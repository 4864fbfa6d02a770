/*
 * Tests the platform clock: date conversion and validation, then the Manual, Scaled and Real modes
 * and the state file that carries local time across re-attaches. In Manual mode time moves only
 * through advance(), which fires due timers in order and wakes sleeps and event waits at their due
 * times; sleepers() and activity() let a test see other threads block on that clock. Each fixture
 * test picks its mode with configure() first, and TearDown puts back Real. State-file tests work
 * in a fresh per-process temporary folder and remove it at the end.
 */
#include "platform/clock/clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace clk = platform::clock;

namespace {

// Waits (host time) until `n` threads sleep on the manual clock.
void waitForSleepers(int n) {
  // Polls up to 5000 times with 1 ms host sleeps, about 5 s of host time, and stops as soon as the
  // count matches; the assertion after the loop reports a time-out.
  for (int i = 0; i < 5000 && clk::sleepers() != n; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(clk::sleepers(), n);
}

// The process id keeps concurrent runs of the test binary apart. Removing the folder first means a
// file left by an earlier run cannot change the result.
std::filesystem::path freshDir(const std::string& name) {
  auto dir = std::filesystem::temp_directory_path() /
             ("clock_test_" + name + "_" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

class ClockTest : public ::testing::Test {
 protected:
  // Resetting here keeps a Manual or Scaled clock, with its timers and state file, from carrying
  // into the next test.
  void TearDown() override { clk::configure(clk::Mode::Real); }
};

}  // namespace

TEST(Calendar, ConvertsDatesBothWays) {
  struct Case {
    clk::DateTime t;
    std::int64_t seconds;
  };
  // Seconds count from 1970-01-01 00:00. For example, 1900 lies 25567 days (70 years, 17 of them
  // leap) before it, so 25567 × 86400 = 2208988800 seconds. 2147483648 is 2^31, one past the
  // largest signed 32-bit value. The last field matches the weekday counted from Sunday as 0,
  // since fromSeconds must rebuild it: 1970-01-01 was a Thursday, 4.
  const Case cases[] = {
      {{1970, 1, 1, 0, 0, 0, 0, 4}, 0},
      {{1900, 1, 1, 0, 0, 0, 0, 1}, -2208988800},
      {{2000, 2, 29, 12, 30, 15, 0, 2}, 951827415},
      {{2026, 1, 1, 8, 0, 0, 0, 4}, 1767254400},
      {{2038, 1, 19, 3, 14, 8, 0, 2}, 2147483648},
      {{9999, 12, 31, 23, 59, 59, 0, 5}, 253402300799},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(clk::toSeconds(c.t), c.seconds) << c.t.year;
    EXPECT_EQ(clk::fromSeconds(c.seconds), c.t) << c.t.year;
  }
  // The second argument supplies the millisecond field; it is not added to the seconds.
  EXPECT_EQ(clk::fromSeconds(0, 789).millisecond, 789);
  // 2026-01-01 08:00 is 1767254400 in the table above, so a manual clock's epoch milliseconds
  // start at 1767254400000.
  EXPECT_EQ(clk::manualStart(), (clk::DateTime{2026, 1, 1, 8, 0, 0, 0, 4}));
}

TEST(Calendar, ValidatesDates) {
  struct Case {
    clk::DateTime t;
    bool valid;
  };
  // The weekday field is left at 0 in every case, including 1900-01-01, a Monday, and that case
  // still counts as valid. Leap years follow the Gregorian rule: 1900 is divisible by 100 but not
  // by 400, so it is not leap; 2000 is leap.
  const Case cases[] = {
      {{1900, 1, 1, 0, 0, 0, 0}, true},     {{1899, 12, 31, 23, 59, 59, 999}, false},
      {{2024, 2, 29, 0, 0, 0, 0}, true},    {{2023, 2, 29, 0, 0, 0, 0}, false},
      {{1900, 2, 29, 0, 0, 0, 0}, false},   {{2000, 2, 29, 0, 0, 0, 0}, true},
      {{2026, 4, 31, 0, 0, 0, 0}, false},   {{2026, 13, 1, 0, 0, 0, 0}, false},
      {{2026, 1, 0, 0, 0, 0, 0}, false},    {{2026, 1, 1, 24, 0, 0, 0}, false},
      {{2026, 1, 1, 0, 60, 0, 0}, false},   {{2026, 1, 1, 0, 0, 60, 0}, false},
      {{2026, 1, 1, 0, 0, 0, 1000}, false}, {{10000, 1, 1, 0, 0, 0, 0}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(clk::isValid(c.t), c.valid) << c.t.year << "-" << c.t.month << "-" << c.t.day << " "
                                           << c.t.hour << ":" << c.t.minute << ":" << c.t.second;
  }
}

TEST_F(ClockTest, ManualTimeStandsUntilAdvanced) {
  clk::configure(clk::Mode::Manual);
  EXPECT_EQ(clk::localTime(), clk::manualStart());
  EXPECT_EQ(clk::tickCount(), 0u);
  clk::advance(1500);
  EXPECT_EQ(clk::tickCount(), 1500u);
  EXPECT_EQ(clk::localTime(), (clk::DateTime{2026, 1, 1, 8, 0, 1, 500, 4}));
  // localMillis is the epoch milliseconds of the local time: 1767254400 × 1000 + 1500.
  EXPECT_EQ(clk::localMillis(), clk::toSeconds(clk::manualStart()) * 1000 + 1500);

  // The tick count wraps at 2^32; the monotonic count does not.
  clk::advance((1ull << 32) - 1500 + 7);
  EXPECT_EQ(clk::tickCount(), 7u);
  EXPECT_EQ(clk::monotonicMs(), (1ull << 32) + 7);
}

TEST_F(ClockTest, SetLocalTimeRefusesBadDatesAndKeepsMilliseconds) {
  clk::configure(clk::Mode::Manual);
  // Both rejected dates must leave the clock untouched, which the next check confirms.
  EXPECT_FALSE(clk::setLocalTime({1899, 12, 31, 23, 0, 0, 0}));
  EXPECT_FALSE(clk::setLocalTime({2026, 2, 30, 0, 0, 0, 0}));
  EXPECT_EQ(clk::localTime(), clk::manualStart());

  // 23:59:59.750 plus 250 ms crosses midnight to June 16 only if the 750 ms are kept, not dropped
  // to zero.
  ASSERT_TRUE(clk::setLocalTime({2030, 6, 15, 23, 59, 59, 750, 0}));
  clk::advance(250);
  EXPECT_EQ(clk::localTime(), (clk::DateTime{2030, 6, 16, 0, 0, 0, 0, 0}));
  EXPECT_EQ(clk::tickCount(), 250u);  // the tick count does not follow the local time
}

TEST_F(ClockTest, ManualTimersFireInDueOrderAtTheirDueTime) {
  clk::configure(clk::Mode::Manual);
  std::vector<std::pair<std::string, std::uint64_t>> fired;
  auto record = [&](std::string name) {
    return [&fired, name] { fired.emplace_back(name, clk::monotonicMs()); };
  };
  // Each callback records monotonicMs when it runs. Expected values equal to the due times show
  // that advance steps time to each due time before firing, rather than firing everything at the
  // end time.
  clk::addTimer(300, false, record("once300"));
  const clk::TimerId periodic = clk::addTimer(100, true, record("every100"));
  clk::addTimer(250, false, record("once250"));
  const clk::TimerId removed = clk::addTimer(200, false, record("removed"));
  clk::removeTimer(removed);

  clk::advance(99);
  EXPECT_TRUE(fired.empty());
  // From 99 to 400. At 300, once300 and the periodic timer's third run are both due, and once300,
  // added earlier, comes first. The removed timer at 200 never fires.
  clk::advance(301);
  const std::vector<std::pair<std::string, std::uint64_t>> expected = {
      {"every100", 100}, {"every100", 200}, {"once250", 250},
      {"once300", 300},  {"every100", 300}, {"every100", 400}};
  EXPECT_EQ(fired, expected);
  EXPECT_EQ(clk::monotonicMs(), 400u);

  clk::removeTimer(periodic);
  clk::advance(1000);
  EXPECT_EQ(fired.size(), expected.size());
}

TEST_F(ClockTest, TimerCanRemoveItselfAndAddOthers) {
  clk::configure(clk::Mode::Manual);
  int ticks = 0;
  bool chained = false;
  clk::TimerId id = 0;
  // The lambda captures id by reference, so it sees the id assigned after addTimer returns.
  id = clk::addTimer(10, true, [&] {
    if (++ticks == 3) {
      clk::removeTimer(id);
      // Added at 30, from inside a running callback, while advance is still in progress.
      clk::addTimer(5, false, [&] { chained = true; });
    }
  });
  clk::advance(35);
  EXPECT_EQ(ticks, 3);
  EXPECT_TRUE(chained);  // added at 30, due at 35, fired by the same advance
}

TEST_F(ClockTest, AdvanceFromAnotherThreadWaitsForARunningCallback) {
  clk::configure(clk::Mode::Manual);
  std::thread other;
  std::uint64_t seenInCallback = 0;
  clk::addTimer(10, false, [&] {
    // This advance starts while the callback is still running. The 30 ms host sleep gives it time
    // to act if it could; seenInCallback of 10 shows it waited. Once the callback returned, it
    // moved time on to 15.
    other = std::thread([] { clk::advance(5); });
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    seenInCallback = clk::monotonicMs();  // time must not move under a running callback
  });
  clk::advance(10);
  // advance(10) returns only after the callback, so the other thread's std::thread object is set
  // before it is joined here.
  other.join();
  EXPECT_EQ(seenInCallback, 10u);
  EXPECT_EQ(clk::monotonicMs(), 15u);
}

TEST_F(ClockTest, CallbackThatSleepsMovesManualTimeOnItself) {
  clk::configure(clk::Mode::Manual);
  std::vector<std::pair<std::string, std::uint64_t>> seen;
  // A sleep or event wait inside a timer callback moves the manual clock itself, so other due
  // timers fire during it. The 120 ms timer runs inside the 50 ms sleep that begins at 100, and
  // the 20 ms wait ends at 170 by time-out.
  clk::addTimer(100, false, [&] {
    seen.emplace_back("beep", clk::monotonicMs());
    clk::sleepMs(50);  // a key click's pause inside a timer
    seen.emplace_back("slept", clk::monotonicMs());
    clk::Event never;
    EXPECT_FALSE(never.wait(20));
    seen.emplace_back("waited", clk::monotonicMs());
  });
  clk::addTimer(120, false, [&] { seen.emplace_back("other", clk::monotonicMs()); });
  clk::advance(200);
  const std::vector<std::pair<std::string, std::uint64_t>> expected = {
      {"beep", 100}, {"other", 120}, {"slept", 150}, {"waited", 170}};
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(clk::monotonicMs(), 200u);
}

TEST_F(ClockTest, ManualAdvanceWakesSleeperWhenItsTimeComes) {
  clk::configure(clk::Mode::Manual);
  std::atomic<bool> woke{false};
  std::atomic<std::uint64_t> wokeAt{0};
  std::thread worker([&] {
    clk::sleepMs(500);
    wokeAt = clk::monotonicMs();
    woke = true;
  });
  // Advancing before the worker is asleep could let it begin its 500 ms from a later time, so the
  // test first waits until it blocks.
  waitForSleepers(1);
  clk::advance(499);
  // Host time in which a wrong early wake could happen before the checks.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(woke);
  EXPECT_EQ(clk::sleepers(), 1);
  clk::advance(1);
  worker.join();
  EXPECT_TRUE(woke);
  EXPECT_EQ(wokeAt, 500u);
  EXPECT_EQ(clk::sleepers(), 0);
}

TEST_F(ClockTest, EventWaitsOnTheManualClock) {
  clk::configure(clk::Mode::Manual);
  clk::Event ev(false, false);  // auto-reset
  std::atomic<int> result{-1};
  std::thread timedOut([&] { result = ev.wait(1000) ? 1 : 0; });
  waitForSleepers(1);
  // A timed wait ends when manual time reaches its deadline, not by host time, and returns false.
  clk::advance(1000);
  timedOut.join();
  EXPECT_EQ(result, 0);

  std::thread signalled([&] { result = ev.wait(1000) ? 1 : 0; });
  waitForSleepers(1);
  ev.set();
  signalled.join();
  EXPECT_EQ(result, 1);
  EXPECT_FALSE(ev.isSet());  // the wait that saw it reset it

  std::thread forever([&] { result = ev.wait(clk::Event::kInfinite) ? 1 : 0; });
  // A million manual ms does not end an infinite wait; only the set() that follows does.
  clk::advance(1'000'000);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ev.set();
  forever.join();
  EXPECT_EQ(result, 1);

  clk::Event manual(true, true);
  EXPECT_TRUE(manual.wait(0));
  EXPECT_TRUE(manual.wait(0));  // a manual-reset event stays set
  manual.reset();
  EXPECT_FALSE(manual.wait(0));
}

// A test waits on the activity of other threads instead of polling: a sleep begun or ended on the
// manual clock and a reported activity each end the wait at once; with nothing happening it ends at
// its host time-out.
TEST_F(ClockTest, ActivityEndsAWaitAtOnce) {
  clk::configure(clk::Mode::Manual);
  std::uint64_t seen = clk::activity();
  const auto t0 = std::chrono::steady_clock::now();
  // With nothing happening, the counter comes back unchanged after the 30 ms host time-out.
  EXPECT_EQ(clk::awaitActivity(seen, 30), seen);
  EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(30));

  std::thread worker([] { clk::sleepMs(100); });
  // A thread starting a sleep on the manual clock changes the activity counter, which ends this
  // wait and returns the new value.
  seen = clk::awaitActivity(seen, 60000);  // the worker went to sleep
  EXPECT_EQ(clk::sleepers(), 1);
  std::thread reporter([] { clk::noteActivity(); });
  const std::uint64_t reported = clk::awaitActivity(seen, 60000);
  EXPECT_NE(reported, seen);
  reporter.join();
  seen = clk::activity();
  // Reading the counter before advancing lets the end of the worker's sleep show up as a change.
  clk::advance(100);
  worker.join();
  EXPECT_NE(clk::awaitActivity(seen, 60000), seen);  // its sleep ended
  EXPECT_EQ(clk::sleepers(), 0);
}

TEST_F(ClockTest, ScaledClockRunsFaster) {
  // At 1000× speed, 5000 clock ms take about 5 host ms.
  clk::configure(clk::Mode::Scaled, 1000.0);
  EXPECT_EQ(clk::mode(), clk::Mode::Scaled);
  EXPECT_EQ(clk::scale(), 1000.0);
  const auto hostStart = std::chrono::steady_clock::now();
  const std::int64_t localStart = clk::localMillis();

  std::atomic<int> fired{0};
  clk::addTimer(1000, true, [&] { fired++; });
  clk::sleepMs(5000);  // 5 ms of host time
  clk::Event ev;
  EXPECT_FALSE(ev.wait(3000));

  const auto hostMs =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - hostStart).count();
  // Clock time passed is at least 8000 ms (5000 sleep + 3000 wait), while host time stays far
  // under 2 s. The local-time bound of 7900 leaves room for rounding.
  EXPECT_LT(hostMs, 2000);
  EXPECT_GE(clk::monotonicMs(), 8000u);
  EXPECT_GE(clk::localMillis() - localStart, 7900);
  // By 8000 ms the 1000 ms periodic timer is due at least 7 times. Up to 2000 further 100 ms clock
  // sleeps give its thread time to catch up before the check.
  for (int i = 0; i < 2000 && fired < 7; ++i) clk::sleepMs(100);
  EXPECT_GE(fired, 7);
}

TEST_F(ClockTest, RemoveTimerWaitsForARunningCallback) {
  clk::configure(clk::Mode::Real);
  std::atomic<bool> inside{false};
  std::atomic<bool> finished{false};
  std::atomic<int> calls{0};
  const clk::TimerId id = clk::addTimer(1, true, [&] {
    calls++;
    inside = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    finished = true;
  });
  while (!inside) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // Called while the callback sleeps, so finished being true shows removeTimer returned only after
  // the callback ended. The unchanged call count afterwards shows no later run.
  clk::removeTimer(id);
  EXPECT_TRUE(finished);
  const int after = calls;
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(calls, after);
}

TEST_F(ClockTest, LocalTimePersistsAcrossReattach) {
  const auto dir = freshDir("persist");
  const auto file = dir / "clock.state";
  const clk::DateTime t{2031, 3, 4, 5, 6, 7, 800, 2};

  clk::configure(clk::Mode::Manual);
  clk::attachStateFile(file);
  // Attaching writes the file at once, before any time is set.
  ASSERT_TRUE(std::filesystem::exists(file));
  ASSERT_TRUE(clk::setLocalTime(t));
  // Exactly one entry: saving leaves no extra file beside the state file.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 1);

  // configure alone resets to manualStart; only the attach reads back t.
  clk::configure(clk::Mode::Manual);
  EXPECT_EQ(clk::localTime(), clk::manualStart());
  clk::attachStateFile(file);
  EXPECT_EQ(clk::localTime(), t);

  // A real clock goes on from the time a manual one left.
  clk::configure(clk::Mode::Real);
  clk::attachStateFile(file);
  // Real time resumes from t and then follows the host clock; the 2 s margin covers the time the
  // test takes.
  EXPECT_NEAR(static_cast<double>(clk::localMillis()), static_cast<double>(clk::toSeconds(t) * 1000 + 800), 2000.0);

  // A scaled clock keeps its epoch: re-attaching does not jump back.
  clk::configure(clk::Mode::Scaled, 100.0);
  clk::attachStateFile(file);
  ASSERT_TRUE(clk::setLocalTime(t));
  // 3000 clock ms, about 30 host ms at 100×. After re-attaching, local time must be at least 3000
  // ms past t, not back at t.
  clk::sleepMs(3000);
  clk::configure(clk::Mode::Scaled, 100.0);
  clk::attachStateFile(file);
  const std::int64_t gone = clk::localMillis() - (clk::toSeconds(t) * 1000 + 800);
  EXPECT_GE(gone, 3000);
  EXPECT_LT(gone, 200000);

  std::filesystem::remove_all(dir);
}

TEST_F(ClockTest, CorruptStateFileIsReplaced) {
  const auto dir = freshDir("corrupt");
  const auto file = dir / "clock.state";
  std::ofstream(file) << "garbage\x01\x02 not a clock";
  clk::configure(clk::Mode::Manual);
  // Unreadable content is reported and ignored; the clock keeps its manual start.
  EXPECT_EQ(clk::attachStateFile(file), clk::StateFile::Unreadable);
  EXPECT_EQ(clk::stateFileFound(), clk::StateFile::Unreadable);
  EXPECT_EQ(clk::localTime(), clk::manualStart());
  // Setting the time writes a good file over the garbage.
  ASSERT_TRUE(clk::setLocalTime({2027, 1, 1, 0, 0, 0, 0}));
  clk::configure(clk::Mode::Manual);
  // configure clears what the last attach found.
  EXPECT_EQ(clk::stateFileFound(), clk::StateFile::None);
  EXPECT_EQ(clk::attachStateFile(file), clk::StateFile::Taken);
  EXPECT_EQ(clk::localTime().year, 2027);

  // Detaching stops persisting.
  clk::attachStateFile({});
  ASSERT_TRUE(clk::setLocalTime({2028, 1, 1, 0, 0, 0, 0}));
  clk::configure(clk::Mode::Manual);
  clk::attachStateFile(file);
  EXPECT_EQ(clk::localTime().year, 2027);
  std::filesystem::remove_all(dir);
}

// A folder in the state file's place is no state: the clock goes on from the host clock, and the
// program is told so it can say it; a fresh root has no state file and nothing to say.
TEST_F(ClockTest, AFolderForTheStateFileIsFoundUnreadable) {
  const auto dir = freshDir("folder");
  const auto file = dir / "clock.state";
  clk::configure(clk::Mode::Real);
  // The file did not exist, so nothing was found, but the attach created it; it must be removed
  // before a folder can take its place.
  EXPECT_EQ(clk::attachStateFile(file), clk::StateFile::None);
  std::filesystem::remove(file);
  std::filesystem::create_directories(file);
  clk::configure(clk::Mode::Real);
  EXPECT_EQ(clk::attachStateFile(file), clk::StateFile::Unreadable);
  EXPECT_EQ(clk::stateFileFound(), clk::StateFile::Unreadable);
  // The folder is reported, not replaced.
  EXPECT_TRUE(std::filesystem::is_directory(file));
  std::filesystem::remove_all(dir);
}

// A well-formed state file whose times lie outside the years the clock can be set to (or whose line
// runs out of them by now) is ignored: the clock starts as without a file and writes a good one.
TEST_F(ClockTest, StateFileWithExtremeTimesIsIgnored) {
  const auto dir = freshDir("extreme");
  const auto file = dir / "clock.state";
  // Epoch milliseconds of 2030-01-01, a time inside the settable years used for whichever field a
  // case does not push out of range.
  const std::int64_t good = clk::toSeconds({2030, 1, 1, 0, 0, 0, 0}) * 1000;
  struct Case {
    const char* name;
    std::int64_t host, local;
    const char* rate;
  };
  const Case cases[] = {
      {"local past 9999", good, 9000000000000000000LL, "0"},
      {"local before 1900", good, -9000000000000000000LL, "0"},
      {"host out of range", -9000000000000000000LL, good, "0"},
      {"a fast line from 1900", clk::toSeconds({1900, 1, 1, 0, 0, 0, 0}) * 1000, good, "10000000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Writes the state file format field by field: a header line, then the host, local and rate
    // lines.
    std::ofstream(file) << "instrument-clock 1\nhost " << c.host << "\nlocal " << c.local << "\nrate " << c.rate << "\n";
    clk::configure(clk::Mode::Manual);
    clk::attachStateFile(file);
    EXPECT_EQ(clk::localTime(), clk::manualStart());
    // Rewritten because the Manual attach above replaced the file with a good one.
    std::ofstream(file) << "instrument-clock 1\nhost " << c.host << "\nlocal " << c.local << "\nrate " << c.rate << "\n";
    clk::configure(clk::Mode::Real);
    // Taken before the attach; afterwards the clock must still be within 5 s of the host, showing
    // the file's times were not used.
    const std::int64_t host = clk::localMillis();  // a real clock without a file runs as the host's
    clk::attachStateFile(file);
    EXPECT_TRUE(clk::isValid(clk::localTime()));
    EXPECT_NEAR(static_cast<double>(clk::localMillis()), static_cast<double>(host), 5000.0);
  }
  clk::configure(clk::Mode::Manual);
  // Detaches so no later setting writes into the folder being removed.
  clk::attachStateFile({});
  std::filesystem::remove_all(dir);
}
