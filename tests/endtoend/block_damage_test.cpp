// A card loses storage in blocks (512 bytes and more, at 512-byte offsets of a file), which seldom
// begin at a record's first byte: a lost block leaves one record with its marker whole and garbage
// behind it, and the head of the next record lost. The take-up of a running test after a restart
// keeps the record that one of the test file and its copy holds whole in both of them, byte for byte,
// and in memory; it leaves what neither lost as it was, gives no value of the lost bytes to a reading
// or a setting, and the test goes on: its levels keep the standard's schedule, and a reading written
// later into a record that was lost holds none of the lost bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "model/computations.h"
#include "model/record_values.h"
#include "tests/endtoend/instrument.h"
#include "tests/endtoend/take_up.h"

using namespace endtoend;

namespace {


const char* nameOf(Fill f) { return f == Fill::Random ? "random bytes" : f == Fill::Zeros ? "zeros" : "0xFF"; }

std::string encoded(const TestRecord& r) {
  std::string s(kRec, '\0');
  JDQFile::EncodeTestRecord(r, reinterpret_cast<byte*>(s.data()));
  return s;
}

// The records a block of the file touches.
std::vector<int> recordsUnder(std::size_t at, std::size_t size) {
  std::vector<int> touched;
  for (std::size_t k = at / kRec; k * kRec < at + size; ++k) touched.push_back(static_cast<int>(k));
  return touched;
}

// What a reading's record holds as it was recorded (marker, load, pressure, gauges and their copies,
// step mark): the rebuild of the list in memory derives the other values again.
bool asRecorded(const std::string& a, const std::string& b) {
  return a.compare(0, 45, b, 0, 45) == 0 && a.compare(202, 45, b, 202, 45) == 0;
}

// No value of lost bytes reached a reading in memory: every record of the readings either shows
// itself damaged or holds what `before` (the test file as it was written) holds there.
void expectNoLostBytesInMemory(const Parameter& p, const std::string& before) {
  for (int k = 0; k < p.readingCount && static_cast<std::size_t>(k) < p.testRecords.size(); ++k) {
    const TestRecord& r = p.testRecords[static_cast<std::size_t>(k)];
    if (record_values::isDamaged(r)) continue;
    EXPECT_TRUE(record_values::holdsReading(r) && asRecorded(encoded(r), recordIn(before, k)))
        << "reading " << k << " in memory is not the one written";
  }
}

// Where a reading went later into a record the block had damaged: it holds none of the lost bytes.
void expectReadingsOverLostRecordsClean(const std::string& file, const std::vector<int>& touched, const std::string& lost,
                                        const std::string& before, int readings) {
  for (int k : touched) {
    if (k >= readings || (k + 1) * kRec > lost.size()) continue;
    const std::string written = recordIn(file, k);
    if (recordIn(lost, k) == recordIn(before, k)) continue;
    if (record_values::markerHoldsReading(recordIn(before, k).data())) continue;
    EXPECT_FALSE(holdsDamagedBytes(written, recordIn(lost, k), recordIn(before, k))) << "record " << k;
  }
}

// Which of the two files lost the block.
enum class Where { File, Copy };

// A running test whose file or copy loses `size` bytes at `at`: the take-up keeps the test as written
// in both files and in memory, and the test goes on with both alike; a reading later written into a
// record the block damaged holds none of its bytes. False when the test cannot go on from there.
bool expectMendedFromTheOther(Instrument& inst, std::size_t at, std::size_t size, Where where, Fill fill, unsigned seed) {
  Parameter& p = inst.ch(1);
  const std::string before = bytesAt(inst, kCardFile), settings = parameterFiles(inst);
  if (before != bytesAt(inst, kCopy)) {
    ADD_FAILURE() << "file and copy differ before the damage";
    return false;
  }
  const int readings = p.readingCount;
  const std::string lost = lose(before, at, size, fill, seed);
  putBytes(inst, where == Where::File ? kCardFile : kCopy, lost);

  takeUpInPlace(inst, 1);
  EXPECT_EQ(p.testRunning.load(), 1);
  EXPECT_EQ(p.readingCount, readings);
  EXPECT_EQ(p.paused.load(), 0);
  const std::string file = bytesAt(inst, kCardFile), copy = bytesAt(inst, kCopy);
  const std::vector<int> touched = recordsUnder(at, size);
  for (int k : touched) {
    if ((k + 1) * kRec > before.size()) continue;
    EXPECT_TRUE(recordIn(file, k) == recordIn(before, k)) << "record " << k << " of the file is not the whole one";
    EXPECT_TRUE(recordIn(copy, k) == recordIn(before, k)) << "record " << k << " of the copy is not the whole one";
    if (k >= readings && static_cast<std::size_t>(k) < p.testRecords.size()) {
      EXPECT_TRUE(encoded(p.testRecords[static_cast<std::size_t>(k)]) == recordIn(before, k))
          << "record " << k << " in memory is not the whole one";
    }
  }
  EXPECT_TRUE(file == before) << "the take-up changed what neither file lost";
  EXPECT_TRUE(copy == before) << "the take-up changed what neither file lost";
  EXPECT_TRUE(parameterFiles(inst) == settings) << "the take-up changed the parameter file";
  expectNoLostBytesInMemory(p, before);

  // The test goes on, in both files alike, its earlier readings as they were.
  if (!inst.runUntil([&] { return p.readingCount >= readings + 2; }, 0.2)) {
    ADD_FAILURE() << "the test does not go on";
    return false;
  }
  const std::string after = bytesAt(inst, kCardFile);
  EXPECT_TRUE(bytesAt(inst, kCopy) == after) << "file and copy differ after the next readings";
  for (int k = 0; k < readings; ++k)
    EXPECT_TRUE(asRecorded(recordIn(after, k), recordIn(before, k))) << "reading " << k << " changed";
  if (fill != Fill::Zeros) expectReadingsOverLostRecordsClean(after, touched, lost, before, p.readingCount);
  return true;
}

// The records in which two files' bytes differ.
std::vector<int> recordsApart(const std::string& a, const std::string& b) {
  std::vector<int> apart;
  for (int k = 0; static_cast<std::size_t>(k + 1) * kRec <= std::max(a.size(), b.size()); ++k)
    if (recordIn(a, k) != recordIn(b, k)) apart.push_back(k);
  return apart;
}

bool among(const std::vector<int>& records, int k) { return std::find(records.begin(), records.end(), k) != records.end(); }

// The same block lost in both files (with other bytes in each): the operator is told, no reading that
// either file held whole is lost, and no value of the lost bytes reaches a reading in memory; nothing
// stops the program. A reading that both lost stays in each file as that file kept it (neither is written
// over the other's); elsewhere the files end alike. `apart`: the records the two hold apart so, an
// earlier case's among them.
void expectLostInBoth(Instrument& inst, std::size_t at, std::size_t size, Fill inFile, Fill inCopy, std::vector<int>& apart) {
  Parameter& p = inst.ch(1);
  const std::string before = bytesAt(inst, kCardFile), copyBefore = bytesAt(inst, kCopy);
  for (int k : recordsApart(before, copyBefore)) EXPECT_TRUE(among(apart, k)) << "file and copy differ before the damage: " << k;
  const int readings = p.readingCount;
  const std::vector<int> touched = recordsUnder(at, size);
  const std::string lostInFile = lose(before, at, size, inFile, 11), lostInCopy = lose(copyBefore, at, size, inCopy, 12);
  putBytes(inst, kCardFile, lostInFile);
  putBytes(inst, kCopy, lostInCopy);

  takeUpInPlace(inst, 1);
  EXPECT_EQ(p.testRunning.load(), 1);
  // The records lost in both are named, beside those an earlier case left damaged in both.
  const std::vector<int>& named = p.backupCopy.damagedRecords;
  EXPECT_TRUE(std::any_of(touched.begin(), touched.end(), [&](int k) { return among(named, k); })) << takeUpSaid(p);
  for (int k : named) EXPECT_TRUE(among(touched, k) || among(apart, k)) << "record " << k << " named damaged";
  const std::string file = bytesAt(inst, kCardFile), copy = bytesAt(inst, kCopy);
  for (int k : recordsApart(file, copy)) {
    if (among(apart, k)) continue;
    EXPECT_TRUE(among(touched, k) && k < readings) << "file and copy differ after the take-up: " << k;
    // (A header record's texts are the test's in both, kept or given again.)
    const std::string own = recordIn(copy, k), held = recordIn(lostInCopy, k);
    EXPECT_TRUE(lostblock::keptAsHeld(own, held, static_cast<std::size_t>(k)))
        << "the copy's record " << k << " was written over";
    apart.push_back(k);
  }
  EXPECT_GE(p.readingCount, std::min(readings, touched.front()));
  for (int k = 0; k < readings; ++k) {
    if (among(touched, k) || among(apart, k)) continue;
    EXPECT_TRUE(asRecorded(recordIn(file, k), recordIn(before, k))) << "reading " << k << " was lost";
  }
  expectNoLostBytesInMemory(p, before);
  // Past the readings a record lost in both shows itself damaged or holds nothing of the lost bytes.
  for (int k : touched) {
    if (k < p.readingCount || static_cast<std::size_t>(k) >= p.testRecords.size() || (k + 1) * kRec > before.size()) continue;
    const TestRecord& r = p.testRecords[static_cast<std::size_t>(k)];
    EXPECT_TRUE(record_values::isDamaged(r) || (!holdsDamagedBytes(encoded(r), recordIn(lostInFile, k), recordIn(before, k)) &&
                                                !holdsDamagedBytes(encoded(r), recordIn(lostInCopy, k), recordIn(before, k))))
        << "record " << k << " in memory holds lost bytes";
  }
  inst.runFor(3.0);
  for (int k : recordsApart(bytesAt(inst, kCardFile), bytesAt(inst, kCopy)))
    EXPECT_TRUE(among(apart, k)) << "file and copy differ as the test goes on: " << k;
}

// The first 512-byte block at or after record k that begins within the record no later than its step
// mark (so that whatever it holds, the record cannot read as written), or -1 when record k has none.
long long blockStartingIn(int k) {
  const std::size_t first = static_cast<std::size_t>(k) * kRec;
  const std::size_t at = (first + 511) / 512 * 512;
  return at <= first + 202 ? static_cast<long long>(at) : -1;
}

// The first byte of the 512-byte block of the card that begins inside record k.
std::size_t boundaryIn(int k) { return (static_cast<std::size_t>(k) * kRec / 512 + 1) * 512; }

// A power cut just after channel 1's test file took a reading, before its copy did: the file with the
// reading, the copy as both were before it, the parameter files and the instrument's time at the cut.
struct Cut {
  std::string file, copy, settings, settingsCopy;
  clk::DateTime at;
};

const std::string kSettings = "\\Storage Card\\krv7181.ini", kSettingsCopy = "\\nandflash\\krv7181.ini";

// Channel 1's test run on to its `readings`-th reading and cut just after it.
void cutAfter(Instrument& inst, int readings, Cut& cut) {
  Parameter& p = inst.ch(1);
  ASSERT_TRUE(inst.runUntil([&] { return p.readingCount >= readings - 1; }, 24.0));
  ASSERT_EQ(p.readingCount, readings - 1);
  cut.copy = bytesAt(inst, p.testFilePath);
  ASSERT_TRUE(inst.runUntil([&] { return p.readingCount >= readings; }, 24.0));
  ASSERT_EQ(p.readingCount, readings);
  cut.file = bytesAt(inst, p.testFilePath);
  ASSERT_TRUE(cut.file == bytesAt(inst, JDQFile::BackupPathFor(p.testFilePath, 1)));
  cut.settings = bytesAt(inst, kSettings);
  cut.settingsCopy = bytesAt(inst, kSettingsCopy);
  cut.at = clk::localTime();
}

// The instrument back at the cut, with `file` and `copy` as its test file and copy, and the take-up of
// channel 1 at the restart.
void takeUpAt(Instrument& inst, const Cut& cut, const std::string& file, const std::string& copy) {
  Parameter& p = inst.ch(1);
  ASSERT_TRUE(clk::setLocalTime(cut.at));
  putBytes(inst, kSettings, cut.settings);
  putBytes(inst, kSettingsCopy, cut.settingsCopy);
  putBytes(inst, p.testFilePath, file);
  putBytes(inst, JDQFile::BackupPathFor(p.testFilePath, 1), copy);
  takeUpInPlace(inst, 1);
}

// What the operator does where the take-up left the test waiting with its running state in doubt: looks,
// and goes on ("恢复试验").
void goOnWhereItWaits(Instrument& inst) {
  Parameter& p = inst.ch(1);
  if (p.paused.load() == 0) return;
  EXPECT_NE(settingsLine(p).find("运行状态"), std::string::npos) << settingsLine(p);
  inst.procedure->TogglePause(p);
}

// The minutes of level `level` (from 0) of channel 1's test file.
std::vector<int> minutesOfLevel(Instrument& inst, std::size_t level) {
  const std::vector<Level> levels = levelsOf(readingsOf(inst.loadFile(inst.ch(1).testFilePath)));
  std::vector<int> minutes;
  if (level < levels.size())
    for (const Reading& r : levels[level].readings) minutes.push_back(r.minutes);
  return minutes;
}

}  // namespace

