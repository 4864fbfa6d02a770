// The main window's start on a device root where a running test's files are damaged, random or a
// folder: the jack rating data the test works its load out from, its queue files, its test file, and
// the `power` file. Each case either names the file to the operator on the status line, with no prompt,
// while the loop runs on and takes the reading that falls due, or goes on with its defined fallback
// without a word; no case changes the user's files. The screens of the named cases are saved (INSTRUMENT_SCREENSHOTS, else the
// test's own root).
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <set>
#include <thread>

#include "model/datafiles.h"
#include "random_bytes.h"
#include "sim_loop_fixture.h"

using namespace apptest;

namespace {

class HostileStartUp : public SimLoopTest {};

constexpr const char* kStoragePrompt = "仪器存储出现故障，\r\n请将试验数据导出，及时送修！";

// What a path of the root holds: its bytes, "<folder>" or "<none>".
std::string held(const fsys::path& p) {
  if (fsys::is_directory(p)) return "<folder>";
  if (!fsys::exists(p)) return "<none>";
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void replaceWith(const fsys::path& p, const std::string& bytes) {
  fsys::remove_all(p);
  std::ofstream(p, std::ios::binary) << bytes;
}

void folderAt(const fsys::path& p) {
  fsys::remove_all(p);
  fsys::create_directories(p);
}

// Channel 1's running test works its load out from the jack rating table: group 0 of "QJDdat.dat"
// fits its jack.
void useJackRatingTable() {
  std::vector<TestRecord> r;
  ASSERT_EQ(JDQFile::LoadTestFile("\\Storage Card\\ABC.krv", r), 1);
  r.pop_back();
  JDQFile::SetHeaderText(r, 12, 1, "JACK-A");  // jack text
  JDQFile::SetHeaderText(r, 12, 3, "1");       // force sensor type: a jack
  JDQFile::SetHeaderText(r, 13, 3, "2");       // pressure method: the rating table
  JDQFile::SetHeaderText(r, 14, 3, "0");
  Parameter p;
  p.boardFlag = 1;
  ASSERT_EQ(JDQFile::UpdateAllHeaderTexts("\\Storage Card\\ABC.krv", 0, r, p), 1);
  std::vector<JackCalibrationGroup> groups(kJackGroupCount);
  JackCalibrationGroup& g = groups[0];
  g.name1 = "JACK-A";
  g.inUse = 1;
  for (std::size_t i = 0; i < 8; ++i) g.values4to11[i] = 100.0f * static_cast<float>(i + 1);
  for (std::size_t i = 2; i < 10; ++i) g.values13to22[i] = 5.0f * static_cast<float>(i - 1);
  ASSERT_EQ(JDQFile::SaveJackData(groups, p), 1);
}

}  // namespace

TEST_F(HostileStartUp, EachDamagedFileIsNamedOrHasItsFallback) {
  const fsys::path card = "Storage Card";
  const fsys::path jack = card / "QJDdat.dat", gps = card / "ABC.gps", gpsw = card / "ABC.gpsw";
  const fsys::path file = card / "ABC.krv", copy = card / "Backup" / "ABC.krv";
  const std::string jackText = "1#千斤顶率定数据文件QJDdat.dat无法读取，请将试验数据导出，及时送修！";
  struct Case {
    const char* name;
    bool jackTable;                              // the test works its load out from the rating table
    std::function<void(const fsys::path&)> damage;
    std::string named;                           // the status line's text; empty: no prompt, no text
    bool running;                                // the test goes on
    int pressureMethod;                          // 2 the rating table, 1 the jack coefficients
    const char* picture;                         // saved screen, or null
  };
  const Case cases[] = {
      {"the jack rating data as it was saved", true, [](const fsys::path&) {}, "", true, 2, nullptr},
      {"random jack rating data", true, [&](const fsys::path& r) { replaceWith(r / jack, randomBytes(1480, 1)); },
       jackText, true, 1, "main-window-jack-data-fault.png"},
      {"a folder for the jack rating data", true, [&](const fsys::path& r) { folderAt(r / jack); }, jackText, true, 1,
       nullptr},
      {"a jack rating value that is no number", true,
       [&](const fsys::path& r) {
         std::string s = held(r / jack);
         s.replace(100, 4, "\xff\xff\xff\xff");  // a standard force of group 0: a NaN
         replaceWith(r / jack, s);
       },
       jackText, true, 1, nullptr},
      {"a random queue file (its slots are damaged: never sent, left as they are)", false,
       [&](const fsys::path& r) { replaceWith(r / gps, randomBytes(3 * 128, 2)); }, "", true, 1, nullptr},
      {"a folder for the queue file", false, [&](const fsys::path& r) { folderAt(r / gps); },
       "1#待发数据文件ABC.gps无法读取，请将试验数据导出，及时送修！", true, 1, "main-window-queue-file-fault.png"},
      {"a folder for the external queue file", false, [&](const fsys::path& r) { folderAt(r / gpsw); },
       "1#待发数据文件ABC.gpsw无法读取，请将试验数据导出，及时送修！", true, 1, nullptr},
      {"a random test file, its copy whole (taken from the copy)", false,
       [&](const fsys::path& r) { replaceWith(r / file, randomBytes(81 * 311, 3)); }, "", true, 1, nullptr},
      {"a random test file and no copy", false,
       [&](const fsys::path& r) {
         replaceWith(r / file, randomBytes(81 * 311, 4));
         fsys::remove(r / copy);
       },
       "1#试验数据文件ABC.krv无法读取，请将试验数据导出，及时送修！", false, 1, nullptr},
      {"a folder for the copy", false, [&](const fsys::path& r) { folderAt(r / copy); },
       "1#备份文件ABC.krv无法读取，请将试验数据导出，及时送修！", true, 1, nullptr},
      {"a folder for the test file, its copy whole (taken from the copy)", false,
       [&](const fsys::path& r) { folderAt(r / file); },
       "1#试验数据文件ABC.krv无法读取，请将试验数据导出，及时送修！", true, 1, nullptr},
      {"a folder for the clock's state file (the host clock goes on)", false,
       [&](const fsys::path& r) {
         folderAt(r / "clock.state");
         platform::clock::attachStateFile(r / "clock.state");
       },
       "时钟文件clock.state无法读取，请核对仪器时间！", true, 1, "main-window-clock-state-folder.png"},
      {"a random power file (power is there)", false, [&](const fsys::path& r) { replaceWith(r / "power", randomBytes(64, 5)); },
       "", true, 1, nullptr},
      {"a folder for the power file (power is there)", false, [&](const fsys::path& r) { folderAt(r / "power"); }, "",
       true, 1, "main-window-power-folder.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    startSim("COM6");
    fsys::create_directories(root_ / "nandflash");
    StoredTest stored;
    stored.nextReadingAt = clk::localSeconds() + 3;  // a reading falls due while the start's findings stand
    writeRunningTest("1", 1, stored);
    if (c.jackTable) useJackRatingTable();
    c.damage(root_);
    // What the damage left, for the cases that name a file: the program leaves it so.
    std::vector<std::pair<fsys::path, std::string>> left;
    for (const fsys::path& f : {jack, gps, gpsw, fsys::path("power")}) left.emplace_back(f, held(root_ / f));
    if (!c.running) left.emplace_back(file, held(root_ / file));

    CMonitorDlg* main = nullptr;
    std::vector<std::string> asked = answerPrompts([&] {
      main = &startMain(1);
      run(900 * 6, 100);
    });
    CMonitorDlg& w = *main;
    Parameter& p = w.channel(1);
    // What the start finds is said on the status line with the alarm: no prompt holds the tests up, nor
    // does the reading that falls due (a copy that cannot be written is said as well).
    EXPECT_TRUE(asked.empty()) << asked.front();
    EXPECT_EQ(p.testRunning.load(), c.running ? 1 : 0);
    if (c.running) {
      runUntil([&] { return p.readingCount >= 4; }, 20000, 100);
      EXPECT_EQ(p.readingCount, 4);
      EXPECT_EQ(p.pressureMethod.load(), c.pressureMethod);
      // The reading stands in the test file, or where that is a folder, in the copy the test goes on in.
      std::vector<TestRecord> stored;
      const std::string path = fsys::is_directory(root_ / file) ? "\\Storage Card\\Backup\\ABC.krv" : "\\Storage Card\\ABC.krv";
      ASSERT_EQ(JDQFile::LoadTestFile(path, stored), 1);
      EXPECT_EQ(std::string(stored[3].marker, 5).find(':'), 2u) << "the reading is not in " << path;
    }
    // The loop runs on (with the power file read again meanwhile): the text stays, nothing else is
    // asked, no power loss is counted down and the test is not paused.
    std::set<std::string> shown;
    asked = answerPrompts([&] {
      const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
      while (std::chrono::steady_clock::now() < until) {
        run(300, 100);
        shown.insert(drv::text(w, CMonitorDlg::kStatusLine));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    });
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(p.paused.load(), 0);
    for (const std::string& s : shown) EXPECT_EQ(s.find("外接电源断开"), std::string::npos) << s;
    if (!c.named.empty()) {
      EXPECT_EQ(shown.count(c.named), 1u);
      const bool clock = c.named.rfind("时钟文件", 0) == 0;
      if (clock) EXPECT_EQ(p.link.clockText, c.named);
      else EXPECT_EQ(p.link.takeUpTexts, std::vector<std::string>{c.named});
    }
    for (const auto& [f, bytes] : left) EXPECT_TRUE(held(root_ / f) == bytes) << f;
    if (c.picture) {
      // The named text, or the running test's own, on the status line for the picture.
      const std::string want = c.named.empty() ? "1#试验运行正常！" : c.named;
      for (int tick = 0; tick < 20 && drv::text(w, CMonitorDlg::kStatusLine) != want; ++tick) run(900, 100);
      EXPECT_EQ(drv::text(w, CMonitorDlg::kStatusLine), want);
      const char* shots = std::getenv("INSTRUMENT_SCREENSHOTS");
      EXPECT_TRUE(drv::screenshot((shots && *shots ? fsys::path(shots) : root_) / c.picture, &w));
    }
  }
}

// A start-up prompt held open while the controller answers (the operator away after a power cut),
// and a reading due meanwhile: the reading taken once it is answered carries the gauges the
// controller gives (their offsets of 5 mm and the pile's settlement under 200 kN, well below a
// millimetre), not the nothing of gauges not yet known to be on.
TEST_F(HostileStartUp, AReadingAfterAStartUpPromptHeldOpenCarriesItsGauges) {
  sim::FrontEndSimulator& s = startSim("COM6");
  s.controller(0).setForceKn(200.0);
  fsys::create_directories(root_ / "nandflash");
  StoredTest t;
  t.nextReadingAt = clk::localSeconds() - 120;  // due while the program was down
  writeRunningTest("1", 1, t);
  {
    std::vector<TestRecord> r;
    ASSERT_EQ(JDQFile::LoadTestFile(t.path, r), 1);
    r.pop_back();
    for (int k = 47; k <= 50; ++k) JDQFile::SetHeaderText(r, k, 2, "5.00");  // gauge offsets 1-4
    Parameter p;
    p.boardFlag = 1;
    ASSERT_EQ(JDQFile::UpdateAllHeaderTexts(t.path, 0, r, p), 1);
  }
  {
    // A prompt at the start: channel 2's parameter file fails its check, in both its places.
    Parameter src;
    defaultChannel(src, "2", 1);
    ASSERT_EQ(JDQFile::SaveParameterFile("", "2", src), 1);
    for (const char* at : {"\\Storage Card\\krv7182.ini", "\\nandflash\\krv7182.ini"}) {
      std::string bytes;
      ASSERT_TRUE(platform::fs::readFile(at, bytes)) << at;
      bytes[400] ^= 0x11;
      ASSERT_TRUE(platform::fs::writeFile(at, bytes));
    }
  }

  bool answered = false;
  CMonitorDlg* main = nullptr;
  drv::IdleScript script([&] {
    auto* q = dynamic_cast<queren*>(ui::activeWindow());
    if (!q || answered) return;
    answered = true;
    EXPECT_EQ(g_strPrompt, kStoragePrompt);
    for (int second = 0; second < 45; ++second) {  // the controller answers while the prompt stands
      clk::advance(1000);
      settle();
    }
    q->endDialog(ui::IDOK);
  });
  main = &startMain(1);
  run(900 * 3, 50);
  ASSERT_TRUE(answered);
  Parameter& p = main->channel(1);
  // A loaded machine may leave the controller's first answers after the prompt to a later tick.
  for (int tick = 0; tick < 20 && p.readingCount < 4; ++tick) run(900, 50);
  ASSERT_EQ(p.readingCount, 4);
  std::vector<TestRecord> stored;
  ASSERT_EQ(JDQFile::LoadTestFile(t.path, stored), 1);
  for (const auto* r : {&p.testRecords[3], &stored[3]})
    for (std::size_t g = 2; g < 6; ++g) {
      EXPECT_GE(r->valuesA[g], 5.0f) << "gauge " << g - 1;
      EXPECT_LT(r->valuesA[g], 6.0f) << "gauge " << g - 1;
    }
}

// The clock's state file unreadable at a start where channel 1 names a file of its running test too:
// the status line names both, and the clock's word goes once the operator sets the time.
TEST_F(HostileStartUp, TheClockIsNamedBesideAFileOfTheRunningTest) {
  fsys::create_directories(root_ / "nandflash");
  writeRunningTest("1", 1, StoredTest{});
  folderAt(root_ / "Storage Card" / "ABC.gps");
  folderAt(root_ / "clock.state");
  platform::clock::attachStateFile(root_ / "clock.state");
  const std::string clockText = "时钟文件clock.state无法读取，请核对仪器时间！";
  const std::string fileText = "1#待发数据文件ABC.gps无法读取，请将试验数据导出，及时送修！";
  CMonitorDlg* main = nullptr;
  const std::vector<std::string> asked = answerPrompts([&] {
    main = &startMain(1);
    drv::run(900 * 2, 100);
  });
  EXPECT_TRUE(asked.empty());
  std::set<std::string> shown;
  for (int tick = 0; tick < 40; ++tick) {
    drv::run(900, 100);
    shown.insert(drv::text(*main, CMonitorDlg::kStatusLine));
  }
  EXPECT_EQ(shown.count(clockText), 1u);
  EXPECT_EQ(shown.count(fileText), 1u);

  main->ClockWasSet();
  drv::run(900 * 2, 100);
  shown.clear();
  for (int tick = 0; tick < 40; ++tick) {
    drv::run(900, 100);
    shown.insert(drv::text(*main, CMonitorDlg::kStatusLine));
  }
  EXPECT_EQ(shown.count(clockText), 0u);
  EXPECT_EQ(shown.count(fileText), 1u);
}

// A copy of another test in the running test's copy place at the start (its file deleted in the file
// manager and the name used again, say): the copy is set aside whole under another name and said on
// the status line with the alarm, and no storage prompt holds the loop, for nothing failed.
TEST_F(HostileStartUp, ACopyOfAnotherTestSetAsideIsSaidWithoutTheStoragePrompt) {
  fsys::create_directories(root_ / "nandflash");
  writeRunningTest("1", 1, StoredTest{});
  const fsys::path copy = root_ / "Storage Card" / "Backup" / "ABC.krv";
  std::string other = held(copy);
  ASSERT_GE(other.size(), 74u * 311u);
  for (std::size_t k = 0; k < 74; ++k) other.replace(k * 311 + 184, 16, "0123456789abcdef");  // another mark
  replaceWith(copy, other);
  const std::string aside = "1#备份文件ABC.krv属于另一试验，已改名为ABC.krv.old";

  CMonitorDlg* main = nullptr;
  std::set<std::string> shown;
  const std::vector<std::string> asked = answerPrompts([&] {
    main = &startMain(1);
    for (int tick = 0; tick < 20; ++tick) {
      drv::run(900, 100);
      shown.insert(drv::text(*main, CMonitorDlg::kStatusLine));
    }
  });
  EXPECT_TRUE(asked.empty()) << asked.front();
  EXPECT_EQ(main->channel(1).testRunning.load(), 1);
  EXPECT_EQ(shown.count(aside), 1u);
  EXPECT_TRUE(held(root_ / "Storage Card" / "Backup" / "ABC.krv.old") == other);
  const auto& log = platform::device::board().buzzerLog;
  EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const auto& change) { return change.on; }));
}

