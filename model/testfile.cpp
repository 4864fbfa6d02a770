// The test data file of a channel and its "Backup\" copy.
#include <algorithm>
#include <array>
#include <bit>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "model/datafiles.h"
#include "model/helpers.h"
#include "model/journal.h"
#include "model/record_values.h"
#include "model/testfile_parts.h"
#include "platform/clock/clock.h"
#include "platform/fs/fs.h"

namespace fs = platform::fs;

static_assert(std::endian::native == std::endian::little, "records are stored as held in memory");

namespace testfile_parts {

bool oldLayout(const std::string& path) { return path.size() >= 3 && path.compare(path.size() - 3, 3, "kbx") == 0; }

// Values of the 18 / 16 that the older layout keeps, in file order.
constexpr int kOldValuesA[] = {0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 16, 17};
constexpr int kOldValuesB[] = {0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};

std::string encodeRecord(const TestRecord& r) {
  std::string s(kRec, '\0');
  JDQFile::EncodeTestRecord(r, reinterpret_cast<byte*>(s.data()));
  return s;
}

Range textRange(int k, std::size_t offset, std::size_t size) { return {k, offset, size, false}; }

Source listSource(const std::vector<TestRecord>& records) {
  return {records.size(), [&records](std::size_t k) { return encodeRecord(records[k]); }};
}

Written writeRanges(const std::string& path, const std::vector<Range>& ranges, const Source& source) {
  filejournal::Writer w;
  if (!w.open(path)) return Written::NotOpened;
  const long long whole = w.length() / static_cast<long long>(kRec);
  int last = -1;  // the last whole record to add
  std::vector<Range> over;
  for (const Range& r : ranges) {
    if (r.record < 0 || static_cast<std::size_t>(r.record) >= source.count) continue;
    if (r.record < whole) over.push_back(r);
    else last = std::max(last, r.record);  // (a part of a record the file lacks brings the whole record)
  }
  // What the file holds under the overwrites, read in runs of nearby ranges.
  std::sort(over.begin(), over.end(), [](const Range& a, const Range& b) {
    return a.record != b.record ? a.record < b.record : a.offset < b.offset;
  });
  std::string held, wanted;
  long long heldAt = 0;
  int wantedOf = -1;
  for (std::size_t i = 0; i < over.size(); ++i) {
    const Range& r = over[i];
    const long long at = r.record * static_cast<long long>(kRec) + static_cast<long long>(r.offset);
    if (at < heldAt || at + static_cast<long long>(r.size) > heldAt + static_cast<long long>(held.size())) {
      // A new run: from this range to the last range that starts within 4 KiB of the one before it.
      long long end = at + static_cast<long long>(r.size);
      for (std::size_t j = i + 1; j < over.size(); ++j) {
        const long long next = over[j].record * static_cast<long long>(kRec) + static_cast<long long>(over[j].offset);
        if (next > end + 4096) break;
        end = std::max(end, next + static_cast<long long>(over[j].size));
      }
      heldAt = at;
      if (!w.read(at, static_cast<std::size_t>(end - at), held)) return Written::Failed;
    }
    if (wantedOf != r.record) {
      wanted = source.bytes(static_cast<std::size_t>(r.record));
      wantedOf = r.record;
    }
    if (held.compare(static_cast<std::size_t>(at - heldAt), r.size, wanted, r.offset, r.size) != 0)
      w.overwrite(at, wanted.substr(r.offset, r.size));
  }
  if (last >= 0) {
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(last - whole + 1) * kRec);
    for (long long i = whole; i <= last; ++i) bytes += source.bytes(static_cast<std::size_t>(i));
    w.append(whole * static_cast<long long>(kRec), std::move(bytes));
  }
  return w.commit() ? Written::Done : Written::Failed;
}

Written writeRanges(const std::string& path, const std::vector<Range>& ranges, const std::vector<TestRecord>& records) {
  return writeRanges(path, ranges, listSource(records));
}

