// A test's file and its "Backup\" copy when an older test of the same name left its copy behind (its
// file deleted in the file manager, so the name may be used again): whatever happens to the card at the
// new test's start or while it runs, the new test's file holds only its own readings and header after a
// restart, the older copy is kept aside under another name, and the operator is told; so too with a
// power cut at any step of the start, a file that cannot be read at the restart, and files without
// marks. Then the take-up of a file behind its copy on a full card, a running test whose file became
// a folder, and a copy that is a folder.
#include <gtest/gtest.h>

#include <fcntl.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <string>

#include "app/channel_init.h"
#include "app/main_loop.h"
#include "app/test_control.h"
#include "model/journal.h"
#include "model/record_values.h"
#include "platform/fs/fs.h"
#include "tests/endtoend/instrument.h"
#include "tests/endtoend/take_up.h"

using namespace endtoend;
namespace fs = platform::fs;
namespace fsys = std::filesystem;

namespace {

const std::string kName = "1005-P1.krv";
const std::string kAside = "\\Storage Card\\Backup\\1005-P1.krv.old";

// Faults of the card: its "Backup" folder full or refusing renames, the whole card full, or the power
// cut at the first touch of the backup folder.
class Card : public fs::FaultBackend {
 public:
  // BackupStuck: the backup folder both full and refusing renames (nothing there can change).
  // FileFull: the test file (and its journal) takes no writes, the backup folder does.
  // CopyRenames: the copy itself cannot be renamed (the other files of the backup folder can).
  // CopyUnreadable: the card does not open the copy for reading (until it is renamed away); CopyStuck:
  // nor renames it.
  enum class Fault { None, BackupFull, BackupRenames, BackupStuck, CutAtBackup, Full, FileFull, CopyRenames,
                     CopyUnreadable, CopyStuck };
  explicit Card(fsys::path card) : card_(std::move(card)), backup_(card_ / "Backup") {}
  Fault fault = Fault::None;
  std::set<long long> callSteps;  // steps() at each open, rename and removal

  int open(const fsys::path& p, int flags, fs::Error& err) override {
    callSteps.insert(steps());
    if (fault == Fault::CutAtBackup && inBackup(p)) cutPowerAfter(0);
    if ((fault == Fault::CopyUnreadable || fault == Fault::CopyStuck) && p == backup_ / kName &&
        (flags & O_ACCMODE) == O_RDONLY) {
      err = fs::Error::AccessDenied;
      return -1;
    }
    const int fd = FaultBackend::open(p, flags, err);
    if (fd >= 0) paths_[fd] = p;
    return fd;
  }
  bool close(int fd, fs::Error& err) override {
    paths_.erase(fd);
    return FaultBackend::close(fd, err);
  }
  long long write(int fd, const void* buf, std::size_t n, fs::Error& err) override {
    const auto at = paths_.find(fd);
    if (at != paths_.end() && refusesWrites(at->second)) {
      err = fs::Error::DiskFull;
      return -1;
    }
    return FaultBackend::write(fd, buf, n, err);
  }
  bool rename(const fsys::path& from, const fsys::path& to, fs::Error& err) override {
    callSteps.insert(steps());
    if (fault == Fault::CutAtBackup && (inBackup(from) || inBackup(to))) cutPowerAfter(0);
    if ((fault == Fault::BackupRenames || fault == Fault::BackupStuck) && (inBackup(from) || inBackup(to))) {
      err = fs::Error::Io;
      return false;
    }
    if ((fault == Fault::CopyRenames || fault == Fault::CopyStuck) && from == backup_ / kName) {
      err = fs::Error::Io;
      return false;
    }
    if (!FaultBackend::rename(from, to, err)) return false;
    if (fault == Fault::CopyUnreadable && from == backup_ / kName) fault = Fault::None;  // it went with the file
    return true;
  }
  bool remove(const fsys::path& p, fs::Error& err) override {
    callSteps.insert(steps());
    return FaultBackend::remove(p, err);
  }

 private:
  static bool under(const fsys::path& p, const fsys::path& folder) {
    const std::string s = p.string(), f = folder.string() + "/";
    return s.compare(0, f.size(), f) == 0;
  }
  bool inBackup(const fsys::path& p) const { return under(p, backup_); }
  bool refusesWrites(const fsys::path& p) const {
    return ((fault == Fault::BackupFull || fault == Fault::BackupStuck) && inBackup(p)) ||
           (fault == Fault::Full && under(p, card_)) ||
           (fault == Fault::FileFull && p.parent_path() == card_ && p.filename().string().rfind(kName, 0) == 0);
  }
  fsys::path card_, backup_;
  std::map<int, fsys::path> paths_;
};

// The test's mark a file's first record carries.
std::string markIn(const std::string& bytes) { return bytes.size() >= kRec ? bytes.substr(182, 20) : std::string(); }

// A test file's bytes as a version that kept no test mark wrote them.
std::string withoutMark(std::string bytes) {
  for (std::size_t k = 0; k < 74 && (k + 1) * kRec <= bytes.size(); ++k)
    std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(k * kRec + 182), 20, '\0');
  return bytes;
}

// An instrument where the older test 1005-P1 ran on channel 1 (control load 600), ended after
// `minutes`, and had its file deleted in the file manager: its copy stays in "Backup\".
struct AfterAnOlderTest {
  void runOldTest(double minutes) {
    ASSERT_TRUE(setUpAndBegin(inst, 1, everyMinute(600.0f, 1.0f), "\\Storage Card\\"));  // dated by its start
    inst.runFor(minutes);
    const int readings = inst.ch(1).readingCount;
    ASSERT_GT(readings, 74);
    testcontrol::FinishTestFromDialog(inst.ch(1), 1.0f);
    ASSERT_TRUE(fs::deleteFile(kCardFile));
    oldCopy = bytesAt(inst, kCopy);
    ASSERT_EQ(readingsIn(oldCopy), readings);
  }
  // The new test of that name on channel 2 (control load 500), set up and saved, not started yet.
  Parameter& setUpNew(const std::string& folder = "\\Storage Card\\") {
    inst.setUp(2, everyMinute(500.0f, 1.0f), folder);
    Parameter& p = inst.ch(2);
    JDQFile::SaveParameterFile(p.testFilePath, p.channelName, p);
    return p;
  }
  // Whether the older copy lies whole in the backup folder, under its name or set aside.
  bool olderCopyKept() const {
    for (const char* at : {"", ".old", ".old2"})
      if (bytesAt(inst, kCopy + at) == oldCopy) return true;
    return false;
  }
  Instrument inst;
  std::string oldCopy;
};

class BackupCopy : public ::testing::Test {
 protected:
  Instrument inst_;
};

}  // namespace

// Each road by which the older copy could stand in the new test's place: the new test runs on channel 2
// with its own control load (500), and after a restart its file holds its own readings and header
// only, the older copy lies aside whole, and the operator was told with the alarm. Neither the set-aside
// nor a copy that could not be made asks the storage prompt: each is said on the status line.
TEST(BackupCopyRoads, AnOlderTestsCopyIsNeverMixedIntoANewTestOfTheSameName) {
  struct Road {
    const char* name;
    Card::Fault atStart;      // the card's fault while the test starts
    bool cardOut;             // the card is out at the start and put back after 5 minutes
    Card::Fault whileRunning;
    bool runs;                // the test runs on after its start (a cut power ends it at once)
  };
  const Road roads[] = {
      {"a nearly full card: the copy does not fit", Card::Fault::BackupFull, false, Card::Fault::BackupFull, true},
      {"a power cut between the two writes of the start", Card::Fault::CutAtBackup, false, Card::Fault::None,
       false},
      {"the card out at the start and put back during the test", Card::Fault::None, true, Card::Fault::None, true},
      {"the copy's renames fail", Card::Fault::BackupRenames, false, Card::Fault::BackupRenames, true},
  };
  for (const Road& road : roads) {
    SCOPED_TRACE(road.name);
    AfterAnOlderTest run;
    run.runOldTest(90.0);
    if (::testing::Test::HasFatalFailure()) return;
    Instrument& inst = run.inst;
    const fsys::path cardHost = inst.root() / "Storage Card", outHost = inst.root() / "card-out";
    Card card(cardHost);
    fs::ScopedBackend use(card);

    if (road.cardOut) fsys::rename(cardHost, outHost);
    card.fault = road.atStart;
    const std::string folder = road.cardOut ? "\\nandflash\\" : "\\Storage Card\\";
    Parameter& p = inst.ch(2);
    ASSERT_TRUE(setUpAndBegin(inst, 2, everyMinute(500.0f, 1.0f), folder));
    const std::string mark = JDQFile::TestMarkOf(p.testRecords);
    ASSERT_EQ(mark.size(), 20u);
    std::set<std::string> told = {p.link.backupText, p.link.asideText};
    bool prompted = p.configCheck.load() == 4;
    bool alarmed = p.backupCopy.alarmDue;
    if (road.runs) {
      card.fault = road.whileRunning;
      for (int minute = 0; minute < 15; ++minute) {
        if (road.cardOut && minute == 5) fsys::rename(outHost, cardHost);
        inst.runFor(1.0);
        told.insert(p.link.backupText);
        told.insert(p.link.asideText);
        prompted = prompted || p.configCheck.load() == 4;
        alarmed = alarmed || p.alarmOn.load() != 0;
      }
      EXPECT_GE(p.readingCount, 10);
    }
    card.restorePower();
    card.fault = Card::Fault::None;
    const std::string fileBefore = bytesAt(inst, p.testFilePath);
    ASSERT_EQ(readingsIn(fileBefore), p.readingCount);

    // The restart.
    Parameter q;
    InitChannelRecord(q, "2", inst.ch(1));
    told.insert(q.link.asideText);
    prompted = prompted || q.configCheck.load() == 4;
    alarmed = alarmed || q.backupCopy.alarmDue;
    EXPECT_EQ(q.testRunning.load(), 1);
    EXPECT_EQ(q.testFilePath, p.testFilePath);
    EXPECT_EQ(q.readingCount, p.readingCount);
    const std::string file = bytesAt(inst, p.testFilePath);
    EXPECT_EQ(readingsIn(file), p.readingCount) << "readings of the older test came in";
    EXPECT_TRUE(file == fileBefore) << "the take-up changed the new test's file";
    EXPECT_EQ(markIn(file), mark);
    EXPECT_EQ(JDQFile::TestMarkOf(q.testRecords), mark) << "the header is the new test's";
    for (std::size_t k = static_cast<std::size_t>(p.readingCount); k < q.testRecords.size(); ++k)
      EXPECT_EQ(std::string(q.testRecords[k].marker, 5), "11111") << k;

    // The older copy lies aside, whole; nothing of it stands where the new test's copy belongs.
    EXPECT_TRUE(bytesAt(inst, kAside) == run.oldCopy) << "the older copy was not kept aside whole";
    const std::string copy = bytesAt(inst, kCopy);
    EXPECT_TRUE(copy.empty() || markIn(copy) == mark);
    EXPECT_TRUE(told.count("2#备份文件1005-P1.krv属于另一试验，已改名为1005-P1.krv.old") == 1);
    EXPECT_TRUE(alarmed);
    // The copy could not be made at the start (no room, no rename, the power cut before it).
    EXPECT_FALSE(prompted);
    if (road.atStart == Card::Fault::BackupFull || road.atStart == Card::Fault::BackupRenames) {
      EXPECT_TRUE(told.count("2#备份文件1005-P1.krv无法写入，请将试验数据导出，及时送修！") == 1);
    }
  }
}

