// The take-up of a running test's file together with its "Backup\" copy after a restart: read the two,
// keep each record from the one that holds it better, give the records whole in neither what can be
// given again (the settings from the channel's parameter file, blank records past the readings), bring
// both files to the result and hand the list on.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "model/datafiles.h"
#include "model/header_fields.h"
#include "model/header_table.h"
#include "model/helpers.h"
#include "model/journal.h"
#include "model/record_values.h"
#include "model/testfile_parts.h"
#include "platform/fs/fs.h"
#include "platform/text/text.h"

namespace fs = platform::fs;
using namespace testfile_parts;

namespace JDQFile {

bool TakeCopysRecord(RecordKind inFile, RecordKind inCopy, bool beforeLastReading) {
  if (inFile == RecordKind::Missing) return inCopy != RecordKind::Missing;
  if (inCopy == RecordKind::Missing) return false;
  if (beforeLastReading) {
    // An empty record would end the readings here: the damaged one stays.
    if (inFile == RecordKind::Damaged && inCopy == RecordKind::Empty) return false;
    if (inFile == RecordKind::Empty && inCopy == RecordKind::Damaged) return true;
  }
  auto rank = [](RecordKind k) { return k == RecordKind::Reading ? 2 : k == RecordKind::Empty ? 1 : 0; };
  return rank(inCopy) > rank(inFile);
}

}  // namespace JDQFile