// The lost block of a JGJ 106-2014 slow maintained test at file bytes 5632-6143 (header record 18 from
// its byte 34 on, which keeps the third loading interval, and the head of record 19), before the
// readings reach them, in the test file alone: both records stand in both files as the copy held them,
// the parameter files are untouched, the next levels keep the standard's schedule (0, 5, 15, 30, 45,
// 60, 90, 120 minutes from each level's load-reached reading), and the readings later written into
// records 18 and 19 hold none of the lost bytes.
TEST(BlockDamage, ALostBlockOverTwoHeaderRecordsOfTheFileIsMendedFromItsCopy) {
  Instrument inst;
  Parameter& p = inst.ch(1);
  runSlowMaintainedTest(inst);
  if (HasFatalFailure()) return;
  const std::array<int, 7> intervals = kSlowMaintainedIntervals;
  const float increment = p.stepLoad2.load(), lowerLimit = p.stepLoad1.load();
  const int readings = p.readingCount;
  const std::string before = bytesAt(inst, kCardFile), settings = parameterFiles(inst);
  ASSERT_TRUE(before == bytesAt(inst, kCopy));
  const std::string lost = lose(before, 5632, 512, Fill::Random, 5632);
  putBytes(inst, kCardFile, lost);

  takeUpInPlace(inst, 1);
  ASSERT_EQ(p.testRunning.load(), 1);
  EXPECT_EQ(p.readingCount, readings);
  EXPECT_EQ(p.paused.load(), 0);
  for (int k : {18, 19}) {
    EXPECT_TRUE(recordIn(bytesAt(inst, kCardFile), k) == recordIn(before, k)) << "record " << k << " of the file";
    EXPECT_TRUE(recordIn(bytesAt(inst, kCopy), k) == recordIn(before, k)) << "record " << k << " of the copy";
    EXPECT_TRUE(encoded(p.testRecords[static_cast<std::size_t>(k)]) == recordIn(before, k)) << "record " << k << " in memory";
  }
  EXPECT_TRUE(parameterFiles(inst) == settings) << "the take-up changed the parameter file";
  EXPECT_EQ(loadingIntervals(p), intervals);
  EXPECT_EQ(p.stepLoad2.load(), increment);
  EXPECT_EQ(p.stepLoad1.load(), lowerLimit);

  // Two more levels, and readings in records 18 and 19.
  const std::size_t levelsBefore = levelsOf(readingsOf(inst.loadFile(kCardFile))).size();
  ASSERT_TRUE(inst.runUntil(
      [&] { return levelsOf(readingsOf(inst.loadFile(kCardFile))).size() >= levelsBefore + 2 && p.readingCount > 20; },
      12.0))
      << p.readingCount << " readings";
  const std::vector<Level> levels = levelsOf(readingsOf(inst.loadFile(kCardFile)));
  for (std::size_t l = 0; l < levels.size(); ++l) {
    SCOPED_TRACE(testing::Message() << "level " << l + 1);
    std::vector<int> minutes;
    for (const Reading& r : levels[l].readings) minutes.push_back(r.minutes);
    EXPECT_EQ(minutes, scheduleTimes(intervals, minutes.size()));
  }
  const std::string after = bytesAt(inst, kCardFile);
  EXPECT_TRUE(bytesAt(inst, kCopy) == after);
  for (int k : {18, 19}) {
    const std::string written = recordIn(after, k);
    EXPECT_TRUE(record_values::markerHoldsReading(written.data())) << "record " << k;
    EXPECT_FALSE(holdsDamagedBytes(written, recordIn(lost, k), recordIn(before, k))) << "record " << k;
  }
}