// A copy that takes no writes (a full backup folder) is said once on the status line with the alarm,
// and no prompt waits: the readings go on into the test file and the queues, and the copy catches up
// whole once it takes writes again.
TEST_F(BackupCopy, ACopyThatTakesNoWritesIsSaidOnceAndCatchesUpLater) {
  Card card(inst_.root() / "Storage Card");
  fs::ScopedBackend use(card);
  Parameter& p = inst_.ch(1);
  ASSERT_TRUE(setUpAndBegin(inst_, 1, everyMinute(500.0f, 3.0f), "\\Storage Card\\"));
  inst_.runFor(5.0);
  EXPECT_EQ(p.configCheck.load(), 0);
  for (const bool folder : {false, true}) {
    SCOPED_TRACE(folder ? "a folder in the copy's place" : "a full backup folder");
    if (folder) {
      fsys::remove(inst_.hostPath(kCopy));
      fsys::create_directories(inst_.hostPath(kCopy));
    } else {
      card.fault = Card::Fault::BackupFull;
    }
    const int before = p.readingCount;
    int prompts = 0, alarms = 0;
    for (int minute = 0; minute < 10; ++minute) {
      inst_.runFor(1.0);
      if (p.configCheck.load() == 4) ++prompts;
      if (p.alarmOn.load() != 0) ++alarms;
      p.configCheck = 0;
      p.alarmOn = 0;
    }
    EXPECT_GE(p.readingCount - before, 8);
    EXPECT_EQ(prompts, 0);
    EXPECT_EQ(alarms, 1);
    EXPECT_EQ(p.link.backupText, "1#备份文件1005-P1.krv无法写入，请将试验数据导出，及时送修！");
    EXPECT_TRUE(p.link.storageText.empty());
    // Every reading stands in the file and in each queue.
    EXPECT_EQ(readingsIn(bytesAt(inst_, kCardFile)), p.readingCount);
    EXPECT_EQ(static_cast<int>(queueSlots(inst_.hostPath("\\Storage Card\\1005-P1.gps")).size()), p.readingCount);

    if (folder) fsys::remove(inst_.hostPath(kCopy));
    card.fault = Card::Fault::None;
    inst_.runFor(2.0);
    EXPECT_TRUE(p.link.backupText.empty());
    EXPECT_TRUE(bytesAt(inst_, kCopy) == bytesAt(inst_, kCardFile));
  }
}