namespace {

using JDQFile::RecordKind;

// The test file and its copy as the take-up reads them, and what each record of each is.
struct TwoFiles {
  std::string backup;
  std::string file, copy;  // whole records (the copy empty when none is mixed in)
  bool withCopy = false;
  bool copySetAside = false;  // a copy that could not be read was set aside: it is made again
  std::string mark;        // the test's mark: the file's, else the one the parameter file keeps
  std::vector<RecordKind> fileKinds, copyKinds;  // judgeRecords
  // Records that neither holds whole but that the two make whole together: the head of the one whose
  // tail a lost block took and the tail of the other (judgeRecords).
  std::map<std::size_t, std::string> joined;
  // Two files a reading apart (a power cut between the two writes of a reading, or writes one of them
  // did not take): the later one (the copy where `copyLater`, else the file, written first) holds
  // readings up to record `laterTo`, the other from `laterFrom` on none, and what a reading writes anew
  // is older in the other (judgeRecords).
  bool apart = false, copyLater = false;
  std::size_t laterFrom = 0, laterTo = 0;
  RecordKind inFile(std::size_t k) const { return k < fileKinds.size() ? fileKinds[k] : RecordKind::Missing; }
  RecordKind inCopy(std::size_t k) const { return k < copyKinds.size() ? copyKinds[k] : RecordKind::Missing; }
  bool wholeInFile(std::size_t k) const { return wholeKind(inFile(k)); }
  bool wholeInCopy(std::size_t k) const { return wholeKind(inCopy(k)); }
  // The later and the earlier of two files a reading apart.
  const std::string& later() const { return copyLater ? copy : file; }
  RecordKind inLater(std::size_t k) const { return copyLater ? inCopy(k) : inFile(k); }
  RecordKind inEarlier(std::size_t k) const { return copyLater ? inFile(k) : inCopy(k); }
  bool wholeInLater(std::size_t k) const { return wholeKind(inLater(k)); }
  bool wholeInEarlier(std::size_t k) const { return wholeKind(inEarlier(k)); }
  // Whether the test's second reading (record 1), whose write brings the trailing texts of the first
  // header records, may be among the readings the later alone holds. Not where the earlier holds record
  // 1 as a whole reading: it took that write, trailing texts and all, whatever the two lost of their
  // marks elsewhere.
  bool secondReadingInLaterAlone() const { return laterFrom <= 1 && laterTo > 1 && inEarlier(1) != RecordKind::Reading; }
};

// Where the parts of a record that a reading writes lie (marker, values, time; step mark, second values;
// status bytes) and where the header's texts lie between them (text1 to text4; tail1).
constexpr std::pair<std::size_t, std::size_t> kReadingParts[] = {{0, 82}, {202, 69}, {291, 20}};
// From here on a record holds nothing whose loss a check of its own could see when the bytes lost are
// zeros: the second values, the trailing texts and the status bytes may all be zero.
constexpr std::size_t kSilentTail = 207;
// From here on every record holds zeros (past the status bytes): a block lost to zeros loses nothing.
constexpr std::size_t kZerosFrom = 291 + record_values::kStatusBytes;

bool sameParts(std::string_view a, std::string_view b) {
  for (const auto& [at, size] : kReadingParts)
    if (a.compare(at, size, b.substr(at, size)) != 0) return false;
  return true;
}

// A header text of a record's bytes (text1, text2 or text3).
std::string textOf(std::string_view record, int field) {
  TestRecord r;
  JDQFile::DecodeTestRecord(reinterpret_cast<const byte*>(record.data()), false, r);
  return field == 1 ? header_fields::raw(r.text1) : field == 2 ? header_fields::raw(r.text2) : header_fields::raw(r.text3);
}

// Where the card's 512-byte block boundary inside record k lies (its offset in the record), or kRec
// where none does.
std::size_t boundaryIn(std::size_t k) {
  const std::size_t at = k * kRec, from = (at / 512 + 1) * 512 - at;
  return from < kRec ? from : kRec;
}

// Whether record k holds a reading by its marks: its marker; or where a lost block took its head up to
// the block boundary inside it, its step mark (which repeats the marker).
bool readingMarked(std::string_view record, std::size_t k) {
  if (markedKind(record) != RecordKind::Damaged) return markedKind(record) == RecordKind::Reading;
  return boundaryIn(k) <= 202 && record_values::markerHoldsReading(record.data() + 202);
}

// The running state's texts of record k that a reading writes anew (1 to 3).
std::vector<int> runningStateFields(std::size_t k) {
  std::vector<int> fields;
  for (const auto& [record, field] : header_table::kRunningStateTexts)
    if (static_cast<std::size_t>(record) == k) fields.push_back(field);
  return fields;
}

// Whether bytes [at, at + size) of record k hold what the later of two files a reading apart wrote anew,
// which the earlier holds older or not at all: the records of the readings only the later holds and
// the one after them (the later's last reading, where it lost its marks), the running state's texts,
// and the trailing texts of the first header records where the second reading of the test is among
// those readings.
bool writtenAnew(const TwoFiles& two, std::size_t k, std::size_t at, std::size_t size) {
  if (!two.apart || size == 0) return false;
  if (k >= two.laterFrom && k <= two.laterTo) return true;
  auto overlaps = [&](std::size_t from, std::size_t length) { return at < from + length && from < at + size; };
  for (int field : runningStateFields(k))
    if (overlaps(kTextFields[field - 1].first, kTextFields[field - 1].second)) return true;
  return k < 16 && two.secondReadingInLaterAlone() && overlaps(kTail1Offset, kTail1Size);
}

// Whether the two are a reading apart, and which is the later (TwoFiles::apart). The one holds a
// reading (by its marks, readingMarked) where the other holds an empty record or none; or the texts
// that every reading writes again (the running state's, the trailing texts of the first header
// records) differ where both hold the record whole: a reading, or a rewrite of the running state, that
// the one took and the other did not. (Nothing else the two hold apart after an earlier take-up, where
// nothing told which was right, says anything of it.) The later is the one that holds readings the
// other does not; else the file, which every write reaches first (where the later lost the marks of its
// last readings, nothing tells it: neither's running state is then a mend for the other's).
void findApart(TwoFiles& two, std::size_t n) {
  if (two.copy.empty()) return;
  bool fileOnly = false, copyOnly = false;
  std::size_t fileMarks = 0, copyMarks = 0;  // one past the last reading marker of each
  auto none = [](RecordKind marked) { return marked == RecordKind::Empty || marked == RecordKind::Missing; };
  const std::vector<int> running = runningTextRecords();
  for (std::size_t k = 0; k < n; ++k) {
    const std::string_view f = recordAt(two.file, k), c = recordAt(two.copy, k);
    const bool readingInFile = readingMarked(f, k), readingInCopy = readingMarked(c, k);
    if (readingInFile) fileMarks = k + 1;
    if (readingInCopy) copyMarks = k + 1;
    fileOnly = fileOnly || (readingInFile && none(markedKind(c)));
    copyOnly = copyOnly || (readingInCopy && none(markedKind(f)));
    if (!two.wholeInFile(k) || !two.wholeInCopy(k) || f == c) continue;
    const bool runningTexts = std::find(running.begin(), running.end(), static_cast<int>(k)) != running.end();
    if ((runningTexts && f.compare(kTextsOffset, kTextsSize, c.substr(kTextsOffset, kTextsSize)) != 0) ||
        (k < 16 && f.compare(kTail1Offset, kTail1Size, c.substr(kTail1Offset, kTail1Size)) != 0))
      two.apart = true;
  }
  two.apart = two.apart || fileOnly || copyOnly;
  two.copyLater = copyOnly && !fileOnly;
  two.laterFrom = std::min(fileMarks, copyMarks);
  two.laterTo = std::max(fileMarks, copyMarks);
}

// The card loses whole blocks of 512 bytes of a file, and a block boundary lies inside most records.
// Where one file lost a record's tail (from the boundary on) and the other its head (up to it), each
// kept the part the other lost: joined at the boundary they make the record whole again, where the
// join reads whole. The file that lost the tail lost the head of its next record with the same block
// (a tail lost to zeros may read as whole: a record that reads whole is joined only with the other's
// tail where its own next record is damaged). Of two files a reading apart, the part the earlier gives
// holds nothing the later wrote anew (writtenAnew): a join never mixes two writes.
void joinRecords(TwoFiles& two, std::size_t n) {
  for (std::size_t k = 0; k + 1 < n; ++k) {
    const std::size_t from = boundaryIn(k);
    if (from == kRec) continue;
    const std::string_view f = recordAt(two.file, k), c = recordAt(two.copy, k);
    if (f.empty() || c.empty() || f == c) continue;
    const bool fileWhole = two.wholeInFile(k), copyWhole = two.wholeInCopy(k);
    if (fileWhole && copyWhole) continue;
    // The join of the head of one (`headInFile`: the file's) and the tail of the other, where it may be
    // taken and reads whole.
    auto joinOf = [&](bool headInFile) -> std::optional<std::pair<std::string, RecordKind>> {
      const std::string_view head = headInFile ? f : c, tail = headInFile ? c : f;
      if (markedKind(recordAt(headInFile ? two.file : two.copy, k + 1)) != RecordKind::Damaged) return std::nullopt;
      // The one that lost its head is damaged: a record read whole kept its head.
      if (headInFile ? copyWhole : fileWhole) return std::nullopt;
      const bool headInLater = headInFile != two.copyLater;
      if (headInLater ? writtenAnew(two, k, from, kRec - from) : writtenAnew(two, k, 0, from)) return std::nullopt;
      std::string both = std::string(head.substr(0, from)) + std::string(tail.substr(from));
      const RecordKind kind = JDQFile::KindOfRecord(both, static_cast<int>(k));
      if (!wholeKind(kind) || both == head) return std::nullopt;
      return std::pair{std::move(both), kind};
    };
    auto fromFile = joinOf(true), fromCopy = joinOf(false);
    // Two joins that both read whole and differ: nothing tells which one holds the record.
    if (fromFile && fromCopy && fromFile->first != fromCopy->first) continue;
    auto& join = fromFile ? fromFile : fromCopy;
    if (!join) continue;
    two.fileKinds[k] = two.copyKinds[k] = join->second;
    two.joined[k] = std::move(join->first);
  }
}

// What each record of the two is. A record both hold byte for byte alike is what the program wrote,
// however odd its values, unless what it holds no writer leaves (a block both lost alike). Any other is
// judged by every field and by what its values can be. A block the storage lost runs on from inside
// one record into the next, so the next record of that file is damaged too: where the two files differ
// only in the tail of a record, which zeros could fill unseen, that tail was lost with the block in the
// file whose next record is damaged. Then whether the two are a reading apart, and the records the two
// make whole together.
void judgeRecords(TwoFiles& two) {
  const std::size_t n = std::max(two.file.size(), two.copy.size()) / kRec;
  two.fileKinds.assign(n, RecordKind::Missing);
  two.copyKinds.assign(n, RecordKind::Missing);
  for (std::size_t k = 0; k < n; ++k) {
    const std::string_view f = recordAt(two.file, k), c = recordAt(two.copy, k);
    if (!f.empty() && f == c) {
      two.fileKinds[k] = two.copyKinds[k] = kindOfRecordBothHold(f, static_cast<int>(k));
      continue;
    }
    two.fileKinds[k] = JDQFile::KindOfRecord(f, static_cast<int>(k));
    two.copyKinds[k] = JDQFile::KindOfRecord(c, static_cast<int>(k));
  }
  for (std::size_t k = n; k-- > 1;) {
    const std::size_t j = k - 1;
    if (!two.wholeInFile(j) || !two.wholeInCopy(j)) continue;
    const std::string_view f = recordAt(two.file, j), c = recordAt(two.copy, j);
    std::size_t first = 0;
    while (first < kRec && f[first] == c[first]) ++first;
    if (first < kSilentTail || first == kRec) continue;
    const bool fileBlock = two.inFile(k) == RecordKind::Damaged, copyBlock = two.inCopy(k) == RecordKind::Damaged;
    if (fileBlock && !copyBlock) two.fileKinds[j] = RecordKind::Damaged;
    if (copyBlock && !fileBlock) two.copyKinds[j] = RecordKind::Damaged;
  }
  // A record whose tail from the block boundary inside it reads as zeros (values, texts and status
  // bytes a record may have), with the head of its next record lost, may have lost that tail to zeros
  // with the same block. It is damaged where the other file holds that tail otherwise and whole (it
  // lost the record's head up to the boundary, and nothing after it): zeros never go over it, the two
  // are joined or each keeps its own. And a reading that the other file does not hold (it is a reading
  // behind, or there is no copy) has nothing to bear its tail out: it is kept among the readings,
  // damaged, never taken as whole; so too where the other lost that record's head as well but holds no
  // reading there by what is left of it (past the readings its running state counts, or its last record
  // past the header: its end record, whose tail reads as zeros too).
  auto noReadingAt = [&](const std::string& bytes, bool inFile, std::size_t k) {
    const std::size_t records = bytes.size() / kRec;
    if (k >= kHeader && k + 1 >= records) return true;
    if (!(inFile ? two.wholeInFile(31) : two.wholeInCopy(31))) return false;
    const std::string counted = textOf(recordAt(bytes, 31), 2);
    return !counted.empty() && header_fields::textToInt(counted) >= 0 &&
           k > static_cast<std::size_t>(header_fields::textToInt(counted));
  };
  for (std::size_t k = 0; k + 1 < n; ++k) {
    const std::size_t from = boundaryIn(k);
    if (from >= kZerosFrom) continue;
    for (const bool inFile : {true, false}) {
      const std::string& bytes = inFile ? two.file : two.copy;
      const std::string& otherBytes = inFile ? two.copy : two.file;
      const std::string_view own = recordAt(bytes, k), other = recordAt(otherBytes, k);
      RecordKind& kind = (inFile ? two.fileKinds : two.copyKinds)[k];
      if (!wholeKind(kind) || markedKind(recordAt(bytes, k + 1)) != RecordKind::Damaged) continue;
      if (own.find_first_not_of('\0', from) != std::string_view::npos) continue;
      const RecordKind otherMarked = markedKind(other);
      const bool heldAlone = kind == RecordKind::Reading && (otherMarked == RecordKind::Empty || otherMarked == RecordKind::Missing);
      const bool otherTail = otherMarked == RecordKind::Damaged && markedKind(recordAt(otherBytes, k + 1)) != RecordKind::Damaged &&
                             other.substr(from) != own.substr(from);
      const bool unborne = kind == RecordKind::Reading && otherMarked == RecordKind::Damaged && own != other &&
                           noReadingAt(otherBytes, !inFile, k);
      if (heldAlone || otherTail || unborne) kind = RecordKind::Damaged;
    }
  }
  findApart(two, n);
  joinRecords(two, n);
}

// Reads the test file and its copy. A copy of another test of this name is never mixed in: it is set
// aside, and the test goes on from its own file (a copy is made again with the next write). Nor is a
// file in the copy's place that cannot be read (longer than any test file, or refused): it is set aside
// too, and made again from the test file by the take-up. A file that no longer tells its test (not one
// whole header record, as a file of zeros) is the test the parameter file keeps the mark of, where it
// keeps one. False when the file cannot be read, or is longer than any test file (it is never read into
// memory then).
bool readBoth(const std::string& path, Parameter& p, TwoFiles& two) {
  const int board = p.boardFlag.load();
  const long long most = static_cast<long long>(JDQFile::kMaxTestRecords + 1) * static_cast<long long>(kRec);
  if (path.empty() || fs::fileSize(path) > most || !filejournal::ReadRecovered(path, two.file)) return false;
  two.backup = JDQFile::BackupPathFor(path, board);
  // The copy taken up on its own (its test file cannot be made again) has no copy of its own.
  const bool itself = fs::samePath(path, two.backup);
  const long long copySize = fs::isFolder(GetSdCardDir(board)) && !itself ? fs::fileSize(two.backup) : -1;
  two.withCopy = copySize >= 0 && copySize <= most && filejournal::ReadRecovered(two.backup, two.copy);
  // A folder in the copy's place, or a file that can be neither read nor set aside, is left out and
  // left as it is: the test goes on without a copy, and the operator is told.
  if (!two.withCopy && !itself && fs::isFolder(GetSdCardDir(board)) && fs::exists(two.backup)) {
    two.copySetAside = !fs::isFolder(two.backup) && setAside(two.backup, p, true);
    p.backupCopy.copyUnreadable = !two.copySetAside;
  }
  TestIdentity own = identityOfBytes(two.file);
  if (!own.known && !p.savedTestMark.empty()) {
    own.known = true;
    own.mark = p.savedTestMark;
  }
  if (two.withCopy && !sameTest(own, identityOfBytes(two.copy))) {
    // A copy that cannot be set aside takes no writes: the recording says so.
    if (!setAside(two.backup, p)) p.backupCopy.lastWrite = -1;
    two.withCopy = false;
  }
  if (!two.withCopy) two.copy.clear();
  two.mark = own.mark;
  return true;
}

// Whether header record k, damaged in both files and held differently, holds its settings (text1 to
// text3) alike and whole in both: the bytes the two hold apart lie elsewhere. Each must hold the test's
// mark (`mark`) behind them too, as every header record is written: a block that both files lost alike
// (zeros, which read as empty texts) and that ran over the settings took the mark with it.
bool settingsAlikeAndWhole(std::string_view f, std::string_view c, std::size_t k, const std::string& mark) {
  if (f.empty() || c.empty() || f == c || mark.size() != kMarkSize) return false;
  if (f.compare(kText4Offset, kMarkSize, mark) != 0 || c.compare(kText4Offset, kMarkSize, mark) != 0) return false;
  for (int field = 1; field <= kSettingTexts; ++field) {
    const auto [at, size] = kTextFields[field - 1];
    if (f.compare(at, size, c.substr(at, size)) != 0 || !textWritten(f, static_cast<int>(k), field)) return false;
  }
  return true;
}

// Which of the two each record is taken from, and how far the readings go.
struct Plan {
  std::size_t last = 0;   // one past the last reading of either
  std::size_t count = 0;  // the records the list runs over: the header, the readings, the end record
  std::size_t fileReach = 0, copyReach = 0;  // one past the last reading of each
  bool copyAhead = false; // the copy went on further than the file (the file's write failed)
  std::vector<bool> fromCopy;
};

Plan planRecords(const TwoFiles& two) {
  Plan plan;
  const std::size_t either = std::max(two.file.size(), two.copy.size()) / kRec;
  for (std::size_t k = 0; k < either; ++k) {
    if (two.inFile(k) == RecordKind::Reading) plan.fileReach = k + 1;
    if (two.inCopy(k) == RecordKind::Reading) plan.copyReach = k + 1;
  }
  // A last reading that a file lost part of, its marks telling it still (readingMarked), where the
  // other holds no whole reading (lost in both, or the other a reading behind): a reading stands there,
  // damaged, and stays among the readings (neither file's is written over the other's, nor blanked for
  // the next reading to go over). The one whose marks they are reaches it (the copy is ahead where it
  // alone holds them).
  auto reachOf = [&](const std::string& bytes, std::size_t& reach, RecordKind (TwoFiles::*own)(std::size_t) const,
                     RecordKind (TwoFiles::*other)(std::size_t) const) {
    std::size_t marked = 0;
    for (std::size_t k = reach; k < either; ++k)
      if (readingMarked(recordAt(bytes, k), k)) marked = k + 1;
    if (marked > reach && (two.*own)(marked - 1) == RecordKind::Damaged && (two.*other)(marked - 1) != RecordKind::Reading)
      reach = marked;
  };
  reachOf(two.file, plan.fileReach, &TwoFiles::inFile, &TwoFiles::inCopy);
  reachOf(two.copy, plan.copyReach, &TwoFiles::inCopy, &TwoFiles::inFile);
  plan.last = std::max(plan.fileReach, plan.copyReach);
  plan.count = std::min(either, std::max(std::min(kHeader, either), plan.last + 1));
  plan.copyAhead = plan.copyReach > plan.fileReach;
  for (std::size_t k = 0; k < plan.count; ++k) {
    bool fromCopy = JDQFile::TakeCopysRecord(two.inFile(k), two.inCopy(k), k + 1 < plan.last);
    // A reading that the later of two files a reading apart holds and the other does not: the later's,
    // whole or damaged (the other's record there is older, an empty one).
    if (two.apart && k >= two.laterFrom && k < two.laterTo && two.inLater(k) != RecordKind::Missing &&
        two.inEarlier(k) != RecordKind::Reading)
      fromCopy = two.copyLater;
    plan.fromCopy.push_back(fromCopy);
  }
  return plan;
}

// A header text written into a record's bytes (text1, text2 or text3).
void setText(std::string& record, int field, const std::string& text) {
  std::vector<TestRecord> one(1);
  JDQFile::DecodeTestRecord(reinterpret_cast<const byte*>(record.data()), false, one[0]);
  JDQFile::SetHeaderText(one, 0, field, text);
  record.replace(kTextsOffset, kTextsSize, encodeRecord(one[0]), kTextsOffset, kTextsSize);
}

// The texts of header records whole in neither file: the channel's parameter file gives them again,
// where it keeps the test's mark; what it does not give is named in doubt and given its fallback.
class SettingsForDamagedHeader {
 public:
  // `built`: the header records the channel's parameter file gives (header_table::BuildFromSettings);
  // `rebuilt`: the header records whose texts are all given again; `givenAgain`: the texts (1 to 3) of
  // the others given again.
  SettingsForDamagedHeader(const Parameter& p, const TwoFiles& two, const std::vector<bool>& damaged,
                           const std::vector<bool>& rebuilt, const std::vector<std::vector<int>>& givenAgain,
                           const std::vector<TestRecord>& built)
      : p_(p),
        damaged_(damaged),
        rebuilt_(rebuilt),
        givenAgain_(givenAgain),
        built_(built),
        testsOwn_(p.savedTestMark == two.mark),
        mark_(two.mark) {}

