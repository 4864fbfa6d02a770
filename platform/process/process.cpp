/*
 * Implements the process module on a Linux host. startProgram spawns programs in their own
 * session, passing the device root, clock scale and display through the environment.
 * readProcessList scans the process table ("/proc" or a test folder) and keeps the programs that
 * belong to this device root. Named events sit in a map of weak pointers. SIGPWR reaches power
 * monitors through a self-pipe: one reader thread sets each registered monitor's wake event, and
 * each monitor's own thread polls the power file. Module state lives in function-local statics
 * made with new and never destroyed, each guarded by its own mutex.
 */
#include "platform/process/process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <system_error>

#include "platform/fs/fs.h"
#include "platform/text/text.h"

// The POSIX environment block: startProgram copies it with the instrument's variables replaced,
// and touchCalibrate passes it on unchanged.
extern char** environ;

namespace platform::process {

namespace fsys = std::filesystem;

namespace {

std::mutex& settingsMutex() {
  static std::mutex* m = new std::mutex();
  return *m;
}
// An empty optional means setDisplay was never called, so the inherited variable is passed. An
// explicit empty string set here wins over the variable and leaves the child with no display
// variable at all.
std::optional<std::string>& displaySetting() {
  static auto* d = new std::optional<std::string>();
  return *d;
}

std::string displayToPass() {
  std::lock_guard lk(settingsMutex());
  if (displaySetting()) return *displaySetting();
  const char* env = std::getenv(kDisplayVariable);
  return env != nullptr ? env : "";
}

// Manual mode passes "1" as well. %.15g keeps up to 15 significant digits without trailing zeros:
// a scale of 60 gives "60", 0.25 gives "0.25".
std::string clockScaleToPass() {
  if (clock::mode() != clock::Mode::Scaled) return "1";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.15g", clock::scale());
  return buf;
}

// weakly_canonical resolves the existing leading part of the path through symlinks; on error the
// path is only normalised lexically.
fsys::path canonicalOrSelf(const fsys::path& p) {
  std::error_code ec;
  fsys::path c = fsys::weakly_canonical(p, ec);
  return ec ? p.lexically_normal() : c;
}

// Whether `p` is `root` or lies under it (both canonical).
bool isUnder(const fsys::path& p, const fsys::path& root) {
  // Compares component by component, so root /data/inst holds /data/inst/bin/x but not
  // /data/instX, whose component "instX" differs from "inst".
  auto r = root.begin();
  auto i = p.begin();
  for (; r != root.end(); ++r, ++i) {
    if (*r == fsys::path()) continue;  // a trailing separator
    if (i == p.end() || *i != *r) return false;
  }
  return true;
}

// Fails only when the file cannot be opened; a read that stops midway leaves whatever was read.
bool readWhole(const fsys::path& p, std::string& out) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return false;
  std::ostringstream ss;
  ss << in.rdbuf();
  out = ss.str();
  return true;
}

// A trailing NUL adds no empty last part, but adjacent NULs do: "a\0b\0" gives {"a","b"}, "a\0\0b"
// gives {"a","","b"}, and "" gives nothing.
std::vector<std::string> splitNul(const std::string& s) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start < s.size()) {
    std::size_t end = s.find('\0', start);
    if (end == std::string::npos) end = s.size();
    parts.push_back(s.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// Reaps a started program when it ends, so that it never lingers as a zombie of this program.
void reapLater(pid_t pid) {
  // One detached thread per started program blocks in waitpid until the program ends; it retries
  // only when interrupted by a signal.
  std::thread([pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

// The device root a process runs on, as this module sees it (empty when unknown).
fsys::path rootOfProcess(const fsys::path& procDir, const std::vector<std::string>& args,
                         const std::string& environ_) {
  // The process's own working folder, read from its cwd link, is what a relative root value is
  // resolved against. When the link cannot be read, the value stays relative before
  // canonicalisation.
  std::error_code ec;
  const fsys::path cwd = fsys::read_symlink(procDir / "cwd", ec);
  auto resolve = [&](const std::string& v) {
    fsys::path p(v);
    if (p.is_relative() && !cwd.empty()) p = cwd / p;
    return canonicalOrSelf(p);
  };
  // args[0] is the program itself and is skipped; both "--root X" and "--root=X" count, and the
  // first match wins over the environment.
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--root" && i + 1 < args.size()) return resolve(args[i + 1]);
    if (args[i].rfind("--root=", 0) == 0) return resolve(args[i].substr(7));
  }
  const std::string key = std::string(kRootVariable) + "=";
  for (const std::string& var : splitNul(environ_)) {
    // An INSTRUMENT_ROOT with an empty value is treated as absent. An empty result tells
    // readProcessList to judge the process by its executable's location instead.
    if (var.rfind(key, 0) == 0 && var.size() > key.size()) return resolve(var.substr(key.size()));
  }
  return {};
}

// ---- the process table ----
std::mutex& tableMutex() {
  static std::mutex* m = new std::mutex();
  return *m;
}
fsys::path& tableFolder() {
  // Copied under tableMutex by readProcessList, so setProcessTableFolder never races the directory
  // scan.
  static auto* f = new fsys::path("/proc");
  return *f;
}

// ---- named events ----
std::mutex& eventsMutex() {
  static std::mutex* m = new std::mutex();
  return *m;
}
// Weak pointers keep the map from holding events alive; std::less<> lets find() take a string_view
// without building a string.
std::map<std::string, std::weak_ptr<clock::Event>, std::less<>>& events() {
  static auto* e = new std::map<std::string, std::weak_ptr<clock::Event>, std::less<>>();
  return *e;
}

// ---- SIGPWR ----
// The signal handler writes a byte to a pipe; one thread for the whole program reads it and wakes every
// monitor. The pipe and the thread live as long as the program.
std::mutex& monitorsMutex() {
  static std::mutex* m = new std::mutex();
  return *m;
}
std::set<clock::Event*>& monitorWakes() {
  // Holds raw pointers. Each PowerMonitor inserts its event in its constructor and erases it in
  // its destructor under monitorsMutex, so the reader thread only sets events of live monitors.
  static auto* s = new std::set<clock::Event*>();
  return *s;
}
// Stays -1 until installPowerSignal has made the pipe; the handler writes nothing before then.
std::atomic<int> gSignalPipeWrite{-1};

// Only async-signal-safe work happens here. errno is restored so the interrupted code sees its own
// value. When the nonblocking pipe is full, the byte is dropped; the unread bytes already there
// still wake the monitors.
void onPowerSignal(int) {
  const int saved = errno;
  const int fd = gSignalPipeWrite.load(std::memory_order_relaxed);
  if (fd >= 0) {
    const char b = 1;
    [[maybe_unused]] ssize_t n = ::write(fd, &b, 1);
  }
  errno = saved;
}

void installPowerSignal() {
  static std::once_flag once;
  std::call_once(once, [] {
    int fds[2];
    // When the pipe cannot be made, no handler is installed, and call_once counts the attempt as
    // done, so it is never retried.
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    ::fcntl(fds[1], F_SETFL, O_NONBLOCK);  // a burst of signals must never block the handler
    gSignalPipeWrite.store(fds[1]);
    const int readFd = fds[0];
    std::thread([readFd] {
      char buf[64];
      for (;;) {
        // Reading up to 64 bytes at once folds a burst of signals into one round of set() calls;
        // end of file or a real error ends the thread.
        const ssize_t n = ::read(readFd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        std::lock_guard lk(monitorsMutex());
        for (clock::Event* e : monitorWakes()) e->set();
      }
    }).detach();
    struct sigaction sa {};
    sa.sa_handler = onPowerSignal;
    sigemptyset(&sa.sa_mask);
    // With SA_RESTART, most system calls that the signal interrupts elsewhere in the program
    // resume instead of failing with EINTR.
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGPWR, &sa, nullptr);
  });
}

}  // namespace

fsys::path chooseRoot(const std::optional<std::string>& rootOption) {
  // An empty option or an empty variable counts as not given.
  if (rootOption && !rootOption->empty()) return fsys::path(*rootOption);
  const char* env = std::getenv(kRootVariable);
  if (env != nullptr && *env != '\0') return fsys::path(env);
  return {};
}

void setDisplay(std::string display) {
  std::lock_guard lk(settingsMutex());
  displaySetting() = std::move(display);
}

bool startProgram(std::string_view instrumentPath) {
  const fsys::path host = fs::hostPath(instrumentPath);
  // An empty host path means the instrument path maps to no host file.
  if (host.empty()) return false;
  std::error_code ec;
  if (!fsys::is_regular_file(host, ec)) return false;
  // On the instrument a program file is runnable by being there; a copy (an upgrade from the U-disk)
  // may have come without the host's execute permission, so give it that first.
  if (::access(host.c_str(), X_OK) != 0) {
    // Adds owner execute always, and group or other execute only where that class can read: 0644
    // becomes 0755, 0600 becomes 0700. Access is checked again after chmod.
    struct stat st {};
    if (::stat(host.c_str(), &st) != 0) return false;
    mode_t mode = st.st_mode & 07777;
    mode |= S_IXUSR;
    if (mode & S_IRGRP) mode |= S_IXGRP;
    if (mode & S_IROTH) mode |= S_IXOTH;
    if (::chmod(host.c_str(), mode) != 0 || ::access(host.c_str(), X_OK) != 0) return false;
  }

  // Environment: this program's, with the instrument's three settings put in.
  const fsys::path root = canonicalOrSelf(fsys::absolute(fs::root(), ec));
  std::vector<std::string> env;
  // Matches "NAME=" exactly, so a variable such as INSTRUMENT_ROOTX survives. The three inherited
  // settings are dropped so each appears once, with this program's values.
  auto isOurs = [](const char* var) {
    for (const char* key : {kRootVariable, kClockScaleVariable, kDisplayVariable}) {
      const std::size_t n = std::char_traits<char>::length(key);
      if (std::strncmp(var, key, n) == 0 && var[n] == '=') return true;
    }
    return false;
  };
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    if (!isOurs(*e)) env.emplace_back(*e);
  }
  env.push_back(std::string(kRootVariable) + "=" + root.string());
  env.push_back(std::string(kClockScaleVariable) + "=" + clockScaleToPass());
  const std::string display = displayToPass();
  if (!display.empty()) env.push_back(std::string(kDisplayVariable) + "=" + display);
  std::vector<char*> envp;
  // envp and argv point into env and program, which must stay alive until posix_spawn returns.
  for (std::string& s : env) envp.push_back(s.data());
  envp.push_back(nullptr);

  std::string program = host.string();
  std::vector<char*> argv = {program.data(), nullptr};

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  if (posix_spawn_file_actions_init(&actions) != 0) return false;
  if (posix_spawnattr_init(&attr) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return false;
  }
  // Its own session (it outlives this program and its terminal), its own folder, and none of this
  // program's open files (serial ports above all) beyond the standard three.
  posix_spawn_file_actions_addchdir_np(&actions, host.parent_path().c_str());
  // Closes every descriptor from 3 upward in the child. SETSIGDEF matters because exec keeps
  // ignored signals ignored; SIGPWR and SIGPIPE are returned to their default actions, and the
  // signal mask is cleared.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPWR);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attr, &defaults);

  pid_t pid = 0;
  const int rc = posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return false;
  // Only a program that did start is reaped.
  reapLater(pid);
  return true;
}

void setProcessTableFolder(const fsys::path& folder) {
  std::lock_guard lk(tableMutex());
  tableFolder() = folder;
}

// Folds "cannot read the table" into an empty list; readProcessList keeps the difference.
std::vector<ProcessEntry> listProcesses() { return readProcessList().value_or(std::vector<ProcessEntry>{}); }

std::optional<std::vector<ProcessEntry>> readProcessList() {
  std::vector<ProcessEntry> out;
  std::error_code ec;
  const fsys::path rootSetting = fs::root();
  if (rootSetting.empty()) return std::nullopt;
  const fsys::path root = canonicalOrSelf(fsys::absolute(rootSetting, ec));

  fsys::path table;
  {
    std::lock_guard lk(tableMutex());
    table = tableFolder();
  }
  fsys::directory_iterator it(table, ec);
  if (ec) return std::nullopt;
  for (const auto& entry : it) {
    const std::string pidText = entry.path().filename().string();
    // Only all-digit entries are processes; names such as "self" are skipped.
    if (pidText.empty() || pidText.find_first_not_of("0123456789") != std::string::npos) continue;
    const fsys::path dir = entry.path();

    // Skip programs that have ended (zombies): the state follows the ')' that closes the name.
    std::string stat;
    if (!readWhole(dir / "stat", stat)) continue;
    // The last ')' is used because the program name inside the parentheses may itself hold ')' or
    // spaces; the state letter sits two characters after it, as in "12 (a b) S ...". The size
    // check keeps that index in range.
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos || close + 2 >= stat.size()) continue;
    const char state = stat[close + 2];
    if (state == 'Z' || state == 'X' || state == 'x') continue;

    std::string cmdline;
    std::string environText;
    // These reads can fail, for example on another user's process; the strings then stay empty and
    // only the executable decides.
    readWhole(dir / "cmdline", cmdline);
    readWhole(dir / "environ", environText);
    const std::vector<std::string> args = splitNul(cmdline);

    std::error_code ec2;
    // An unreadable link gives an empty string. " (deleted)" is stripped so a program whose file
    // was replaced still matches its path; argv[0] is the last resort.
    std::string exe = fsys::read_symlink(dir / "exe", ec2).string();
    const std::string deleted = " (deleted)";
    if (exe.size() > deleted.size() && exe.compare(exe.size() - deleted.size(), deleted.size(), deleted) == 0) {
      exe.resize(exe.size() - deleted.size());
    }
    if (exe.empty() && !args.empty()) exe = args[0];
    if (exe.empty()) continue;

    fsys::path processRoot = rootOfProcess(dir, args, environText);
    bool ours = false;
    if (!processRoot.empty()) {
      // A declared root must equal this root exactly after canonicalisation; a subfolder of it
      // does not count.
      ours = processRoot == root;
    } else {
      ours = isUnder(canonicalOrSelf(exe), root);
    }
    if (!ours) continue;

    ProcessEntry e;
    e.pid = static_cast<pid_t>(std::stol(pidText));
    e.executable = exe;
    e.name = fsys::path(exe).filename().string();
    out.push_back(std::move(e));
  }
  return out;
}

void leaveEndedSign(std::string_view name) {
  const fsys::path rootSetting = fs::root();
  if (rootSetting.empty() || name.empty()) return;
  // Overwrites a sign left earlier; a file that cannot be written is passed over silently.
  std::ofstream(rootSetting / (std::string(name) + ".ended"), std::ios::binary | std::ios::trunc) << ::getpid() << "\n";
}

std::unique_ptr<InstanceLock> InstanceLock::acquire(std::string_view name) {
  const fsys::path rootSetting = fs::root();
  if (rootSetting.empty() || name.empty()) return nullptr;
  const fsys::path file = rootSetting / (std::string(name) + ".lock");
  // O_CLOEXEC keeps programs this one execs from inheriting the lock.
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return nullptr;
  int rc = 0;
  // LOCK_NB makes a held lock fail at once with nullptr. flock locks belong to the open file, so a
  // second acquire of the same name in this program fails too.
  while ((rc = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
  }
  if (rc != 0) {
    ::close(fd);
    return nullptr;
  }
  const std::string pid = std::to_string(::getpid()) + "\n";
  // The file is never removed; the holder's pid replaces the old contents, and a failed write
  // still leaves the lock held.
  if (::ftruncate(fd, 0) == 0) {
    [[maybe_unused]] const ssize_t n = ::pwrite(fd, pid.data(), pid.size(), 0);
  }
  return std::unique_ptr<InstanceLock>(new InstanceLock(fd));
}

InstanceLock::~InstanceLock() {
  // Closing the descriptor releases the flock.
  if (fd_ >= 0) ::close(fd_);
}

TouchCalibration touchCalibrate() {
  const fsys::path rootSetting = fs::root();
  if (rootSetting.empty()) return TouchCalibration::NotConfigured;
  std::string content;
  if (!readWhole(rootSetting / kTouchCalibrationFile, content)) return TouchCalibration::NotConfigured;
  // The first line that holds anything.
  std::string command;
  std::istringstream lines(content);
  // Takes the first non-blank line, trimmed of spaces, tabs and CR: "\n  cal -x \r\n" gives "cal
  // -x".
  for (std::string line; std::getline(lines, line);) {
    const auto first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos) continue;
    const auto last = line.find_last_not_of(" \t\r");
    command = line.substr(first, last - first + 1);
    break;
  }
  if (command.empty()) return TouchCalibration::NotConfigured;

  std::string shell = "/bin/sh";
  std::string dashC = "-c";
  std::vector<char*> argv = {shell.data(), dashC.data(), command.data(), nullptr};
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return TouchCalibration::CannotStart;
  // The shell runs in the device root folder with this program's environment, and the call blocks
  // until it ends.
  posix_spawn_file_actions_addchdir_np(&actions, rootSetting.c_str());
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, shell.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return TouchCalibration::CannotStart;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    // A wait that fails for any reason but EINTR is reported as Done.
    if (errno != EINTR) return TouchCalibration::Done;
  }
  // The shell's answer for a command it cannot find or run.
  if (WIFEXITED(status) && (WEXITSTATUS(status) == 126 || WEXITSTATUS(status) == 127))
    return TouchCalibration::CannotStart;
  // Ending on a signal or with any other exit code also counts as Done.
  return TouchCalibration::Done;
}

