// The test-file operations on hostile names: files of the card named by any bytes (case twins among
// them), a first name taken in the export folder and the bin up to "(n)" for any n to 15 (or, for a
// single operation on one file, in the folder it meets for any n to 127), channels' test paths in any
// case, and export, delete, restore and clear in the order the input gives (up to eight operations,
// marking eight files in all). After each operation no file that was there is written over, each moved
// file stands whole in exactly one place, no folder gets a second entry that differs from another only
// in case, no channel's test file leaves its place and no file is restored onto a channel's test path.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <map>
#include <set>

#include "platform/fs/fs.h"
#include "platform/text/text.h"
#include "report/file_operations.h"
#include "tests/fuzz/fuzz_root.h"

namespace {

namespace fsys = std::filesystem;
using Tree = std::map<std::string, std::string>;  // instrument path -> content

const std::string kCard = "\\Storage Card\\";
const std::string kBin = "\\Storage Card\\rev\\";
const std::string kExport = "\\Hard Disk\\718C测试数据文件\\";

fsys::path host(const std::string& instrumentFolder) {
  std::string rel = instrumentFolder.substr(1);
  std::replace(rel.begin(), rel.end(), '\\', '/');
  return platform::fs::root() / rel;
}

// Adds the files under the host folder open as `folder` (instrument path `at`, ending in '\\') to `t`,
// each read whole; closes `folder`. One open and one status call an entry, as this runs after every
// operation over every file of the root.
void addFiles(int folder, const std::string& at, Tree& t) {
  DIR* d = ::fdopendir(folder);
  if (d == nullptr) {
    ::close(folder);
    fuzz::fail("cannot list a folder of the root");
  }
  while (const dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    const int fd = ::openat(::dirfd(d), e->d_name, O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) fuzz::fail("cannot open an entry of the root");
    if (S_ISDIR(st.st_mode)) {
      addFiles(fd, at + name + "\\", t);
      continue;
    }
    if (S_ISREG(st.st_mode)) {
      std::string& content = t[at + name];
      content.resize(static_cast<std::size_t>(st.st_size));
      std::size_t got = 0;
      for (ssize_t n; got < content.size() && (n = ::read(fd, content.data() + got, content.size() - got)) > 0;)
        got += static_cast<std::size_t>(n);
      content.resize(got);
    }
    ::close(fd);
  }
  ::closedir(d);
}

// Every file under the root, by instrument path.
Tree snapshot() {
  Tree t;
  const int fd = ::open(platform::fs::root().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) fuzz::fail("cannot open the root");
  addFiles(fd, "\\", t);
  return t;
}

std::string folderOf(const std::string& path) { return path.substr(0, path.rfind('\\') + 1); }

// The files of a folder, as the list finds and marks them.
std::vector<file_ops::MarkedFile> filesIn(const std::string& folder) {
  std::vector<file_ops::MarkedFile> out;
  for (const platform::fs::Entry& e : platform::fs::find(folder + "*.*"))
    if (!e.isFolder) out.push_back({e.name, folder + e.name});
  return out;
}

// No path an operation added differs only in case from another of the tree (twins that were there
// before may stay). Each new path is compared with the others as the storage compares them, with no
// copy of the tree's paths made after every operation.
void checkNoNewCaseTwin(const std::vector<std::string>& added, const Tree& after) {
  for (const std::string& path : added)
    for (const auto& [other, content] : after)
      fuzz::check(other == path || !platform::text::equalsIgnoreCase(other, path),
                  "an operation made a second entry that differs only in case");
}

// One operation's effect: what changed between the trees, judged by the operation's rules.
void checkOperation(char op, const Tree& before, const Tree& after, const file_ops::Outcome& o,
                    const std::vector<file_ops::MarkedFile>& marked, const std::vector<std::string>& tests) {
  std::vector<std::string> added, removed;
  for (const auto& [path, content] : before) {
    const auto it = after.find(path);
    if (it == after.end()) removed.push_back(path);
    else fuzz::check(it->second == content, "a file that was there was written over");
  }
  for (const auto& [path, content] : after)
    if (before.count(path) == 0) added.push_back(path);
  checkNoNewCaseTwin(added, after);
  for (const std::string& path : added) {
    // A durable copy's temporary file is its target's name and ".~tmp" (in the case the storage found
    // it in); a card name may hold ".~tmp" anywhere else.
    const std::string lower = platform::text::toLowerAscii(path);
    fuzz::check(lower.size() < 5 || lower.compare(lower.size() - 5, 5, ".~tmp") != 0, "a temporary file was left");
    const std::string& content = after.at(path);
    const bool copyOfAFile = std::any_of(before.begin(), before.end(), [&](const auto& b) { return b.second == content; });
    fuzz::check(copyOfAFile, "a new file is no copy of a file that was there");
  }
  // The marked paths and the snapshot's are both folder and name as found: their lower case compares
  // them as the storage does.
  std::set<std::string> markedPaths;
  for (const file_ops::MarkedFile& m : marked) markedPaths.insert(platform::text::toLowerAscii(m.path));
  auto isMarked = [&](const std::string& path) { return markedPaths.count(platform::text::toLowerAscii(path)) != 0; };
  auto isTest = [&](const std::string& path) {
    return std::any_of(tests.begin(), tests.end(), [&](const std::string& t) { return platform::fs::samePath(t, path); });
  };
  for (const std::string& path : removed) {
    fuzz::check(op != 'e' && isMarked(path), "a file went that was not marked to go");
    if (op == 'd' || op == 'r') fuzz::check(!isTest(path), "a channel's test file left its place");
  }
  switch (op) {
    case 'e':
      fuzz::check(removed.empty() && static_cast<int>(added.size()) == o.done, "an export did not copy each file once");
      for (const std::string& path : added) fuzz::check(folderOf(path) == kExport, "an export wrote outside its folder");
      break;
    case 'd':
    case 'r': {
      fuzz::check(static_cast<int>(removed.size()) == o.done && added.size() == removed.size(),
                  "a move did not put each file in one place");
      // Each moved content stands once among the new files, and not at its old place.
      std::multiset<std::string> moved, arrived;
      for (const std::string& path : removed) moved.insert(before.at(path));
      for (const std::string& path : added) arrived.insert(after.at(path));
      fuzz::check(moved == arrived, "a moved file is not whole in exactly one place");
      for (const std::string& path : added) {
        fuzz::check(folderOf(path) == (op == 'd' ? kBin : kCard), "a move went to another folder");
        if (op == 'r') fuzz::check(!isTest(path), "a file was restored onto a channel's test path");
      }
      break;
    }
    default:
      fuzz::check(added.empty() && static_cast<int>(removed.size()) == o.done, "a clear did not delete each file once");
  }
}

// What one input may ask, so that each stays far below the fuzzer's time for an input even on a loaded
// machine. A marked file costs a durable copy and a lookup for each numbered name it tries, and each
// copy of a name adds one the next copy of it tries, so the lookups grow with the taken names times the
// marked files and with the square of the latter; the whole tree is read after every operation. Eight
// marked files, in runs of any length the operations choose, still take a file and its case twin, a
// test path and the numbered names through all four operations in any order; 127 taken names still
// reach the numbers of one, two and three digits (the search's end at "(999)" is left to the
// file-operation unit tests).
constexpr std::size_t kOperations = 8;
constexpr std::size_t kMarkedInAll = 8;  // files marked over all the operations of an input
constexpr int kTaken = 15;               // names taken for any number of operations
constexpr int kCrowdedTaken = 127;       // names taken for one operation on one marked file

// A name of the card from the input's bytes, as a host may hold it.
std::string nameOf(const std::string& bytes) { return fuzz::hostName(bytes, 120); }

// A file of the set-up, its folder made with the first file put there. None is made where a card file
// named "rev" stands in place of the bin.
void create(const std::string& folder, const std::string& name, const std::string& content) {
  const fsys::path path = host(folder) / name;
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0 && errno == ENOENT) {
    std::error_code ec;
    fsys::create_directories(path.parent_path(), ec);
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  }
  if (fd < 0 && errno == ENOTDIR) return;
  if (fd < 0 || ::write(fd, content.data(), content.size()) != static_cast<ssize_t>(content.size()))
    fuzz::fail("cannot write a file of the set-up");
  ::close(fd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::freshRoot();
  std::error_code ec;
  fsys::remove_all(platform::fs::root() / "Hard Disk", ec);
  const std::vector<std::string> in = fuzz::parts(data, size, 8);
  // in[0]: how many names of the first are taken ("(n)", up to 15, or up to 127 with the top bit of
  // the count); in[1]: which names get a case twin and which are channels' test paths; in[2]: the
  // operations (the low two bits the kind, the others which run of its list is marked); in[3..7]:
  // names.
  std::vector<std::string> names;
  for (std::size_t i = 3; i < in.size(); ++i) {
    const std::string n = nameOf(in[i]);
    if (!n.empty() && std::find(names.begin(), names.end(), n) == names.end()) names.push_back(n);
  }
  if (names.empty()) return 0;
  const std::string flags = in[1];
  auto flag = [&](std::size_t i, int bit) { return i < flags.size() && ((static_cast<unsigned char>(flags[i]) >> bit) & 1); };
  std::vector<std::string> tests;
  int serial = 0;
  for (std::size_t i = 0; i < names.size(); ++i) {
    create(kCard, names[i], "file " + std::to_string(++serial));
    if (flag(i, 0)) {
      std::string twin = names[i];
      for (char& c : twin) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
      if (twin != names[i]) create(kCard, twin, "file " + std::to_string(++serial));
    }
    if (flag(i, 1)) tests.push_back((flag(i, 2) ? "\\STORAGE CARD\\" : kCard) + platform::text::toLowerAscii(names[i]));
    if (flag(i, 3)) tests.push_back(kCard + names[i]);  // a test set up whose file is not there yet
  }
  // The first name and its numbered alternatives up to "(n)", taken in the export folder and the bin.
  const unsigned count = in[0].size() >= 2 ? static_cast<unsigned char>(in[0][0]) | static_cast<unsigned char>(in[0][1]) << 8 : 0;
  const int taken = static_cast<int>((count & 0x8000) != 0 ? count % (kCrowdedTaken + 1) : count % (kTaken + 1));
  // With more than kTaken names taken, one operation on one marked file, the names taken only in the
  // folder that operation meets.
  const bool crowded = taken > kTaken;
  std::size_t left = crowded ? 1 : kMarkedInAll;
  std::string ops = in[2].empty() ? std::string("edrc") : in[2];
  ops.resize(std::min<std::size_t>(ops.size(), crowded ? 1 : kOperations));
  auto opOf = [](char c) { return "edrc"[static_cast<unsigned char>(c) % 4]; };
  const file_ops::NameParts parts = file_ops::SplitName(names[0]);
  for (int n = 0; n <= taken && !in[0].empty(); ++n) {
    const std::string alt = n == 0 ? names[0] : parts.base + "(" + std::to_string(n) + ")" + parts.extension;
    if (!crowded || opOf(ops[0]) == 'e') create(kExport, alt, "taken " + std::to_string(n));
    if (!crowded || opOf(ops[0]) != 'e') create(kBin, alt, "binned " + std::to_string(n));
  }

  Tree before = snapshot();
  for (char c : ops) {
    if (left == 0) break;
    const char op = opOf(c);
    // A run of the list is marked: bits 2-4 of the operation its length less one (no more than the
    // input has left to mark), bits 5-7 where it starts, from the list's start (0) to its end (7).
    const std::vector<file_ops::MarkedFile> list = filesIn(op == 'e' || op == 'd' ? kCard : kBin);
    const unsigned bits = static_cast<unsigned char>(c);
    const std::size_t length = std::min({list.size(), left, static_cast<std::size_t>(((bits >> 2) & 7) + 1)});
    const auto from = static_cast<std::ptrdiff_t>((list.size() - length) * (bits >> 5) / 7);
    const std::vector<file_ops::MarkedFile> marked(list.begin() + from, list.begin() + from + static_cast<std::ptrdiff_t>(length));
    left -= length;
    file_ops::Outcome o;
    switch (op) {
      case 'e': fsys::create_directories(host(kExport)); o = file_ops::ExportFiles(marked, kExport); break;
      case 'd': o = file_ops::DeleteToBin(marked, tests); break;
      case 'r': o = file_ops::RestoreFromBin(marked, tests); break;
      default: o = file_ops::ClearFiles(marked); break;
    }
    fuzz::check(o.done + o.skipped + o.failed == static_cast<int>(marked.size()), "an outcome does not count each file");
    Tree after = snapshot();
    checkOperation(op, before, after, o, marked, tests);
    before = std::move(after);
  }
  return 0;
}