  // Gives record k (kept in `bytes`, the records as the take-up keeps them) the texts of the parameter
  // file, the test's mark and the fallbacks of what it does not give: every text of a record rebuilt,
  // else the texts given again.
  void give(std::vector<std::string>& bytes, std::size_t k, std::vector<std::string>& doubts) {
    std::string texts = encodeRecord(built_[k]);
    if (rebuilt_[k]) {
      texts.replace(kText4Offset, kMarkSize, std::string(kMarkSize, '\0'));
      if (mark_.size() == kMarkSize) texts.replace(kText4Offset, kMarkSize, mark_);
      takeHeaderTexts(bytes[k], texts);
    } else {
      for (int field : givenAgain_[k]) {
        const auto [at, size] = kTextFields[field - 1];
        bytes[k].replace(at, size, texts, at, size);
      }
    }
    const int standard = standardOf(bytes);
    for (const header_table::Field& f : header_table::Fields()) {
      if (static_cast<std::size_t>(f.record) != k || f.keeper == header_table::Keeper::Nothing) continue;
      if (!given(k, f.field)) continue;
      if (!testsOwn_) {
        note(doubts, header_table::kAllSettings);
        continue;
      }
      if (!header_table::InDoubtWithoutItsRecord(f, standard, p_.ParameterList)) continue;
      if (fallback(bytes, k, f)) continue;
      note(doubts, f.setting);
    }
  }