// Reading 81 of the file lost behind its marker (bytes 5-310 random): both files hold the copy's
// reading 81 afterwards, and the list, its rebuild and the curves see the load that was recorded.
TEST(BlockDamage, AReadingLostBehindItsMarkerIsTakenFromTheCopy) {
  Instrument inst;
  Parameter& p = inst.ch(1);
  ASSERT_TRUE(runEveryMinuteTo(inst, 86));
  const std::string before = bytesAt(inst, kCardFile);
  putBytes(inst, kCardFile, lose(before, 81 * kRec + 5, kRec - 5, Fill::Random, 81));

  takeUpInPlace(inst, 1);
  ASSERT_EQ(p.testRunning.load(), 1);
  EXPECT_TRUE(recordIn(bytesAt(inst, kCardFile), 81) == recordIn(before, 81)) << "the file's reading 81";
  EXPECT_TRUE(recordIn(bytesAt(inst, kCopy), 81) == recordIn(before, 81)) << "the copy's reading 81";
  TestRecord written;
  JDQFile::DecodeTestRecord(reinterpret_cast<const byte*>(before.data() + 81 * kRec), false, written);
  EXPECT_EQ(p.testRecords[81].valuesA[0], written.valuesA[0]);
  expectNoLostBytesInMemory(p, before);
  // Every value of the readings is one a test can hold.
  for (int k = 0; k < p.readingCount; ++k) {
    const TestRecord& r = p.testRecords[static_cast<std::size_t>(k)];
    for (float v : r.valuesA) EXPECT_TRUE(std::isfinite(v) && std::fabs(v) < 1e5f) << "reading " << k << ": " << v;
    for (float v : r.valuesB) EXPECT_TRUE(std::isfinite(v) && std::fabs(v) < 1e5f) << "reading " << k << ": " << v;
  }
  // The curves: no load beyond the test's maximum, no settlement beyond a pile's.
  JDQFile::BuildCurvePoints(p, p.testRecords, nullptr, 0);
  ASSERT_FALSE(p.curvePoints2.empty());
  const float most = everyMinute(500.0f, 1.0f).maxLoad;
  for (const ReadingPoint& c : p.curvePoints2)
    EXPECT_TRUE(c.load >= 0.0f && c.load <= most && std::isfinite(c.settlement) && std::fabs(c.settlement) < 1e3f)
        << c.load << " kN, " << c.settlement << " mm";
  for (const LevelPoint& c : p.curvePoints1) EXPECT_TRUE(c.load >= 0.0f && c.load <= most) << c.load << " kN";
  const int readings = p.readingCount;
  ASSERT_TRUE(inst.runUntil([&] { return p.readingCount >= readings + 2; }, 0.2));
  EXPECT_TRUE(bytesAt(inst, kCopy) == bytesAt(inst, kCardFile));
}

