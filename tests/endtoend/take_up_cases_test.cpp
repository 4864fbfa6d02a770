// The take-up of a running test after a restart, where it could keep lost bytes, a setting the
// parameter file does not keep, or a running state the tap does not follow: it keeps none of them.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>

#include "frontend/procedure.h"
#include "tests/endtoend/instrument.h"
#include "tests/endtoend/take_up.h"

using namespace endtoend;

namespace {

// Text `field` (1-3) of a record's bytes, up to its end.
std::string textIn(const std::string& record, int field) {
  const std::size_t at = field == 1 ? 82 : field == 2 ? 102 : 122, size = field == 3 ? 60 : 20;
  const std::string f = record.substr(at, size);
  return f.substr(0, f.find('\0'));
}

// Text `field` of record k in a file's bytes set to `text`.
std::string withText(std::string bytes, int k, int field, const std::string& text) {
  const std::size_t at = static_cast<std::size_t>(k) * kRec + (field == 1 ? 82 : field == 2 ? 102 : 122);
  const std::size_t size = field == 3 ? 60 : 20;
  bytes.replace(at, size, text + std::string(size - text.size(), '\0'));
  return bytes;
}

// The 512-byte block of the card from `at` lost to random bytes.
std::string withRandomBlock(const std::string& bytes, std::size_t at, unsigned seed) {
  return lose(bytes, at, 512, Fill::Random, seed);
}

// A JGJ106-2014 slow maintained test of everyMinute()'s name on a route without upload, started on
// channel 1 and run to its `readings`-th reading.
bool runSlowMaintainedTo(Instrument& inst, int readings) {
  TestSetup t;
  t.serial = "1005";
  t.pile = "P1";
  t.route = 1.0f;
  return setUpAndBegin(inst, 1, t, "\\Storage Card\\") &&
         inst.runUntil([&] { return inst.ch(1).readingCount >= readings; }, 8.0);
}

// The 512-byte blocks `blocks` of the test file and of its copy lost (other random bytes in each), then
// the take-up of channel 1.
void loseInBothAndTakeUp(Instrument& inst, std::string file, std::initializer_list<std::size_t> blocks) {
  std::string copy = file;
  for (std::size_t block : blocks) {
    file = withRandomBlock(file, block * 512, static_cast<unsigned>(block));
    copy = withRandomBlock(copy, block * 512, static_cast<unsigned>(block) + 100);
  }
  putBytes(inst, kCardFile, file);
  putBytes(inst, kCopy, copy);
  takeUpInPlace(inst, 1);
}

}  // namespace

// A header setting that the parameter file keeps (the level increment of record 6, text2, "200.00"):
// the copy lost record 6 to a block of the card, and the file holds the record whole by its layout but
// with another increment ("300.00") than the parameter file keeps. A record whose setting does not
// agree with the parameter file is not whole: the test goes on with the parameter file's increment and
// neither file is given the other value.
TEST(TakeUpCases, AHeaderSettingThatDisagreesWithTheParameterFileIsNotTakenFromTheOneFileThatHoldsIt) {
  Instrument inst;
  Parameter& p = inst.ch(1);
  ASSERT_TRUE(runSlowMaintainedTo(inst, 3));
  const float increment = p.stepLoad2.load();
  ASSERT_EQ(increment, 200.0f);
  const std::string before = bytesAt(inst, kCardFile);
  ASSERT_TRUE(before == bytesAt(inst, kCopy));
  ASSERT_EQ(textIn(recordIn(before, 6), 2), "200.00");
  putBytes(inst, kCardFile, withText(before, 6, 2, "300.00"));
  // Block 3 of the copy: the tail of record 4, record 5 and the head of record 6.
  putBytes(inst, kCopy, withRandomBlock(before, 3 * 512, 3));

  takeUpInPlace(inst, 1);
  ASSERT_EQ(p.testRunning.load(), 1);
  EXPECT_EQ(p.stepLoad2.load(), increment);
  EXPECT_NE(textIn(recordIn(bytesAt(inst, kCardFile), 6), 2), "300.00") << "the file keeps the value the parameter file does not";
  EXPECT_NE(textIn(recordIn(bytesAt(inst, kCopy), 6), 2), "300.00") << "the copy was given the value the parameter file does not keep";
}

// The card lost, in both files, the control load (record 4), the zero points (records 34-36) and the
// running state (record 41): the test is taken up paused, and the status line says what the tap on
// "恢复试验" will do: the running state rebuilt from the readings first, then every other setting in
// doubt with the value the test goes on with, none hidden behind "等".
TEST(TakeUpCases, TheStatusLineNamesEverySettingInDoubtTheRunningStateFirst) {
  Instrument inst;
  Parameter& p = inst.ch(1);
  ASSERT_TRUE(runSlowMaintainedTo(inst, 4));
  const std::string before = bytesAt(inst, kCardFile);
  ASSERT_TRUE(before == bytesAt(inst, kCopy));
  loseInBothAndTakeUp(inst, before, {2, 21, 25});
  ASSERT_EQ(p.testRunning.load(), 1);
  EXPECT_EQ(p.paused.load(), 1);
  const std::string line = settingsLine(p);
  ASSERT_GE(p.backupCopy.settingsInDoubt.size(), 2u) << line;
  EXPECT_EQ(line.find("运行状态按"), line.find("：") + std::string("：").size()) << line;
  for (const std::string& d : p.backupCopy.settingsInDoubt) EXPECT_NE(line.find(d + "按"), std::string::npos) << d << ": " << line;
  EXPECT_EQ(line.find("等"), std::string::npos) << line;
}