std::vector<Range> textRanges(const std::vector<int>& indices, std::size_t offset, std::size_t size) {
  std::vector<Range> ranges;
  for (int k : indices) ranges.push_back(textRange(k, offset, size));
  return ranges;
}

// The records whose texts carry the running state of a test.
std::vector<int> runningTextRecords() {
  std::vector<int> indices = {4, 7, 13, 14, 15, 16, 18, 31};
  for (int i = 41; i <= 62; ++i) indices.push_back(i);
  return indices;
}

// The fields of a record in the order of the current file layout, each with its size in the file.
template <class Record, class Visit>
void forEachStoredField(Record& r, Visit&& visit) {
  visit(r.marker, 5);
  visit(r.valuesA, sizeof r.valuesA);
  visit(r.time, 5);
  visit(r.text1, 20);
  visit(r.text2, 20);
  visit(r.text3, 60);
  visit(r.text4, 20);
  visit(r.stepMark, 5);
  visit(r.valuesB, sizeof r.valuesB);
  visit(r.tail1, 20);
  visit(r.tail2, 20);
}

// Whether a stored record holds a reading: its marker is a time "hh:mm" or a level's first "--:--".
bool holdsReading(std::string_view record) {
  return record.size() >= 5 && record_values::markerHoldsReading(record.data());
}

bool wholeRecord(std::string_view record, std::size_t k) {
  return wholeKind(JDQFile::KindOfRecord(record, static_cast<int>(k)));
}

// Record k of a file's bytes (empty past its whole records).
std::string_view recordAt(const std::string& bytes, std::size_t k) {
  if ((k + 1) * kRec > bytes.size()) return {};
  return std::string_view(bytes).substr(k * kRec, kRec);
}

// Cuts the file of `bytes` after its first `count` records when it is longer and the rest holds no
// whole reading (an end record twice, a torn record, what a damaged file held past the readings).
void cutAfter(const std::string& path, const std::string& bytes, std::size_t count,
              const std::vector<JDQFile::RecordKind>& kinds) {
  if (bytes.size() <= count * kRec) return;
  for (std::size_t k = count; k < bytes.size() / kRec; ++k)
    if (k < kinds.size() && kinds[k] == JDQFile::RecordKind::Reading) return;
  fs::File f;
  if (f.open(path, fs::File::ReadWrite) && f.setLength(static_cast<long long>(count * kRec))) f.flush();
}

std::vector<int> range(int from, int to) {
  std::vector<int> v;
  for (int i = from; i <= to; ++i) v.push_back(i);
  return v;
}

// ---- whose test a file is -------------------------------------------------------------------------

