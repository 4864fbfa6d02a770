// scripts/run on the built programs (its set-up and build stood in for): a fresh device root has its
// SD card and a U-disk, so the instrument starts without the storage warning, while --no-card brings
// the warning up; Ctrl+C (SIGINT to the script) ends everything the run started, and a second one while
// it stops does not cut that short. Main killed alone (the instrument's power cut) is started again by
// the watchdog while the simulators run on, and a running test goes on at its load; a Main that ends of
// itself ends the run.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/endtoend/instrument.h"

extern char** environ;

namespace fsys = std::filesystem;

namespace {

// The whole of a file, or what could be read of it: a file of /proc whose process ends during the
// read gives what was read before (ESRCH), never an exception.
std::string readText(const fsys::path& p) {
  std::string out;
  const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return out;
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return out;
}

// A process of the host: its executable and its arguments.
struct HostProcess {
  pid_t pid = 0;
  std::string executable;
  std::vector<std::string> args;
};

std::vector<HostProcess> hostProcesses() {
  std::vector<HostProcess> out;
  std::error_code ec;
  for (const auto& e : fsys::directory_iterator("/proc", ec)) {
    const std::string name = e.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    // One that has ended and waits to be reaped is gone.
    const std::string stat = readText(e.path() / "stat");
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos || close + 2 >= stat.size() || stat[close + 2] == 'Z') continue;
    HostProcess p;
    p.pid = static_cast<pid_t>(std::stol(name));
    std::error_code lc;
    p.executable = fsys::read_symlink(e.path() / "exe", lc).string();
    const std::string cmdline = readText(e.path() / "cmdline");
    for (std::size_t at = 0; at < cmdline.size();) {
      const std::size_t end = cmdline.find('\0', at);
      p.args.push_back(cmdline.substr(at, end - at));
      if (end == std::string::npos) break;
      at = end + 1;
    }
    out.push_back(p);
  }
  return out;
}

class RunScript : public ::testing::Test {
 protected:
  void SetUp() override {
    build_ = fsys::read_symlink("/proc/self/exe").parent_path().parent_path().parent_path();
    dir_ = fsys::temp_directory_path() / ("run_script_" + std::to_string(::getpid()));
    fsys::remove_all(dir_);
    // A source tree whose set-up and build are done: the real run script, the real build folder.
    fsys::create_directories(dir_ / "top" / "scripts");
    fsys::create_directories(dir_ / "top" / "build");
    fsys::create_symlink(fsys::path(INSTRUMENT_SOURCE_DIR) / "scripts" / "run", dir_ / "top" / "scripts" / "run");
    fsys::create_directory_symlink(build_, dir_ / "top" / "build" / "debug");
    for (const char* name : {"setup", "build"}) {
      const fsys::path p = dir_ / "top" / "scripts" / name;
      std::ofstream(p) << "#!/bin/sh\nexit 0\n";
      fsys::permissions(p, fsys::perms::owner_all);
    }
    root_ = dir_ / "root";
    // The OK of the storage warning (the yes/no box, template 132, button 1121), tapped if it comes.
    fsys::create_directories(dir_ / "taps");
    std::ofstream(dir_ / "taps" / "01.tap") << "Main.exe 132 1121\n";
  }
  void TearDown() override {
    if (script_ > 0) {
      ::kill(script_, SIGKILL);
      ::waitpid(script_, nullptr, 0);
    }
    for (const HostProcess& p : ofTheRoot()) ::kill(p.pid, SIGKILL);
    std::error_code ec;
    fsys::remove_all(dir_, ec);
  }