// Reading 80 lost in both files to two blocks of the card: the copy lost its head (block 48, record 80
// bytes 0-207 and record 79 from byte 7), the file its tail (block 49 of zeros, record 80 from byte 208
// on and the head of record 81). The file's record 80 reads whole by its layout (zeros are values, an
// empty text and status bytes a reading may have), but its value copies and status bytes are the lost
// block's zeros: no file holds the reading whole, and none of those zeros may reach the reading in
// either file.
TEST(TakeUpCases, AReadingWhoseTailTheFileLostAndWhoseHeadTheCopyLostKeepsNoLostZeros) {
  Instrument inst;
  Parameter& p = inst.ch(1);
  ASSERT_TRUE(runEveryMinuteTo(inst, 90));
  const std::string before = bytesAt(inst, kCardFile);
  const std::string written = recordIn(before, 80);
  ASSERT_NE(written.compare(207, 104, std::string(104, '\0')), 0) << "record 80's tail is not zeros as written";
  std::string file = before, copy = withRandomBlock(before, 48 * 512, 48);
  file.replace(49 * 512, 512, std::string(512, '\0'));
  putBytes(inst, kCardFile, file);
  putBytes(inst, kCopy, copy);

  takeUpInPlace(inst, 1);
  ASSERT_EQ(p.testRunning.load(), 1);
  for (const std::string& path : {kCardFile, kCopy}) {
    const std::string r = recordIn(bytesAt(inst, path), 80);
    if (r.compare(0, 5, written, 0, 5) != 0) continue;  // no longer the reading (damaged or empty)
    EXPECT_TRUE(r.compare(207, 104, written, 207, 104) == 0 ||
                r.compare(207, 104, std::string(104, '\0')) != 0)
        << path << ": reading 80 holds the lost block's zeros in its value copies and status bytes";
  }
  const TestRecord& inMemory = p.testRecords[80];
  if (std::string(inMemory.marker, 5) == written.substr(0, 5)) {
    EXPECT_NE(inMemory.tail2[2], '\0') << "reading 80 in memory lost its upload route to the block";
  }
}

// A slow maintained test in the middle of its third level whose running state, whole in both files,
// holds phase 0 (record 41 text1 empty, as "%.0d" writes 0) with no question standing and no wait for
// the next level (record 44 text1 empty): no procedure leaves that state once readings are taken. The
// take-up rebuilds the running state from the readings and names it: the test waits paused, its pump
// still, and goes on with its readings once the operator taps "恢复试验".
TEST(TakeUpCases, APhaseZeroWithoutAQuestionInTheMiddleOfALevelIsRebuiltFromTheReadings) {
  Instrument inst;
  Parameter& p = inst.ch(1);
  ASSERT_TRUE(runSlowMaintainedTo(inst, 22));
  ASSERT_EQ(p.loadingPhase.load(), 2);
  std::string file = bytesAt(inst, kCardFile);
  ASSERT_TRUE(file == bytesAt(inst, kCopy));
  ASSERT_EQ(textIn(recordIn(file, 41), 1), "2");
  ASSERT_EQ(textIn(recordIn(file, 44), 1), "");
  ASSERT_EQ(textIn(recordIn(file, 46), 3), "");
  file = withText(file, 41, 1, "");
  putBytes(inst, kCardFile, file);
  putBytes(inst, kCopy, file);

  takeUpInPlace(inst, 1);
  ASSERT_EQ(p.testRunning.load(), 1);
  EXPECT_EQ(p.paused.load(), 1);
  EXPECT_EQ(settingsLine(p).find("1#设置存疑：运行状态按第3级"), 0u) << settingsLine(p);
  const int readings = p.readingCount;
  inst.runFor(0.5);
  EXPECT_EQ(p.readingCount, readings) << "a paused test took a reading";
  inst.procedure->TogglePause(p);  // "恢复试验"
  EXPECT_EQ(p.loadingPhase.load(), 2);
  EXPECT_TRUE(inst.runUntil([&] { return p.readingCount > readings; }, 1.0))
      << "no reading in an hour after the tap; phase " << p.loadingPhase.load();
}