// A running test whose file is gone while its copy is whole (a power cut while the file was being
// made again, say): the file is made again from its copy and the test goes on with it. Nothing was
// lost, so the status line says so with the alarm and no prompt holds the loop: with nobody at the
// screen for a minute, this channel and the one running beside it take their readings as they fall
// due, and the text stays.
TEST_F(HostileStartUp, AFileMadeAgainFromItsCopyIsSaidWithoutTheStoragePrompt) {
  startSim("COM6");
  fsys::create_directories(root_ / "nandflash");
  StoredTest first, second;
  first.nextReadingAt = second.nextReadingAt = clk::localSeconds() + 20;
  second.path = "\\Storage Card\\DEF.krv";
  writeRunningTest("1", 1, first);
  writeRunningTest("2", 1, second);
  const fsys::path file = root_ / "Storage Card" / "ABC.krv", copy = root_ / "Storage Card" / "Backup" / "ABC.krv";
  fsys::remove(file);
  const std::string restored = "1#试验数据文件ABC.krv丢失，已由备份文件恢复！";

  // Nobody at the screen: a prompt stands while the instrument's time goes on, to the end of the
  // minute, and only then is taken away (the readings counted first).
  const std::uint64_t until = clk::monotonicMs() + 60000;
  std::vector<std::string> asked;
  std::vector<int> readings;  // of channels 1 and 2 at the end of the minute
  auto countReadings = [&] {
    if (readings.empty()) readings = {main_->channel(1).readingCount, main_->channel(2).readingCount};
  };
  const auto nobody = nobodyAtTheScreen(asked, until, 50, countReadings);
  CMonitorDlg& w = startMain(1);
  std::set<std::string> shown;
  while (clk::monotonicMs() < until) {
    run(900, 50);
    shown.insert(drv::text(w, CMonitorDlg::kStatusLine));
  }
  countReadings();

  EXPECT_TRUE(asked.empty()) << asked.front();
  EXPECT_TRUE(held(file) == held(copy)) << "the file was not made again from its copy, or its readings went apart";
  EXPECT_EQ(readings, (std::vector<int>{4, 4})) << "a channel took no reading";
  EXPECT_EQ(shown.count(restored), 1u);
  for (const std::string& s : shown) EXPECT_EQ(s.find("请将试验数据导出"), std::string::npos) << s;
  const auto& log = platform::device::board().buzzerLog;
  EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const auto& change) { return change.on; }));
  for (int tick = 0; tick < 20 && drv::text(w, CMonitorDlg::kStatusLine) != restored; ++tick) run(900, 50);
  EXPECT_EQ(drv::text(w, CMonitorDlg::kStatusLine), restored);
  EXPECT_EQ(drv::textColor(w, CMonitorDlg::kStatusLine), platform::ui::RGB(255, 0, 0));
}

