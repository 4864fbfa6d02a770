// Readings that the storage does not take: the SD card turns read-only, then full, then writable again
// while a test runs against a simulated pile. The first lost reading raises the alarm and is said on the
// status line, and no prompt waits for an answer; once the card takes writes again the test file and its
// copy hold every reading, byte for byte as the instrument holds them, and each upload queue holds each
// reading once.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include "platform/fs/fs.h"
#include "tests/failing_card.h"
#include "tests/endtoend/instrument.h"
#include "tests/endtoend/take_up.h"

using namespace endtoend;
namespace fs = platform::fs;
namespace fsys = std::filesystem;

namespace {

using failingcard::FailingCard;

// A test file's bytes without the test's mark (every start draws its own), so two runs compare.
std::string withoutMark(std::string bytes) {
  for (std::size_t k = 0; k < 74 && (k + 1) * kTestRecordDiskSize <= bytes.size(); ++k)
    std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(k * kTestRecordDiskSize + 182), 20, '\0');
  return bytes;
}

// What a run leaves: the test file, its copy and the two queue files.
struct Left {
  std::string file, backup;
  std::vector<std::string> gps, gpsw;
  int readings = 0;
};

// The test of channel 1 for `steps` main-loop steps; `during(step, card)` may change the card.
Left runTest(int steps, const std::function<void(int, FailingCard&, Parameter&)>& during) {
  Instrument inst;
  TestSetup t;
  t.route = 3.0f;
  inst.start(1, t);
  Parameter& p = inst.ch(1);
  FailingCard card(inst.root() / "Storage Card");
  fs::ScopedBackend use(card);
  for (int k = 0; k < steps; ++k) {
    if (during) during(k, card, p);
    inst.step();
  }
  Left left;
  left.file = withoutMark(fileBytes(inst.hostPath(p.testFilePath)));
  left.backup = withoutMark(fileBytes(inst.hostPath("\\Storage Card\\Backup\\2026001-P1.krv")));
  left.gps = queueSlots(inst.hostPath("\\Storage Card\\2026001-P1.gps"));
  left.gpsw = queueSlots(inst.hostPath("\\Storage Card\\2026001-P1.gpsw"));
  left.readings = p.readingCount;
  return left;
}

}  // namespace

TEST(StorageFault, ReadingsLostToTheCardAreWrittenOnceItTakesWritesAgain) {
  // Two hours of a test: the card turns read-only after 30 minutes, full after 60, writable at 90.
  constexpr int kSteps = 8000, kReadOnly = 2000, kFull = 4000, kGood = 6000;
  const Left reference = runTest(kSteps, nullptr);
  ASSERT_GT(reference.readings, 6);

  int firstLost = -1;
  bool checkedAlarm = false;
  std::size_t queuedAtFault = 0;
  const Left left = runTest(kSteps, [&](int step, FailingCard& card, Parameter& p) {
    if (step == kReadOnly) {
      card.state = FailingCard::State::ReadOnly;
      firstLost = p.readingCount;
      queuedAtFault = p.moduleQueue.size() + p.boxQueue.size();
      p.alarmOn = 0;
    }
    if (step == kFull) card.state = FailingCard::State::Full;
    if (step == kGood) {
      EXPECT_GE(p.readingCount - firstLost, 2) << "readings taken while the card failed";
      EXPECT_EQ(p.moduleQueue.size() + p.boxQueue.size(), queuedAtFault) << "readings not in the file were queued";
      EXPECT_FALSE(p.link.storageText.empty());
      card.state = FailingCard::State::Good;
    }
    // The alarm and the status line's text come with the first reading that is not written.
    if (step > kReadOnly && !checkedAlarm && p.readingCount > firstLost) {
      checkedAlarm = true;
      EXPECT_NE(p.configCheck.load(), 4) << "the storage prompt";
      EXPECT_EQ(p.alarmOn.load(), 1);
      EXPECT_EQ(p.link.storageText, "1#试验仪器存储出现故障，请将试验数据导出，及时送修！");
      EXPECT_EQ(p.procedure.fileBacklog.firstWholeRecord(), firstLost);
    }
    if (step == kSteps - 1) {
      EXPECT_TRUE(p.procedure.fileBacklog.empty());
      EXPECT_TRUE(p.link.storageText.empty());
    }
  });
  ASSERT_TRUE(checkedAlarm);
  EXPECT_EQ(left.readings, reference.readings);
  std::size_t at = 0;
  while (at < left.file.size() && at < reference.file.size() && left.file[at] == reference.file[at]) ++at;
  EXPECT_TRUE(left.file == reference.file) << "the test file differs at record " << at / kTestRecordDiskSize
                                           << ", offset " << at % kTestRecordDiskSize;
  EXPECT_TRUE(left.backup == reference.backup);
  EXPECT_TRUE(left.backup == left.file);
  // Each reading queued once on each route, in order.
  EXPECT_EQ(static_cast<int>(left.gps.size()), left.readings);
  EXPECT_TRUE(left.gps == reference.gps);
  EXPECT_TRUE(left.gpsw == reference.gpsw);
}