// A file in the copy's place that the take-up cannot read (longer than any test file, or one the card
// does not open for reading) is set aside under the ".old" name, its bytes untouched, the operator is
// told, and the copy is made again from the test file: the next readings go into both, and the next
// start finds nothing to set aside. One that cannot be set aside either is said and left as it is.
TEST(BackupCopyRoads, ACopyThatCannotBeReadIsSetAsideAndMadeAgain) {
  struct Case {
    const char* name;
    bool random;      // 7 MB of random bytes, else the copy as written
    Card::Fault fault;
    bool setAside;
  };
  const Case cases[] = {
      {"7 MB of random bytes in the copy's place", true, Card::Fault::None, true},
      {"a copy the card does not open for reading", false, Card::Fault::CopyUnreadable, true},
      {"a copy the card neither opens for reading nor renames", false, Card::Fault::CopyStuck, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Instrument inst;
    Parameter& p = inst.ch(1);
    ASSERT_TRUE(runEveryMinuteTo(inst, 20));
    const int readings = p.readingCount;
    std::string held = bytesAt(inst, kCopy);
    if (c.random) {
      std::mt19937 random(7);
      held.resize(7 << 20);
      for (char& b : held) b = static_cast<char>(random());
      putBytes(inst, kCopy, held);
    }
    Card card(inst.root() / "Storage Card");
    fs::ScopedBackend use(card);
    card.fault = c.fault;
    takeUpInPlace(inst, 1);
    ASSERT_EQ(p.testRunning.load(), 1);
    EXPECT_EQ(p.readingCount, readings);
    EXPECT_TRUE(p.backupCopy.alarmDue);
    EXPECT_NE(p.configCheck.load(), 4) << "a prompt at start-up holds every channel's test";
    if (!c.setAside) {
      EXPECT_EQ(takeUpSaid(p), "1#备份文件1005-P1.krv无法读取，请将试验数据导出，及时送修！");
      EXPECT_TRUE(bytesAt(inst, kCopy) == held) << "the copy was not left as it was";
      EXPECT_FALSE(fsys::exists(inst.hostPath(kAside)));
      continue;
    }
    EXPECT_EQ(takeUpSaid(p), "");
    EXPECT_EQ(p.link.asideText, "1#备份文件1005-P1.krv无法读取，已改名为1005-P1.krv.old");
    EXPECT_TRUE(bytesAt(inst, kAside) == held) << "the copy set aside is not as it was";
    EXPECT_TRUE(bytesAt(inst, kCopy) == bytesAt(inst, kCardFile)) << "the copy was not made again from the file";

    ASSERT_TRUE(inst.runUntil([&] { return p.readingCount >= readings + 2; }, 0.2));
    EXPECT_EQ(readingsIn(bytesAt(inst, kCopy)), p.readingCount);
    EXPECT_TRUE(bytesAt(inst, kCopy) == bytesAt(inst, kCardFile));
    EXPECT_TRUE(p.link.backupText.empty()) << p.link.backupText;
    takeUpInPlace(inst, 1);
    EXPECT_EQ(takeUpSaid(p), "");
    EXPECT_TRUE(p.link.asideText.empty()) << p.link.asideText;
    EXPECT_FALSE(fsys::exists(inst.hostPath(kAside + "2")));
    EXPECT_TRUE(bytesAt(inst, kAside) == held);
  }
}

// The take-up of a file that lacks readings its copy holds, on a card that stays full: the file is
// left as it was loaded (no record of it changed, no gap, no journal left to apply) and the operator
// told; once the card takes writes, the next reading brings every reading into it.
TEST_F(BackupCopy, TheTakeUpOnAFullCardLeavesTheFileAsLoaded) {
  Parameter& p = inst_.ch(1);
  ASSERT_TRUE(setUpAndBegin(inst_, 1, everyMinute(500.0f, 1.0f), "\\Storage Card\\"));
  inst_.runFor(80.0);
  ASSERT_GT(p.readingCount, 76);
  const int readings = p.readingCount;
  // The file's writes failed after reading 12: its records from 13 on are its header records only.
  const std::string copy = bytesAt(inst_, kCopy);
  std::string file = copy.substr(0, 74 * kRec);
  for (std::size_t k = 13; k < 74; ++k) {
    std::memcpy(&file[k * kRec], "11111", 5);
    std::memcpy(&file[k * kRec + 77], "99999", 5);
    std::memcpy(&file[k * kRec + 202], "11111", 5);
  }
  { std::ofstream(inst_.hostPath(kCardFile), std::ios::binary | std::ios::trunc) << file; }
  fsys::remove(inst_.hostPath(kCardFile) + ".jrn");

  Card card(inst_.root() / "Storage Card");
  fs::ScopedBackend use(card);
  card.fault = Card::Fault::Full;
  takeUpInPlace(inst_, 1);
  EXPECT_EQ(p.testRunning.load(), 1);
  EXPECT_EQ(p.readingCount, readings);
  EXPECT_TRUE(bytesAt(inst_, kCardFile) == file) << "the mend changed the file on a full card";
  EXPECT_FALSE(filejournal::Pending(kCardFile));
  EXPECT_TRUE(bytesAt(inst_, kCopy) == copy);
  EXPECT_NE(p.configCheck.load(), 4) << "a prompt at start-up holds every channel's test";
  EXPECT_TRUE(p.backupCopy.alarmDue);
  EXPECT_EQ(p.link.storageText, "1#试验数据文件1005-P1.krv无法写入，请将试验数据导出，及时送修！");
  inst_.runFor(3.0);
  EXPECT_TRUE(bytesAt(inst_, kCardFile) == file);

  card.fault = Card::Fault::None;
  const int atRoom = p.readingCount;
  ASSERT_TRUE(inst_.runUntil([&] { return p.readingCount >= atRoom + 2; }, 1.0));
  const std::string mended = bytesAt(inst_, kCardFile);
  EXPECT_EQ(readingsIn(mended), p.readingCount) << "the file holds a gap";
  EXPECT_TRUE(mended == bytesAt(inst_, kCopy));
  EXPECT_TRUE(p.link.storageText.empty());
}

// A running test whose file became a folder: the start takes it up from its copy and says so, and
// every reading after it goes into the copy and the queue file while the operator is told with each.
// While the copy takes no writes either (a full backup folder), every reading shown still goes into the
// queue file, so none stands nowhere. Once the copy takes writes again it catches up, and a restart
// loses none of them.
TEST_F(BackupCopy, AFolderInTheFilesPlaceKeepsEveryReadingInTheCopyAndTheQueue) {
  Parameter& p = inst_.ch(1);
  ASSERT_TRUE(setUpAndBegin(inst_, 1, everyMinute(500.0f, 0.0f), "\\Storage Card\\"));
  inst_.runFor(20.0);
  fsys::remove(inst_.hostPath(kCardFile));
  fsys::create_directories(inst_.hostPath(kCardFile));
  takeUpInPlace(inst_, 1);
  ASSERT_EQ(p.testRunning.load(), 1);
  EXPECT_NE(p.configCheck.load(), 4) << "a prompt at start-up holds every channel's test";
  EXPECT_TRUE(p.backupCopy.alarmDue);
  EXPECT_EQ(takeUpSaid(p), "1#试验数据文件1005-P1.krv无法读取，请将试验数据导出，及时送修！");
  const std::string gps = inst_.hostPath("\\Storage Card\\1005-P1.gps");
  int alarms = 0, seen = p.readingCount;
  for (int minute = 0; minute < 15; ++minute) {
    inst_.runFor(1.0);
    if (p.readingCount == seen) continue;
    seen = p.readingCount;
    EXPECT_EQ(readingsIn(bytesAt(inst_, kCopy)), p.readingCount) << "a reading shown stands in no copy";
    EXPECT_EQ(static_cast<int>(queueSlots(gps).size()), p.readingCount) << "a reading shown is in no queue file";
    EXPECT_FALSE(p.link.storageText.empty());
    if (p.alarmOn.load() != 0) ++alarms;
    p.alarmOn = 0;
  }
  EXPECT_GE(alarms, 10) << "the operator is told while the file takes no readings";

  Card card(inst_.root() / "Storage Card");
  fs::ScopedBackend use(card);
  card.fault = Card::Fault::BackupFull;
  const int before = p.readingCount;
  for (int minute = 0; minute < 10; ++minute) {
    inst_.runFor(1.0);
    EXPECT_EQ(static_cast<int>(queueSlots(gps).size()), p.readingCount) << "a reading shown stands nowhere";
    EXPECT_FALSE(p.link.storageText.empty());
  }
  EXPECT_GE(p.readingCount - before, 8);
  card.fault = Card::Fault::None;
  inst_.runFor(2.0);
  EXPECT_EQ(readingsIn(bytesAt(inst_, kCopy)), p.readingCount);

  Parameter q;
  InitChannelRecord(q, "1", q);
  EXPECT_EQ(q.testRunning.load(), 1);
  EXPECT_EQ(q.readingCount, p.readingCount);
}

// A running test whose file is gone (not a folder: nothing at all stands in its place): every reading
// after it still goes into the copy and the queue file, and a restart takes the test up from its
// copy, whose mark the parameter file keeps, and makes the file again from it.
TEST_F(BackupCopy, AFileGoneWhileItsTestRunsKeepsEveryReadingInTheCopy) {
  Parameter& p = inst_.ch(1);
  ASSERT_TRUE(setUpAndBegin(inst_, 1, everyMinute(500.0f, 0.0f), "\\Storage Card\\"));
  inst_.runFor(20.0);
  fsys::remove(inst_.hostPath(kCardFile));
  const std::string gps = inst_.hostPath("\\Storage Card\\1005-P1.gps");
  const int before = p.readingCount;
  for (int minute = 0; minute < 10; ++minute) {
    inst_.runFor(1.0);
    EXPECT_EQ(readingsIn(bytesAt(inst_, kCopy)), p.readingCount) << "a reading shown stands in no copy";
    EXPECT_EQ(static_cast<int>(queueSlots(gps).size()), p.readingCount);
    EXPECT_FALSE(p.link.storageText.empty());
  }
  EXPECT_GE(p.readingCount - before, 8);

  Parameter q;
  InitChannelRecord(q, "1", q);
  EXPECT_EQ(q.testRunning.load(), 1);
  EXPECT_EQ(q.readingCount, p.readingCount);
  EXPECT_EQ(readingsIn(bytesAt(inst_, kCardFile)), p.readingCount);
  EXPECT_TRUE(bytesAt(inst_, kCardFile) == bytesAt(inst_, kCopy));
}

// Bytes of a damaged record: no marker any writer leaves, no reading.
std::string damagedRecord(unsigned seed) {
  std::string r(kRec, '\0');
  for (std::size_t i = 0; i < kRec; ++i) r[i] = static_cast<char>(0x80 | (((i + seed) * 2654435761u) >> 11 & 0x7f));
  return r;
}

// Record k of a test file's bytes made an empty record (marker, time and step mark of one), as a file
// behind its copy holds it there.
void emptyAt(std::string& bytes, int k) {
  const std::size_t at = static_cast<std::size_t>(k) * kRec;
  bytes.replace(at, 5, "11111");
  bytes.replace(at + 77, 5, "99999");
  bytes.replace(at + 202, 5, "11111");
}
void damageAt(std::string& bytes, int k, unsigned seed) {
  bytes.replace(static_cast<std::size_t>(k) * kRec, kRec, damagedRecord(seed));
}
bool wholeAt(const std::string& bytes, int k) {
  const std::size_t at = static_cast<std::size_t>(k) * kRec;
  return at + kRec <= bytes.size() && (bytes.compare(at, 5, "11111") == 0 || bytes[at + 2] == ':');
}

// The copy as a take-up leaves it beside the file's bytes `file`: the file's records, but a record among
// the first `readings` that the file and the copy (as it was held, `held`) both hold damaged, and
// differently, stays as the copy held it (a header record but for its texts, the test's in both):
// neither is written over the other's.
std::string copyBeside(const std::string& file, const std::string& held, const std::string& heldFile, int readings) {
  std::string copy = file;
  for (int k = 0; k < readings; ++k) {
    const std::size_t at = static_cast<std::size_t>(k) * kRec;
    if (at + kRec > held.size() || at + kRec > heldFile.size() || at + kRec > copy.size()) continue;
    if (wholeAt(held, k) || wholeAt(heldFile, k) || held.compare(at, kRec, heldFile, at, kRec) == 0) continue;
    if (k >= 74) {
      copy.replace(at, kRec, held, at, kRec);
      continue;
    }
    for (const auto& [offset, size] : lostblock::kHeaderReadingParts)
      copy.replace(at + offset, size, held, at + offset, size);
  }
  return copy;
}

// A take-up whose mend the copy does not take (a full backup folder): the copy's records wait to be
// written with the next reading. A reading that each file lost part of (81: the file behind its
// marker, the copy from byte 207 on) is the copy's own and stays as the copy held it when the copy
// catches up; the copy's record 70, which it lost and the file holds whole, is the file's then.
TEST_F(BackupCopy, ACopyCatchingUpAfterATakeUpKeepsWhatItHeldOfARecordBothLost) {
  Parameter& p = inst_.ch(1);
  ASSERT_TRUE(runEveryMinuteTo(inst_, 90));
  const std::string before = bytesAt(inst_, kCardFile);
  const std::string file = lose(before, 81 * kRec + 5, kRec - 5, Fill::Random, 1);
  std::string copy = lose(before, 81 * kRec + 207, kRec - 207, Fill::Random, 2);
  damageAt(copy, 70, 3);
  putBytes(inst_, kCardFile, file);
  putBytes(inst_, kCopy, copy);
  Card card(inst_.root() / "Storage Card");
  fs::ScopedBackend use(card);
  card.fault = Card::Fault::BackupFull;
  takeUpInPlace(inst_, 1);
  ASSERT_EQ(p.testRunning.load(), 1);
  ASSERT_TRUE(bytesAt(inst_, kCopy) == copy) << "the full backup folder took the mend";
  ASSERT_FALSE(p.procedure.copyBacklog.empty()) << "nothing waits for the copy";

  card.fault = Card::Fault::None;
  const int readings = p.readingCount;
  ASSERT_TRUE(inst_.runUntil([&] { return p.readingCount >= readings + 2; }, 0.2));
  const std::string caughtUp = bytesAt(inst_, kCopy);
  EXPECT_TRUE(recordIn(caughtUp, 70) == recordIn(before, 70)) << "the copy's record 70 was not mended";
  EXPECT_TRUE(recordIn(caughtUp, 81) == recordIn(copy, 81)) << "the file's bytes went over the copy's record 81";
  EXPECT_TRUE(recordIn(bytesAt(inst_, kCardFile), 81) == recordIn(file, 81));
  EXPECT_EQ(readingsIn(caughtUp.substr(82 * kRec)), p.readingCount - 82);
}

// A header setting the file and its copy hold whole and differently, where nothing tells which is
// right (record 9's date), beside a record the copy lost (5): with the copy's mend taken at once, and
// with it not taken (a full backup folder) and caught up with the next readings, the copy keeps its own
// date; the file's is never written over it.
TEST_F(BackupCopy, ACopysOwnSettingStaysItsOwnWhenTheCopyCatchesUp) {
  Parameter& p = inst_.ch(1);
  ASSERT_TRUE(runEveryMinuteTo(inst_, 90));
  const std::string before = bytesAt(inst_, kCardFile);
  std::string copy = before;
  const std::string date = "2020-01-01";
  copy.replace(9 * kRec + 82, 20, date + std::string(20 - date.size(), '\0'));
  damageAt(copy, 5, 3);
  for (const bool full : {false, true}) {
    SCOPED_TRACE(full ? "the copy's mend not taken" : "the copy's mend taken");
    putBytes(inst_, kCardFile, before);
    putBytes(inst_, kCopy, copy);
    Card card(inst_.root() / "Storage Card");
    fs::ScopedBackend use(card);
    card.fault = full ? Card::Fault::BackupFull : Card::Fault::None;
    takeUpInPlace(inst_, 1);
    ASSERT_EQ(p.testRunning.load(), 1);
    EXPECT_EQ(p.backupCopy.differingRecords, std::vector<int>{9});
    if (full) {
      EXPECT_FALSE(p.procedure.copyBacklog.empty()) << "nothing waits for the copy";
    }
    card.fault = Card::Fault::None;
    const int readings = p.readingCount;
    ASSERT_TRUE(inst_.runUntil([&] { return p.readingCount >= readings + 2; }, 0.2));
    const std::string now = bytesAt(inst_, kCopy);
    EXPECT_EQ(now.substr(9 * kRec + 82, date.size()), date) << "the file's date went over the copy's own";
    EXPECT_TRUE(recordIn(now, 5) == recordIn(before, 5)) << "the copy's record 5 was not mended";
  }
}

// A damaged record (whole in neither the file nor its copy, or damaged where the other holds only an
// empty record) costs the test nothing else: the take-up keeps every reading either holds whole (a
// longer file is not cut back to its copy, a reading is not swapped for the copy's, a file cut short
// takes the rest from its copy), keeps the damaged record as it is held, keeps a header record's texts
// from the file that holds it whole, tells the operator, and the test goes on with both files alike;
// the damaged record's values reach nothing derived from the readings. A header record whole in neither
// leaves the test's settings in doubt: the test waits paused (its pump still) until the operator goes on.
TEST(BackupCopyRoads, ARecordDamagedInBothCostsNoOtherReading) {
  struct Case {
    const char* name;
    std::function<void(std::string& file, std::string& copy, int readings)> damage;
    int lost;     // readings given up (a damaged last reading)
    bool paused;  // the test's settings in doubt
    int told;     // the record named damaged, counted back from the readings where negative; none: the
                  // other file held every damaged record whole
  };
  constexpr int kNone = std::numeric_limits<int>::min();
  const Case cases[] = {
      {"the file's record past its copy's end, a reading of the copy otherwise",
       [](std::string& file, std::string& copy, int) {
         damageAt(file, 88, 1);
         copy.resize(81 * kRec);
         emptyAt(copy, 80);
         copy.replace(60 * kRec + 5, kRec - 5, damagedRecord(3).substr(5));  // behind reading 60's marker
       },
       0, false, 88},
      {"a reading damaged in both, the copy a reading behind",
       [](std::string& file, std::string& copy, int readings) {
         damageAt(file, 80, 1);
         damageAt(copy, 80, 2);
         copy.resize(static_cast<std::size_t>(readings) * kRec);
         emptyAt(copy, readings - 1);
       },
       0, false, 80},
      {"the file's reading damaged where its copy, behind, ends",
       [](std::string& file, std::string& copy, int) {
         damageAt(file, 85, 1);
         copy.resize(86 * kRec);
         emptyAt(copy, 85);
       },
       0, false, 85},
      {"the file behind from reading 60, the copy's reading 62 damaged",
       [](std::string& file, std::string& copy, int) {
         file.resize(74 * kRec);
         for (int k = 60; k < 74; ++k) emptyAt(file, k);
         damageAt(copy, 62, 2);
       },
       0, false, 62},
      {"the file cut short, a reading of its copy damaged",
       [](std::string& file, std::string& copy, int) {
         file.resize(60 * kRec);
         damageAt(copy, 30, 2);
       },
       0, false, kNone},
      {"the file's last reading damaged, its copy a reading behind",
       [](std::string& file, std::string& copy, int readings) {
         damageAt(file, readings - 1, 1);
         copy.resize(static_cast<std::size_t>(readings) * kRec);
         emptyAt(copy, readings - 1);
       },
       1, false, -1},
      {"a header record damaged in both, its settings kept by the parameter file",
       [](std::string& file, std::string& copy, int) {
         damageAt(file, 20, 1);
         damageAt(copy, 20, 2);
         copy.replace(30 * kRec + 5, kRec - 5, damagedRecord(4).substr(5));
       },
       0, false, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Instrument inst;
    Parameter& p = inst.ch(1);
    ASSERT_TRUE(setUpAndBegin(inst, 1, everyMinute(500.0f, 1.0f), "\\Storage Card\\"));
    inst.runFor(100.0);
    const int readings = p.readingCount;
    ASSERT_GT(readings, 92);
    std::string file = bytesAt(inst, kCardFile), copy = bytesAt(inst, kCopy);
    ASSERT_TRUE(file == copy);
    const std::string original = file;
    c.damage(file, copy, readings);
    putBytes(inst, kCardFile, file);
    putBytes(inst, kCopy, copy);

    takeUpInPlace(inst, 1);
    ASSERT_EQ(p.testRunning.load(), 1);
    EXPECT_EQ(p.readingCount, readings - c.lost);
    EXPECT_NE(p.configCheck.load(), 4) << "a prompt at start-up holds every channel's test";
    if (c.told != kNone) {
      EXPECT_TRUE(p.backupCopy.alarmDue);
    }
    const int named = c.told < 0 ? readings + c.told : c.told;
    EXPECT_EQ(takeUpSaid(p), c.told != kNone ? recordsDamaged(std::to_string(named + 1)) : "");
    EXPECT_EQ(p.paused.load(), c.paused ? 1 : 0);
    const std::string taken = bytesAt(inst, kCardFile);
    for (int k = 0; k < p.readingCount; ++k) {
      // The reading the file holds, else the copy's; where neither holds one, the damaged record (an
      // empty one would end the readings there): the file's, else the copy's.
      const std::size_t at = static_cast<std::size_t>(k) * kRec;
      auto reading = [&](const std::string& b) { return at + kRec <= b.size() && b[at + 2] == ':'; };
      auto damaged = [&](const std::string& b) { return at + kRec <= b.size() && !wholeAt(b, k); };
      const std::string& from = reading(file) ? file : reading(copy) ? copy : damaged(file) ? file : copy;
      EXPECT_TRUE(taken.compare(at, 82, from, at, 82) == 0) << "reading " << k << " is not the one held";
      // A header record's texts from the file that holds it whole.
      const std::string& texts = wholeAt(file, k) ? file : copy;
      if (k < 74 && (wholeAt(file, k) || wholeAt(copy, k))) {
        EXPECT_TRUE(taken.compare(at + 82, 120, texts, at + 82, 120) == 0) << "the texts of header record " << k;
      } else if (k < 74) {
        // Whole in neither: the settings again, as the parameter file keeps them.
        EXPECT_TRUE(taken.compare(at + 82, 120, original, at + 82, 120) == 0) << "the texts of header record " << k;
      }
    }
    EXPECT_TRUE(bytesAt(inst, kCopy) == copyBeside(taken, copy, file, readings)) << "the copy was not brought to the file";
    for (int k = 0; k < p.readingIndex; ++k) {
      const float settlement = p.testRecords[static_cast<std::size_t>(k)].valuesA[16];
      EXPECT_TRUE(std::isfinite(settlement) && std::fabs(settlement) < 100.0f) << "position " << k << ": " << settlement;
    }

    // The test goes on (once the operator has looked, where it waits): its next readings follow, in
    // both files alike, and the earlier ones stay.
    if (c.paused) {
      inst.runFor(3.0);
      EXPECT_EQ(p.readingCount, readings - c.lost) << "a paused test took a reading";
      p.paused = 0;
    }
    const int before = p.readingCount;
    ASSERT_TRUE(inst.runUntil([&] { return p.readingCount >= before + 2; }, 0.2));
    const std::string after = bytesAt(inst, kCardFile);
    EXPECT_EQ(readingsIn(after.substr(static_cast<std::size_t>(before) * kRec)), p.readingCount - before);
    for (int k = 0; k < before; ++k)
      EXPECT_TRUE(after.compare(static_cast<std::size_t>(k) * kRec, 82, taken, static_cast<std::size_t>(k) * kRec, 82) == 0)
          << "reading " << k << " changed";
    EXPECT_TRUE(bytesAt(inst, kCopy) == copyBeside(after, copy, file, readings));
  }
}

// A header record whole in neither the test file nor its copy, in a slow maintained test (JGJ106-2014)
// whose readings have not reached it: its settings are the parameter file's again (the parameter file
// itself untouched), in memory, in the file and in its copy; the test goes on at once and every later
// level keeps the standard's schedule; the reading later written into that record holds none of its
// bytes. So too for the record after the last reading (the end record), and for a header record that
// carries only values the parameter file keeps (the re-load lower limit of record 5, a timing row).
TEST(BackupCopyRoads, AHeaderRecordDamagedInBothTakesItsSettingsFromTheParameterFile) {
  struct Case {
    const char* name;
    int record;  // -1: the end record
  };
  const Case cases[] = {{"record 20: a loading interval and the fourth load", 20},
                        {"record 5: the re-load lower limit", 5},
                        {"the end record", -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Instrument inst;
    Parameter& p = inst.ch(1);
    runSlowMaintainedTest(inst);
    if (::testing::Test::HasFatalFailure()) return;
    const std::array<int, 7> intervals = kSlowMaintainedIntervals;
    const float lowerLimit = p.stepLoad1.load(), fourth = p.stepLoad4.load();
    const int readings = p.readingCount;
    const int k = c.record >= 0 ? c.record : readings;
    const bool past = k >= readings;  // else a reading of the test was damaged
    const std::string original = bytesAt(inst, kCardFile), settings = parameterFiles(inst);
    std::string file = original, copy = bytesAt(inst, kCopy);
    damageAt(file, k, 1);
    damageAt(copy, k, 2);
    putBytes(inst, kCardFile, file);
    putBytes(inst, kCopy, copy);
    const std::string damagedInFile = file.substr(static_cast<std::size_t>(k) * kRec, kRec);
    const std::string damagedInCopy = copy.substr(static_cast<std::size_t>(k) * kRec, kRec);

    takeUpInPlace(inst, 1);
    ASSERT_EQ(p.testRunning.load(), 1);
    EXPECT_TRUE(parameterFiles(inst) == settings) << "the take-up changed the parameter file";
    EXPECT_EQ(p.paused.load(), 0);
    EXPECT_TRUE(p.backupCopy.settingsInDoubt.empty());
    EXPECT_EQ(settingsLine(p), "");
    EXPECT_EQ(takeUpSaid(p), recordsDamaged(std::to_string(k + 1)));
    EXPECT_EQ(p.readingCount, readings);
    EXPECT_EQ(loadingIntervals(p), intervals);
    EXPECT_EQ(p.stepLoad1.load(), lowerLimit);
    EXPECT_EQ(p.stepLoad4.load(), fourth);
    // Past the readings the record is an empty one again in both; a damaged reading stays as each file
    // held it (neither is written over the other's), left out of the readings. Its texts are those of
    // the set-up, in the file and in memory.
    const std::string taken = bytesAt(inst, kCardFile);
    const std::size_t at = static_cast<std::size_t>(k) * kRec;
    EXPECT_TRUE(taken.compare(at, 82, past ? "11111" + std::string(72, '\0') + "99999" : damagedInFile, 0, 82) == 0);
    EXPECT_TRUE(taken.compare(at + 82, 120, original, at + 82, 120) == 0) << "the texts are not the set-up's";
    EXPECT_TRUE(bytesAt(inst, kCopy) == copyBeside(taken, copy, file, readings));
    EXPECT_EQ(record_values::isDamaged(p.testRecords[static_cast<std::size_t>(k)]), !past);
    EXPECT_EQ(record_values::leftOut(p.testRecords[static_cast<std::size_t>(k)]), !past);

    // Nothing is tapped. Two more levels follow, each
    // on the standard's schedule from its load-reached reading.
    const std::size_t levelsBefore = levelsOf(readingsOf(inst.loadFile(kCardFile))).size();
    ASSERT_TRUE(inst.runUntil(
        [&] { return levelsOf(readingsOf(inst.loadFile(kCardFile))).size() >= levelsBefore + 2 && p.readingCount > k + 1; },
        12.0))
        << p.readingCount << " readings";
    std::vector<Reading> readingsLeft;
    for (const Reading& r : readingsOf(inst.loadFile(kCardFile)))
      if (r.index != k || past) readingsLeft.push_back(r);
    const std::vector<Level> levels = levelsOf(readingsLeft);
    for (std::size_t l = 0; l + 1 < levels.size(); ++l) {
      SCOPED_TRACE(testing::Message() << "level " << l + 1);
      std::vector<int> minutes;
      for (const Reading& r : levels[l].readings) minutes.push_back(r.minutes);
      if (!past && levels[l].readings.front().index < k && levels[l].readings.back().index > k) continue;
      EXPECT_EQ(minutes, scheduleTimes(intervals, minutes.size()));
    }
    const std::string after = bytesAt(inst, kCardFile);
    if (past) {
      const std::string written = after.substr(at, kRec);
      EXPECT_TRUE(record_values::markerHoldsReading(written.data()));
      EXPECT_FALSE(holdsDamagedBytes(written, damagedInFile));
      EXPECT_FALSE(holdsDamagedBytes(written, damagedInCopy));
    }
    EXPECT_TRUE(bytesAt(inst, kCopy) == copyBeside(after, copy, file, readings));
  }
}

// A header record whole in neither file whose settings only the header records kept (the running
// state, the control load, the sensors' zero points), or whose test the parameter file does not keep
// the mark of: the test is taken up paused, its pump still, the status line names what is in doubt,
// no damaged byte reaches a setting, and it stays paused over another restart until the operator goes
// on. A damaged record whose settings both the file and the parameter file hold pauses nothing.
TEST(BackupCopyRoads, SettingsOnlyADamagedHeaderRecordKeptAreNamedAndTheTestWaits) {
  struct Case {
    const char* name;
    int record;
    bool foreignParameterFile;
    const char* text;  // the status line's, empty: nothing in doubt
    int alsoRecord = -1;
  };
  const Case cases[] = {
      {"the running state (and the zero point of gauge 8, which is off)", 41, false, "1#设置存疑：运行状态按第1级第11分钟续，核对后恢复试验！"},
      {"the running state", 45, false, "1#设置存疑：运行状态按第1级第11分钟续，核对后恢复试验！"},
      {"the running state and gauge 1's offset", 46, false, "1#设置存疑：运行状态按第1级第11分钟续、传感器零点按0，核对后恢复试验！", 47},
      {"the control load, which the whole running state gives (holding its level)", 4, false, ""},
      {"the control load and the running state", 4, false, "1#设置存疑：运行状态按第1级第19分钟续、控载值按500kN，核对后恢复试验！", 43},
      {"the force sensor's zero point", 33, false, "1#设置存疑：传感器零点按0，核对后恢复试验！"},
      {"the offset of the force sensor and the direction of gauge 8, which it does not use", 59, false, "", 67},
      {"a reading among the header records, its settings kept", 6, false, ""},
      {"the parameter file of another test", 20, true, "1#设置存疑：试验设置按参数文件，核对后恢复试验！"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Instrument inst;
    Parameter& p = inst.ch(1);
    ASSERT_TRUE(setUpAndBegin(inst, 1, everyMinute(500.0f, 1.0f), "\\Storage Card\\"));
    inst.runFor(c.record < 10 ? 20.0 : 12.0);
    const int readings = p.readingCount;
    const float load = p.controlLoad.load();
    std::string file = bytesAt(inst, kCardFile), copy = bytesAt(inst, kCopy);
    for (const int k : {c.record, c.alsoRecord}) {
      if (k < 0) continue;
      damageAt(file, k, 1);
      damageAt(copy, k, 2);
    }
    putBytes(inst, kCardFile, file);
    putBytes(inst, kCopy, copy);
    if (c.foreignParameterFile) {
      // The parameter file names the test's file but keeps another test's mark.
      p.testRunning = 0;
      JDQFile::SaveParameterFile(p.testFilePath, p.channelName, p, std::string("TM0123456789abcdef\0\0", 20));
      p.testRunning = 1;
    }

    takeUpInPlace(inst, 1);
    ASSERT_EQ(p.testRunning.load(), 1);
    const bool doubt = c.text[0] != '\0';
    EXPECT_EQ(settingsLine(p), c.text);
    EXPECT_EQ(p.paused.load(), doubt ? 1 : 0);
    EXPECT_EQ(p.readingCount, readings);
    // No value of the damaged bytes: what the header records alone kept takes its fallback.
    EXPECT_TRUE(std::isfinite(p.controlLoad.load()) && p.controlLoad.load() == load) << p.controlLoad.load();
    for (const auto& z : p.sensorTableA) EXPECT_TRUE(std::isfinite(z.load()) && std::fabs(z.load()) < 1e6f);
    EXPECT_GE(p.loadingPhase.load(), 0);
    EXPECT_LE(p.loadingPhase.load(), 7);
    if (!doubt) {
      const int before = p.readingCount;
      EXPECT_TRUE(inst.runUntil([&] { return p.readingCount >= before + 2; }, 0.2)) << "the test does not go on";
      continue;
    }
    inst.runFor(3.0);
    EXPECT_EQ(p.readingCount, readings) << "a paused test took a reading";
    // Another restart before the operator has looked (the records given again read as whole by
    // then): still paused, the same settings named.
    takeUpInPlace(inst, 1);
    EXPECT_EQ(p.paused.load(), 1);
    EXPECT_EQ(settingsLine(p), c.text);
    // The operator goes on; once the test has taken its next reading (where its running state still
    // holds a level), a restart finds nothing in doubt.
    inst.procedure->TogglePause(p);
    EXPECT_EQ(p.paused.load(), 0);
    EXPECT_EQ(settingsLine(p), "");
    if (p.loadingPhase.load() > 0) {
      ASSERT_TRUE(inst.runUntil([&] { return p.readingCount > readings; }, 0.2));
    }
    takeUpInPlace(inst, 1);
    EXPECT_EQ(p.paused.load(), 0);
    EXPECT_EQ(settingsLine(p), "");
  }
}

// A running test whose file is gone while its copy holds every reading but one damaged record: the
// test is taken up from its copy, its file made again, every whole reading kept, the damaged record
// left out, and the operator told what happened; the test goes on in both files.
TEST_F(BackupCopy, AFileGoneWithADamagedRecordInItsCopyIsTakenUpFromTheCopy) {
  Parameter& p = inst_.ch(1);
  ASSERT_TRUE(setUpAndBegin(inst_, 1, everyMinute(500.0f, 1.0f), "\\Storage Card\\"));
  inst_.runFor(100.0);
  const int readings = p.readingCount;
  ASSERT_GT(readings, 88);
  std::string copy = bytesAt(inst_, kCopy);
  const int lost = readings - 3;  // a reading of the level that runs
  damageAt(copy, lost, 3);
  putBytes(inst_, kCopy, copy);
  fsys::remove(inst_.hostPath(kCardFile));

  takeUpInPlace(inst_, 1);
  ASSERT_EQ(p.testRunning.load(), 1);
  EXPECT_EQ(p.readingCount, readings);
  // The file made again is said beside the damaged record, each with the alarm and neither with a
  // prompt.
  EXPECT_EQ(p.link.restoredText, "1#试验数据文件1005-P1.krv丢失，已由备份文件恢复！");
  EXPECT_EQ(takeUpSaid(p), recordsDamaged(std::to_string(lost + 1)));
  EXPECT_NE(p.configCheck.load(), 4);
  EXPECT_TRUE(p.backupCopy.alarmDue);
  EXPECT_EQ(p.paused.load(), 0);
  EXPECT_TRUE(bytesAt(inst_, kCardFile) == copy) << "the file is not made again from its copy";
  EXPECT_TRUE(record_values::leftOut(p.testRecords[static_cast<std::size_t>(lost)]));
  for (int k = 0; k < readings; ++k)
    EXPECT_EQ(record_values::holdsReading(p.testRecords[static_cast<std::size_t>(k)]), k != lost) << k;
  // The level's readings as the main window counts them go on without the damaged record.
  int ofLevel = 0, k = readings - 1;
  for (; k >= 0 && !record_values::isStepRecord(p.testRecords[static_cast<std::size_t>(k)]); --k) ofLevel += k != lost;
  ASSERT_LT(k, lost) << "the damaged record lies in the level that runs";
  EXPECT_EQ(p.procedure.levelReadings, ofLevel);
  ASSERT_TRUE(inst_.runUntil([&] { return p.readingCount >= readings + 2; }, 0.2));
  EXPECT_EQ(readingsIn(bytesAt(inst_, kCardFile).substr(static_cast<std::size_t>(lost + 1) * kRec)),
            p.readingCount - lost - 1);
  EXPECT_TRUE(bytesAt(inst_, kCardFile) == bytesAt(inst_, kCopy));
}

// A running test whose file is gone while its copy is whole: the file is made again from its copy, and
// nothing was lost. The status line says so, with the alarm and no storage prompt; the text stays beside
// a reading the card does not take (said on the status line too, with no prompt) and after the readings
// have caught up, until the test ends.
TEST_F(BackupCopy, AFileMadeAgainFromItsCopyIsSaidUntilTheTestEnds) {
  Parameter& p = inst_.ch(1);
  ASSERT_TRUE(setUpAndBegin(inst_, 1, everyMinute(500.0f, 1.0f), "\\Storage Card\\"));
  inst_.runFor(5.0);
  const int readings = p.readingCount;
  fsys::remove(inst_.hostPath(kCardFile));
  const std::string restored = "1#试验数据文件1005-P1.krv丢失，已由备份文件恢复！";
  auto statusLine = [&] {
    const std::vector<std::string> texts = TestSupervisor().CollectTexts({&inst_.ch(1), &inst_.ch(2), &inst_.ch(3)});
    return std::set<std::string>(texts.begin(), texts.end());
  };

  takeUpInPlace(inst_, 1);
  ASSERT_EQ(p.testRunning.load(), 1);
  EXPECT_EQ(p.readingCount, readings);
  EXPECT_TRUE(bytesAt(inst_, kCardFile) == bytesAt(inst_, kCopy));
  EXPECT_EQ(statusLine(), std::set<std::string>{restored});
  EXPECT_NE(p.configCheck.load(), 4) << "the storage prompt";
  EXPECT_TRUE(p.backupCopy.alarmDue);

  Card card(inst_.root() / "Storage Card");
  fs::ScopedBackend use(card);
  card.fault = Card::Fault::FileFull;
  ASSERT_TRUE(inst_.runUntil([&] { return p.readingCount > readings; }, 0.1));
  const std::string notTaken = "1#试验仪器存储出现故障，请将试验数据导出，及时送修！";
  EXPECT_EQ(statusLine(), (std::set<std::string>{restored, notTaken}));
  EXPECT_NE(p.configCheck.load(), 4) << "the storage prompt";
  card.fault = Card::Fault::None;
  ASSERT_TRUE(inst_.runUntil([&] { return p.readingCount > readings + 1; }, 0.1));
  EXPECT_EQ(readingsIn(bytesAt(inst_, kCardFile)), p.readingCount);
  EXPECT_EQ(statusLine(), std::set<std::string>{restored});

  testcontrol::FinishTestFromDialog(p, 1.0f);
  EXPECT_TRUE(statusLine().empty());
}

// The same with a card that takes no writes of the test file's name: the file cannot be made again,
// so the test goes on in its copy, taken up on its own (every whole reading kept, the damaged record
// left out), and the operator is told that the file is gone.
TEST_F(BackupCopy, AFileGoneThatCannotBeMadeAgainGoesOnInItsCopy) {
  Parameter& p = inst_.ch(1);
  ASSERT_TRUE(setUpAndBegin(inst_, 1, everyMinute(500.0f, 1.0f), "\\Storage Card\\"));
  inst_.runFor(100.0);
  const int readings = p.readingCount;
  const int lost = readings - 3;
  std::string copy = bytesAt(inst_, kCopy);
  damageAt(copy, lost, 3);
  putBytes(inst_, kCopy, copy);
  fsys::remove(inst_.hostPath(kCardFile));
  Card card(inst_.root() / "Storage Card");
  fs::ScopedBackend use(card);
  card.fault = Card::Fault::FileFull;

  takeUpInPlace(inst_, 1);
  ASSERT_EQ(p.testRunning.load(), 1);
  EXPECT_EQ(p.readingCount, readings);
  // Each finding is said: the file gone, and the damaged record of the copy the test goes on in.
  EXPECT_EQ(takeUpSaid(p), "1#试验数据文件1005-P1.krv丢失，请将试验数据导出，及时送修！\n" +
                               recordsDamaged(std::to_string(lost + 1)));
  EXPECT_FALSE(fsys::exists(inst_.hostPath(kCardFile)));
  EXPECT_TRUE(record_values::leftOut(p.testRecords[static_cast<std::size_t>(lost)]));
  ASSERT_TRUE(inst_.runUntil([&] { return p.readingCount >= readings + 2; }, 0.2));
  EXPECT_EQ(readingsIn(bytesAt(inst_, kCopy).substr(static_cast<std::size_t>(lost + 1) * kRec)), p.readingCount - lost - 1);
}

// A copy made whole while the test file takes no writes, after a restart (the list then holds what the
// rebuild derived for the earlier readings): it is a copy of the file, record for record, where the
// file holds the records, and the readings the file lacks come from the list.
TEST_F(BackupCopy, ACopyMadeWholeAfterARestartHoldsTheFilesOwnRecords) {
  Parameter& p = inst_.ch(1);
  ASSERT_TRUE(setUpAndBegin(inst_, 1, everyMinute(500.0f, 1.0f), "\\Storage Card\\"));
  inst_.runFor(20.0);
  takeUpInPlace(inst_, 1);
  ASSERT_EQ(p.testRunning.load(), 1);
  const int held = p.readingCount;
  const std::string file = bytesAt(inst_, kCardFile);
  ASSERT_EQ(readingsIn(file), held);

  Card card(inst_.root() / "Storage Card");
  fs::ScopedBackend use(card);
  card.fault = Card::Fault::FileFull;
  fsys::remove(inst_.hostPath(kCopy));
  ASSERT_TRUE(inst_.runUntil([&] { return p.readingCount >= held + 2; }, 0.1));
  EXPECT_TRUE(bytesAt(inst_, kCardFile) == file) << "the file took a write";
  const std::string copy = bytesAt(inst_, kCopy);
  ASSERT_EQ(readingsIn(copy), p.readingCount);
  EXPECT_EQ(copy.size(), file.size()) << "the copy is not as long as the file would be";
  // The file's records, but for the running state in the header texts, which the copy takes on.
  const std::set<int> running = {4, 7, 13, 14, 15, 16, 18, 31};
  for (int k = 0; k < held; ++k) {
    const std::size_t at = static_cast<std::size_t>(k) * kRec;
    const bool texts = running.count(k) != 0 || (k >= 41 && k <= 62);
    EXPECT_TRUE(copy.compare(at, 82, file, at, 82) == 0) << "reading " << k << " is not the file's";
    EXPECT_TRUE(texts || copy.compare(at, kRec, file, at, kRec) == 0) << "record " << k << " is not the file's";
  }
  // The readings the file lacks, as they were recorded: marker, load, pressure and gauges (the rebuild
  // of the list derives the values after them again).
  for (int k = held; k < p.readingCount; ++k) {
    std::string listed(kRec, '\0');
    JDQFile::EncodeTestRecord(p.testRecords[static_cast<std::size_t>(k)], reinterpret_cast<byte*>(listed.data()));
    EXPECT_TRUE(copy.compare(static_cast<std::size_t>(k) * kRec, 5 + 16 * 4, listed, 0, 5 + 16 * 4) == 0) << "reading " << k;
  }
  // The copy made whole again (gone once more) while the file still lacks those readings: they come
  // as they were recorded, not as the list's rebuild has them since. Once the file takes writes again
  // it catches up with them as recorded too: the file and its copy are alike, byte for byte.
  fsys::remove(inst_.hostPath(kCopy));
  const int again = p.readingCount;
  ASSERT_TRUE(inst_.runUntil([&] { return p.readingCount >= again + 2; }, 0.1));
  card.fault = Card::Fault::None;
  const int resumed = p.readingCount;
  ASSERT_TRUE(inst_.runUntil([&] { return p.readingCount >= resumed + 1; }, 0.1));
  EXPECT_EQ(readingsIn(bytesAt(inst_, kCardFile)), p.readingCount);
  EXPECT_TRUE(bytesAt(inst_, kCardFile) == bytesAt(inst_, kCopy));
}

// An older copy set aside where its own rename is refused (it is written under its new name, then
// removed), with the power cut at each step of the new test's start: the older copy lies whole under
// its name or under the name it is set aside under, never cut short or empty there, and nothing else
// of it is left in the backup folder but a whole copy.
TEST(BackupCopyRoads, ACutWhileACopyIsSetAsideLeavesItWholeUnderOneOfItsNames) {
  AfterAnOlderTest run;
  run.runOldTest(80.0);
  if (::testing::Test::HasFatalFailure()) return;
  Card card(run.inst.root() / "Storage Card");
  fs::ScopedBackend use(card);
  const fsys::path backupFolder = run.inst.root() / "Storage Card" / "Backup";
  // The older copy in place again, nothing set aside, the new test set up and not started; the program
  // started again after the cut holds nothing in memory of what the cut start's files did not take.
  auto afresh = [&] {
    card.fault = Card::Fault::None;
    run.inst.ch(2).procedure.fileBacklog.clear();
    run.inst.ch(2).procedure.copyBacklog.clear();
    for (const auto& e : fsys::directory_iterator(backupFolder)) fsys::remove(e.path());
    putBytes(run.inst, kCopy, run.oldCopy);
    fsys::remove(run.inst.hostPath(kCardFile));
    Parameter& p = run.setUpNew();
    card.fault = Card::Fault::CopyRenames;
    return &p;
  };
  Parameter* p = afresh();
  card.callSteps.clear();
  card.cutPowerAfter(std::numeric_limits<long long>::max());
  ASSERT_TRUE(testcontrol::BeginTest(*p));
  ASSERT_TRUE(bytesAt(run.inst, kAside) == run.oldCopy) << "the older copy was not set aside whole";
  const long long total = card.steps();
  std::set<long long> cuts;
  for (long long s : card.callSteps)
    for (long long d : {0LL, 1LL, 100LL, 20000LL})
      if (s + d < total) cuts.insert(s + d);
  card.restorePower();
  ASSERT_GT(cuts.size(), 10u);
  for (long long cut : cuts) {
    SCOPED_TRACE(testing::Message() << "the power cut at step " << cut << " of " << total);
    p = afresh();
    card.cutPowerAfter(cut);
    testcontrol::BeginTest(*p);
    card.restorePower();
    card.fault = Card::Fault::None;
    int whole = 0;
    for (const auto& e : fsys::directory_iterator(backupFolder)) {
      const std::string name = e.path().filename().string();
      if (name.rfind(kName, 0) != 0) continue;
      const std::string bytes = fileBytes(e.path().string());
      const bool older = bytes == run.oldCopy;
      if (name == kName) {
        EXPECT_TRUE(older || markIn(bytes) == JDQFile::TestMarkOf(p->testRecords)) << name << " is neither test's copy";
      } else if (name.find(".old") != std::string::npos && name.find(".~tmp") == std::string::npos) {
        EXPECT_TRUE(older) << name << " holds " << bytes.size() << " bytes, not the older copy";
      }
      whole += older ? 1 : 0;
    }
    EXPECT_GE(whole, 1) << "the older copy was lost";
  }
}

// The name used a third time: the copy set aside the first time stays as it was, the second older copy
// gets the next name, and the operator is told that name.
TEST(BackupCopyRoads, ASecondReuseOfTheNameKeepsTheFirstCopySetAside) {
  AfterAnOlderTest run;
  run.runOldTest(80.0);
  if (::testing::Test::HasFatalFailure()) return;
  const std::string firstAside = "an older copy set aside before";
  putBytes(run.inst, kAside, firstAside);
  Parameter& p = run.setUpNew();
  ASSERT_TRUE(testcontrol::BeginTest(p));
  EXPECT_EQ(bytesAt(run.inst, kAside), firstAside);
  EXPECT_TRUE(bytesAt(run.inst, kAside + "2") == run.oldCopy);
  EXPECT_EQ(p.link.asideText, "2#备份文件1005-P1.krv属于另一试验，已改名为1005-P1.krv.old2");
}

// A power cut at every step of the new test's start that changes the card (each open, rename and
// removal, and the steps around it), with the backup folder's renames taken or refused: after the
// restart the older copy lies whole in the backup folder, and a test taken up is the new one (its
// control load, its mark, no reading), never the older test.
TEST(BackupCopyRoads, ACutAtEveryStepOfTheStartNeverTurnsTheNewTestIntoTheOlderOne) {
  // The older test run once; each cut starts from a copy of the storage it left.
  char tmpl[] = "/tmp/backup-cuts-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const fsys::path kept = tmpl;
  std::string oldCopy;
  {
    AfterAnOlderTest run;
    run.runOldTest(80.0);
    if (::testing::Test::HasFatalFailure()) return;
    oldCopy = run.oldCopy;
    for (const char* folder : {"nandflash", "Storage Card"})
      fsys::copy(run.inst.root() / folder, kept / folder, fsys::copy_options::recursive);
  }
  struct Cut {
    AfterAnOlderTest run;
    explicit Cut(const fsys::path& from, const std::string& copy) {
      for (const char* folder : {"nandflash", "Storage Card"}) {
        fsys::remove_all(run.inst.root() / folder);
        fsys::copy(from / folder, run.inst.root() / folder, fsys::copy_options::recursive);
      }
      run.oldCopy = copy;
    }
  };
  for (const Card::Fault renames : {Card::Fault::None, Card::Fault::BackupRenames}) {
    SCOPED_TRACE(renames == Card::Fault::None ? "renames taken" : "renames refused in the backup folder");
    long long total = 0;
    std::set<long long> cuts;
    {
      Cut c(kept, oldCopy);
      Card card(c.run.inst.root() / "Storage Card");
      fs::ScopedBackend use(card);
      Parameter& p = c.run.setUpNew();
      card.fault = renames;
      card.callSteps.clear();
      card.cutPowerAfter(1LL << 40);
      ASSERT_TRUE(testcontrol::BeginTest(p));
      total = card.steps();
      for (const long long at : card.callSteps)
        for (const long long d : {-1LL, 0LL, 1LL, 2LL})
          if (at + d >= 0 && at + d < total) cuts.insert(at + d);
    }
    int takenUp = 0;
    for (const long long cut : cuts) {
      SCOPED_TRACE("cut at step " + std::to_string(cut) + " of " + std::to_string(total));
      Cut c(kept, oldCopy);
      std::string mark;
      {
        Card card(c.run.inst.root() / "Storage Card");
        fs::ScopedBackend use(card);
        Parameter& p = c.run.setUpNew();
        card.fault = renames;
        card.cutPowerAfter(cut);
        testcontrol::BeginTest(p);
        mark = JDQFile::TestMarkOf(p.testRecords);
        card.restorePower();
      }
      Parameter q;
      InitChannelRecord(q, "2", c.run.inst.ch(1));
      EXPECT_TRUE(c.run.olderCopyKept()) << "the older copy is lost";
      if (q.testRunning.load() == 1) {
        ++takenUp;
        EXPECT_EQ(q.controlLoad.load(), 500.0f) << "the test taken up is the older one";
        EXPECT_EQ(q.readingCount, 0);
        EXPECT_EQ(readingsIn(bytesAt(c.run.inst, kCardFile)), 0);
        EXPECT_EQ(JDQFile::TestMarkOf(q.testRecords), mark);
      }
      if (::testing::Test::HasFailure()) break;
    }
    EXPECT_GT(takenUp, 0);
  }
  fsys::remove_all(kept);
}

// The test file cannot be read at a restart (torn, a folder, or whole but with nothing of a test left
// in it, as a cut write can leave a file of zeros) and the older test's copy still stands where the new
// test's copy belongs: the start does not take the older test up under the new test's name, leaves the
// new test's file as it is, keeps the older copy (and nothing of the set-asides that failed while the
// test ran), and says the file cannot be read.
TEST(BackupCopyRoads, TheTakeUpFromTheCopyAloneNeverTakesAnotherTestsCopy) {
  enum class Found { Torn, Folder, Zeros };
  struct Road {
    const char* name;
    bool cardOut;  // the test started and ran with the card out; the card is back at the restart
    Found file;    // its file found torn to 72 records, a folder in its place, or every byte zero
  };
  const Road roads[] = {
      {"started without the card, its file found torn", true, Found::Torn},
      {"the older copy could not be set aside, the file found a folder", false, Found::Folder},
      {"started without the card, its file found zero-filled", true, Found::Zeros},
      {"the older copy could not be set aside, the file found zero-filled", false, Found::Zeros},
  };
  for (const Road& road : roads) {
    SCOPED_TRACE(road.name);
    AfterAnOlderTest run;
    run.runOldTest(80.0);
    if (::testing::Test::HasFatalFailure()) return;
    Instrument& inst = run.inst;
    const fsys::path cardHost = inst.root() / "Storage Card", outHost = inst.root() / "card-out";
    std::string mark, path, fileLeft;
    int readings = 0;
    {
      Card card(cardHost);
      fs::ScopedBackend use(card);
      if (road.cardOut) fsys::rename(cardHost, outHost);
      Parameter& p = run.setUpNew(road.cardOut ? "\\nandflash\\" : "\\Storage Card\\");
      card.fault = road.cardOut ? Card::Fault::None : Card::Fault::BackupStuck;
      ASSERT_TRUE(testcontrol::BeginTest(p));
      mark = JDQFile::TestMarkOf(p.testRecords);
      inst.runFor(15.0);
      readings = p.readingCount;
      ASSERT_GE(readings, 10);
      path = p.testFilePath;
    }
    if (road.file == Found::Torn) {
      fsys::resize_file(inst.hostPath(path), 72 * kRec);
    } else if (road.file == Found::Zeros) {
      putBytes(inst, path, std::string(bytesAt(inst, path).size(), '\0'));
    } else {
      fsys::remove(inst.hostPath(path));
      fsys::create_directories(inst.hostPath(path));
    }
    if (road.file != Found::Folder) fileLeft = bytesAt(inst, path);
    if (road.cardOut) fsys::rename(outHost, cardHost);
    ASSERT_TRUE(bytesAt(inst, kCopy) == run.oldCopy);

    Parameter q;
    InitChannelRecord(q, "2", inst.ch(1));
    EXPECT_EQ(q.testFilePath, path);
    if (q.testRunning.load() == 1) {
      EXPECT_EQ(JDQFile::TestMarkOf(q.testRecords), mark) << "the test taken up is another test";
      EXPECT_NE(q.controlLoad.load(), 600.0f);
    }
    if (road.file != Found::Folder) EXPECT_TRUE(bytesAt(inst, path) == fileLeft) << "the new test's own file was overwritten";
    else EXPECT_TRUE(fsys::is_directory(inst.hostPath(path)));
    EXPECT_TRUE(run.olderCopyKept());
    // Set-asides that failed on the way left nothing of their own in the backup folder.
    int asides = 0;
    for (const auto& e : fsys::directory_iterator(inst.hostPath("\\Storage Card\\Backup")))
      if (e.path().filename().string().rfind(kName + ".old", 0) == 0) ++asides;
    EXPECT_LE(asides, 1);
    EXPECT_NE(q.configCheck.load(), 4);
    EXPECT_EQ(takeUpSaid(q), "2#试验数据文件1005-P1.krv无法读取，请将试验数据导出，及时送修！");
  }
}

// Files of a version that kept no test mark: the older test's copy stayed where the new test's copy
// belongs (it could neither be set aside nor written), and the new test of the same name, type and day
// ran beside it. After a restart the new test's file holds only its own readings and set-up.
TEST(BackupCopyRoads, UnmarkedFilesOfTwoTestsOfTheSameDayAreNotMixed) {
  AfterAnOlderTest run;
  run.runOldTest(80.0);
  if (::testing::Test::HasFatalFailure()) return;
  const std::string olderUnmarked = withoutMark(run.oldCopy);
  putBytes(run.inst, kCopy, olderUnmarked);
  int readings = 0;
  std::string path;
  {
    Card card(run.inst.root() / "Storage Card");
    fs::ScopedBackend use(card);
    Parameter& p = run.setUpNew();
    card.fault = Card::Fault::BackupStuck;
    ASSERT_TRUE(testcontrol::BeginTest(p));
    run.inst.runFor(15.0);
    readings = p.readingCount;
    ASSERT_GE(readings, 10);
    path = p.testFilePath;
  }
  ASSERT_TRUE(bytesAt(run.inst, kCopy) == olderUnmarked);
  putBytes(run.inst, path, withoutMark(bytesAt(run.inst, path)));
  Parameter q;
  InitChannelRecord(q, "2", run.inst.ch(1));
  EXPECT_EQ(q.testRunning.load(), 1);
  EXPECT_EQ(readingsIn(bytesAt(run.inst, path)), readings) << "readings of the older test came in";
  EXPECT_EQ(q.readingCount, readings);
  EXPECT_EQ(q.controlLoad.load(), 500.0f);
}

// Records that the test file and its copy both hold whole and differently: the running state, which
// every reading writes into the test file first, is the file's in both; a setting goes by the
// parameter file; where nothing tells which is right (an earlier reading, a zero point that only the
// header keeps), each file keeps its own bytes, the test goes on with the file's, and the operator is
// told which record differs. The test goes on in both files.
TEST(BackupCopyRoads, RecordsBothHoldWholeAndDifferentlyAreTakenFromTheOneKnownRightOrLeftToEach) {
  struct Case {
    const char* name;
    int record;
    std::size_t at;           // the bytes changed, in the copy (file: false) or the file
    bool inFile;
    const char* text;         // written there (a whole text of its field, or a load as a float)
    int keptFrom;             // 0: the file's in both, 1: the copy's in both, 2: each its own
    const char* told;         // the status line, empty: nothing
  };
  const Case cases[] = {
      {"an earlier reading's load", 60, 5, false, "load", 2,
       "1#试验数据文件1005-P1.krv第61条与备份不一致，请将试验数据导出，及时送修！"},
      {"the phase of the running state", 41, 82, false, "7", 0, ""},
      {"the level increment, which the parameter file keeps", 6, 102, true, "300.00", 1, ""},
      {"the force sensor's zero point, which only the header keeps", 33, 102, false, "1.25", 2,
       "1#试验数据文件1005-P1.krv第34条与备份不一致，请将试验数据导出，及时送修！"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Instrument inst;
    Parameter& p = inst.ch(1);
    ASSERT_TRUE(setUpAndBegin(inst, 1, everyMinute(500.0f, 1.0f), "\\Storage Card\\"));
    inst.runFor(70.0);
    const int readings = p.readingCount;
    ASSERT_GT(readings, 62);
    std::string file = bytesAt(inst, kCardFile), copy = bytesAt(inst, kCopy);
    ASSERT_TRUE(file == copy);
    std::string& changed = c.inFile ? file : copy;
    const std::size_t at = static_cast<std::size_t>(c.record) * kRec + c.at;
    if (std::string(c.text) == "load") {
      float load;
      std::memcpy(&load, &changed[at], 4);
      load += 1.5f;
      std::memcpy(&changed[at], &load, 4);
    } else {
      std::string field(20, '\0');
      field.replace(0, std::strlen(c.text), c.text);
      changed.replace(at, 20, field);
    }
    putBytes(inst, kCardFile, file);
    putBytes(inst, kCopy, copy);
    const std::string settings = parameterFiles(inst);

    takeUpInPlace(inst, 1);
    ASSERT_EQ(p.testRunning.load(), 1);
    EXPECT_EQ(p.readingCount, readings);
    EXPECT_EQ(takeUpSaid(p), c.told);
    EXPECT_TRUE(p.backupCopy.damagedRecords.empty());
    EXPECT_TRUE(parameterFiles(inst) == settings);
    const std::size_t rec = static_cast<std::size_t>(c.record) * kRec;
    const std::string takenFile = bytesAt(inst, kCardFile).substr(rec, kRec);
    const std::string takenCopy = bytesAt(inst, kCopy).substr(rec, kRec);
    const std::string fileHeld = file.substr(rec, kRec), copyHeld = copy.substr(rec, kRec);
    EXPECT_TRUE(takenFile == (c.keptFrom == 1 ? copyHeld : fileHeld)) << "the test file's record";
    EXPECT_TRUE(takenCopy == (c.keptFrom == 0 ? fileHeld : copyHeld)) << "the copy's record";
    std::string inMemory(kRec, '\0');
    JDQFile::EncodeTestRecord(p.testRecords[static_cast<std::size_t>(c.record)], reinterpret_cast<byte*>(inMemory.data()));
    const std::size_t size = std::string(c.text) == "load" ? 4 : 20;
    EXPECT_TRUE(inMemory.compare(c.at, size, takenFile, c.at, size) == 0) << "the list holds the file's";
    if (c.keptFrom == 1) {
      EXPECT_EQ(p.stepLoad2.load(), 100.0f);
    }

    // The test goes on in both files; each keeps what it kept.
    ASSERT_TRUE(inst.runUntil([&] { return p.readingCount >= readings + 2; }, 0.2));
    const std::string after = bytesAt(inst, kCardFile), copyAfter = bytesAt(inst, kCopy);
    EXPECT_EQ(readingsIn(after), p.readingCount);
    EXPECT_EQ(readingsIn(copyAfter), p.readingCount);
    if (c.keptFrom == 2 && c.record >= 74) {
      EXPECT_TRUE(copyAfter.compare(rec, kRec, copyHeld) == 0) << "the copy's own reading was written over";
    }
  }
}

// Every record damaged in both the file and its copy, and every one the two hold whole and differently
// where nothing tells which is right, is named on the status line as the record table numbers it
// (three or more in a row by the first and the last), on as many numbered lines as the status line
// needs, shown in turns; and again at the next start, where the two still hold them so.
TEST(BackupCopyRoads, EveryRecordAtFaultIsNamedAtEachStart) {
  const std::string damaged = "条记录损坏，请将试验数据导出，及时送修！", differing = "条与备份不一致，请将试验数据导出，及时送修！";
  struct Case {
    const char* name;
    std::vector<int> damaged, differing;  // in both, in the copy: record indexes
    std::vector<std::string> said;        // after "1#试验数据文件1005-P1.krv"
  };
  const Case cases[] = {
      {"two damaged readings", {75, 90}, {}, {"第76、91" + damaged}},
      {"many damaged readings, three in a row", {76, 77, 78, 81, 84, 87, 90}, {},
       {"(1/5)第77-79" + damaged, "(2/5)第82" + damaged, "(3/5)第85" + damaged, "(4/5)第88" + damaged,
        "(5/5)第91" + damaged}},
      {"two differing readings", {}, {76, 88}, {"(1/2)第77" + differing, "(2/2)第89" + differing}},
      {"many differing readings in a row", {}, {78, 79, 80, 81, 82, 83, 84, 85, 86, 87}, {"第79-88" + differing}},
      {"damaged and differing ones", {80, 81}, {75, 85}, {"第81、82" + damaged, "(1/2)第76" + differing, "(2/2)第86" + differing}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Instrument inst;
    Parameter& p = inst.ch(1);
    ASSERT_TRUE(runEveryMinuteTo(inst, 95));
    std::string file = bytesAt(inst, kCardFile), copy = file;
    for (int k : c.damaged) {
      damageAt(file, k, static_cast<unsigned>(k));
      damageAt(copy, k, static_cast<unsigned>(k) + 1000);
    }
    for (int k : c.differing) {
      float load;
      std::memcpy(&load, &copy[static_cast<std::size_t>(k) * kRec + 5], 4);
      load += 1.5f;
      std::memcpy(&copy[static_cast<std::size_t>(k) * kRec + 5], &load, 4);
    }
    putBytes(inst, kCardFile, file);
    putBytes(inst, kCopy, copy);
    std::vector<std::string> said;
    for (const std::string& line : c.said) said.push_back("1#试验数据文件1005-P1.krv" + line);
    for (int start = 1; start <= 2; ++start) {
      SCOPED_TRACE(start == 1 ? "the start" : "the next start");
      takeUpInPlace(inst, 1);
      ASSERT_EQ(p.testRunning.load(), 1);
      EXPECT_EQ(p.backupCopy.damagedRecords, c.damaged);
      EXPECT_EQ(p.backupCopy.differingRecords, c.differing);
      EXPECT_EQ(p.link.takeUpTexts, said);
      EXPECT_TRUE(p.backupCopy.alarmDue);
      const int readings = p.readingCount;
      ASSERT_TRUE(inst.runUntil([&] { return p.readingCount >= readings + 2; }, 0.2));
    }
  }
}