// Three running tests, each due a reading a minute after the start, where channel 1's test file and its
// copy hold reading 81 differently (whole in both, its load 10 kN more in the file) or both lost it (the
// file the whole record, the copy its tail from byte 207), or a folder stands in the copy's place: the
// start says what it found on the status line with the alarm and asks nothing, nor does a reading the
// copy cannot take, so with nobody at the screen every channel takes the readings it takes with nothing
// damaged, after the start and again after a power cut and a second start; the copy keeps what it held
// of the record.
TEST_F(HostileStartUp, WhatTheStartFindsOfOneTestHoldsNoChannelsReadings) {
  constexpr std::size_t kRec = 311, kReading = 81;
  auto damaged = [](std::string& bytes, std::size_t from, std::size_t to, unsigned seed) {
    for (std::size_t i = from; i < to; ++i) bytes[kReading * kRec + i] = static_cast<char>(((i + seed) * 2654435761u) >> 13);
  };
  struct Case {
    const char* name;
    std::function<void(std::string& file, std::string& copy)> damage;
    std::string told;  // on the status line
    bool copyFolder = false;  // a folder in the copy's place: the copy takes no writes
  };
  const Case cases[] = {
      {"nothing damaged", [](std::string&, std::string&) {}, ""},
      {"reading 81 whole in both and differing",
       [](std::string& file, std::string&) {
         float load;
         std::memcpy(&load, &file[kReading * kRec + 5], 4);
         load += 10.0f;
         std::memcpy(&file[kReading * kRec + 5], &load, 4);
       },
       "1#试验数据文件T1.krv第82条与备份不一致，请将试验数据导出，及时送修！"},
      {"reading 81 damaged in both, the copy keeping bytes 0-206",
       [&](std::string& file, std::string& copy) {
         damaged(file, 0, kRec, 1);
         damaged(copy, 207, kRec, 2);
       },
       "1#试验数据文件T1.krv第82条记录损坏，请将试验数据导出，及时送修！"},
      {"a folder in the place of channel 1's copy", [](std::string&, std::string&) {},
       "1#备份文件T1.krv无法读取，请将试验数据导出，及时送修！", true},
  };
  std::vector<int> undamaged;  // the readings of each channel after each start, with nothing damaged
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    startSim("COM6");
    fsys::create_directories(root_ / "nandflash");
    for (int n = 1; n <= 3; ++n) {
      StoredTest t;
      t.path = "\\Storage Card\\T" + std::to_string(n) + ".krv";
      t.readings = 90;
      t.nextReadingAt = clk::localSeconds() + 60;
      writeRunningTest(std::to_string(n), 1, t);
    }
    const fsys::path file = root_ / "Storage Card" / "T1.krv", copy = root_ / "Storage Card" / "Backup" / "T1.krv";
    std::string fileBytes = held(file), copyBytes = held(copy);
    c.damage(fileBytes, copyBytes);
    replaceWith(file, fileBytes);
    replaceWith(copy, copyBytes);
    if (c.copyFolder) folderAt(copy);
    const std::string copysRecord = c.copyFolder ? "<folder>" : copyBytes.substr(kReading * kRec, kRec);

    // Nobody at the screen: a prompt stands while the instrument's time goes on, for as long as the
    // start runs, and only then is taken away.
    std::uint64_t until = 0;
    std::vector<std::string> asked;
    const auto nobody = nobodyAtTheScreen(asked, until, 900);
    std::vector<int> readings;
    for (int start = 1; start <= 2; ++start) {
      if (start == 2) {
        // The power cut: the program is gone at once, and starts again as at power-up.
        cutPower("COM6");
      }
      until = clk::monotonicMs() + (start == 1 ? 10 : 15) * 60000;
      CMonitorDlg& w = startMain(1);
      std::set<std::string> shown;
      while (clk::monotonicMs() < until) {
        run(900, 900);
        shown.insert(drv::text(w, CMonitorDlg::kStatusLine));
      }
      for (int n = 1; n <= 3; ++n) readings.push_back(w.channel(n).readingCount);
      if (!c.told.empty()) {
        EXPECT_EQ(w.channel(1).link.takeUpTexts, std::vector<std::string>{c.told});
        EXPECT_EQ(shown.count(c.told), 1u) << "start " << start;
      }
    }
    EXPECT_TRUE(asked.empty()) << asked.front();
    if (undamaged.empty()) {
      undamaged = readings;
      for (std::size_t k = 0; k < 3; ++k) EXPECT_GT(readings[k], 90) << "channel " << k + 1 << " took no reading";
      for (std::size_t k = 3; k < 6; ++k) EXPECT_GT(readings[k], readings[k - 3]) << "channel " << k - 2 << " took no reading";
    }
    EXPECT_EQ(readings, undamaged) << "a channel's readings were held up";
    const std::string copyLeft = held(copy);
    EXPECT_TRUE((c.copyFolder ? copyLeft : copyLeft.substr(kReading * kRec, kRec)) == copysRecord)
        << "the copy's record was written over";
    const auto& log = platform::device::board().buzzerLog;
    if (!c.told.empty()) {
      EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const auto& change) { return change.on; }));
    }
  }
}