 private:
  static void note(std::vector<std::string>& doubts, const std::string& setting) {
    if (std::find(doubts.begin(), doubts.end(), setting) == doubts.end()) doubts.push_back(setting);
  }

  // Whether text `field` of record k is given again.
  bool given(std::size_t k, int field) const {
    return rebuilt_[k] || std::find(givenAgain_[k].begin(), givenAgain_[k].end(), field) != givenAgain_[k].end();
  }

  // The test's standard: its header record where that is whole, else the parameter file's.
  int standardOf(const std::vector<std::string>& bytes) const {
    if (bytes.size() > 69 && !given(69, 3)) return header_fields::textToInt(textOf(bytes[69], 3));
    return static_cast<int>(p_.ParameterList.item(51));
  }

  // A setting the header records alone keep, given from what else the test's records hold: the test's
  // date from its other record (9 text1 and 47 text1 are written alike); the control load and the
  // command step's previous control load (43 text1) from the first reading of the last level, which
  // took that load as its own; the number of levels begun (43 text3) from the levels' first readings.
  // Only the test's date and a control load that the whole running state confirms (a phase of that
  // level, 1 to 3, and the previous control load that very load) leave nothing in doubt: the test may
  // have moved on to its next level's target since. True when nothing is left in doubt.
  bool fallback(std::vector<std::string>& bytes, std::size_t k, const header_table::Field& f) const {
    if (f.field == 1 && (k == 9 || k == 47)) {
      const std::size_t other = k == 9 ? 47 : 9;
      if (other >= bytes.size() || given(other, 1)) return false;
      bytes[k].replace(kText1Offset, 20, bytes[other], kText1Offset, 20);
      return true;
    }
    // The levels as the readings tell them (a level whose first record is damaged among them).
    std::vector<TestRecord> records(bytes.size());
    for (std::size_t j = 0; j < bytes.size(); ++j) {
      JDQFile::DecodeTestRecord(reinterpret_cast<const byte*>(bytes[j].data()), false, records[j]);
      if (damaged_[j]) record_values::markDamaged(records[j]);
    }
    record_values::TestSettings settings;
    settings.standard = standardOf(bytes);
    settings.loadIncrement = p_.ParameterList.item(26);
    const std::vector<record_values::LevelStart> starts =
        record_values::LevelStarts(records, static_cast<int>(records.size()), settings);
    if (starts.empty()) return false;
    const float load = starts.back().load;
    const int levels = record_values::LevelsCounted(starts, settings.standard);
    const std::string loadText = platform::text::format("%.2f", static_cast<double>(load));
    if (k == 43 && f.field == 1) setText(bytes[k], 1, loadText);
    if (k == 43 && f.field == 3) setText(bytes[k], 3, std::to_string(levels));
    if (k != 4 || f.field != 2) return false;
    setText(bytes[k], 2, loadText);
    if (given(41, 1) || given(43, 1)) return false;
    const int phase = header_fields::textToInt(textOf(bytes[41], 1));
    const float previous = StrToFloat(textOf(bytes[43], 1));
    return phase >= 1 && phase <= 3 && std::fabs(previous - load) < 0.005f;
  }

