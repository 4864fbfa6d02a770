// State of a channel's test procedure that the control tick, the recording of a reading and the
// procedure actions (pause, pump stop, end of test, end of an unloading level) keep between ticks.
// It belongs to the user-interface thread: the link threads never touch it (what they share with the
// tick lives in LinkState as atomics).
#pragma once

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/clock/clock.h"

// The questions of the procedure that a test waits on, as the running state keeps them.
enum StandingQuestion : int {
  kNoQuestion = 0,
  kUnloadingQuestion = 1,        // cyclic standards: turn the oil circuit to unload
  kReloadingQuestion = 2,        // cyclic standards: turn the oil circuit to reload
  kReloadingQuestionLate = 3,    // the same after an unloading reading taken late
  kBeyondMaximumQuestion = 4,    // cyclic standards: five cycles at the maximum load, go on?
  kBeyondMaximumQuestionLate = 5,  // the same in the late-reading path (begins with a blank)
  kSecondCycleQuestion = 6,      // standard 72: the second cycle begins
  kMaximumLoadQuestion = 7,      // the maximum load is reached: unload (by standard)
};

// What one file of a running test (its test file, or its "Backup\" copy) owes of the writes made to
// it: for each record whose bytes a write did not bring into the file, those bytes as the last such
// write left them, and which of the record's bytes are owed. A write made while the file owes anything
// joins what it owes, so that the file takes them all as one set, as it would have taken them one by
// one; nothing is ever given up (the record of a reading that a later write goes over is that write's).
struct WriteBacklog {
  static constexpr std::size_t kRecordBytes = 311;
  struct Owed {
    std::string bytes;                  // the record's bytes in the file's layout
    std::bitset<kRecordBytes> owed;     // which of them the file lacks
  };
  std::map<int, Owed> records;

  bool empty() const { return records.empty(); }
  void clear() { records.clear(); }
  // The first record the file lacks whole (a reading, the record after it), or -1.
  int firstWholeRecord() const {
    for (const auto& [k, o] : records)
      if (o.owed.all()) return k;
    return -1;
  }
  // Whether the file lacks a record's marker: a reading (or the record after one) that does not stand in
  // it, as against header texts alone.
  bool lacksRecords() const {
    for (const auto& [k, o] : records)
      if (o.owed.test(0)) return true;
    return false;
  }
};

struct ProcedureState {
  using byte = std::uint8_t;

  // Flags of the current level, raised from the command step's hand-over at the start of a tick.
  byte levelStart = 0;      // a new level began: its first (level-start) reading is due
  byte readingClock = 0;    // the level's load was reached: the level's reading schedule starts
  byte useTarget = 0;       // the next reading records the target load instead of the measured load
  byte skipTick = 0;        // the next tick does nothing (set by the channel initialisation)

  // Reading schedule of the current level.
  int readingIndex = 0;               // readings taken in this level by the schedule, 0..6
  std::int64_t nextReadingAt = 0;     // absolute instrument time (seconds) of the next reading
  std::int64_t levelClockAt = 0;      // absolute time at which the level's reading schedule started
  byte catchUpTaken = 0;              // a late re-loading reading was already taken in this level
  int overdue = 0;                    // ticks spent with an overdue reading
  byte scheduleBreak = 1;             // schedule-break mark (event bit 32 of the next reading)
  byte lateReading = 0;               // the reading is taken late (status byte 5)
  int ownMinutes = -1;                // the reading is taken at this minute of its level, off its slot
  int slotMinutes = -1;               // the minute of its level at which the reading due stands (its slot)

  // Levels.
  int levelCounter = 0;       // index into the level-load table (IsLevelTableStandard)
  int levelEndCounter = 0;    // ticks spent in a stable level or an unloading step
  int reloadCounter = 1;      // cyclic lateral standards: cycles at the same target load
  byte autoAdvance = 1;       // system setting (channel 1): go on to the next level by itself
  byte waitingAfterStable = 0;  // a stable level waits in phase 0 for the operator
  byte advanceRequested = 0;    // one-shot: the operator asked for the next level
  // The question the test waits on while its box is shown (a StandingQuestion, 0 none). It goes into
  // the running state before the box is shown, and out of it with the answer, so that a test taken up
  // again after a power loss asks it again at once instead of taking a reading that the answer would
  // have made unnecessary. Set with the reading that the question follows, so that the reading and
  // the question stand together in the file.
  int standingQuestion = 0;
  // The end-of-level check of the last unloading reading is still to come (a running state rebuilt
  // from the readings: the test may have finished its level with that reading).
  byte levelEndPending = 0;

  // Per-second sampling for the text export and the minute upload.
  int sampleCounter = 0;
  platform::clock::DateTime previousSample;
  platform::clock::DateTime thisTick;
  byte clockJump = 0;
  byte textExport = 0;        // system setting (channel 1): the per-minute text export is on
  std::string lastReadingTime;  // "%02d:%02d" of the last reading or minute upload

  // Recording.
  byte levelStartMark = 0;    // the last reading was a level start
  byte useTargetMark = 0;     // the last reading recorded the target load
  int levelReadings = 0;      // readings recorded in this level (0 at the level start)
  std::array<float, 10> lastRecorded{};  // load, pressure and displacements 1-8 of the last reading
  // What the test file and its "Backup\" copy did not take of the writes made to them (each on its
  // own: a write one did not take may stand in the other), and the upload records of readings that
  // stand neither in the file nor in its copy, in order (queue 0 or 1 and the record), queued once they
  // stand in either.
  WriteBacklog fileBacklog;
  WriteBacklog copyBacklog;
  std::vector<std::pair<int, std::array<byte, 128>>> heldUploads;
  // What the storage had not taken of a test of the channel when it ended: its test file, its records
  // at its end (311 bytes each, in the file's layout), its backlogs as above, the copy's part in its
  // last write, the upload records held for its readings and its queue files. Each is written on, in
  // order, once the storage takes it, apart from the channel's next test.
  struct EndedTest {
    std::string path;
    std::string records;
    WriteBacklog fileBacklog;
    WriteBacklog copyBacklog;
    int copyLastWrite = 0;
    std::vector<std::pair<int, std::array<byte, 128>>> heldUploads;
    std::array<std::string, 2> queuePaths;
  };
  std::vector<EndedTest> endedTests;
  // Upload records that their queue file had refused and that were still unsent when the channel's
  // queues were emptied (its test ended, or another began): each goes into its file, in order, once that
  // takes it (a re-send of the file then sends it).
  std::vector<std::pair<std::string, std::array<byte, 128>>> refusedRecords;

  // Marks counted in the event bytes of the next reading.
  std::array<byte, 4> zeroingMarks{};  // raised by the data-zeroing dialog
  byte settingsChanged = 0;            // raised by the sensor and clock dialogs
  byte pumpStopMark = 0;
  std::array<byte, 2> alarmMarks{};
  byte pausedMark = 0;

  // Pump stop and the end of unloading levels.
  int pumpStopKind = 0;       // 1 stopped with the stop button, 2 by another cause, 0 running
  byte stopRelease = 0;       // a release at zero target: the tick does not stop the pump again
  byte unloadLevelComplete = 0;

  // The finished test as the report pages show it after the end of a test.
  std::string lastTestFileName;
  int openedStandardCode = 0;
  int openedHeader12 = 0;
  std::array<byte, 8> openedGaugeOn{};
};