  void start(const std::vector<std::string>& options) {
    std::vector<std::string> args = {"bash", (dir_ / "top" / "scripts" / "run").string(), "--root", root_.string(),
                                      "--display", "headless", "--clock-scale", std::to_string(scale_)};
    args.insert(args.end(), options.begin(), options.end());
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string v = *e;
      if (v.rfind("INSTRUMENT_", 0) != 0) env.push_back(v);
    }
    env.push_back("INSTRUMENT_TEST_TAPS=" + (dir_ / "taps").string());
    std::vector<char*> argv, envp;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string& v : env) envp.push_back(v.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string log = (dir_ / "run.log").string();
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    ASSERT_EQ(posix_spawnp(&script_, "bash", &actions, &attr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
  }

  // The processes of this run's device root: the programs of its program folder and the simulators
  // started on it.
  std::vector<HostProcess> ofTheRoot() const {
    std::vector<HostProcess> out;
    const std::string root = root_.string();
    for (const HostProcess& p : hostProcesses()) {
      bool mine = p.executable.rfind(root + "/", 0) == 0;
      for (std::size_t i = 0; i + 1 < p.args.size(); ++i) mine = mine || (p.args[i] == "--root" && p.args[i + 1] == root);
      if (mine && p.pid != script_) out.push_back(p);
    }
    return out;
  }
  // Processes of the root by the file name of their executable.
  std::map<std::string, int> running() const {
    std::map<std::string, int> n;
    for (const HostProcess& p : ofTheRoot()) ++n[fsys::path(p.executable).filename().string()];
    return n;
  }
  bool waitFor(const std::function<bool()>& done, double seconds) const {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < until) {
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return done();
  }
  bool everythingRuns() const {
    auto n = running();
    return n["Main.exe"] == 1 && n["SentryC.exe"] == 1 && n["FrontendSim"] == 2 && n["GprsModuleSim"] == 1 &&
           n["BoxModuleSim"] == 1;
  }
  // The processes of the root whose executable has that file name.
  std::vector<pid_t> pidsOf(const std::string& name) const {
    std::vector<pid_t> out;
    for (const HostProcess& p : ofTheRoot())
      if (fsys::path(p.executable).filename() == name) out.push_back(p.pid);
    return out;
  }
  // The one Main of the root that is not `old`, once there is one (0 until then).
  pid_t otherMain(pid_t old) const {
    const std::vector<pid_t> mains = pidsOf("Main.exe");
    return mains.size() == 1 && mains[0] != old ? mains[0] : 0;
  }
  bool scriptRuns() const { return ::waitpid(script_, nullptr, WNOHANG) == 0; }
  // Main killed at once, as by a power cut: the watchdog starts it again within a minute of instrument
  // time, while the script, the simulators and the watchdog run on. Returns the new Main (0: none came).
  pid_t cutMainAndAwaitItsReturn() {
    const std::vector<pid_t> mains = pidsOf("Main.exe");
    const std::vector<pid_t> sentries = pidsOf("SentryC.exe");
    if (mains.size() != 1 || sentries.size() != 1) {
      ADD_FAILURE() << "not one Main and one watchdog\n" << log();
      return 0;
    }
    std::vector<pid_t> sims;
    for (const char* name : {"FrontendSim", "GprsModuleSim", "BoxModuleSim"})
      for (pid_t pid : pidsOf(name)) sims.push_back(pid);
    EXPECT_EQ(sims.size(), 4u);
    EXPECT_EQ(::kill(mains[0], SIGKILL), 0);
    // The watchdog looks once a minute of instrument time; give it three of them, and the start-up.
    pid_t restarted = 0;
    waitFor([&] { return !scriptRuns() || (restarted = otherMain(mains[0])) != 0; }, 3 * 60.0 / scale_ + 20);
    EXPECT_NE(restarted, 0) << "Main did not come back\n" << log();
    EXPECT_TRUE(scriptRuns()) << "the run ended with Main killed\n" << log();
    // The same simulators and the same watchdog ran throughout.
    std::vector<pid_t> simsAfter;
    for (const char* name : {"FrontendSim", "GprsModuleSim", "BoxModuleSim"})
      for (pid_t pid : pidsOf(name)) simsAfter.push_back(pid);
    EXPECT_EQ(simsAfter, sims);
    // (The new Main starts a watchdog too, which finds this one and ends at once.)
    const std::vector<pid_t> sentriesAfter = pidsOf("SentryC.exe");
    EXPECT_NE(std::find(sentriesAfter.begin(), sentriesAfter.end(), sentries[0]), sentriesAfter.end());
    return restarted;
  }

  bool warningTapped() const { return fsys::exists(dir_ / "taps" / "01.tap.done"); }
  std::string log() const { return readText(dir_ / "run.log"); }

  // Ctrl+C: the script ends with 130, and nothing it started runs on.
  void interruptAndCheckTheEnd() {
    ASSERT_EQ(::kill(script_, SIGINT), 0);
    int status = 0;
    const bool ended = waitFor([&] { return ::waitpid(script_, &status, WNOHANG) == script_; }, 30);
    ASSERT_TRUE(ended) << log();
    script_ = 0;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 130) << status << "\n" << log();
    checkNothingRunsOn();
  }
  // Nothing of the run is left, nor comes back: the watchdog would have started Main again within a
  // minute of instrument time.
  void checkNothingRunsOn() {
    std::this_thread::sleep_for(std::chrono::duration<double>(60.0 / scale_ + 1.0));
    std::string left;
    for (const HostProcess& p : ofTheRoot()) left += std::to_string(p.pid) + " " + p.executable + "\n";
    EXPECT_EQ(left, "") << log();
  }

  fsys::path build_, dir_, root_;
  pid_t script_ = 0;
  int scale_ = 10;
};