// Two neighbouring blocks of the card, the first lost in one file and the second in the other: the
// record across the boundary between them kept its head in the one and its tail in the other. Joined
// at the boundary it stands whole in both files as written, with every other record the blocks
// touched (each whole in the file that did not lose it), and in memory; nothing is in doubt and the
// test goes on. Reading 8 (bytes 2488-2798) across the boundary at 2560, and the running state's
// record 42 (bytes 13062-13372) across the boundary at 13312.
TEST(BlockDamage, ARecordEachFileLostPartOfIsMadeWholeFromTheTwo) {
  Instrument inst;
  Parameter& p = inst.ch(1);
  ASSERT_TRUE(runEveryMinuteTo(inst, 90));
  const std::string before = bytesAt(inst, kCardFile), settings = parameterFiles(inst);
  const int readings = p.readingCount;
  struct Place {
    int record;
    std::size_t first;  // the first block's offset; the second follows it
  };
  unsigned seed = 1;
  for (const Place place : {Place{8, 2048}, Place{42, 12800}}) {
    for (const bool fileFirst : {true, false}) {
      for (const Fill fill : {Fill::Random, Fill::Zeros, Fill::Ones}) {
        SCOPED_TRACE(testing::Message() << "record " << place.record << ", " << nameOf(fill) << ", the "
                                        << (fileFirst ? "file" : "copy") << " losing the first block");
        const std::string first = lose(before, place.first, 512, fill, seed++);
        const std::string second = lose(before, place.first + 512, 512, fill, seed++);
        putBytes(inst, kCardFile, fileFirst ? first : second);
        putBytes(inst, kCopy, fileFirst ? second : first);

        takeUpInPlace(inst, 1);
        ASSERT_EQ(p.testRunning.load(), 1);
        EXPECT_TRUE(recordIn(bytesAt(inst, kCardFile), place.record) == recordIn(before, place.record)) << "the file's";
        EXPECT_TRUE(recordIn(bytesAt(inst, kCopy), place.record) == recordIn(before, place.record)) << "the copy's";
        const TestRecord& inMemory = p.testRecords[static_cast<std::size_t>(place.record)];
        EXPECT_FALSE(record_values::isDamaged(inMemory));
        EXPECT_TRUE(asRecorded(encoded(inMemory), recordIn(before, place.record))) << "in memory";
        EXPECT_TRUE(bytesAt(inst, kCardFile) == before) << "the file is not as written";
        EXPECT_TRUE(bytesAt(inst, kCopy) == before) << "the copy is not as written";
        EXPECT_EQ(p.readingCount, readings);
        EXPECT_EQ(p.paused.load(), 0);
        EXPECT_TRUE(p.backupCopy.settingsInDoubt.empty()) << settingsLine(p);
        EXPECT_EQ(takeUpSaid(p), "");
        EXPECT_TRUE(parameterFiles(inst) == settings) << "the take-up changed the parameter file";
      }
    }
  }
  // A reading both hold whole and differently (the file's load 10 kN more), which each keeps as its own:
  // a later loss of two neighbouring blocks is joined all the same.
  std::string file = before;
  float load;
  std::memcpy(&load, &file[81 * kRec + 5], 4);
  load += 10.0f;
  std::memcpy(&file[81 * kRec + 5], &load, 4);
  putBytes(inst, kCardFile, file);
  putBytes(inst, kCopy, before);
  takeUpInPlace(inst, 1);
  ASSERT_EQ(p.backupCopy.differingRecords, std::vector<int>{81});
  for (const bool fileFirst : {true, false}) {
    SCOPED_TRACE(testing::Message() << "beside a record kept apart, the " << (fileFirst ? "file" : "copy")
                                    << " losing the first block");
    putBytes(inst, kCardFile, lose(file, fileFirst ? 12800 : 13312, 512, Fill::Random, seed++));
    putBytes(inst, kCopy, lose(before, fileFirst ? 13312 : 12800, 512, Fill::Random, seed++));
    takeUpInPlace(inst, 1);
    EXPECT_TRUE(bytesAt(inst, kCardFile) == file) << "the file is not as it was";
    EXPECT_TRUE(bytesAt(inst, kCopy) == before) << "the copy is not as it was";
    EXPECT_EQ(p.paused.load(), 0) << settingsLine(p);
  }
  ASSERT_TRUE(inst.runUntil([&] { return p.readingCount >= readings + 2; }, 0.2)) << "the test does not go on";
}