// A slow maintained test stable at minute 120 of its second level has begun its third (its first
// record "--:--" at 800 kN is record 18, the last). Record 18 and the running state (record 41) are lost
// in both files. The take-up rebuilds the running state from the readings, which show the second level
// stable at its last reading: the status line says so ("运行状态第2级已稳定"), and the tap on
// "恢复试验" begins the third level at once, as the line said.
TEST(TakeUpCases, TheRunningStateNamedOnTheStatusLineIsWhatTheTapDoes) {
  Instrument inst;
  Parameter& p = inst.ch(1);
  ASSERT_TRUE(runSlowMaintainedTo(inst, 19));
  const std::string file = bytesAt(inst, kCardFile);
  ASSERT_TRUE(file == bytesAt(inst, kCopy));
  ASSERT_EQ(recordIn(file, 18).substr(0, 5), "--:--") << "the third level does not begin at record 18";
  ASSERT_EQ(std::string(recordIn(file, 17).data() + 77), "120");
  loseInBothAndTakeUp(inst, file, {11, 25});
  ASSERT_EQ(p.testRunning.load(), 1);
  ASSERT_EQ(p.paused.load(), 1);
  const std::string line = settingsLine(p);
  EXPECT_NE(line.find("运行状态第2级已稳定"), std::string::npos) << line;
  const int readings = p.readingCount;
  inst.procedure->TogglePause(p);  // "恢复试验"
  ASSERT_TRUE(inst.runUntil([&] { return p.readingCount > readings; }, 1.0)) << line;
  const std::string next = recordIn(bytesAt(inst, kCardFile), readings);
  EXPECT_EQ(next.substr(0, 5), "--:--") << line << ": the tap did not begin the third level";
  EXPECT_GT(p.controlLoad.load(), 700.0f) << line;
}

// The running state (records 41 and 42) lost in both files to one block of the card, with other bytes
// in each: the first start names it in doubt and waits. Once the operator has looked ("恢复试验") and the
// readings have written the running state again in both files, a later start goes on without waiting:
// the records' settings stand alike and whole in both, whatever their reading bytes hold.
TEST(TakeUpCases, ARunningStateLookedAtAndWrittenAgainIsNotInDoubtAtTheNextStart) {
  Instrument inst;
  Parameter& p = inst.ch(1);
  ASSERT_TRUE(runEveryMinuteTo(inst, 90));
  const std::string before = bytesAt(inst, kCardFile);
  putBytes(inst, kCardFile, withRandomBlock(before, 12800, 1));
  putBytes(inst, kCopy, withRandomBlock(before, 12800, 2));
  takeUpInPlace(inst, 1);
  ASSERT_EQ(p.testRunning.load(), 1);
  ASSERT_EQ(p.paused.load(), 1);
  EXPECT_NE(settingsLine(p).find("运行状态"), std::string::npos) << settingsLine(p);
  inst.procedure->TogglePause(p);  // "恢复试验"
  const int readings = p.readingCount;
  ASSERT_TRUE(inst.runUntil([&] { return p.readingCount >= readings + 2; }, 1.0));

  takeUpInPlace(inst, 1);
  EXPECT_EQ(p.paused.load(), 0) << settingsLine(p);
  EXPECT_TRUE(p.backupCopy.settingsInDoubt.empty());
  EXPECT_EQ(takeUpSaid(p), recordsDamaged("42、43"));
  const int now = p.readingCount;
  EXPECT_TRUE(inst.runUntil([&] { return p.readingCount > now; }, 0.1)) << "the test does not go on";
}

// Header records damaged in both files whose settings the two hold alike: taken as the test's only where
// they stand whole with the test's mark behind them in both. A block both lost alike to zeros (records
// 41 and 42, the copy losing its neighbours too) reads as empty texts without the mark: the running
// state is named in doubt, not taken empty. A block each lost to other random bytes behind the
// settings of record 1 (its trailing text among them) leaves the settings the test's, and the trailing
// text given again as written.
TEST(TakeUpCases, SettingsBothHoldAlikeAreTheTestsOnlyWithItsMark) {
  Instrument inst;
  Parameter& p = inst.ch(1);
  ASSERT_TRUE(runEveryMinuteTo(inst, 90));
  const std::string before = bytesAt(inst, kCardFile);

  const std::string zeros = lose(before, 12800, 512, Fill::Zeros, 1);
  putBytes(inst, kCardFile, zeros);
  putBytes(inst, kCopy, lose(lose(zeros, 12288, 512, Fill::Random, 2), 13312, 512, Fill::Random, 3));
  takeUpInPlace(inst, 1);
  EXPECT_EQ(p.paused.load(), 1);
  EXPECT_NE(settingsLine(p).find("运行状态"), std::string::npos) << settingsLine(p);

  putBytes(inst, kCardFile, withRandomBlock(before, 512, 4));
  putBytes(inst, kCopy, withRandomBlock(before, 512, 5));
  takeUpInPlace(inst, 1);
  const std::string file = bytesAt(inst, kCardFile);
  EXPECT_TRUE(recordIn(file, 1).compare(82, 120, recordIn(before, 1), 82, 120) == 0) << "record 1's settings";
  EXPECT_TRUE(recordIn(file, 1).compare(271, 20, recordIn(before, 1), 271, 20) == 0) << "record 1's trailing text";
}