// A reading count that jumps ahead (as a damaged count would) while the card takes no writes: the test
// file and its copy end as a run with the same jump and no fault leaves them, every reading of the
// fault in them, and the status line says the fault until they hold it.
TEST(StorageFault, AReadingCountThatJumpsWhileTheCardRefusesLosesNoReading) {
  constexpr int kSteps = 5000, kReadOnly = 1500, kJump = 2500, kGood = 3500;
  auto jump = [](int step, Parameter& p) {
    if (step == kJump) ++p.readingCount;
  };
  const Left reference = runTest(kSteps, [&](int step, FailingCard&, Parameter& p) { jump(step, p); });
  int atJump = 0;
  const Left left = runTest(kSteps, [&](int step, FailingCard& card, Parameter& p) {
    if (step == kReadOnly) card.state = FailingCard::State::ReadOnly;
    if (step == kJump) atJump = p.readingCount;
    jump(step, p);
    if (step == kGood) {
      EXPECT_GE(p.readingCount - atJump, 2) << "readings taken after the jump while the card refused writes";
      EXPECT_EQ(p.link.storageText, "1#试验仪器存储出现故障，请将试验数据导出，及时送修！");
      card.state = FailingCard::State::Good;
    }
  });
  EXPECT_EQ(left.readings, reference.readings);
  std::size_t at = 0;
  while (at < left.file.size() && at < reference.file.size() && left.file[at] == reference.file[at]) ++at;
  EXPECT_TRUE(left.file == reference.file) << "the test file differs at record " << at / kTestRecordDiskSize;
  EXPECT_TRUE(left.backup == reference.backup);
}

// A queue file that takes no writes for a while (a folder in its place) while the test file takes
// them: the readings go on into the test file and its copy, the status line names the queue file with
// the alarm while it refuses, and once it takes writes again it holds every record of a run without
// the fault, in order, each once, and the text is gone.
TEST(StorageFault, AQueueFileThatTakesNoWritesGetsEveryRecordOnceItTakesThemAgain) {
  constexpr int kSteps = 5000, kAway = 1500, kBack = 3500;
  const Left reference = runTest(kSteps, nullptr);
  const std::string gps = "\\Storage Card\\2026001-P1.gps";
  const std::string told = "1#待发数据文件2026001-P1.gps无法写入，请将试验数据导出，及时送修！";
  int readingsAway = 0;
  bool alarmed = false;
  const Left left = runTest(kSteps, [&](int step, FailingCard&, Parameter& p) {
    const fsys::path file = fs::hostPath(gps), aside = file.string() + ".aside";
    if (step == kAway) {
      readingsAway = p.readingCount;
      fsys::rename(file, aside);
      fsys::create_directories(file);
      p.alarmOn = 0;
    }
    if (step > kAway && step < kBack && p.readingCount > readingsAway) {
      EXPECT_EQ(p.link.queueText, told);
      EXPECT_TRUE(p.link.storageText.empty());
      alarmed = alarmed || p.alarmOn.load() != 0;
    }
    if (step == kBack) {
      EXPECT_GE(p.readingCount - readingsAway, 2) << "readings taken while the queue file refused writes";
      fsys::remove(file);
      fsys::rename(aside, file);
    }
    if (step == kSteps - 1) {
      EXPECT_TRUE(p.link.queueText.empty()) << p.link.queueText;
    }
  });
  EXPECT_TRUE(alarmed);
  EXPECT_EQ(left.readings, reference.readings);
  EXPECT_TRUE(left.file == reference.file);
  EXPECT_TRUE(left.backup == left.file);
  EXPECT_EQ(static_cast<int>(left.gps.size()), left.readings);
  EXPECT_TRUE(left.gps == reference.gps) << "the queue file's records differ from those of a run without the fault";
  EXPECT_TRUE(left.gpsw == reference.gpsw);
}