// A reading the file lost behind its marker (bytes 5-310) and the copy only from byte 207 on: no block
// boundary lies inside the record, so nothing joins the two. The record is damaged in both, and neither
// is written over the other's: the copy keeps its head as it held it, and the test goes on after it.
// So for reading 81 (bytes 25191-25501) among the readings, and for the last reading, which stays one
// of them (the next reading goes after it).
TEST(BlockDamage, AReadingBothLostPartOfWithoutABoundaryKeepsEachFilesBytes) {
  Instrument inst;
  Parameter& p = inst.ch(1);
  ASSERT_TRUE(runEveryMinuteTo(inst, 86));
  const std::string before = bytesAt(inst, kCardFile);
  const int readings = p.readingCount, last = readings - 1;
  ASSERT_EQ(blockStartingIn(81), -1);
  for (const int k : {81, last}) {
    if (k == last && blockStartingIn(last) >= 0) continue;  // (a record the loss may be joined in)
    for (const Fill fill : {Fill::Random, Fill::Zeros, Fill::Ones}) {
      SCOPED_TRACE(testing::Message() << "reading " << k << ", the copy's tail lost to " << nameOf(fill));
      const std::string file = lose(before, k * kRec + 5, kRec - 5, Fill::Random, 81);
      const std::string copy = lose(before, k * kRec + 207, kRec - 207, fill, 82);
      putBytes(inst, kCardFile, file);
      putBytes(inst, kCopy, copy);
      takeUpInPlace(inst, 1);
      ASSERT_EQ(p.testRunning.load(), 1);
      EXPECT_EQ(p.readingCount, readings);
      const bool copyWhole = fill == Fill::Zeros;  // a tail of zeros reads as a reading's
      if (copyWhole) {
        EXPECT_TRUE(recordIn(bytesAt(inst, kCardFile), k) == recordIn(copy, k));
      } else {
        EXPECT_TRUE(recordIn(bytesAt(inst, kCardFile), k) == recordIn(file, k)) << "the file's record was written over";
        EXPECT_EQ(takeUpSaid(p), recordsDamaged(std::to_string(k + 1)));
        EXPECT_TRUE(record_values::isDamaged(p.testRecords[static_cast<std::size_t>(k)]));
      }
      EXPECT_TRUE(recordIn(bytesAt(inst, kCopy), k) == recordIn(copy, k)) << "the copy's record was written over";
      EXPECT_EQ(p.paused.load(), 0);
      if (k == last) {
        // The next reading goes after it, in both files; the copy's record stays as it was.
        ASSERT_TRUE(inst.runUntil([&] { return p.readingCount > readings; }, 0.2));
        EXPECT_TRUE(record_values::markerHoldsReading(recordIn(bytesAt(inst, kCopy), readings).data()));
        EXPECT_TRUE(recordIn(bytesAt(inst, kCopy), k) == recordIn(copy, k)) << "a later reading wrote over the copy's";
      }
      putBytes(inst, kCardFile, before);
      putBytes(inst, kCopy, before);
      takeUpInPlace(inst, 1);
    }
  }
}

// The readings of a test file from reading `first` on, as its record table lists them: a level's first
// "--:--", else the minute of the reading in its level.
std::vector<std::string> readingMinutes(const std::vector<TestRecord>& records, int first) {
  std::vector<std::string> minutes;
  for (const Reading& r : readingsOf(records))
    if (r.index >= first) minutes.push_back(r.marker == "--:--" ? r.marker : std::to_string(r.minutes));
  return minutes;
}

// A power cut just after the test file took a reading, before its copy did: the two hold the same writes
// but for what the reading wrote anew (its record; the reading count of record 31, the running state of
// records 41-46 and 56, the control load of record 4; with the second reading of the test, the trailing
// texts of records 0-15). Two neighbouring blocks of the card lost then, one in each file, over a
// record the two hold apart leave its head in the one and its tail in the other: the record is joined
// where the copy's part is the file's (the file's record as written then), and is never a mix of the two
// writes. A running state the file lost is rebuilt from the readings (the test waits, named in doubt,
// until the operator goes on). Whatever the blocks hold, the test then takes the readings it takes from
// the two files without the loss (from the one whose marks the file lost, where it lost them). So for a
// slow maintained test (JGJ106-2014) cut after its second reading, after the first of its second
// level and after the minute-30 reading of that level.
TEST(BlockDamage, TwoFilesAReadingApartAreJoinedOnlyWhereTheyHoldTheSameWrites) {
  struct Place {
    int readings;               // the cut: after this many readings
    std::vector<int> records;   // the records the two then hold apart with a block boundary inside
  };
  const Place places[] = {{2, {1, 9, 13, 31, 41}}, {10, {4, 9, 31, 41}}, {14, {13, 31, 41}}};
  Instrument inst;
  Parameter& p = inst.ch(1);
  TestSetup t;
  t.serial = "1005";
  t.pile = "P1";
  t.route = 1.0f;
  ASSERT_TRUE(setUpAndBegin(inst, 1, t, "\\Storage Card\\"));
  unsigned seed = 1;
  for (const Place& place : places) {
    SCOPED_TRACE(testing::Message() << "cut after reading " << place.readings);
    Cut cut;
    ASSERT_NO_FATAL_FAILURE(cutAfter(inst, place.readings, cut));
    takeUpAt(inst, cut, cut.file, cut.copy);
    ASSERT_TRUE(inst.runUntil([&] { return p.readingCount >= place.readings + 2; }, 4.0));
    const std::vector<std::string> then = readingMinutes(inst.loadFile(p.testFilePath), 0);
    ASSERT_EQ(then.size(), static_cast<std::size_t>(place.readings + 2));
    std::vector<int> apart;
    for (int k = 0; k < 74; ++k)
      if (recordIn(cut.file, k) != recordIn(cut.copy, k) && boundaryIn(k) < static_cast<std::size_t>(k + 1) * kRec)
        apart.push_back(k);
    ASSERT_EQ(apart, place.records);
    for (const int k : apart) {
      const std::size_t boundary = boundaryIn(k), from = boundary - static_cast<std::size_t>(k) * kRec;
      const std::string file = recordIn(cut.file, k), copy = recordIn(cut.copy, k);
      for (const bool headInFile : {true, false}) {
        for (const Fill fill : {Fill::Random, Fill::Zeros, Fill::Ones}) {
          SCOPED_TRACE(testing::Message() << "record " << k << ", its head in the " << (headInFile ? "file" : "copy")
                                          << ", " << nameOf(fill));
          takeUpAt(inst, cut, lose(cut.file, headInFile ? boundary : boundary - 512, 512, fill, seed),
                   lose(cut.copy, headInFile ? boundary - 512 : boundary, 512, fill, seed + 1));
          seed += 2;
          ASSERT_EQ(p.testRunning.load(), 1);
          const std::string mixed =
              headInFile ? file.substr(0, from) + copy.substr(from) : copy.substr(0, from) + file.substr(from);
          // Joined where the copy gives no text, only bytes of a record the two hold alike; else the file's
          // record as written, or one whole in neither, which the operator is told of. Every reading
          // stays, but one whose marks the file lost with its head (told).
          const std::string taken = recordIn(bytesAt(inst, kCardFile), k);
          const bool told = among(p.backupCopy.damagedRecords, k);
          if (mixed == file && (headInFile ? from >= 291 : from <= 82)) {
            EXPECT_TRUE(taken == file && !told) << "not joined";
          } else {
            EXPECT_TRUE(taken == file || told) << "a mix of two writes, untold: " << takeUpSaid(p);
          }
          const int count = p.readingCount;
          EXPECT_TRUE(count == place.readings || (count == place.readings - 1 && told)) << count << " readings";
          goOnWhereItWaits(inst);
          ASSERT_TRUE(inst.runUntil([&] { return p.readingCount >= count + 2; }, 4.0)) << "phase " << p.loadingPhase.load();
          EXPECT_EQ(readingMinutes(inst.loadFile(p.testFilePath), count),
                    std::vector<std::string>(then.begin() + count, then.begin() + count + 2));
        }
      }
    }
    takeUpAt(inst, cut, cut.file, cut.file);
  }
}