// A process's environment variable, as it was started ("" when it has none).
std::string environmentOf(pid_t pid, const std::string& name) {
  const std::string all = readText("/proc/" + std::to_string(pid) + "/environ");
  for (std::size_t at = 0; at < all.size();) {
    const std::size_t end = std::min(all.find('\0', at), all.size());
    if (all.compare(at, name.size() + 1, name + "=") == 0) return all.substr(at + name.size() + 1, end - at - name.size() - 1);
    at = end + 1;
  }
  return "";
}

// A process's parent (0 when it is gone).
pid_t parentOf(pid_t pid) {
  const std::string stat = readText("/proc/" + std::to_string(pid) + "/stat");
  const std::size_t close = stat.rfind(')');
  if (close == std::string::npos || close + 4 >= stat.size()) return 0;
  return static_cast<pid_t>(std::atol(stat.c_str() + close + 4));
}

// Whether a signal sent to the process waits for it (as it does while the process is stopped).
bool signalPending(pid_t pid, int signal) {
  const std::string status = readText("/proc/" + std::to_string(pid) + "/status");
  const std::size_t at = status.find("ShdPnd:");
  if (at == std::string::npos) return false;
  const unsigned long long pending = std::strtoull(status.c_str() + at + 7, nullptr, 16);
  return ((pending >> (signal - 1)) & 1) != 0;
}

}  // namespace

TEST_F(RunScript, AFreshInstrumentHasItsCardAndStartsWithoutAWarningAndCtrlCEndsEverything) {
  start({});
  ASSERT_TRUE(waitFor([&] { return everythingRuns(); }, 60)) << log();
  EXPECT_TRUE(fsys::is_directory(root_ / "nandflash"));
  EXPECT_TRUE(fsys::is_directory(root_ / "Storage Card"));
  EXPECT_TRUE(fsys::is_directory(root_ / "Hard Disk"));
  // The card check comes 13 main-loop ticks (about 12 s of instrument time) after the start; give it
  // four times that.
  EXPECT_FALSE(waitFor([&] { return warningTapped(); }, 4.5)) << "the storage warning came up";
  EXPECT_TRUE(everythingRuns());
  interruptAndCheckTheEnd();
}

TEST_F(RunScript, WithoutACardTheInstrumentWarnsAndCtrlCEndsEverything) {
  start({"--no-card"});
  ASSERT_TRUE(waitFor([&] { return everythingRuns(); }, 60)) << log();
  EXPECT_FALSE(fsys::exists(root_ / "Storage Card"));
  EXPECT_TRUE(fsys::is_directory(root_ / "Hard Disk"));
  EXPECT_TRUE(waitFor([&] { return warningTapped(); }, 15)) << "no storage warning";
  interruptAndCheckTheEnd();
}

TEST_F(RunScript, NoCardIsRefusedForARootThatHasItsCard) {
  fsys::create_directories(root_ / "nandflash");
  fsys::create_directories(root_ / "Storage Card");
  start({"--no-card"});
  int status = 0;
  ASSERT_TRUE(waitFor([&] { return ::waitpid(script_, &status, WNOHANG) == script_; }, 30)) << log();
  script_ = 0;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << log();
  EXPECT_NE(log().find("run: --no-card: the device root"), std::string::npos) << log();
  EXPECT_TRUE(fsys::is_directory(root_ / "Storage Card"));
  EXPECT_TRUE(ofTheRoot().empty());
}

