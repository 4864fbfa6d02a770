// The SD card of three running tests failing while they read every minute, with nobody at the screen
// (the instrument restarts itself after a power cut and runs for days): a card that takes no writes for
// a while, and a card not there at the start. No prompt may wait for an answer, which would hold every
// channel's test and its readings until someone came; what the card did not take is written once it
// takes it, each reading once, and a test whose card was not there goes on once it is there.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "model/datafiles.h"
#include "platform/device/device.h"
#include "sim_loop_fixture.h"
#include "tests/failing_card.h"

using namespace apptest;

namespace {

constexpr int kStoredReadings = 80;  // each test's readings before the start

std::string testPath(int n) { return "\\Storage Card\\T" + std::to_string(n) + ".krv"; }

std::string held(const fsys::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The minutes of the day of a test file's readings from record `from` on, as the file holds them (a
// level's first reading, marked "--:--", has none and is left out); -1 for a record that is no reading.
std::vector<int> readingMinutesOf(const std::string& path, int from) {
  std::vector<TestRecord> records;
  std::vector<int> minutes;
  if (JDQFile::LoadTestFile(path, records) != 1) return minutes;
  for (std::size_t k = static_cast<std::size_t>(from); k < records.size(); ++k) {
    const std::string marker(records[k].marker, 5);
    if (marker == "11111") break;
    if (marker == "--:--") continue;
    const bool time = marker[2] == ':' && std::isdigit(static_cast<unsigned char>(marker[0])) &&
                      std::isdigit(static_cast<unsigned char>(marker[4]));
    minutes.push_back(time ? std::stoi(marker.substr(0, 2)) * 60 + std::stoi(marker.substr(3, 2)) : -1);
  }
  return minutes;
}

// Whether the readings of `minutes` fall one a minute, none twice and none left out, `count` of them at
// least; else what is wrong.
std::string everyMinuteOnce(const std::vector<int>& minutes, std::size_t count) {
  if (minutes.size() < count) return std::to_string(minutes.size()) + " readings";
  for (std::size_t k = 1; k < minutes.size(); ++k) {
    const int step = (minutes[k] - minutes[k - 1] + 1440) % 1440;
    if (minutes[k] < 0 || step != 1)
      return "reading " + std::to_string(k) + " at minute " + std::to_string(minutes[k]) + " after " +
             std::to_string(minutes[k - 1]);
  }
  return {};
}

class CardFault : public SimLoopTest {
 protected:
  // Three tests running on the card, each due a reading a minute from now and every minute after.
  void writeThreeTests() {
    startSim("COM6");
    fsys::create_directories(root_ / "nandflash");
    for (int n = 1; n <= 3; ++n) {
      StoredTest t;
      t.path = testPath(n);
      t.readings = kStoredReadings;
      t.nextReadingAt = clk::localSeconds() + 60;
      t.readingMinutes = 1;
      writeRunningTest(std::to_string(n), 1, t);
    }
  }
  // Runs the loop for `minutes` of instrument time a tick at a time, keeping what the status line shows.
  void runMinutes(int minutes, std::set<std::string>& shown) {
    const std::uint64_t until = clk::monotonicMs() + static_cast<std::uint64_t>(minutes) * 60000;
    while (clk::monotonicMs() < until) {
      run(900, 900);
      shown.insert(drv::text(*main_, CMonitorDlg::kStatusLine));
    }
  }
  // The card (or what of it lies at `place`) turns read-only two minutes after the start, for twenty
  // minutes, then takes writes again for twenty-five, with nobody at the screen: what each channel read
  // meanwhile stands in its test file and its copy once they take writes, the copy its file byte for byte,
  // and the status line said what did not take writes (the test file's fault where `fileToo`), with the
  // alarm, until it took them.
  void refuseWritesFor20Minutes(const fsys::path& place, bool fileToo) {
    writeThreeTests();
    failingcard::FailingCard card(place);
    platform::fs::ScopedBackend use(card);
    std::vector<std::string> asked;
    std::uint64_t until = clk::monotonicMs() + 48 * 60000;  // a prompt stands to the end of the run
    const auto nobody = nobodyAtTheScreen(asked, until, 900);
    startMain(1);
    std::set<std::string> before, during, after;
    runMinutes(2, before);
    const std::array<int, 3> atFault = readingCounts();
    card.state = failingcard::FailingCard::State::ReadOnly;
    platform::device::board().buzzerLog.clear();
    runMinutes(20, during);
    const std::array<int, 3> atRepair = readingCounts();
    EXPECT_TRUE(alarmSounded());
    card.state = failingcard::FailingCard::State::Good;
    runMinutes(25, after);

    EXPECT_TRUE(asked.empty()) << asked.front();
    for (int n = 1; n <= 3; ++n) {
      SCOPED_TRACE(testing::Message() << "channel " << n);
      const std::size_t i = static_cast<std::size_t>(n - 1);
      Parameter& p = main_->channel(n);
      EXPECT_GE(atRepair[i] - atFault[i], 19) << "readings taken while the card refused writes";
      EXPECT_EQ(during.count(std::to_string(n) + "#试验仪器存储出现故障，请将试验数据导出，及时送修！"), fileToo ? 1u : 0u);
      EXPECT_EQ(during.count(std::to_string(n) + "#备份文件T" + std::to_string(n) + ".krv无法写入，请将试验数据导出，及时送修！"), 1u);
      const std::vector<int> minutes = readingMinutesOf(testPath(n), kStoredReadings);
      EXPECT_EQ(everyMinuteOnce(minutes, 45), "");
      EXPECT_EQ(static_cast<int>(minutes.size()) + kStoredReadings, p.readingCount) << "readings the file lacks";
      const std::string file = held(root_ / "Storage Card" / ("T" + std::to_string(n) + ".krv")),
                        copy = held(root_ / "Storage Card" / "Backup" / ("T" + std::to_string(n) + ".krv"));
      std::size_t at = 0;
      while (at < file.size() && at < copy.size() && file[at] == copy[at]) ++at;
      EXPECT_TRUE(file == copy) << "the copy differs from the test file at record " << at / kTestRecordDiskSize
                                << ", offset " << at % kTestRecordDiskSize;
      EXPECT_TRUE(p.procedure.fileBacklog.empty());
      EXPECT_TRUE(p.procedure.copyBacklog.empty());
      EXPECT_TRUE(p.link.storageText.empty()) << p.link.storageText;
      EXPECT_TRUE(p.link.backupText.empty()) << p.link.backupText;
    }
    // Once the card took writes again, the faults left the status line within about a minute.
    std::set<std::string> late;
    runMinutes(1, late);
    for (const std::string& s : late) EXPECT_EQ(s.find("请将试验数据导出"), std::string::npos) << s;
  }
  std::array<int, 3> readingCounts() {
    return {main_->channel(1).readingCount, main_->channel(2).readingCount, main_->channel(3).readingCount};
  }
  static bool alarmSounded() {
    const auto& log = platform::device::board().buzzerLog;
    return std::any_of(log.begin(), log.end(), [](const auto& change) { return change.on; });
  }
};

}  // namespace

// The card turns read-only two minutes after the start (a worn card, or its lock switch), for twenty
// minutes, then takes writes again for twenty-five. Every channel reads on at its minutes meanwhile;
// the status line says the storage fault with the alarm while the card refuses, and nothing once it
// takes writes. Afterwards each test file holds a reading for every minute, none twice, and its copy
// holds the same.
TEST_F(CardFault, ACardThatTakesNoWritesHoldsNoReadingAndLosesNone) { refuseWritesFor20Minutes(root_ / "Storage Card", true); }

// The same with the card's backup folder alone read-only (the test files take every write): each copy
// catches up, and is then its test file byte for byte, header records and all: nothing that the link
// keeps in memory alone (the load coefficient) goes into a copy that its test file never took.
TEST_F(CardFault, ABackupFolderThatTakesNoWritesLeavesEachCopyItsFileOnceItTakesThem) {
  refuseWritesFor20Minutes(root_ / "Storage Card" / "Backup", false);
}

// The whole card read-only for twenty minutes, then writable but for its backup folder, so that the test
// files take what they owe and the copies do not, and then the power cut: the program starts again with
// the card writable. No start says a record differs from its copy or is damaged, or asks for anything;
// each copy takes what it lacks, and each channel reads on, none of its readings twice.
TEST_F(CardFault, APowerCutBetweenAFilesWriteOutAndItsCopysLeavesNoRecordApart) {
  writeThreeTests();
  failingcard::FailingCard card(root_ / "Storage Card");
  platform::fs::ScopedBackend use(card);
  std::vector<std::string> asked;
  std::uint64_t until = clk::monotonicMs() + 40 * 60000;
  const auto nobody = nobodyAtTheScreen(asked, until, 900);
  startMain(1);
  std::set<std::string> shown;
  runMinutes(1, shown);
  card.state = failingcard::FailingCard::State::ReadOnly;
  runMinutes(20, shown);
  card.failAt({root_ / "Storage Card" / "Backup"});
  runMinutes(2, shown);
  std::array<std::vector<int>, 3> before;
  for (int n = 1; n <= 3; ++n) {
    SCOPED_TRACE(testing::Message() << "channel " << n);
    const Parameter& p = main_->channel(n);
    ASSERT_TRUE(p.procedure.fileBacklog.empty()) << "the test file did not take what it owed";
    ASSERT_TRUE(p.procedure.copyBacklog.lacksRecords()) << "the copy took what it owed";
    before[static_cast<std::size_t>(n - 1)] = readingMinutesOf(testPath(n), kStoredReadings);
    ASSERT_EQ(everyMinuteOnce(before[static_cast<std::size_t>(n - 1)], 22), "");
  }

  // The power cut: the program is gone at once and starts again as at power-up.
  cutPower("COM6");
  card.state = failingcard::FailingCard::State::Good;
  std::set<std::string> after;
  startMain(1);
  runMinutes(10, after);
  EXPECT_TRUE(asked.empty()) << asked.front();
  for (const std::string& s : after) {
    EXPECT_EQ(s.find("不一致"), std::string::npos) << s;
    EXPECT_EQ(s.find("损坏"), std::string::npos) << s;
  }
  for (int n = 1; n <= 3; ++n) {
    SCOPED_TRACE(testing::Message() << "channel " << n);
    const Parameter& p = main_->channel(n);
    EXPECT_TRUE(p.backupCopy.differingRecords.empty());
    EXPECT_TRUE(p.backupCopy.damagedRecords.empty());
    const std::vector<int> minutes = readingMinutesOf(testPath(n), kStoredReadings);
    const std::vector<int>& cut = before[static_cast<std::size_t>(n - 1)];
    ASSERT_GE(minutes.size(), cut.size() + 8) << "readings after the start";
    EXPECT_TRUE(std::equal(cut.begin(), cut.end(), minutes.begin())) << "the readings before the cut changed";
    for (std::size_t k = cut.size(); k < minutes.size(); ++k)
      EXPECT_NE((minutes[k] - minutes[k - 1] + 1440) % 1440, 0) << "reading " << k << " read a minute twice";
    EXPECT_TRUE(held(root_ / "Storage Card" / ("T" + std::to_string(n) + ".krv")) ==
                held(root_ / "Storage Card" / "Backup" / ("T" + std::to_string(n) + ".krv")))
        << "the copy differs from the test file";
  }
}

// The card's folder is not there at the start (a card that lost contact at power-up) and comes back
// ten minutes later: each test stays its channel's running test, its parameter file untouched, and the
// status line says the card is missing, with the alarm; once the card is there every test is taken up
// where its file is and reads every minute again, with nobody at the screen.
TEST_F(CardFault, ATestWhoseCardIsNotThereAtTheStartGoesOnOnceItIsBack) {
  writeThreeTests();
  const fsys::path card = root_ / "Storage Card", away = root_ / "card-away";
  std::array<std::string, 3> settings;
  for (int n = 1; n <= 3; ++n) settings[static_cast<std::size_t>(n - 1)] = held(root_ / "nandflash" / ("krv718" + std::to_string(n) + ".ini"));
  fsys::rename(card, away);
  std::vector<std::string> asked;
  std::uint64_t until = clk::monotonicMs() + 40 * 60000;
  const auto nobody = nobodyAtTheScreen(asked, until, 900);
  startMain(1);
  std::set<std::string> without, with;
  runMinutes(10, without);
  EXPECT_TRUE(alarmSounded());
  for (int n = 1; n <= 3; ++n) {
    SCOPED_TRACE(testing::Message() << "channel " << n);
    EXPECT_EQ(without.count(std::to_string(n) + "#未检测到SD卡，试验T" + std::to_string(n) + ".krv待插入SD卡后自动继续！"), 1u);
    EXPECT_TRUE(held(root_ / "nandflash" / ("krv718" + std::to_string(n) + ".ini")) == settings[static_cast<std::size_t>(n - 1)])
        << "the parameter file of the waiting test changed";
  }
  for (const std::string& s : without) EXPECT_EQ(s.find("不影响本次试验"), std::string::npos) << s;
  // The main window while channel 1's text is on the status line, for the picture.
  const std::string first = "1#未检测到SD卡，试验T1.krv待插入SD卡后自动继续！";
  for (int tick = 0; tick < 20 && drv::text(*main_, CMonitorDlg::kStatusLine) != first; ++tick) run(900, 900);
  EXPECT_EQ(drv::text(*main_, CMonitorDlg::kStatusLine), first);
  const char* shots = std::getenv("INSTRUMENT_SCREENSHOTS");
  EXPECT_TRUE(drv::screenshot((shots && *shots ? fsys::path(shots) : root_) / "main-window-card-awaited.png", main_.get()));

  fsys::rename(away, card);
  runMinutes(25, with);
  EXPECT_TRUE(asked.empty()) << asked.front();
  for (int n = 1; n <= 3; ++n) {
    SCOPED_TRACE(testing::Message() << "channel " << n);
    Parameter& p = main_->channel(n);
    EXPECT_EQ(p.testRunning.load(), 1);
    EXPECT_TRUE(p.link.awaitCardText.empty());
    const std::vector<int> minutes = readingMinutesOf(testPath(n), kStoredReadings + 1);
    EXPECT_EQ(everyMinuteOnce(minutes, 20), "");
    EXPECT_GE(p.readingCount - kStoredReadings, 20);
    EXPECT_TRUE(held(card / ("T" + std::to_string(n) + ".krv")) == held(card / "Backup" / ("T" + std::to_string(n) + ".krv")));
  }
}