bool isRunning(std::string_view name) {
  for (const ProcessEntry& e : listProcesses()) {
    // A table that cannot be read counts as "not running".
    if (text::equalsIgnoreCase(e.name, name)) return true;
  }
  return false;
}

NamedEvent createEvent(std::string_view name, bool manualReset, bool initiallySet, bool* existed) {
  if (existed != nullptr) *existed = false;
  // Unnamed events never enter the map.
  if (name.empty()) return std::make_shared<clock::Event>(manualReset, initiallySet);
  std::lock_guard lk(eventsMutex());
  auto& map = events();
  auto it = map.find(name);
  if (it != map.end()) {
    // A live event is returned as it stands; manualReset and initiallySet are then ignored. An
    // expired entry falls through and is replaced.
    if (NamedEvent e = it->second.lock()) {
      if (existed != nullptr) *existed = true;
      return e;
    }
  }
  auto e = std::make_shared<clock::Event>(manualReset, initiallySet);
  map[std::string(name)] = e;
  // Drop names whose events have gone.
  std::erase_if(map, [](const auto& kv) { return kv.second.expired(); });
  return e;
}

NamedEvent openEvent(std::string_view name) {
  std::lock_guard lk(eventsMutex());
  auto& map = events();
  auto it = map.find(name);
  // Gives nullptr both for an unknown name and for one whose event has gone.
  return it == map.end() ? nullptr : it->second.lock();
}