  const Parameter& p_;
  const std::vector<bool>& damaged_;  // the records kept that are damaged among the readings
  const std::vector<bool>& rebuilt_;
  const std::vector<std::vector<int>>& givenAgain_;
  const std::vector<TestRecord>& built_;
  bool testsOwn_;
  std::string mark_;
};

// The records as the take-up keeps them, and what it found: the damaged records, those each file keeps
// its own of, the header records whole in neither (their texts given again) and the settings left in
// doubt.
struct Kept {
  std::vector<std::string> bytes;  // the test file's, and the list's
  // Where the copy keeps bytes of its own (offset and size in record k): parts that both hold whole and
  // differently, where nothing tells which is the newer or the right one.
  std::vector<std::vector<std::pair<std::size_t, std::size_t>>> copysOwn;
  std::vector<bool> rebuilt;
  // Texts (1 to 3) of the running state that only a reading older is held of, where the rest of the
  // record is not rebuilt: given again as for a record rebuilt.
  std::vector<std::vector<int>> givenAgain;
  // Header records whose trailing text (tail1) neither file holds whole, where the rest is not rebuilt:
  // it is given again as for a record rebuilt.
  std::vector<bool> trailingGivenAgain;
  std::vector<bool> damaged;  // the record kept is damaged
  std::vector<int> damagedRecords, differingRecords;  // the operator is told each, in order
  std::vector<std::string> doubts;
};

// Notes record k among those the operator is told of: once, however many of its parts made it so.
void noteRecord(std::vector<int>& records, std::size_t k) {
  if (records.empty() || records.back() != static_cast<int>(k)) records.push_back(static_cast<int>(k));
}

// The settings in doubt stay so until the operator has looked at them, over further restarts (the
// records given again read as whole by then): the header keeps them with the test, and a take-up adds
// those a take-up before it left.
void keepDoubts(Kept& kept) {
  const std::size_t k = static_cast<std::size_t>(header_table::kDoubtRecord);
  if (k >= kept.bytes.size()) return;
  const int before = kept.rebuilt[k] ? 0 : header_fields::textToInt(textOf(kept.bytes[k], header_table::kDoubtField));
  for (const std::string& name : header_table::DoubtNames(before))
    if (std::find(kept.doubts.begin(), kept.doubts.end(), name) == kept.doubts.end()) kept.doubts.push_back(name);
  const int mask = header_table::DoubtMask(kept.doubts);
  if (mask != before) setText(kept.bytes[k], header_table::kDoubtField, std::to_string(mask));
}

// The header records whole in neither file (and the running state's texts held only a reading older)
// get their texts from the channel's parameter file, with the first trailing texts of records 0..13
// filled from the other header texts as the second reading fills them.
void giveSettings(Kept& kept, const TwoFiles& two, const Plan& plan, const Parameter& p,
                  const std::vector<TestRecord>& built) {
  SettingsForDamagedHeader settings(p, two, kept.damaged, kept.rebuilt, kept.givenAgain, built);
  for (std::size_t k = 0; k < plan.count; ++k)
    if (kept.rebuilt[k] || !kept.givenAgain[k].empty()) settings.give(kept.bytes, k, kept.doubts);
  if (plan.last >= 2) {
    std::vector<TestRecord> header(std::min(kHeader, kept.bytes.size()));
    for (std::size_t k = 0; k < header.size(); ++k)
      JDQFile::DecodeTestRecord(reinterpret_cast<const byte*>(kept.bytes[k].data()), false, header[k]);
    const char typeChar = header.size() > 36 ? header[36].text1[0] : '\0';
    const int type = typeChar >= '0' && typeChar <= '9' ? typeChar - '0' : static_cast<int>(p.ParameterList.item(64));
    JDQFile::FillHeaderExtraTexts(header, type, p.versionText);
    for (std::size_t k = 0; k < std::min<std::size_t>(14, header.size()); ++k)
      if (kept.rebuilt[k] || kept.trailingGivenAgain[k])
        kept.bytes[k].replace(kTail1Offset, kTail1Size, header[k].tail1, kTail1Size);
  }
}

// Whether a header text is a setting that the channel's parameter file keeps while the test runs (and
// the header builder writes from it): where the file and its copy hold it differently, the one that
// agrees with the parameter file holds it right.
bool settingOfParameterFile(std::size_t k, int field, int standard, const ::ParameterList& list) {
  for (const header_table::Field& f : header_table::Fields()) {
    if (static_cast<std::size_t>(f.record) != k || f.field != field) continue;
    if (f.keeper == header_table::Keeper::Identity) return true;
    if (f.keeper == header_table::Keeper::Item && f.write != header_table::Write::None &&
        !header_table::InDoubtWithoutItsRecord(f, standard, list))
      return true;
  }
  return false;
}

// Whether header text `text` of record k (its text `field`) holds the setting the channel's parameter
// file keeps: the very text the header builder writes from it (a flag, an identity text), or for a
// number the same number to the decimals the text shows.
bool agreesWithParameterFile(std::string_view text, std::size_t k, int field, const ::ParameterList& list,
                             const std::string& built) {
  const auto [at, size] = kTextFields[field - 1];
  const std::string_view mine = text.substr(0, text.find('\0')), theirs = std::string_view(built).substr(at, size);
  const std::string_view builtText = theirs.substr(0, theirs.find('\0'));
  if (mine == builtText) return true;
  for (const header_table::Field& f : header_table::Fields()) {
    if (static_cast<std::size_t>(f.record) != k || f.field != field) continue;
    if (f.item < 0 || f.write == header_table::Write::Flag || header_table::FormOf(f.record, f.field) != header_table::Form::Number)
      return false;
    const std::string t(mine);
    const double value = t.empty() ? 0.0 : std::strtod(t.c_str(), nullptr);
    const std::size_t point = t.find('.');
    const int decimals = point == std::string::npos ? 0 : static_cast<int>(t.size() - point - 1);
    const double item = list.item(f.item);
    return std::fabs(value - item) <= 0.5 * std::pow(10.0, -decimals) + 1e-6 * std::max(1.0, std::fabs(item));
  }
  return false;
}

// The settings the parameter file keeps while the test runs, in a header record that the file and its
// copy do not hold alike: a setting the record kept holds otherwise is the parameter file's again (the
// text the header builder writes from it), so that no setting comes from bytes the parameter file does
// not confirm.
void keepSettingsOfParameterFile(std::string& bytes, std::size_t k, const TwoFiles& two, const Parameter& p,
                                 const std::vector<TestRecord>& built, int standard) {
  if (p.savedTestMark != two.mark || k >= built.size()) return;
  const std::string settings = encodeRecord(built[k]);
  for (int field = 1; field <= kSettingTexts; ++field) {
    if (!settingOfParameterFile(k, field, standard, p.ParameterList)) continue;
    if (header_table::FormOf(static_cast<int>(k), field) == header_table::Form::Text) continue;
    const auto [at, size] = kTextFields[field - 1];
    if (agreesWithParameterFile(std::string_view(bytes).substr(at, size), k, field, p.ParameterList, settings)) continue;
    bytes.replace(at, size, settings, at, size);
  }
}

// The header texts of record k that the file and its copy both hold whole and differently: each from
// the one that holds it newer or right. The copy went on further than the file: the copy's (they carry
// its later running state). A setting the parameter file keeps: the one that agrees with it. The running
// state and the trailing texts, which every reading writes (the test file first): the file's. Where
// nothing tells them apart, each file keeps its own and the list takes the file's.
void chooseTexts(Kept& kept, std::size_t k, const TwoFiles& two, const Plan& plan, const Parameter& p,
                 const std::vector<TestRecord>& built, int standard) {
  const std::string_view f = recordAt(two.file, k), c = recordAt(two.copy, k);
  std::string& bytes = kept.bytes[k];
  const std::vector<int> running = runningTextRecords();
  const bool runningState = std::find(running.begin(), running.end(), static_cast<int>(k)) != running.end();
  const bool testsOwn = p.savedTestMark == two.mark;
  const std::string settings = encodeRecord(built[k]);
  for (int field = 1; field <= static_cast<int>(std::size(kTextFields)); ++field) {
    const auto [at, size] = kTextFields[field - 1];
    if (f.compare(at, size, c.substr(at, size)) == 0) continue;
    std::string_view from = f;
    bool known = true;
    if (plan.copyAhead) {
      from = c;
    } else if (testsOwn && field <= kSettingTexts && settingOfParameterFile(k, field, standard, p.ParameterList)) {
      const bool fileAgrees = agreesWithParameterFile(f.substr(at, size), k, field, p.ParameterList, settings);
      const bool copyAgrees = agreesWithParameterFile(c.substr(at, size), k, field, p.ParameterList, settings);
      if (fileAgrees != copyAgrees) from = copyAgrees ? c : f;
      else known = runningState;
    } else {
      known = runningState || field > kSettingTexts;
    }
    bytes.replace(at, size, from.substr(at, size));
    if (!known) {
      kept.copysOwn[k].emplace_back(at, size);
      noteRecord(kept.differingRecords, k);
    }
  }
}

// Header record k that the later of two files a reading apart lost and the earlier holds whole, its
// texts taken from the earlier: what the reading wrote anew is a reading older there, never a mend for
// the later's. Of those texts, the ones the later still holds as written (its marker whole, it lost
// nothing before the block boundary inside the record) are its own; the others are given again as for
// a record whole in neither (a running state lost so is in doubt, rebuilt from the readings), and so
// is the trailing text where the later took the test's second reading.
void keepLaterTexts(Kept& kept, std::size_t k, const TwoFiles& two) {
  const std::string_view later = recordAt(two.later(), k);
  const std::size_t held = wholeKind(markedKind(later)) ? boundaryIn(k) % kRec : 0;
  for (int field : runningStateFields(k)) {
    const auto [at, size] = kTextFields[field - 1];
    if (at + size <= held) kept.bytes[k].replace(at, size, later.substr(at, size));
    else kept.givenAgain[k].push_back(field);
  }
  if (k < 16 && two.secondReadingInLaterAlone()) {
    if (kTail1Offset + kTail1Size <= held) kept.bytes[k].replace(kTail1Offset, kTail1Size, later.substr(kTail1Offset, kTail1Size));
    else kept.trailingGivenAgain[k] = true;
  }
}

Kept keepRecords(const TwoFiles& two, const Plan& plan, const Parameter& p) {
  Kept kept;
  kept.rebuilt.assign(plan.count, false);
  kept.givenAgain.resize(plan.count);
  kept.trailingGivenAgain.assign(plan.count, false);
  kept.copysOwn.resize(plan.count);
  const std::string blank = encodeRecord(JDQFile::BlankTestRecord());
  const std::vector<TestRecord> built =
      header_table::BuildFromSettings(p.ParameterList, p.serialNumber, p.externalSerialNumber, p.pileLabel);
  // The test's standard: its header record where that is whole, else the parameter file's.
  const int standard = two.wholeInFile(69) ? header_fields::textToInt(textOf(recordAt(two.file, 69), 3))
                       : two.wholeInCopy(69) ? header_fields::textToInt(textOf(recordAt(two.copy, 69), 3))
                                             : static_cast<int>(p.ParameterList.item(51));
  for (std::size_t k = 0; k < plan.count; ++k) {
    const std::string_view f = recordAt(two.file, k), c = recordAt(two.copy, k);
    if (const auto j = two.joined.find(k); j != two.joined.end()) {
      // Whole only as the two hold it together: so in both.
      kept.damaged.push_back(false);
      kept.bytes.push_back(j->second);
      if (k < kHeader) keepSettingsOfParameterFile(kept.bytes[k], k, two, p, built, standard);
      continue;
    }
    const std::string_view chosen = plan.fromCopy[k] ? c : f;
    std::string bytes(chosen);
    const bool damaged = (plan.fromCopy[k] ? two.inCopy(k) : two.inFile(k)) == RecordKind::Damaged;
    // The file's last reading damaged where its copy does not hold it: a reading may have been lost.
    const bool lostLast = k == plan.last && two.inFile(k) == RecordKind::Damaged && plan.fileReach > 0;
    if (damaged || lostLast) noteRecord(kept.damagedRecords, k);
    // Past the readings a damaged record becomes an empty one, blank: the end record the readings go
    // on from, or a header record a later reading fills.
    if (damaged && k >= plan.last) bytes = blank;
    kept.damaged.push_back(damaged && k < plan.last);
    // A record among the readings that each file lost part of and no join makes whole: neither file's
    // is written over the other's, so that no byte either kept is lost. (A header record's texts, kept
    // or given again from the parameter file, go into both, as every later reading writes them.)
    if (k < plan.last && two.inFile(k) == RecordKind::Damaged && two.inCopy(k) == RecordKind::Damaged && f != c) {
      if (k >= kHeader) kept.copysOwn[k].emplace_back(0, kRec);
      else
        for (const auto& part : kReadingParts) kept.copysOwn[k].push_back(part);
    }
    // Both whole, of one kind, and different where a reading writes: the test file, written first, is
    // the newer for what the last write wrote (its last reading and the record after it), the copy
    // where it went on further; else nothing tells them apart.
    const bool rivals = two.inFile(k) == two.inCopy(k) && two.wholeInFile(k) && f != c;
    if (rivals && (k >= kHeader ? true : !sameParts(f, c))) {
      const bool fileNewer = !plan.copyAhead && (k + 1 == plan.fileReach || k == plan.fileReach);
      const bool copyNewer = plan.copyAhead && (k + 1 >= plan.fileReach);
      if (copyNewer) {
        bytes = std::string(c);
      } else if (!fileNewer) {
        if (k >= kHeader) kept.copysOwn[k].emplace_back(0, kRec);
        else
          for (const auto& part : kReadingParts) kept.copysOwn[k].push_back(part);
        noteRecord(kept.differingRecords, k);
      }
    }
    kept.bytes.push_back(std::move(bytes));
    if (k >= kHeader) continue;
    // The header texts of a record whole in both from the one that holds each newer or right; those of
    // the one that holds the record whole where the record kept is damaged.
    if (two.wholeInFile(k) && two.wholeInCopy(k)) {
      chooseTexts(kept, k, two, plan, p, built, standard);
    } else if (plan.copyAhead && two.wholeInCopy(k)) {
      takeHeaderTexts(kept.bytes[k], c);
    } else if (damaged && two.wholeInFile(k)) {
      takeHeaderTexts(kept.bytes[k], f);
    } else if (damaged && two.wholeInCopy(k)) {
      takeHeaderTexts(kept.bytes[k], c);
    } else if (damaged && settingsAlikeAndWhole(f, c, k, two.mark)) {
      // Damaged in both, but not in the settings: those both hold alike and whole are the test's (each
      // lost other bytes; or the readings wrote them again since the operator looked at them). The
      // trailing text where either holds it whole, else given again as for a header record rebuilt.
      std::string& bytes = kept.bytes[k];
      takeHeaderTexts(bytes, f);
      if (textWritten(c, static_cast<int>(k), 5) && !textWritten(f, static_cast<int>(k), 5))
        bytes.replace(kTail1Offset, kTail1Size, c.substr(kTail1Offset, kTail1Size));
      else if (!textWritten(f, static_cast<int>(k), 5)) {
        bytes.replace(kTail1Offset, kTail1Size, std::string(kTail1Size, '\0'));
        kept.trailingGivenAgain[k] = true;
      }
    } else if (damaged) {
      kept.rebuilt[k] = true;
    }
    if (!kept.rebuilt[k] && two.apart && !two.wholeInLater(k) && two.wholeInEarlier(k)) keepLaterTexts(kept, k, two);
    if (!kept.rebuilt[k] && f != c) keepSettingsOfParameterFile(kept.bytes[k], k, two, p, built, standard);
  }
  auto any = [](const std::vector<bool>& v) { return std::find(v.begin(), v.end(), true) != v.end(); };
  const bool givenAgain = std::any_of(kept.givenAgain.begin(), kept.givenAgain.end(), [](const auto& f) { return !f.empty(); });
  if (any(kept.rebuilt) || any(kept.trailingGivenAgain) || givenAgain) giveSettings(kept, two, plan, p, built);
  keepDoubts(kept);
  return kept;
}

}  // namespace

