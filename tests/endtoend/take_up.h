// A running test's files on the card as the tests of its take-up after a restart change and read them:
// a test with a reading every minute set up and started, its file and copy read and written as bytes,
// the take-up of the channel in place, and what the readings written after it may not hold.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <fstream>
#include <string>

#include "app/channel_init.h"
#include "app/test_control.h"
#include "model/datafiles.h"
#include "tests/endtoend/instrument.h"
#include "tests/lost_block.h"

namespace endtoend {

inline constexpr std::size_t kRec = kTestRecordDiskSize;
// The test of everyMinute() on the card and its copy.
inline const std::string kCardFile = "\\Storage Card\\1005-P1.krv";
inline const std::string kCopy = "\\Storage Card\\Backup\\1005-P1.krv";

// Record k of a file's bytes.
inline std::string recordIn(const std::string& bytes, int k) {
  return bytes.substr(static_cast<std::size_t>(k) * kRec, kRec);
}

using lostblock::Fill;
using lostblock::lose;

inline std::string bytesAt(const Instrument& inst, const std::string& path) { return fileBytes(inst.hostPath(path)); }

inline void putBytes(const Instrument& inst, const std::string& path, const std::string& bytes) {
  std::ofstream(inst.hostPath(path), std::ios::binary | std::ios::trunc) << bytes;
}

// The readings of a test file's bytes: the whole records from the first on whose marker is a time.
inline int readingsIn(const std::string& bytes) {
  int k = 0;
  while ((k + 1) * static_cast<int>(kRec) <= static_cast<int>(bytes.size()) && bytes[k * kRec + 2] == ':') ++k;
  return k;
}

// The reading intervals of a JGJ106-2014 slow maintained test's levels: readings 0, 5, 15, 30, 45, 60,
// 90, 120 ... minutes into each level.
inline constexpr std::array<int, 7> kSlowMaintainedIntervals = {5, 10, 15, 15, 15, 30, 30};

// Channel n set up as the set-up dialogs leave it (its test file in `folder`, the set-up saved), then
// started by the start of the test-control dialog.
inline bool setUpAndBegin(Instrument& inst, int n, const TestSetup& t, const std::string& folder) {
  inst.setUp(n, t, folder);
  Parameter& p = inst.ch(n);
  JDQFile::SaveParameterFile(p.testFilePath, p.channelName, p);  // the set-up, not started yet
  return testcontrol::BeginTest(p);
}

// A JGJ106-2014 slow maintained test (400 kN, then 200 kN a level) of everyMinute()'s name on a route
// without upload, started on channel 1 and run to its 12th reading, before the readings reach header
// record 18.
inline void runSlowMaintainedTest(Instrument& inst) {
  TestSetup t;
  t.serial = "1005";
  t.pile = "P1";
  t.route = 1.0f;
  ASSERT_TRUE(setUpAndBegin(inst, 1, t, "\\Storage Card\\"));
  ASSERT_TRUE(inst.runUntil([&] { return inst.ch(1).readingCount >= 12; }, 8.0));
  ASSERT_EQ(loadingIntervals(inst.ch(1)), kSlowMaintainedIntervals);
}

// A test of everyMinute()'s name on a route without upload, started on channel 1 and run to its
// `readings`-th reading (about a reading a minute); its file and copy alike then.
inline bool runEveryMinuteTo(Instrument& inst, int readings) {
  Parameter& p = inst.ch(1);
  return setUpAndBegin(inst, 1, everyMinute(500.0f, 1.0f), "\\Storage Card\\") &&
         inst.runUntil([&] { return p.readingCount >= readings; }, 3.0) && bytesAt(inst, kCardFile) == bytesAt(inst, kCopy);
}

// What the program does with channel n at a start: the channel taken up from its files, and the test
// procedure going on with its running state (in place, so the instrument runs on with it).
inline void takeUpInPlace(Instrument& inst, int n) {
  Parameter& p = inst.ch(n);
  p.procedure = ProcedureState{};
  p.rebuildResume = RebuildResume{};
  p.backupCopy = BackupCopyState{};
  p.link.storageText.clear();
  p.link.backupText.clear();
  p.link.asideText.clear();
  p.link.restoredText.clear();
  p.link.takeUpTexts.clear();
  p.link.settingsTexts.clear();
  InitChannelRecord(p, std::to_string(n), inst.ch(1));
  p.ParameterList.set(57, 1.0f);  // the wired link of the simulated controllers
  p.ParameterList.set(88, 1.0f);
  if (p.testRunning.load() == 1) inst.procedure->ResumeFromRunningState(p);
}

// What the status line says of the settings in doubt: its lines one after the other ("" for none).
inline std::string settingsLine(const Parameter& p) {
  std::string all;
  for (const std::string& line : p.link.settingsTexts) all += (all.empty() ? "" : "\n") + line;
  return all;
}

// What the take-up says of records of the test's file whole in neither the file nor its copy, named
// `numbers` as the record table numbers them ("82", "42、43"), on one line.
inline std::string recordsDamaged(const std::string& numbers) {
  return "1#试验数据文件1005-P1.krv第" + numbers + "条记录损坏，请将试验数据导出，及时送修！";
}

// What the take-up said on the status line of what it found at fault, one text after the other.
inline std::string takeUpSaid(const Parameter& p) {
  std::string all;
  for (const std::string& text : p.link.takeUpTexts) all += (all.empty() ? "" : "\n") + text;
  return all;
}

// Whether a record written after a take-up holds any value of the damaged bytes it was written over:
// every float of its two value blocks (where `original` is given, only those the damage changed into
// something else than zero, which a blank record holds) and the status bytes past the reading's own
// (as the recording leaves them) are compared with those of the damaged record.
inline bool holdsDamagedBytes(const std::string& record, const std::string& damaged, const std::string& original = {}) {
  for (std::size_t at : {std::size_t{5}, std::size_t{207}})
    for (std::size_t v = 0; v < (at == 5 ? 18u : 16u); ++v) {
      const std::size_t i = at + 4 * v;
      if (!original.empty() &&
          (damaged.compare(i, 4, original, i, 4) == 0 || damaged.compare(i, 4, std::string(4, '\0')) == 0))
        continue;
      if (record.compare(i, 4, damaged, i, 4) == 0) return true;
    }
  for (std::size_t b = 7; b < 20; ++b)
    if (record[291 + b] != '\0') return true;
  return false;
}

// The parameter files of channel 1: on the card and its copy in the program folder.
inline std::string parameterFiles(const Instrument& inst) {
  return bytesAt(inst, "\\Storage Card\\krv7181.ini") + bytesAt(inst, "\\nandflash\\krv7181.ini");
}

}  // namespace endtoend
