// The test procedure of the three channels, run by the main window on the user-interface thread:
// the control tick (reading schedule, per-second sampling, stable levels, the maximum-load and
// oil-circuit questions, unloading, the minute upload), the recording of a reading, and the procedure
// actions (pump stop, end of a test, the end of an unloading level, pause and resume).
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "frontend/link.h"
#include "frontend/mainwindow_port.h"
#include "model/parameter.h"

namespace frontend {

// The texts "— : — : —" (no reading scheduled) and "— —" (nothing to show).
inline constexpr const char* kNoReadingText = "— : — : —";
inline constexpr const char* kNoValueText = "— —";

class ChannelProcedure {
 public:
  // The three channel records (channel 1 holds the system-wide values), the main window, and the
  // front-end link whose alarm texts and alarm output the procedure uses (it may be closed; nullptr
  // runs the procedure without alarms).
  ChannelProcedure(Parameter& ch1, Parameter& ch2, Parameter& ch3, MainWindowPort& window,
                   FrontEndLink* link);
  virtual ~ChannelProcedure() = default;
  ChannelProcedure(const ChannelProcedure&) = delete;
  ChannelProcedure& operator=(const ChannelProcedure&) = delete;

  // One tick of one channel (the main loop calls it every 900 ms for channels 1, 2 and 3 after
  // storing the local time in the channel's `localTime`). `name` is "1", "2" or "3". Returns 0.
  int ControlTick(Parameter& p, const std::string& name);

  // Records the channel's current state as the reading at its current record index, writes it to
  // the test data file, judges stability and queues the upload records. Returns 1 after a reading, 0
  // (doing nothing) in phase 0.
  virtual int RecordReading(Parameter& p, const std::string& name);

  // Forced stop of the pump, or its release. Returns 1 when the target load is above 0, else 0.
  int TogglePumpStop(Parameter& p);
  // Ends the channel's test and shows the finished test from its file.
  void FinishTest(Parameter& p, const std::string& name);
  // After an unloading reading: whether the unloading level is complete, and what follows.
  void CheckCycleEnd(Parameter& p, const std::string& name);
  // Pauses a running test, or resumes a paused one (ResumeTest). An idle channel is left alone.
  void TogglePause(Parameter& p);
  // Resumes a paused test: clears the pause, every pause request and persistence counter of the
  // alarms and the stop state, so the test goes on at once; the next reading carries the
  // schedule-break mark.
  void ResumeTest(Parameter& p);
  // "Load the next level" after a stable level that waits for the operator (automatic advance off):
  // the next level starts on the next tick. False when the channel does not wait.
  bool RequestNextLevel(Parameter& p);

  // Takes the procedure's own state back from the running state that the recording keeps in the
  // header records (after the restore of an interrupted test): the level's reading index and counters,
  // the level number, the reload counter, the absolute time of the next reading and the previous
  // control load (so the command step does not see the current level as a new one).
  void ResumeFromRunningState(Parameter& p);

  // The last question asked, as the confirmation dialog is given it (an oil-circuit question of a
  // cyclic standard with the standard's code at its end).
  const std::string& lastPrompt() const { return prompt_; }

 private:
  Parameter& channel1() { return *ch_[0]; }
  int channelNumber(const Parameter& p) const;
  bool shown(const Parameter& p) const;
  float route() const;  // upload route, item 56 of channel 1
  int ask(const std::string& question);
  void alarmOn();
  void composeAlarms(const Parameter& p);
  void signal(Parameter& p);

  // Control tick pieces.
  void takeNewLevel(Parameter& p);
  void phaseWork(Parameter& p, const std::string& name);
  void levelStart(Parameter& p, const std::string& name);
  void readingClockStart(Parameter& p, const std::string& name);
  void holdingReadings(Parameter& p, const std::string& name);
  void stableLevel(Parameter& p, const std::string& name);
  void unloadingStep(Parameter& p);
  void unloadingReadings(Parameter& p, const std::string& name);
  void minuteUpload(Parameter& p);
  // Per-second sampling for the text export and the minute upload.
  void sampleSecond(Parameter& p);
  // Where the tick stands to the next reading: before its time, inside its window, past it by less
  // than a minute, or further past it (with later slots of the level, perhaps).
  enum class Slot { NotYet, Due, Late, Passed };
  Slot slotState(const Parameter& p) const;
  // The minute at which the reading whose time has come stands in its level, and its late marks.
  void placeReading(Parameter& p, Slot slot);
  void scheduleAt(Parameter& p, std::int64_t at);
  void scheduleNext(Parameter& p, int seconds);
  void scheduleHolding(Parameter& p);
  // Unloading rules of a reading whose time has come.
  void scheduleUnloading(Parameter& p);
  // The questions a test waits on (StandingQuestion), each asked and answered in full.
  void maximumLoadPrompt(Parameter& p, const std::string& name);
  void unloadingPrompt(Parameter& p, const std::string& name);
  void reloadingPrompt(Parameter& p, const std::string& name, bool late);
  void beyondMaximumPrompt(Parameter& p, const std::string& name, bool late);
  void secondCycleQuestion(Parameter& p, const std::string& name);
  // Phase 0 while the question stands in the running state; the answer. The caller acts on it and
  // writes the running state again.
  int askStanding(Parameter& p, int question, const std::string& text);
  // The question that stood in the running state of a test taken up again, asked again.
  void askStandingAgain(Parameter& p, const std::string& name);
  // The running state of a test taken up again rebuilt from its readings, where the header records
  // lost it or hold one that no procedure leaves. Returns what going on with the test will do.
  std::string resumeFromReadings(Parameter& p);
  // The procedure's counters, switches and standing question into the running-state members and the
  // header records (keep), and those to the test file (write).
  void keepRunningState(Parameter& p);
  void writeRunningState(Parameter& p);
  void setPhase(Parameter& p, int phase);
  void setTarget(Parameter& p, float load);
  float levelLoad(const Parameter& p, int index) const;