namespace JDQFile {

bool MendTestCopies(const std::string& path, std::vector<TestRecord>& records, Parameter& p) {
  BackupCopyState& told = p.backupCopy;
  told.mendNotWritten = false;
  told.copyUnreadable = false;
  told.damagedRecords.clear();
  told.differingRecords.clear();
  told.settingsInDoubt.clear();
  // A file of the older layout is taken as it was loaded: its copies are not mended.
  if (oldLayout(path)) return !records.empty();

  TwoFiles two;
  if (!readBoth(path, p, two)) return false;
  judgeRecords(two);
  const Plan plan = planRecords(two);
  // Not one header record whole in either: no test file to go on with.
  bool header = false;
  for (std::size_t k = 0; k < std::min(plan.count, kHeader); ++k) header = header || two.wholeInFile(k) || two.wholeInCopy(k);
  if (!header) return false;
  const Kept kept = keepRecords(two, plan, p);
  told.damagedRecords = kept.damagedRecords;
  told.differingRecords = kept.differingRecords;
  told.settingsInDoubt = kept.doubts;

  // The list as loaded from the file holds its records already: only those the mend changes are
  // decoded again, and each file is written only where it differs from the mended records.
  const std::size_t inFile = two.file.size() / kRec;
  const bool loadedFromFile = records.size() == inFile + 1;
  if (!loadedFromFile) records.clear();
  records.resize(plan.count);
  std::vector<Range> toFile, toCopy;
  for (std::size_t k = 0; k < plan.count; ++k) {
    const std::string& bytes = kept.bytes[k];
    const bool fileDiffers = bytes != recordAt(two.file, k);
    if (fileDiffers || !loadedFromFile) DecodeTestRecord(reinterpret_cast<const byte*>(bytes.data()), false, records[k]);
    if (fileDiffers) toFile.push_back(Range{static_cast<int>(k)});
    if (!two.withCopy) continue;
    const std::string_view copy = recordAt(two.copy, k);
    if (kept.copysOwn[k].empty()) {
      if (bytes != copy) toCopy.push_back(Range{static_cast<int>(k)});
      continue;
    }
    // The copy keeps parts of its own: the others are brought to the file's.
    const auto& own = kept.copysOwn[k];
    auto bring = [&](std::size_t at, std::size_t size) {
      if (std::find(own.begin(), own.end(), std::pair{at, size}) != own.end() ||
          std::find(own.begin(), own.end(), std::pair{std::size_t{0}, kRec}) != own.end())
        return;
      if (copy.compare(at, size, std::string_view(bytes).substr(at, size)) != 0)
        toCopy.push_back(Range{static_cast<int>(k), at, size, false});
    };
    for (const auto& [at, size] : kReadingParts) bring(at, size);
    for (const auto& [at, size] : kTextFields) bring(at, size);
  }
  if (plan.last == std::max(two.file.size(), two.copy.size()) / kRec) {
    // Neither holds the record after the last reading (a cut after a reading's overwrite and before
    // the record added behind it): it is added to both, as the reading would have left them.
    appendEndRecord(records);
    toFile.push_back(Range{static_cast<int>(plan.last)});
    if (two.withCopy) toCopy.push_back(Range{static_cast<int>(plan.last)});
  }
  // Each file takes its mend whole or not at all; what one did not take it owes, written with the next
  // reading (what the copy keeps of its own is no part of its mend, and stays so).
  ProcedureState& s = p.procedure;
  if (writeMend(path, toFile, records, two.file)) {
    cutAfter(path, two.file, records.size(), two.fileKinds);
  } else {
    told.mendNotWritten = true;
    owe(s.fileBacklog, toFile, records);
  }
  if (two.withCopy) {
    if (writeMend(two.backup, toCopy, records, two.copy)) cutAfter(two.backup, two.copy, records.size(), two.copyKinds);
    else owe(s.copyBacklog, toCopy, records);
  }
  // A copy that could not be read, set aside, is made again whole at once: the test file as the mend
  // left it (and the records its mend waits to write, where the file did not take it), so that the two
  // hold the same records.
  if (two.copySetAside) p.backupCopy.lastWrite = bringCopy(path, two.backup, {}, records, p) == Written::Done ? 1 : -1;
  appendEndRecord(records);
  // A damaged record among the readings takes no place among them in memory (its values are none the
  // rebuild, the stability judgement or the curves can use, whatever its marker says); the files keep
  // it as it was held.
  for (std::size_t k = 0; k < plan.last && k < records.size(); ++k) {
    if (kept.damaged[k]) record_values::markDamaged(records[k]);
    if (record_values::isDamaged(records[k])) record_values::markLeftOut(records[k]);
  }
  return true;
}

}  // namespace JDQFile