// A test that ends while the card takes no writes (its last readings, the unloading's, taken meanwhile):
// the readings its file and its copy lack are kept past the end and written, in order, once the card
// takes writes again, as a run without the fault leaves them.
TEST(StorageFault, ReadingsOfATestThatEndedWhileTheCardRefusedAreWrittenOnceItTakesThem) {
  struct Ended {
    std::string file, backup;
    int readings = 0;
  };
  auto run = [](bool fault) {
    Instrument inst;
    inst.start(1, shortTest(1.0f));
    Parameter& p = inst.ch(1);
    const std::string path = p.testFilePath;
    FailingCard card(inst.root() / "Storage Card");
    fs::ScopedBackend use(card);
    inst.runFor(10.0);
    if (fault) card.state = FailingCard::State::ReadOnly;
    EXPECT_TRUE(inst.runUntil([&] { return p.testRunning.load() == 0; }, 2.0)) << "the test did not end";
    Ended e;
    e.readings = static_cast<int>(readingsOf(p.openedTestRecords).size());
    if (fault) {
      EXPECT_FALSE(p.link.storageText.empty());
      card.state = FailingCard::State::Good;
      frontend::CatchUpStorage(p);  // as the main loop does about once a minute
      EXPECT_TRUE(p.link.storageText.empty()) << p.link.storageText;
      EXPECT_TRUE(p.procedure.fileBacklog.empty());
    }
    e.file = withoutMark(fileBytes(inst.hostPath(path)));
    e.backup = withoutMark(fileBytes(inst.hostPath(JDQFile::BackupPathFor(path, 1))));
    return e;
  };
  const Ended reference = run(false), left = run(true);
  ASSERT_GT(reference.file.size(), 0u);
  std::size_t at = 0;
  while (at < left.file.size() && at < reference.file.size() && left.file[at] == reference.file[at]) ++at;
  EXPECT_TRUE(left.file == reference.file) << "the test file differs at record " << at / kTestRecordDiskSize;
  EXPECT_TRUE(left.backup == left.file);
}