  // Recording pieces.
  void queueUpload(Parameter& p, bool minuteRecord);

  std::array<Parameter*, 3> ch_;
  MainWindowPort& window_;
  FrontEndLink* link_;
  std::string prompt_ = "您确定?";
};

// Whether the unloading reading whose time has come (its reading index counted on) completes the first
// cycle of standard 72, so that the second-cycle question follows it.
bool SecondCycleFollows(const Parameter& p);

// Seconds from a level's time 0 (the reading at which its load was reached) to its next reading, in
// loading phase `phase` (holding, or the unloading readings).
int FirstIntervalSeconds(const Parameter& p, int phase);

// A text of the status line that names `items`: `head`, `lead`, the items joined by "、", `tail`
// ("1#设置存疑", "：", "传感器零点按0、控载值按400kN", "，核对后恢复试验！"). Where one line cannot hold them all,
// as many numbered lines as they need, each naming what it holds of them ("1#设置存疑(1/2)：…",
// "1#设置存疑(2/2)：…"), which the status line shows in turns; a line holds one item at least. None
// when there are no items.
std::vector<std::string> StatusLines(const std::string& head, const std::string& lead,
                                     const std::vector<std::string>& items, const std::string& tail);

// What the status line says of the settings a take-up left in doubt, each with the value the test
// goes on with ("传感器零点按0", "控载值按400kN", the running state as rebuilt from the readings), the
// running state first: "1#设置存疑：传感器零点按0、控载值按400kN，核对后恢复试验！". Where one line
// cannot hold them all, as many numbered lines as they need ("1#设置存疑(1/2)：…", "1#设置存疑(2/2)：…"),
// which the status line shows in turns. None when nothing is in doubt.
std::vector<std::string> SettingsInDoubtTexts(const Parameter& p);

// Minutes from a reading of a loading level to the next, as the control tick schedules them:
// `readingIndex` is the number of the schedule's readings taken in the level (0 after the one taken
// when the level's load was reached; 6 and more read alike). An interval of less than one minute
// counts as one.
int NextLoadingMinutes(const Parameter& p, int readingIndex);

// The oil pressure that a target load gives on the channel's sensor (0 for a load cell and for
// settings that give no divisor).
float TargetPressure(const Parameter& p, float target);
// Puts what the test file routines found of the copy since the last call on the status line: a copy of
// another test set aside, a file in the copy's place that could not be read set aside, a copy that
// takes no writes (once, until it takes them again). True when there was something new to tell: the
// caller sounds the alarm. No prompt waits for an answer, which would hold every channel's test until
// someone came.
bool TellBackupCopy(Parameter& p);

// Writes what the storage did not take of the channel's test where it takes it now: what its test file
// and its copy owe of the writes made to them (each as one set of writes, as the writes left it), the
// upload records held until its readings stand somewhere, and the records its queue files refused. The status line says what still lacks
// anything, and each text goes once it is written. The main loop calls this about once a minute, and
// each reading tries the same first. True when something was newly said (the caller sounds the alarm).
bool CatchUpStorage(Parameter& p);

// At the end of a test (by whichever way, after ClearToIdle and before the channel lets its file go):
// what the storage has not taken of it (its readings, the upload records held for them) goes with its
// file's path, its records and its queue files, for CatchUpStorage to write on once the storage takes
// them, apart from the channel's next test; the status line keeps saying what is not written.
void KeepUnwrittenOfEndedTest(Parameter& p);

// Clears the pump and valve control values of the channel: the pump command, the manual keys, the
// automatic valve, the pump block and the signal countdown.
void ClearPumpControl(Parameter& p);

// Leaves the channel idle after the end of its test, by whichever way it ended: not running, not
// paused, loading phase 0 with no level, no reading scheduled ("— : — : —"), the pump released and
// every pump-stop, alarm and event mark cleared, and the alarms' pause requests, persistence
// counters, stop state and texts cleared, so nothing of the ended test goes on being read, sounded
// or shown. Everything changes under the channel's loadLock.
void ClearToIdle(Parameter& p);

// Event bytes A and B of a reading from the channel's marks. Every counted mark is cleared (the
// pump-stop mark excepted) and the four zeroing marks in any case; the paused mark is counted and
// cleared only with `countPaused`.
struct EventBytes {
  int a = 0;
  int b = 0;
};
EventBytes TakeEventBytes(Parameter& p, bool countPaused);

// The channel's eight displacements into values 2-9 of the record and into its last recorded
// displacements; the marker into the step mark and values 2-9 into the second value block.
void PutDisplacements(Parameter& p, TestRecord& r);

// Status bytes 0-4 of a reading record (their layout and bits are record_values'): event byte A (0 for
// test type 2), A, the upload route, B, B.
void PutStatusBytes(const Parameter& p, TestRecord& r, EventBytes e, int routeCode);

}  // namespace frontend