// The instrument's power cut in the demo: Main alone killed (SIGKILL) while a test holds its first
// level. The simulators and the watchdog run on; the watchdog starts Main again on the same root, with
// the same clock scale and display; the new Main takes the test up and its readings go on at the
// level's load (the controller held the jack meanwhile: no drop). Ctrl+C then ends everything, the
// Main the watchdog started among it.
TEST_F(RunScript, MainKilledAloneComesBackByTheWatchdogAndItsTestGoesOnAtItsLoad) {
  scale_ = 30;
  endtoend::TestSetup t;
  t.firstLoad = 200.0f;
  t.route = 1.0f;
  t.schedule = [](TimingRow& row) { endtoend::readingsEvery(row, 1); };
  fsys::create_directories(root_);
  const std::string file = endtoend::startTestsOnDevice(root_, {t}).at(0);
  platform::fs::setRoot(root_);
  auto firstLevel = [&] {
    std::vector<TestRecord> records;
    JDQFile::LoadTestFile(file, records);
    const std::vector<endtoend::Level> levels = endtoend::levelsOf(endtoend::readingsOf(records));
    return levels.size() == 1 ? levels[0].readings : std::vector<endtoend::Reading>{};
  };

  start({});
  ASSERT_TRUE(waitFor([&] { return everythingRuns(); }, 60)) << log();
  // The load reached and a reading at it.
  ASSERT_TRUE(waitFor([&] { return firstLevel().size() >= 2; }, 60)) << log();
  const std::size_t before = firstLevel().size();
  const std::vector<pid_t> sentry = pidsOf("SentryC.exe");
  const pid_t restarted = cutMainAndAwaitItsReturn();
  ASSERT_NE(restarted, 0);
  EXPECT_EQ(parentOf(restarted), sentry.at(0)) << "not started by the watchdog";
  EXPECT_EQ(environmentOf(restarted, "INSTRUMENT_ROOT"), root_.string());
  EXPECT_EQ(environmentOf(restarted, "INSTRUMENT_CLOCK_SCALE"), "30");
  EXPECT_EQ(environmentOf(restarted, "INSTRUMENT_DISPLAY"), "headless");
  // The run tells the cut in its own words, not as the shell's note of a job that failed.
  EXPECT_NE(log().find("run: Main was killed (signal 9, as at a power cut)"), std::string::npos) << log();
  EXPECT_EQ(log().find("Killed"), std::string::npos) << log();

  // Two readings of the level after the restart, still at its load.
  EXPECT_TRUE(waitFor([&] { return firstLevel().size() >= before + 2; }, 60)) << log();
  const std::vector<endtoend::Reading> readings = firstLevel();
  for (const endtoend::Reading& r : readings) EXPECT_GT(r.load, 190.0f) << "reading at minute " << r.minutes;
  EXPECT_TRUE(everythingRuns());
  interruptAndCheckTheEnd();
}

// A Main the watchdog started that ends of itself (its window closed: it leaves the sign of that, which
// a killed Main does not) ends the run: the script ends as at the end of the Main it started, and
// stops the watchdog and the simulators.
TEST_F(RunScript, AMainTheWatchdogStartedEndsTheRunWhenItEndsOfItself) {
  scale_ = 30;
  start({});
  ASSERT_TRUE(waitFor([&] { return everythingRuns(); }, 60)) << log();
  const pid_t restarted = cutMainAndAwaitItsReturn();
  ASSERT_NE(restarted, 0);
  // The end of the main window, as headless Main has no window to close: its sign, then its end.
  std::ofstream(root_ / "Main.ended") << restarted << "\n";
  ASSERT_EQ(::kill(restarted, SIGKILL), 0);
  int status = 0;
  ASSERT_TRUE(waitFor([&] { return ::waitpid(script_, &status, WNOHANG) == script_; }, 30)) << log();
  script_ = 0;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << log();
  checkNothingRunsOn();
}

// A second Ctrl+C while the run stops, after the operator's Ctrl+C or after Main ended of itself, does
// not cut the stop short: everything the run started still ends. The watchdog, which the stop ends
// first, is held (SIGSTOP) so that the stop waits on it when the second Ctrl+C comes, and let go a
// moment later.
TEST_F(RunScript, ASecondCtrlCWhileTheRunStopsStillEndsEverything) {
  scale_ = 30;
  for (const bool operatorExit : {false, true}) {
    SCOPED_TRACE(operatorExit ? "after Main ended of itself" : "after Ctrl+C");
    start({});
    ASSERT_TRUE(waitFor([&] { return everythingRuns(); }, 60)) << log();
    const std::vector<pid_t> sentry = pidsOf("SentryC.exe");
    ASSERT_EQ(sentry.size(), 1u);
    ASSERT_EQ(::kill(sentry[0], SIGSTOP), 0);
    if (operatorExit) {
      const pid_t mainPid = pidsOf("Main.exe").at(0);
      std::ofstream(root_ / "Main.ended") << mainPid << "\n";
      ASSERT_EQ(::kill(mainPid, SIGKILL), 0);
    } else {
      ASSERT_EQ(::kill(script_, SIGINT), 0);
    }
    // The stop has asked the watchdog to end and waits for it.
    ASSERT_TRUE(waitFor([&] { return signalPending(sentry[0], SIGTERM); }, 30)) << log();
    ASSERT_EQ(::kill(script_, SIGINT), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ::kill(sentry[0], SIGCONT);
    int status = 0;
    ASSERT_TRUE(waitFor([&] { return ::waitpid(script_, &status, WNOHANG) == script_; }, 30)) << log();
    script_ = 0;
    EXPECT_TRUE(WIFEXITED(status)) << status << "\n" << log();
    checkNothingRunsOn();
    for (const HostProcess& p : ofTheRoot()) ::kill(p.pid, SIGKILL);
  }
}