// The test's mark in text4 of a header record: "TM" and 16 hex digits, zero-filled.
bool isMark(std::string_view text4) {
  if (text4.size() < kMarkSize || text4.substr(0, 2) != "TM") return false;
  for (std::size_t i = 2; i < 18; ++i) {
    const char c = text4[i];
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return text4.substr(18, 2) == std::string_view("\0\0", 2);
}

std::string newTestMark() {
  std::random_device device;
  std::uint64_t v = (static_cast<std::uint64_t>(device()) << 32) ^ device();
  v ^= static_cast<std::uint64_t>(platform::clock::localMillis()) * 0x9E3779B97F4A7C15ull;
  char text[kMarkSize + 1] = {};
  std::snprintf(text, sizeof text, "TM%016" PRIx64, v);
  return std::string(text, kMarkSize);
}

std::string zeroTerminated(std::string_view field) { return std::string(field.substr(0, field.find('\0'))); }

// From a header whose record k `at(k)` gives (311 bytes, or empty where it is missing).
template <class At>
TestIdentity identityOf(At&& at) {
  TestIdentity id;
  std::map<std::string, int> marks;
  int best = 0;
  for (std::size_t k = 0; k < kHeader; ++k) {
    const std::string_view r = at(k);
    if (!wholeRecord(r, k)) continue;
    id.known = true;
    if (holdsReading(r) && r[0] != '-') id.clocks[k] = std::string(r.substr(0, 5));
    const std::string_view text4 = r.substr(kText4Offset, kMarkSize);
    const std::string mark = isMark(text4) ? std::string(text4) : std::string();
    // The mark most header records carry (one damaged record does not decide).
    if (const int n = ++marks[mark]; n > best) {
      best = n;
      id.mark = mark;
    }
  }
  const std::pair<std::size_t, std::size_t> fields[] = {
      {7, kText3Offset}, {8, kText3Offset}, {9, kText1Offset}, {36, kText1Offset}};
  for (std::size_t i = 0; i < 4; ++i) {
    const std::string_view r = at(fields[i].first);
    if (!wholeRecord(r, fields[i].first)) continue;
    const std::size_t size = fields[i].second == kText3Offset ? 60 : i == 3 ? 1 : 20;
    id.fields[i] = zeroTerminated(r.substr(fields[i].second, size));
    id.fieldKnown[i] = true;
  }
  return id;
}

TestIdentity identityOfBytes(const std::string& bytes) {
  return identityOf([&](std::size_t k) { return recordAt(bytes, k); });
}

TestIdentity identityOfList(const std::vector<TestRecord>& records) {
  std::string head;
  for (std::size_t k = 0; k < std::min(records.size(), kHeader); ++k) head += encodeRecord(records[k]);
  return identityOfBytes(head);
}

// Whether two files tell one test. Where either tells nothing (no whole header record) nothing is
// against it.
bool sameTest(const TestIdentity& a, const TestIdentity& b) {
  if (!a.known || !b.known) return true;
  if (!a.mark.empty() || !b.mark.empty()) return a.mark == b.mark;
  for (std::size_t i = 0; i < 4; ++i)
    if (a.fieldKnown[i] && b.fieldKnown[i] && a.fields[i] != b.fields[i]) return false;
  // The first reading both hold with its clock time.
  for (std::size_t k = 0; k < kHeader; ++k)
    if (!a.clocks[k].empty() && !b.clocks[k].empty()) return a.clocks[k] == b.clocks[k];
  return true;
}

// Whether the file at `path` tells the test of `records`: its first record carries the list's mark, or
// its header records tell that test. A file that cannot be read tells nothing against it.
bool belongsToTest(const std::string& path, const std::vector<TestRecord>& records) {
  const TestIdentity own = identityOfList(records);
  platform::fs::File f;
  if (!f.open(path, platform::fs::File::Read)) return true;
  std::string head(kRec, '\0');
  if (!own.mark.empty() && f.readExact(head.data(), kRec) && wholeRecord(head, 0) &&
      isMark(std::string_view(head).substr(kText4Offset, kMarkSize)))
    return head.compare(kText4Offset, kMarkSize, own.mark) == 0;
  head.assign(kRec * kHeader, '\0');
  if (f.seek(0) != 0) return true;
  const long long got = f.read(head.data(), head.size());
  head.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  return sameTest(own, identityOfBytes(head));
}

// Sets a copy of another test (or one the take-up cannot read) aside in its folder under its name +
// ".old" (".old2", ...): renamed, or where the medium refuses the rename, written there and removed from
// its place (a cut between the two leaves it in both). Its own unfinished journal entry goes into it
// first, and its journal goes. True when nothing stands at `backup` any more.
bool setAside(const std::string& backup, Parameter& p, bool unreadable) {
  filejournal::Recover(backup);
  const std::size_t cut = backup.find_last_of('\\') + 1;
  const std::string folder = backup.substr(0, cut), name = backup.substr(cut);
  for (int n = 1; n < 1000; ++n) {
    const std::string aside = name + ".old" + (n > 1 ? std::to_string(n) : std::string());
    if (fs::exists(folder + aside)) continue;
    // A whole write of that name that a power cut stopped before its rename left its temporary file.
    fs::removeDurableTemporary(folder + aside);
    bool moved = fs::moveFile(backup, folder + aside);
    std::string bytes;
    if (!moved && fs::readFile(backup, bytes)) {
      // Where the rename is refused, the copy is written there whole (through a temporary file and a
      // rename, so that a cut leaves the name free or the whole copy under it), then removed from its
      // place. Where that cannot be done, the name's file goes again (the name was free before): the
      // copy stays where it was, once.
      if (fs::replaceFile(folder + aside, bytes)) moved = fs::deleteFile(backup);
      if (!moved) fs::deleteFile(folder + aside);
    }
    if (!moved) return false;
    filejournal::Discard(backup);
    p.backupCopy.setAside.push_back({name, aside, unreadable});
    return true;
  }
  return false;
}

// Every record of the list in the file layout.
std::string encodeAll(const std::vector<TestRecord>& records) {
  std::string bytes;
  bytes.reserve(records.size() * kRec);
  for (const TestRecord& r : records) bytes += encodeRecord(r);
  return bytes;
}

// The whole records of the test file when it tells the list's test and holds its header.
bool wholeTestFile(const std::string& path, const std::vector<TestRecord>& records, std::string& bytes) {
  if (!fs::isFile(path) || !filejournal::ReadRecovered(path, bytes)) return false;
  bytes.resize(bytes.size() / kRec * kRec);
  return bytes.size() >= kHeader * kRec && sameTest(identityOfBytes(bytes), identityOfList(records));
}

// The texts of a header record (text1 to text4, with the test's mark, and tail1) taken from `from`.
void takeHeaderTexts(std::string& record, std::string_view from) {
  constexpr std::size_t kTexts = kText4Offset + kMarkSize - kTextsOffset;
  record.replace(kTextsOffset, kTexts, from.substr(kTextsOffset, kTexts));
  record.replace(kTail1Offset, kTail1Size, from.substr(kTail1Offset, kTail1Size));
}

// A copy made whole: the test file as it stands with what it owes brought in (as it will hold them
// once it takes them; its own bytes are those written, not a later rebuild of the list), the list's
// records where neither holds one. The write that makes the copy adds the records past those. From the
// list alone when the file does not tell the list's test.
std::string wholeCopyBytes(const std::string& path, const std::vector<TestRecord>& records, const Parameter& p) {
  std::string file;
  if (!wholeTestFile(path, records, file)) return encodeAll(records);
  broughtIn(file, p.procedure.fileBacklog, records);
  return file;
}

// The backup copy's path when the SD-card folder exists (creating its "Backup" folder), else empty.
std::string backupTarget(const std::string& path, const Parameter& p) {
  const std::string sd = GetSdCardDir(p.boardFlag.load());
  if (!fs::isFolder(sd)) return {};
  fs::createFolder(sd + "Backup");
  return JDQFile::BackupPathFor(path, p.boardFlag.load());
}

// Brings the ranges into the test file's copy: a copy of another test is set aside, a missing one made
// whole before the ranges go in.
Written bringCopy(const std::string& path, const std::string& backup, const std::vector<Range>& ranges,
                  const std::vector<TestRecord>& records, const Source& source, Parameter& p) {
  if (fs::isFolder(backup)) return Written::NotOpened;
  if (fs::exists(backup) && !belongsToTest(backup, records) && !setAside(backup, p)) return Written::NotOpened;
  if (!fs::exists(backup)) {
    const std::string bytes = wholeCopyBytes(path, records, p);
    filejournal::Discard(backup);
    if (!fs::replaceFile(backup, bytes)) return Written::NotOpened;
  }
  return writeRanges(backup, ranges, source);
}

Written bringCopy(const std::string& path, const std::string& backup, const std::vector<Range>& ranges,
                  const std::vector<TestRecord>& records, Parameter& p) {
  return bringCopy(path, backup, ranges, records, listSource(records), p);
}

// Whether a copy is kept of the test file at `path` while the SD card is not there: where the file
// itself lies on the card (a card taken out takes the copy with it, and both take what they owe once
// it is back). A test on the internal storage with no card keeps none, and its copy owes nothing.
bool copyKeptWithoutCard(const std::string& path, const Parameter& p) { return IsOnSdCard(path, p.boardFlag.load()); }

// Writes what one file owes as one set of writes (`write` brings ranges into the file); what it owes
// goes once it stands there.
template <class Write>
Written writeOut(WriteBacklog& backlog, const std::vector<TestRecord>& records, Write&& write) {
  if (backlog.empty()) return Written::Done;
  const Written w = write(owedRanges(backlog), owedSource(backlog, records));
  if (w == Written::Done) backlog.clear();
  return w;
}

// One file takes a set of writes. A file that owes earlier writes of its test takes the set with them,
// all as one set, as it would have taken them one by one; a set it does not take joins what it owes,
// where the writes are the running test's (`kept`).
template <class Write>
Written writeOrOwe(WriteBacklog& backlog, bool kept, const std::vector<Range>& ranges,
                   const std::vector<TestRecord>& records, Write&& write) {
  if (kept && !backlog.empty()) {
    owe(backlog, ranges, records);
    return writeOut(backlog, records, write);
  }
  const Written w = write(ranges, listSource(records));
  if (w != Written::Done && kept) owe(backlog, ranges, records);
  return w;
}

// The ranges into the copy of the test file at `path` (with what the copy owes, where `kept`). No copy is
// written where the SD card's folder is not there, nor for a test that has not started: it has no file
// yet, and an older test's copy of that name is never written (a running test whose file is gone keeps
// its readings in its copy). What the running test's copy did not take it owes, also while the card is
// out where the file lies on the card.
Written writeCopy(const std::string& path, const std::vector<Range>& ranges, const std::vector<TestRecord>& records,
                  Parameter& p, bool kept) {
  WriteBacklog& backlog = p.procedure.copyBacklog;
  const std::string backup = backupTarget(path, p);
  if (backup.empty() || (!fs::exists(path) && p.testRunning.load() != 1)) {
    p.backupCopy.lastWrite = 0;
    if (kept) owe(backlog, ranges, records);
    if (!copyKeptWithoutCard(path, p)) backlog.clear();
    return Written::NotOpened;
  }
  const Written w = writeOrOwe(backlog, kept, ranges, records, [&](const std::vector<Range>& r, const Source& source) {
    return bringCopy(path, backup, r, records, source, p);
  });
  p.backupCopy.lastWrite = w == Written::Done ? 1 : -1;
  return w;
}

// The ranges into the test file, then the same into its copy (or into one of them), as
// JDQFile::Copies says. 1 when the test file (the copy for BackupOnly) took them. The running test's
// writes that a file does not take are owed by that file (its backlog) and go in with its next write,
// or when the recording writes what its files owe.
int writeTargets(const std::string& path, const std::vector<Range>& ranges, const std::vector<TestRecord>& records,
                 Parameter& p, JDQFile::Copies which) {
  using JDQFile::Copies;
  if (path.empty()) return 0;
  const bool running = p.testRunning.load() == 1 && fs::samePath(path, p.testFilePath);
  ProcedureState& s = p.procedure;
  Written file = Written::NotOpened;
  if (which != Copies::BackupOnly)
    file = writeOrOwe(s.fileBacklog, running, ranges, records,
                      [&](const std::vector<Range>& r, const Source& source) { return writeRanges(path, r, source); });
  if (which == Copies::TestFileOnly) return file == Written::Done ? 1 : 0;
  const Written copy = writeCopy(path, ranges, records, p, running);
  return (which == Copies::BackupOnly ? copy : file) == Written::Done ? 1 : 0;
}

// Brings the ranges of a mend into one file all or none: a set that fails is taken back out, so the
// file holds what it held when it was loaded (`held`).
bool writeMend(const std::string& path, const std::vector<Range>& ranges, const std::vector<TestRecord>& records,
               const std::string& held) {
  if (ranges.empty()) return true;
  const Written w = writeRanges(path, ranges, records);
  if (w == Written::Done) return true;
  if (w == Written::NotOpened) return false;
  filejournal::Writer back;
  if (!back.open(path)) return false;  // finishes the set's overwrites, where they were journalled
  const long long length = back.length();
  std::string now;
  const long long common = std::min<long long>(length, static_cast<long long>(held.size()));
  if (back.read(0, static_cast<std::size_t>(common), now)) {
    for (long long at = 0; at < common; at += static_cast<long long>(kRec)) {
      const std::size_t n = static_cast<std::size_t>(std::min<long long>(kRec, common - at));
      if (now.compare(static_cast<std::size_t>(at), n, held, static_cast<std::size_t>(at), n) != 0)
        back.overwrite(at, held.substr(static_cast<std::size_t>(at), n));
    }
  }
  if (back.commit() && length > static_cast<long long>(held.size())) {
    fs::File f;
    if (f.open(path, fs::File::ReadWrite) && f.setLength(static_cast<long long>(held.size()))) f.flush();
  }
  return false;
}

void owe(WriteBacklog& backlog, const std::vector<Range>& ranges, const std::vector<TestRecord>& records) {
  for (const Range& r : ranges) {
    if (r.record < 0 || static_cast<std::size_t>(r.record) >= records.size() || r.offset >= kRec) continue;
    const std::string bytes = encodeRecord(records[static_cast<std::size_t>(r.record)]);
    WriteBacklog::Owed& o = backlog.records[r.record];
    if (o.bytes.size() != kRec) o.bytes = bytes;
    const std::size_t size = std::min(r.size, kRec - r.offset);
    o.bytes.replace(r.offset, size, bytes, r.offset, size);
    for (std::size_t i = r.offset; i < r.offset + size; ++i) o.owed.set(i);
  }
}

std::vector<Range> owedRanges(const WriteBacklog& backlog) {
  std::vector<Range> ranges;
  for (const auto& [k, o] : backlog.records) {
    if (o.owed.all()) {
      ranges.push_back(Range{k});
      continue;
    }
    for (std::size_t i = 0; i < kRec;) {
      if (!o.owed.test(i)) {
        ++i;
        continue;
      }
      std::size_t end = i;
      while (end < kRec && o.owed.test(end)) ++end;
      ranges.push_back(Range{k, i, end - i, false});
      i = end;
    }
  }
  return ranges;
}

namespace {
// Record k as the list holds it, or an empty record past its end.
std::string listRecord(const std::vector<TestRecord>& records, std::size_t k) {
  return encodeRecord(k < records.size() ? records[k] : JDQFile::BlankTestRecord());
}
// Record k as a file takes it with what it owes: the owed bytes over the list's.
std::string owedRecord(const WriteBacklog& backlog, const std::vector<TestRecord>& records, std::size_t k) {
  std::string bytes = listRecord(records, k);
  const auto it = backlog.records.find(static_cast<int>(k));
  if (it == backlog.records.end()) return bytes;
  const WriteBacklog::Owed& o = it->second;
  for (std::size_t i = 0; i < kRec; ++i)
    if (o.owed.test(i)) bytes[i] = o.bytes[i];
  return bytes;
}
}  // namespace

Source owedSource(const WriteBacklog& backlog, const std::vector<TestRecord>& records) {
  std::size_t count = records.size();
  if (!backlog.empty()) count = std::max(count, static_cast<std::size_t>(backlog.records.rbegin()->first) + 1);
  return {count, [&backlog, &records](std::size_t k) { return owedRecord(backlog, records, k); }};
}

void broughtIn(std::string& bytes, const WriteBacklog& backlog, const std::vector<TestRecord>& records) {
  bytes.resize(bytes.size() / kRec * kRec);
  for (const auto& [k, o] : backlog.records) {
    const std::size_t at = static_cast<std::size_t>(k) * kRec;
    // A record past the file's end brings the records before it that the file lacks, as a write does.
    while (bytes.size() < at + kRec) bytes += owedRecord(backlog, records, bytes.size() / kRec);
    for (std::size_t i = 0; i < kRec; ++i)
      if (o.owed.test(i)) bytes[at + i] = o.bytes[i];
  }
}

// A list of a test file's records ends with the record behind its last one: that record again, with
// the marks of an empty record.
void appendEndRecord(std::vector<TestRecord>& records) {
  TestRecord end = records.back();
  JDQFile::SetEmptyMarks(end);
  records.push_back(end);
}

}  // namespace testfile_parts