// A power cut just after the test file took a reading, before its copy did, and a block of the card
// (bytes 17408-17919: the tail of record 55, the running state's record 56, the head of record 57) lost
// in the file: the copy's record 56 holds the running state a reading older, no mend for the file's.
// The running state is rebuilt from the readings, as for one lost in both (the test waits, named in
// doubt, until the operator goes on): a slow maintained test (JGJ106-2014) cut just after the minute-60
// reading of its second level reads at minutes 90 and 120 next, none twice; a lateral multi-cycle test
// (code 62) cut just after the loaded reading of its first load's fifth cycle loads no cycle twice. So
// for a block of random bytes, of zeros and of 0xFF, and so where the copy is the one a reading ahead
// (the file did not take the reading) and lost the block; the same cut without the lost block goes on
// at once.
TEST(BlockDamage, ARunningStateTheFileLostIsNotTakenFromItsCopyAReadingBehind) {
  for (const bool lateral : {false, true}) {
    SCOPED_TRACE(lateral ? "lateral, code 62" : "slow maintained");
    Instrument inst;
    Parameter& p = inst.ch(1);
    TestSetup t = lateral ? lateralTest() : TestSetup{};
    t.serial = "1005";
    t.pile = "P1";
    t.route = 1.0f;
    ASSERT_TRUE(setUpAndBegin(inst, 1, t, "\\Storage Card\\"));
    const int readings = lateral ? 10 : 16;
    Cut cut;
    ASSERT_NO_FATAL_FAILURE(cutAfter(inst, readings, cut));
    if (lateral) {
      ASSERT_EQ(inst.loadFile(p.testFilePath)[9].valuesA[13], 5.0f) << "the cut is not after the fifth cycle's loading";
    } else {
      ASSERT_EQ(minutesOfLevel(inst, 1).back(), 60) << "the cut is not after the minute-60 reading";
    }
    for (const auto& [fill, copyAhead] :
         {std::pair{std::optional<Fill>{}, false}, {Fill::Random, false}, {Fill::Zeros, false}, {Fill::Ones, false},
          {std::optional<Fill>{}, true}, {Fill::Zeros, true}}) {
      SCOPED_TRACE(testing::Message() << (fill ? nameOf(*fill) : "no block lost") << (copyAhead ? ", the copy ahead" : ""));
      const std::string later = fill ? lose(cut.file, 17408, 512, *fill, 56) : cut.file;
      takeUpAt(inst, cut, copyAhead ? cut.copy : later, copyAhead ? later : cut.copy);
      ASSERT_EQ(p.testRunning.load(), 1);
      EXPECT_EQ(p.readingCount, readings);
      EXPECT_EQ(p.paused.load(), fill ? 1 : 0) << settingsLine(p);
      goOnWhereItWaits(inst);
      ASSERT_TRUE(inst.runUntil([&] { return p.readingCount >= readings + (lateral ? 3 : 2); }, 4.0));
      if (lateral) {
        // Each cycle a reading at the load and one unloaded; then the next load.
        const std::vector<TestRecord> records = inst.loadFile(p.testFilePath);
        const std::vector<Level> levels = levelsOf(readingsOf(records));
        ASSERT_EQ(levels.size(), 2u);
        std::vector<int> cycles;
        for (const Reading& r : levels[0].readings)
          cycles.push_back(static_cast<int>(records[static_cast<std::size_t>(r.index)].valuesA[13]));
        EXPECT_EQ(cycles, (std::vector<int>{1, 1, 2, 2, 3, 3, 4, 4, 5, 5}));
      } else {
        EXPECT_EQ(minutesOfLevel(inst, 1), (std::vector<int>{0, 5, 15, 30, 45, 60, 90, 120}));
      }
    }
  }
}