// What the storage has not taken of a test when it ends, by its procedure or by the test-control
// dialog's "结束试验": the card read-only, the card out, a folder in the copy's place, or one in the
// queue file's. The next test is set up on the internal storage and begun, and takes readings, before
// the fault is mended: then each file of the ended test holds every reading of it (its copy the same,
// its queue file a record for each), nothing of it goes into the new test's files, and the status line
// says what is not written until it is.
TEST(StorageFault, WhatAnEndedTestLeftUnwrittenIsWrittenIntoItsOwnFilesApartFromTheNextTest) {
  enum class Fault { ReadOnly, CardOut, CopyFolder, QueueFolder };
  const char* names[] = {"the card read-only", "the card out", "a folder in the copy's place",
                         "a folder in the queue file's place"};
  for (const Fault fault : {Fault::ReadOnly, Fault::CardOut, Fault::CopyFolder, Fault::QueueFolder}) {
    for (const bool byDialog : {false, true}) {
      SCOPED_TRACE(testing::Message() << names[static_cast<int>(fault)] << (byDialog ? ", ended by the dialog" : ""));
      // A test that ends by itself within the hour, or one that goes on for hours.
      Instrument inst;
      inst.start(1, byDialog ? everyMinute(500.0f, 3.0f) : shortTest(3.0f));
      Parameter& p = inst.ch(1);
      const std::string path = p.testFilePath, copy = JDQFile::BackupPathFor(path, 1);
      const std::string gps = path.substr(0, path.size() - 4) + ".gps";
      const fsys::path card = inst.root() / "Storage Card", away = inst.root() / "card-away";
      const fsys::path faulty = fault == Fault::CopyFolder ? fs::hostPath(copy) : fs::hostPath(gps);
      FailingCard failing(card);
      fs::ScopedBackend use(failing);
      inst.runFor(10.0);
      if (fault == Fault::ReadOnly) failing.state = FailingCard::State::ReadOnly;
      if (fault == Fault::CardOut) fsys::rename(card, away);
      if (fault == Fault::CopyFolder || fault == Fault::QueueFolder) {
        fsys::rename(faulty, faulty.string() + ".aside");
        fsys::create_directories(faulty);
      }
      if (byDialog) {
        inst.runFor(5.0);
        ASSERT_TRUE(testcontrol::FinishTestFromDialog(p, 3.0f));
      } else {
        ASSERT_TRUE(inst.runUntil([&] { return p.testRunning.load() == 0; }, 2.0)) << "the test did not end";
      }
      // The readings the ended test took, as it left them in memory where its file lacks some.
      const std::vector<ProcedureState::EndedTest>& ended = p.procedure.endedTests;
      const bool fileLacks = fault == Fault::ReadOnly || fault == Fault::CardOut;
      ASSERT_EQ(ended.size(), fault == Fault::QueueFolder ? 0u : 1u);
      const int taken = readingsIn(ended.empty() ? fileBytes(inst.hostPath(path)) : ended.front().records);
      EXPECT_EQ(p.link.storageText.empty(), !fileLacks) << p.link.storageText;
      EXPECT_EQ(p.link.endedCopyText.empty(), fault == Fault::QueueFolder) << p.link.endedCopyText;

      // The next test, begun and reading while the fault lasts.
      TestSetup next = shortTest(3.0f);
      next.pile = "P2";
      inst.setUp(1, next, "\\nandflash\\");
      ASSERT_TRUE(testcontrol::BeginTest(p));
      inst.runFor(4.0);
      const int nextTaken = p.readingCount;
      ASSERT_GE(nextTaken, 2);
      if (fault == Fault::QueueFolder) {
        EXPECT_EQ(p.link.queueText, "1#待发数据文件" + gps.substr(gps.rfind('\\') + 1) + "无法写入，请将试验数据导出，及时送修！");
      }

      // The fault mended, and the main loop's minute.
      if (fault == Fault::ReadOnly) failing.state = FailingCard::State::Good;
      if (fault == Fault::CardOut) fsys::rename(away, card);
      if (fault == Fault::CopyFolder || fault == Fault::QueueFolder) {
        fsys::remove(faulty);
        fsys::rename(faulty.string() + ".aside", faulty);
      }
      frontend::CatchUpStorage(p);
      const std::string file = fileBytes(inst.hostPath(path));
      EXPECT_EQ(readingsIn(file), taken) << "readings the ended test's file lacks";
      EXPECT_TRUE(fileBytes(inst.hostPath(copy)) == file) << "the ended test's copy differs from its file";
      EXPECT_EQ(static_cast<int>(queueSlots(inst.hostPath(gps)).size()), taken) << "records of its queue file";
      const std::string nextFile = fileBytes(inst.hostPath(p.testFilePath));
      EXPECT_EQ(readingsIn(nextFile), nextTaken);
      for (std::size_t k = static_cast<std::size_t>(nextTaken); (k + 1) * kTestRecordDiskSize <= nextFile.size(); ++k)
        EXPECT_EQ(nextFile.substr(k * kTestRecordDiskSize, 5), "11111") << "record " << k << " of the next test's file";
      const std::string nextGps = p.testFilePath.substr(0, p.testFilePath.size() - 4) + ".gps";
      EXPECT_EQ(static_cast<int>(queueSlots(inst.hostPath(nextGps)).size()), nextTaken)
          << "records of the next test's queue file";
      EXPECT_TRUE(p.link.storageText.empty()) << p.link.storageText;
      EXPECT_TRUE(p.link.endedCopyText.empty()) << p.link.endedCopyText;
      EXPECT_TRUE(p.link.queueText.empty()) << p.link.queueText;
      EXPECT_TRUE(p.procedure.endedTests.empty());
    }
  }
}