bool powerLost() {
  // "power" is the platform's own name in the device root: looked up by that exact name, so the
  // usual case, no file, costs one failed open and never a listing of the root folder. Read on the
  // host directly, not through the file layer's backend, which a test may be injecting faults into.
  const fsys::path r = fs::root();
  if (r.empty()) return false;
  std::ifstream in(r / "power", std::ios::binary);
  if (!in) return false;
  char buf[64];
  // At most 64 bytes are read, then trimmed and compared ignoring case: "LOST\n" counts as lost,
  // "lost power" does not.
  in.read(buf, sizeof buf);
  const std::string content(buf, static_cast<std::size_t>(in.gcount()));
  const auto first = content.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return false;
  const auto last = content.find_last_not_of(" \t\r\n");
  return text::equalsIgnoreCase(std::string_view(content).substr(first, last - first + 1), "lost");
}

PowerMonitor::PowerMonitor(Handler handler) : handler_(std::move(handler)) {
  // wake_ is registered before the thread starts, so a signal arriving in between is not missed.
  installPowerSignal();
  {
    std::lock_guard lk(monitorsMutex());
    monitorWakes().insert(&wake_);
  }
  thread_ = std::thread([this] { run(); });
}

PowerMonitor::~PowerMonitor() {
  {
    std::lock_guard lk(monitorsMutex());
    monitorWakes().erase(&wake_);
  }
  stop_ = true;
  wake_.set();
  if (thread_.joinable()) thread_.join();
}

void PowerMonitor::checkNow() { wake_.set(); }

// Times come from the instrument clock, so in Manual mode the waits pass only through advance().
void PowerMonitor::run() {
  bool lost = false;
  std::uint64_t lostSince = 0;
  std::uint64_t lastCall = 0;
  while (!stop_) {
    const std::uint64_t now = clock::monotonicMs();
    std::uint32_t wait = 1000;
    if (powerLost()) {
      bool call = false;
      if (!lost) {
        lost = true;
        lostSince = now;
        call = true;
      } else if (now - lastCall >= 1000) {
        call = true;
      }
      if (call) {
        lastCall = now;
        try {
          if (handler_) handler_(static_cast<std::uint32_t>(now - lostSince));
        } catch (...) {
          // The handler's failure must not end the watch.
        }
      }
      const std::uint64_t next = lastCall + 1000;
      const std::uint64_t after = clock::monotonicMs();
      // The wait is measured from after the handler returned, and is at least 1 ms when the
      // handler overran its second.
      wait = next > after ? static_cast<std::uint32_t>(next - after) : 1;
    } else {
      lost = false;
    }
    // A stop request seen here ends the loop without one more wait.
    if (stop_) break;
    wake_.wait(wait);
  }
}

}  // namespace platform::process