// A power cut just after the test file took its 90th reading, before its copy did, and reading 80,
// written long before and held alike by both, lost in each in part: its tail in the file (block 49,
// bytes 25088-25599, from its byte 208 on, with record 81 and the head of record 82), its head in the
// copy (block 48, bytes 24576-25087, with the tail of record 79). The two hold the same writes there:
// the record is joined at the block boundary and stands whole as written, in both files and in memory,
// and nothing is damaged. So for every fill of either block (zeros in the file's read as a reading's
// second values and status bytes).
TEST(BlockDamage, AReadingEachFileLostPartOfIsJoinedThoughTheCopyIsAReadingBehind) {
  Instrument inst;
  Parameter& p = inst.ch(1);
  ASSERT_TRUE(setUpAndBegin(inst, 1, everyMinute(500.0f, 1.0f), "\\Storage Card\\"));
  Cut cut;
  ASSERT_NO_FATAL_FAILURE(cutAfter(inst, 90, cut));
  const std::string written = recordIn(cut.file, 80);
  unsigned seed = 1;
  for (const Fill inFile : {Fill::Zeros, Fill::Random, Fill::Ones}) {
    for (const Fill inCopy : {Fill::Random, Fill::Zeros, Fill::Ones}) {
      SCOPED_TRACE(testing::Message() << nameOf(inFile) << " in the file, " << nameOf(inCopy) << " in the copy");
      takeUpAt(inst, cut, lose(cut.file, 25088, 512, inFile, seed), lose(cut.copy, 24576, 512, inCopy, seed + 1));
      seed += 2;
      ASSERT_EQ(p.testRunning.load(), 1);
      EXPECT_TRUE(recordIn(bytesAt(inst, kCardFile), 80) == written) << "the file's reading 80";
      EXPECT_TRUE(recordIn(bytesAt(inst, kCopy), 80) == written) << "the copy's reading 80";
      EXPECT_FALSE(record_values::isDamaged(p.testRecords[80]));
      EXPECT_TRUE(asRecorded(encoded(p.testRecords[80]), written)) << "in memory";
      EXPECT_TRUE(bytesAt(inst, kCardFile) == cut.file) << "the file is not as written";
      EXPECT_TRUE(bytesAt(inst, kCopy) == cut.file) << "the copy is not brought to the file";
      EXPECT_EQ(p.readingCount, 90);
      EXPECT_EQ(takeUpSaid(p), "");
      EXPECT_EQ(p.paused.load(), 0) << settingsLine(p);
    }
  }
}

// A power cut just after the test file took a reading, before its copy did, and the block of the card
// that begins inside that reading lost in the file (its tail, and the head of the end record after
// it): the file alone holds the reading, and not whole. The take-up keeps it, damaged: among the
// readings, "损坏" in the record table, neither dropped (for the next reading to take its record) nor
// kept as whole (a tail lost to zeros from byte 280 on, reading 88's, reads as a reading's second values
// and status bytes). The next reading goes after it. So for the tail from byte 280 and from byte 170
// (reading 90), lost to zeros, 0xFF or random bytes; and so where the copy lost the block before (the
// head of its end record there, whose tail of zeros tells nothing of the file's reading).
TEST(BlockDamage, ALastReadingTheFileAloneHoldsAndLostItsTailIsKeptDamaged) {
  Instrument inst;
  Parameter& p = inst.ch(1);
  ASSERT_TRUE(setUpAndBegin(inst, 1, everyMinute(500.0f, 1.0f), "\\Storage Card\\"));
  for (const int last : {88, 90}) {
    Cut cut;
    ASSERT_NO_FATAL_FAILURE(cutAfter(inst, last + 1, cut));
    for (const bool copyLost : {false, true}) {
      for (const Fill fill : {Fill::Zeros, Fill::Ones, Fill::Random}) {
        SCOPED_TRACE(testing::Message() << "reading " << last << ", " << nameOf(fill)
                                        << (copyLost ? ", the copy's block before lost too" : ""));
        const unsigned seed = static_cast<unsigned>(last);
        const std::string lost = lose(cut.file, boundaryIn(last), 512, fill, seed);
        const std::string copy = copyLost ? lose(cut.copy, boundaryIn(last) - 512, 512, fill, seed + 1) : cut.copy;
        takeUpAt(inst, cut, lost, copy);
        ASSERT_EQ(p.testRunning.load(), 1);
        EXPECT_EQ(p.readingCount, last + 1) << "the reading was dropped";
        EXPECT_TRUE(record_values::isDamaged(p.testRecords[static_cast<std::size_t>(last)])) << "kept as whole";
        EXPECT_TRUE(among(p.backupCopy.damagedRecords, last)) << "not named: " << takeUpSaid(p);
        EXPECT_TRUE(recordIn(bytesAt(inst, kCardFile), last) == recordIn(lost, last)) << "the file's reading is not as held";
        ASSERT_TRUE(inst.runUntil([&] { return p.readingCount > last + 1; }, 0.1));
        const std::string after = bytesAt(inst, kCardFile);
        EXPECT_TRUE(recordIn(after, last) == recordIn(lost, last)) << "the next reading went over it";
        EXPECT_TRUE(record_values::markerHoldsReading(recordIn(after, last + 1).data())) << "the next reading";
        if (!copyLost) {
          EXPECT_TRUE(bytesAt(inst, kCopy) == after) << "the copy differs from the file";
        }
      }
    }
    takeUpAt(inst, cut, cut.file, cut.file);
  }
}