using namespace testfile_parts;

namespace JDQFile {

void EncodeTestRecord(const TestRecord& r, byte* o) {
  auto put = [&o](const void* src, std::size_t n) {
    std::memcpy(o, src, n);
    o += n;
  };
  forEachStoredField(r, put);
}

void DecodeTestRecord(const byte* in, bool oldLayout, TestRecord& r) {
  auto get = [&in](void* dst, std::size_t n) {
    std::memcpy(dst, in, n);
    in += n;
  };
  if (!oldLayout) {
    forEachStoredField(r, get);
    return;
  }
  // The older layout lacks values 1, 14, 15 of both blocks and text4: they read as zero.
  std::memset(&r, 0, sizeof r);
  get(r.marker, 5);
  for (int i : kOldValuesA) get(&r.valuesA[i], 4);
  get(r.time, 5);
  get(r.text1, 20);
  get(r.text2, 20);
  get(r.text3, 60);
  get(r.stepMark, 5);
  for (int i : kOldValuesB) get(&r.valuesB[i], 4);
  get(r.tail1, 20);
  get(r.tail2, 20);
}

void SetEmptyMarks(TestRecord& r) {
  std::memcpy(r.marker, "11111", 5);
  std::memcpy(r.stepMark, "11111", 5);
  std::memcpy(r.time, "99999", 5);
}

TestRecord BlankTestRecord() {
  TestRecord r;
  std::memset(&r, 0, sizeof r);
  SetEmptyMarks(r);
  return r;
}

std::string BackupPathFor(const std::string& path, int boardFlag) {
  const std::size_t cut = path.find_last_of('\\');
  const std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
  return GetSdCardDir(boardFlag) + "Backup\\" + name;
}

int CreateTestFile(const std::string& path, std::vector<TestRecord>& records, Parameter& p) {
  if (path.empty() || records.size() < kHeader) return 0;
  const std::string mark = newTestMark();
  for (std::size_t k = 0; k < kHeader; ++k) std::memcpy(records[k].text4, mark.data(), kMarkSize);
  std::string bytes;
  bytes.reserve(kRec * kHeader);
  for (std::size_t k = 0; k < kHeader; ++k) bytes += encodeRecord(records[k]);
  filejournal::Discard(path);  // a journal left by an older file of this name
  if (!fs::replaceFile(path, bytes)) return 0;
  BackupCopyState& copy = p.backupCopy;
  copy.faultTold = false;
  copy.mendNotWritten = false;
  const std::string backup = backupTarget(path, p);
  if (backup.empty()) {
    copy.lastWrite = 0;
    return 1;
  }
  // Whatever stands at the copy's place belongs to an older test of this name.
  bool made = !fs::isFolder(backup) && (!fs::exists(backup) || setAside(backup, p));
  if (made) {
    filejournal::Discard(backup);
    made = fs::replaceFile(backup, bytes);
  }
  copy.lastWrite = made ? 1 : -1;
  return 1;
}

int WriteRecord(const std::string& path, int k, const std::vector<TestRecord>& records, Parameter& p, Copies which) {
  if (k < 0 || static_cast<std::size_t>(k) >= records.size()) return 0;
  return writeTargets(path, {Range{k}}, records, p, which);
}

int WriteReading(const std::string& path, int k, bool extraTexts, const std::vector<TestRecord>& records,
                 Parameter& p, Copies which) {
  if (k < 0 || static_cast<std::size_t>(k) >= records.size()) return 0;
  std::vector<Range> ranges;
  if (extraTexts) ranges = textRanges(range(0, 15), kTail1Offset, kTail1Size);
  for (const Range& r : textRanges(runningTextRecords(), kTextsOffset, kTextsSize)) ranges.push_back(r);
  ranges.push_back(Range{k});
  if (k + 1 > kHeaderRecordCount - 1 && static_cast<std::size_t>(k + 1) < records.size()) ranges.push_back(Range{k + 1});
  return writeTargets(path, ranges, records, p, which);
}

int UpdateAllHeaderTexts(const std::string& path, int, const std::vector<TestRecord>& records, Parameter& p,
                         Copies which) {
  return writeTargets(path, textRanges(range(0, kHeaderRecordCount - 1), kTextsOffset, kTextsSize), records, p, which);
}

int UpdateHeaderExtraTexts(const std::string& path, int, const std::vector<TestRecord>& records, Parameter& p,
                           Copies which) {
  return writeTargets(path, textRanges(range(0, 15), kTail1Offset, kTail1Size), records, p, which);
}

int UpdateHeaderTexts(const std::string& path, int, const std::vector<TestRecord>& records, Parameter& p) {
  return writeTargets(path, textRanges(runningTextRecords(), kTextsOffset, kTextsSize), records, p, Copies::Both);
}

int UpdateOneRecordText(const std::string& path, int k, const std::vector<TestRecord>& records, Parameter& p) {
  if (k < 0 || static_cast<std::size_t>(k) >= records.size()) return 0;
  return writeTargets(path, {textRange(k, kTextsOffset, kTextsSize)}, records, p, Copies::Both);
}

bool WriteBacklogs(const std::string& path, const std::vector<TestRecord>& records, Parameter& p) {
  ProcedureState& s = p.procedure;
  if (path.empty()) return s.fileBacklog.empty() && s.copyBacklog.empty();
  writeOut(s.fileBacklog, records,
           [&](const std::vector<Range>& r, const Source& source) { return writeRanges(path, r, source); });
  if (!s.copyBacklog.empty()) writeCopy(path, {}, records, p, true);
  return s.fileBacklog.empty() && s.copyBacklog.empty();
}

RecordKind KindOfRecord(std::string_view record, int index) {
  const RecordKind marked = markedKind(record);
  if (marked == RecordKind::Missing || marked == RecordKind::Damaged) return marked;
  return writtenByLayout(record, index) ? marked : RecordKind::Damaged;
}

std::string TestMarkOf(const std::vector<TestRecord>& records) { return identityOfList(records).mark; }

bool FileTellsTest(const std::string& path, const std::vector<TestRecord>& records) {
  return belongsToTest(path, records);
}

int LoadTestFile(const std::string& path, std::vector<TestRecord>& records) {
  std::string data;
  if (path.empty()) return 0;
  const bool old = oldLayout(path);
  const std::size_t size = old ? kOldRec : kRec;
  // A file longer than any test can be is no test file: it is never read into memory.
  if (fs::fileSize(path) > static_cast<long long>(kMaxTestRecords + 1) * static_cast<long long>(size)) return 0;
  if (!filejournal::ReadRecovered(path, data)) return 0;
  const std::size_t count = data.size() / size;
  if (count < 73) return 0;
  std::vector<TestRecord> loaded(count);
  const byte* at = reinterpret_cast<const byte*>(data.data());
  for (std::size_t i = 0; i < count; ++i, at += size) DecodeTestRecord(at, old, loaded[i]);
  appendEndRecord(loaded);
  records = std::move(loaded);
  return 1;
}

}  // namespace JDQFile