// The copy a reading ahead (the test file did not take the last reading), and that reading's tail lost
// in both: its marker in the copy says it was taken, so the test goes on from the copy's running state,
// as from the two files without the loss (the same next reading), with the reading kept, damaged.
TEST(BlockDamage, AReadingTheCopyAloneTookAndBothLostPartOfKeepsTheCopysRunningState) {
  Instrument inst;
  Parameter& p = inst.ch(1);
  ASSERT_TRUE(runEveryMinuteTo(inst, 89));
  const std::string older = bytesAt(inst, kCardFile);
  ASSERT_TRUE(inst.runUntil([&] { return p.readingCount >= 90; }, 3.0));
  const std::string newer = bytesAt(inst, kCopy);
  putBytes(inst, kCardFile, older);
  putBytes(inst, kCopy, newer);
  takeUpInPlace(inst, 1);
  const int count = p.readingCount;
  const std::int64_t next = p.procedure.nextReadingAt;
  ASSERT_EQ(count, 90);
  putBytes(inst, kCardFile, lose(older, 89 * kRec + 207, kRec - 207, Fill::Random, 1));
  putBytes(inst, kCopy, lose(newer, 89 * kRec + 207, kRec - 207, Fill::Random, 2));
  takeUpInPlace(inst, 1);
  EXPECT_EQ(p.readingCount, count);
  EXPECT_EQ(p.procedure.nextReadingAt, next) << "the running state is the file's, a reading older";
  EXPECT_TRUE(record_values::isDamaged(p.testRecords[89]));
  EXPECT_EQ(takeUpSaid(p), recordsDamaged("90"));
}

// Blocks of random bytes, of zeros and of 0xFF over the records of a running test, in the file alone,
// in its copy alone and (with other bytes in each) in both: where one file holds the records whole,
// both do afterwards, and the test goes on; where neither does, the operator is told and nothing of
// the lost bytes reaches a reading. Each place is one test run, its cases one after the other (each
// case's take-up leaves the test as written; the cases in both files come last).
TEST(BlockDamage, LostBlocksAreMendedFromTheFileThatHoldsThemWhole) {
  struct Place {
    const char* name;
    int readingsFirst;  // the test runs to this many readings first
    long long at;       // the block's offset in the file; -1: the one over the last reading and the end record
  };
  const Place places[] = {
      {"header records 64 and 65, before the readings reach them", 8, 39 * 512},
      {"readings 6, 7 and 8 among the header records", 9, 4 * 512},
      {"the running state in header records 41 and 42", 8, 25 * 512},
      {"readings 79 and 80, past the header records", 82, 48 * 512},
      {"the last reading and the end record", 80, -1},
  };
  for (const Place& place : places) {
    SCOPED_TRACE(place.name);
    Instrument inst;
    Parameter& p = inst.ch(1);
    ASSERT_TRUE(setUpAndBegin(inst, 1, everyMinute(500.0f, 1.0f), "\\Storage Card\\"));
    ASSERT_TRUE(inst.runUntil([&] { return p.readingCount >= place.readingsFirst; }, 3.0));
    // The block over the last reading: the test runs on to a last reading with a block that begins
    // inside it.
    auto block = [&]() -> std::size_t {
      if (place.at >= 0) return static_cast<std::size_t>(place.at);
      for (int k = p.readingCount - 1;; ++k) {
        if (blockStartingIn(k) < 0) continue;
        EXPECT_TRUE(inst.runUntil([&] { return p.readingCount >= k + 1; }, 0.5));
        EXPECT_EQ(p.readingCount, k + 1);
        return static_cast<std::size_t>(blockStartingIn(k));
      }
    };
    bool goesOn = true;
    unsigned seed = 1;
    for (const Where where : {Where::File, Where::Copy}) {
      for (const Fill fill : {Fill::Random, Fill::Zeros, Fill::Ones}) {
        if (!goesOn) break;
        const std::size_t at = block();
        SCOPED_TRACE(testing::Message() << nameOf(fill) << " at " << at << " in the "
                                        << (where == Where::File ? "file" : "copy"));
        goesOn = expectMendedFromTheOther(inst, at, 512, where, fill, seed++);
      }
    }
    std::vector<int> apart;
    for (const auto& [inFile, inCopy] : {std::pair{Fill::Random, Fill::Random}, std::pair{Fill::Zeros, Fill::Random}}) {
      if (!goesOn) break;
      const std::size_t at = block();
      SCOPED_TRACE(testing::Message() << nameOf(inFile) << " in the file, " << nameOf(inCopy) << " in the copy, at " << at);
      expectLostInBoth(inst, at, 512, inFile, inCopy, apart);
    }
  }
}

// A lateral multi-cycle test (standard 62) whose record 6, a reading that also keeps the level
// increment in its header texts, lost bytes 82-310 (zeros) in the test file: both files hold the
// copy's record 6 afterwards, the level increment is the set-up's, and the test reaches its next level.
TEST(BlockDamage, ALateralTestKeepsItsLevelIncrementWhenTheFileLosesItsRecord) {
  Instrument inst;
  Parameter& p = inst.ch(1);
  TestSetup t = lateralTest();
  t.serial = "1005";
  t.pile = "P1";
  ASSERT_TRUE(setUpAndBegin(inst, 1, t, "\\Storage Card\\"));
  ASSERT_TRUE(inst.runUntil([&] { return p.readingCount >= 8; }, 1.0));
  const float increment = p.stepLoad2.load(), load = p.controlLoad.load();
  ASSERT_EQ(increment, 100.0f);
  const std::string path = p.testFilePath, copy = JDQFile::BackupPathFor(path, p.boardFlag.load());
  const std::string before = bytesAt(inst, path);
  ASSERT_TRUE(before == bytesAt(inst, copy));
  ASSERT_TRUE(record_values::markerHoldsReading(before.data() + 6 * kRec));
  putBytes(inst, path, lose(before, 6 * kRec + 82, kRec - 82, Fill::Zeros, 0));

  takeUpInPlace(inst, 1);
  ASSERT_EQ(p.testRunning.load(), 1);
  EXPECT_TRUE(recordIn(bytesAt(inst, path), 6) == recordIn(before, 6)) << "the file's record 6";
  EXPECT_TRUE(recordIn(bytesAt(inst, copy), 6) == recordIn(before, 6)) << "the copy's record 6";
  EXPECT_EQ(p.stepLoad2.load(), increment);
  EXPECT_TRUE(inst.runUntil([&] { return p.controlLoad.load() >= load + increment; }, 1.5))
      << "the test stays at " << p.controlLoad.load() << " kN";
  EXPECT_TRUE(bytesAt(inst, copy) == bytesAt(inst, path));
}
