// The test data file with its journal and its "Backup\" copy, in two modes (the input's first byte,
// even or odd).
//
// Lost blocks (even): a genuine test file and its copy, as the program itself wrote them (a test
// recorded by the instrument's own procedure at the start of the run: 20 readings, its readings among
// the header records, or 90 readings; the copy alike, or one of the two a reading behind, as a power
// cut between the two writes leaves them), lose blocks of the card: 512 bytes or more at 512-byte
// offsets, in the file, in the copy or in both, holding random bytes (of a generator the input seeds),
// zeros or 0xFF, never bytes the input crafts. The check knows which bytes were lost: where one file
// holds a record as it was written and the other lost it unmistakably (a marker, time or step mark no
// writer leaves, a value that is no number or beyond any measure, a text without its end), both hold
// the written record afterwards, and so does the list in memory (of two files a reading apart, the
// bytes the two writes hold alike, but for the running state's texts, which may be given again: what
// the later's last reading wrote anew the other holds older); a record that neither lost stays as it
// was written (header record 45's text3 may take the settings in doubt); no reading either held as
// written is lost; no value of lost bytes reaches a reading in memory, nor the next reading; a record
// lost in both is told; the next reading keeps every earlier record byte for byte.
//
// Arbitrary bytes (odd): the file, its journal and its copy are the input's own bytes: a load never
// grows a file nor reads one longer than a test; a take-up that fails changes nothing; after it file
// and copy are alike, or the copy (of another test) is set aside whole; the next reading keeps every
// earlier record.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "model/datafiles.h"
#include "model/header_table.h"
#include "model/journal.h"
#include "model/parameter.h"
#include "model/record_values.h"
#include "tests/endtoend/instrument.h"
#include "tests/fuzz/fuzz_root.h"
#include "tests/lost_block.h"

namespace {
const std::string kPath = "\\Storage Card\\T1.krv";
const std::string kBackup = "\\Storage Card\\Backup\\T1.krv";
constexpr std::size_t kRec = kTestRecordDiskSize;

std::string recordAt(const std::string& bytes, std::size_t k) {
  return (k + 1) * kRec <= bytes.size() ? bytes.substr(k * kRec, kRec) : std::string();
}
std::string encoded(const TestRecord& r) {
  std::string bytes(kRec, '\0');
  JDQFile::EncodeTestRecord(r, reinterpret_cast<byte*>(bytes.data()));
  return bytes;
}
float floatAt(const std::string& record, std::size_t at) {
  float v;
  std::memcpy(&v, record.data() + at, sizeof v);
  return v;
}
// The texts of a record: text1 to text4 and tail1, as offset and size.
constexpr std::pair<std::size_t, std::size_t> kTexts[] = {{82, 20}, {102, 20}, {122, 60}, {182, 20}, {271, 20}};
// File offsets of the 34 values of a record.
std::size_t valueOffset(std::size_t i) { return i < 18 ? 5 + 4 * i : 207 + 4 * (i - 18); }
constexpr std::size_t kValues = 34;

// Whether record k is among those the take-up names to the operator.
bool named(const std::vector<int>& records, std::size_t k) {
  return std::find(records.begin(), records.end(), static_cast<int>(k)) != records.end();
}

bool readingMarker(const std::string& record) {
  return record.size() == kRec && record_values::markerHoldsReading(record.data());
}
// What a reading holds as it was recorded: marker, values and time, step mark and second values.
bool sameRecorded(const std::string& a, const std::string& b) {
  return a.size() == kRec && b.size() == kRec && a.compare(0, 82, b, 0, 82) == 0 && a.compare(202, 69, b, 202, 69) == 0;
}

// Whether a record that lost bytes (`lost`, written as `written`) can be told from any record a writer
// leaves, by what no rule of a whole record may let pass: a marker that is neither a reading's nor an
// empty record's, a time that is not minutes (nor "99999"), a step mark unlike the marker, a value the
// loss changed into no number or beyond 1e15, a text (text1 to text4) the loss left without its end.
bool unmistakablyLost(const std::string& lost, const std::string& written) {
  if (lost == written) return false;
  const bool reading = record_values::markerHoldsReading(lost.data());
  if (!reading && lost.compare(0, 5, "11111") != 0) return true;
  if (lost.compare(202, 5, lost, 0, 5) != 0) return true;
  // The time: digits (a leading '-'), then zeros.
  std::size_t i = 77;
  if (lost[i] == '-') ++i;
  const std::size_t digits = i;
  while (i < 82 && lost[i] >= '0' && lost[i] <= '9') ++i;
  if (i == digits) return true;
  for (; i < 82; ++i)
    if (lost[i] != '\0') return true;
  for (std::size_t v = 0; v < kValues; ++v) {
    const std::size_t at = valueOffset(v);
    if (lost.compare(at, 4, written, at, 4) == 0) continue;
    const float f = floatAt(lost, at);
    if (!std::isfinite(f) || std::fabs(f) >= 1e15f) return true;
  }
  for (const auto& [at, size] : {std::pair<std::size_t, std::size_t>{82, 20}, {102, 20}, {122, 60}, {182, 20}})
    if (lost.compare(at, size, written, at, size) != 0 && lost.find('\0', at) >= at + size) return true;
  return false;
}

// ---- the genuine files --------------------------------------------------------------------------

// A test recorded by the program: its file after reading n and after reading n - 1, and the settings
// of the channel it ran on.
struct Genuine {
  std::string file[2][2];  // [20 or 90 readings][after the last reading, one reading before]
  std::vector<float> items;
  std::string serial, externalSerial, pile, mark, version;
};

const Genuine& genuine() {
  static const Genuine g = [] {
    Genuine made;
    endtoend::Instrument inst;
    inst.start(1, endtoend::everyMinute(500.0f, 1.0f));
    Parameter& p = inst.ch(1);
    const int counts[2] = {20, 90};
    for (int t = 0; t < 2; ++t)
      for (int behind = 1; behind >= 0; --behind) {
        if (!inst.runUntil([&] { return p.readingCount >= counts[t] - behind; }, 3.0)) fuzz::fail("the test does not run");
        made.file[t][behind] = endtoend::fileBytes(inst.hostPath(p.testFilePath));
        if (made.file[t][behind] != endtoend::fileBytes(inst.hostPath(JDQFile::BackupPathFor(p.testFilePath, 1))))
          fuzz::fail("the test's file and copy differ");
      }
    made.items = p.ParameterList.snapshot();
    made.serial = p.serialNumber;
    made.externalSerial = p.externalSerialNumber;
    made.pile = p.pileLabel;
    made.mark = JDQFile::TestMarkOf(p.testRecords);
    made.version = p.versionText;
    // Every record of them is one the check takes for written.
    for (const auto& files : made.file)
      for (const std::string& f : files)
        for (std::size_t k = 0; k < f.size() / kRec; ++k) {
          std::string r = recordAt(f, k);
          for (std::size_t v = 0; v < kValues; ++v)
            if (!(std::fabs(floatAt(r, valueOffset(v))) < 1e15f)) fuzz::fail("a written value beyond the check's bound");
          r[0] ^= 0x40;  // a record that differs, so that the check looks at it
          std::string w = recordAt(f, k);
          if (unmistakablyLost(w, r)) fuzz::fail("a written record looks lost to the check");
        }
    return made;
  }();
  return g;
}

// ---- lost blocks --------------------------------------------------------------------------------

using lostblock::Fill;

// What a record is in one of the two files after the loss.
enum class Held { Missing, Written, Lost, Doubtful };  // Doubtful: changed, but not unmistakably
Held heldIn(const std::string& lost, const std::string& written, std::size_t k) {
  const std::string l = recordAt(lost, k), w = recordAt(written, k);
  if (l.empty()) return Held::Missing;
  if (l == w) return Held::Written;
  return unmistakablyLost(l, w) ? Held::Lost : Held::Doubtful;
}

void blocksMode(const std::uint8_t* data, std::size_t size) {
  const Genuine& g = genuine();
  fuzz::freshRoot();
  // Byte 1: the test (bit 0: 90 readings), which of the two is a reading behind (bits 1-2: 1 the copy,
  // 2 the file); then blocks of 4 bytes: kind (bits 0-1: 0 the file, 1 the copy, 2 or 3 both; bits 2-3 the
  // fill, bits 4-5 the copy's fill where both lost it: 0 or 3 random, 1 zeros, 2 0xFF), offset and
  // length in 512-byte units (length 1 to 4), seed.
  const std::uint8_t scenario = size > 1 ? data[1] : 0;
  const int test = scenario & 1, behind = (scenario >> 1) & 3;
  const std::string writtenFile = g.file[test][behind == 2 ? 1 : 0];
  const std::string writtenCopy = g.file[test][behind == 1 ? 1 : 0];
  std::string file = writtenFile, copy = writtenCopy;
  auto fillOf = [](int bits) { return bits == 1 ? Fill::Zeros : bits == 2 ? Fill::Ones : Fill::Random; };
  for (std::size_t at = 2, n = 0; at + 4 <= size && n < 8; at += 4, ++n) {
    const std::uint8_t kind = data[at];
    const std::size_t units = std::max(file.size(), copy.size()) / 512 + 1;
    const std::size_t offset = data[at + 1] % units * 512, length = (1 + data[at + 2] % 4) * 512u;
    const std::uint32_t seed = data[at + 3] * 2654435761u + static_cast<std::uint32_t>(n);
    const int where = kind & 3;
    const Fill inFile = fillOf((kind >> 2) & 3), inCopy = where == 1 ? inFile : fillOf((kind >> 4) & 3);
    if (where != 1) file = lostblock::lose(file, offset, length, inFile, seed);
    if (where != 0) copy = lostblock::lose(copy, offset, length, inCopy, seed ^ 0x5bd1e995u);
  }
  fuzz::put(kPath, file);
  platform::fs::createFolder("\\Storage Card\\Backup");
  fuzz::put(kBackup, copy);

  Parameter p;
  p.boardFlag = 1;
  p.channelName = "1";
  p.ParameterList.assign(g.items);
  p.serialNumber = g.serial;
  p.externalSerialNumber = g.externalSerial;
  p.pileLabel = g.pile;
  p.savedTestMark = g.mark;
  p.versionText = g.version;  // as a start sets it before the take-up
  std::vector<TestRecord> records;
  fuzz::check(JDQFile::LoadTestFile(kPath, records) == 1, "a test file that lost blocks does not load");
  fuzz::check(JDQFile::MendTestCopies(kPath, records, p), "the take-up refused a test file that lost blocks");
  fuzz::check(p.backupCopy.setAside.empty(), "the test's own copy was set aside");
  const std::string mended = fuzz::read(kPath), copyMended = fuzz::read(kBackup);
  // The two end alike, but for a record among the readings that each lost part of and no join made
  // whole: neither is written over the other's, and the copy keeps what it held (of a header record,
  // what a reading writes there: its texts are the test's in both).
  auto apartOnlyWhereBothLost = [&](const std::string& a, const std::string& b, const char* what) {
    fuzz::check(a.size() == b.size(), what);
    for (std::size_t k = 0; k * kRec < a.size(); ++k) {
      if (a.compare(k * kRec, kRec, b, k * kRec, kRec) == 0) continue;
      const std::string own = b.substr(k * kRec, kRec), held = recordAt(copy, k);
      const bool kept = held.size() == kRec && lostblock::keptAsHeld(own, held, k);
      fuzz::check(heldIn(file, writtenFile, k) != Held::Written && heldIn(copy, writtenCopy, k) != Held::Written && kept &&
                      named(p.backupCopy.damagedRecords, k),
                  what);
    }
  };
  apartOnlyWhereBothLost(mended, copyMended, "file and copy differ after the take-up");
  fuzz::check(mended.size() % kRec == 0, "the mended file holds a torn record");
  const std::size_t count = mended.size() / kRec;
  fuzz::check(records.size() == count + 1, "the list is not the mended file");
  const bool doubts = !p.backupCopy.settingsInDoubt.empty();

  // The values the loss brought into each record (not zero, which is what a blank record holds).
  std::vector<std::vector<std::pair<std::size_t, std::string>>> lostValues(std::max(file.size(), copy.size()) / kRec + 2);
  bool lostInBoth = false;
  const std::size_t either = std::max(file.size(), copy.size()) / kRec;
  for (std::size_t k = 0; k < either; ++k) {
    const Held f = heldIn(file, writtenFile, k), c = heldIn(copy, writtenCopy, k);
    const std::string wf = recordAt(writtenFile, k), wc = recordAt(writtenCopy, k);
    const std::string now = recordAt(mended, k);
    for (const auto& [held, lost, written] : {std::tuple{f, recordAt(file, k), wf}, std::tuple{c, recordAt(copy, k), wc}}) {
      if (held != Held::Lost) continue;
      for (std::size_t v = 0; v < kValues; ++v) {
        const std::size_t at = valueOffset(v);
        if (lost.compare(at, 4, written, at, 4) != 0 && lost.compare(at, 4, std::string(4, '\0')) != 0)
          lostValues[k].emplace_back(at, lost.substr(at, 4));
      }
    }
    // Where the one lost the record and the other holds it as written: the written one, in both
    // files and in memory. But of two files a reading apart, what the later's last reading wrote anew
    // the earlier holds older, no mend for the later's: a reading only the later holds is nothing of
    // the earlier's, and of another record only the bytes the two writes hold alike are, but for the
    // running state's texts, which are given again where the later lost them (where the later lost its
    // last reading's marks too, nothing tells which is the later: so wherever either lost them).
    const std::string* whole = f == Held::Lost && c == Held::Written   ? &wc
                               : c == Held::Lost && f == Held::Written ? &wf
                                                                       : nullptr;
    const bool apartWrites = whole != nullptr && (behind == 1 || behind == 2);
    if (apartWrites && (whole == &wc ? behind == 1 : behind == 2) && readingMarker(wf) != readingMarker(wc)) whole = nullptr;
    std::vector<bool> alike(kRec, true);  // (a text as a whole)
    for (std::size_t i = 0; apartWrites && i < kRec; ++i) alike[i] = wf[i] == wc[i];
    auto unlike = [&](std::size_t at, std::size_t size) { std::fill_n(alike.begin() + static_cast<std::ptrdiff_t>(at), size, false); };
    for (const auto& [at, size] : kTexts)
      if (apartWrites && wf.compare(at, size, wc, at, size) != 0) unlike(at, size);
    for (const auto& [record, field] : header_table::kRunningStateTexts)
      if (apartWrites && static_cast<std::size_t>(record) == k) unlike(kTexts[field - 1].first, kTexts[field - 1].second);
    auto sameBut45 = [&](const std::string& a, const std::string& b) {
      if (a == b) return true;
      if (apartWrites && a.size() == kRec && b.size() == kRec) {
        for (std::size_t i = 0; i < kRec; ++i)
          if (a[i] != b[i] && alike[i] && !(doubts && k == 45 && i >= 122 && i < 182)) return false;
        return true;
      }
      return doubts && k == 45 && a.size() == kRec && b.size() == kRec && a.compare(0, 122, b, 0, 122) == 0 &&
             a.compare(182, kRec - 182, b, 182, kRec - 182) == 0;
    };
    // A record each lost part of is told, unless the two made it whole again as it was written.
    lostInBoth = lostInBoth || (f == Held::Lost && c == Held::Lost && !sameBut45(now, wf) && !sameBut45(now, wc));
    // (An empty record past the readings that both lost the last of goes with the end of the file.)
    if (whole != nullptr && now.empty() && k >= count && whole->compare(0, 5, "11111") == 0) whole = nullptr;
    if (whole != nullptr) {
      fuzz::check(sameBut45(now, *whole), "a record one file lost is not the other's written one");
      fuzz::check(sameBut45(encoded(records[k]), *whole), "a record one file lost is not the written one in memory");
    }
    // Lost in neither, and alike in both: as it was written (a tail past the readings may be cut).
    if (f == Held::Written && c == Held::Written && wf == wc && !now.empty()) {
      fuzz::check(sameBut45(now, wf), "a record neither file lost changed");
    }
    // A reading either holds as written stays: the written one, or where the other changed it but not
    // unmistakably, that one's.
    if ((f == Held::Written && readingMarker(wf)) || (c == Held::Written && readingMarker(wc))) {
      fuzz::check(k < count, "a reading held as written was dropped");
      const std::string lf = recordAt(file, k), lc = recordAt(copy, k);
      fuzz::check((f == Held::Written && sameRecorded(now, wf)) || (c == Held::Written && sameRecorded(now, wc)) ||
                      (f == Held::Doubtful && sameRecorded(now, lf)) || (c == Held::Doubtful && sameRecorded(now, lc)),
                  "a reading held as written is not in the mended file");
    }
    // A reading whose marker either holds as written stays among the readings (damaged, where it lost
    // other bytes): it is never dropped for the next reading to take its record.
    auto markerHeld = [&](const std::string& lost, const std::string& written) {
      return readingMarker(written) && lost.size() == kRec && lost.compare(0, 5, written, 0, 5) == 0;
    };
    if (markerHeld(recordAt(file, k), wf) || markerHeld(recordAt(copy, k), wc))
      fuzz::check(k < count, "a reading whose marker is held was dropped");
  }
  fuzz::check(!lostInBoth || !p.backupCopy.damagedRecords.empty(), "a record lost in both was not told");

  // No lost value in memory, but in a record that shows itself damaged: a record holds none of the
  // values its own record lost; the end record (a copy of the last one, with the marks of an empty
  // record) none of those of the last one either.
  auto holdsLostValue = [&](const TestRecord& r, std::size_t k) {
    const std::string bytes = encoded(r);
    for (std::size_t j = k > 0 ? k - 1 : 0; j <= k && j < lostValues.size(); ++j) {
      if (j < k && k + 1 < records.size()) continue;
      for (const auto& [at, lost] : lostValues[j])
        if (bytes.compare(at, 4, lost) == 0) return true;
    }
    return false;
  };
  for (std::size_t k = 0; k < records.size(); ++k)
    if (!record_values::isDamaged(records[k]))
      fuzz::check(!holdsLostValue(records[k], k), "a value of lost bytes reached a record in memory");

  // The next reading, as the recording fills it, goes over the end record; the records before it stay.
  const std::size_t k = records.size() - 1;
  TestRecord& r = records[k];
  std::memcpy(r.marker, "12:34", 5);
  std::memcpy(r.stepMark, "12:34", 5);
  std::memset(r.time, 0, sizeof r.time);
  r.time[0] = '7';
  for (int v = 0; v < 10; ++v) r.valuesA[v] = r.valuesB[v] = static_cast<float>(v) + 0.5f;
  r.valuesA[record_values::kTakenMinutes] = 7.0f;
  std::memset(r.tail2, 0, sizeof r.tail2);
  records.push_back(JDQFile::BlankTestRecord());
  fuzz::check(JDQFile::WriteReading(kPath, static_cast<int>(k), false, records, p) == 1,
              "the next reading cannot be written");
  const std::string after = fuzz::read(kPath);
  fuzz::check(after.compare(0, k * kRec, mended, 0, k * kRec) == 0, "an earlier record changed with the next reading");
  // The next reading writes both alike: they stay apart only where the take-up left them so.
  const std::string copyAfter = fuzz::read(kBackup);
  fuzz::check(copyAfter.size() == after.size(), "file and copy differ after the next reading");
  for (std::size_t j = 0; j * kRec < after.size(); ++j)
    fuzz::check(after.compare(j * kRec, kRec, copyAfter, j * kRec, kRec) == 0 ||
                    (j < count && mended.compare(j * kRec, kRec, copyMended, j * kRec, kRec) != 0),
                "file and copy differ after the next reading");
  TestRecord back;
  JDQFile::DecodeTestRecord(reinterpret_cast<const byte*>(after.data() + k * kRec), false, back);
  records.pop_back();
  fuzz::check(!holdsLostValue(back, k), "a value of lost bytes reached the next reading");
}

// ---- arbitrary bytes ----------------------------------------------------------------------------

void bytesMode(const std::uint8_t* data, std::size_t size) {
  fuzz::freshRoot();
  const std::vector<std::string> in = fuzz::parts(data + 1, size - 1, 3);
  // The file is the first part repeated up to 80 records, so that loads happen often.
  std::string file = in[0];
  if (!file.empty())
    while (file.size() < 80 * kRec) file += in[0];
  fuzz::put(kPath, file);
  if (!in[1].empty()) fuzz::put(filejournal::JournalPath(kPath), in[1]);
  platform::fs::createFolder("\\Storage Card\\Backup");
  if (!in[2].empty()) fuzz::put(kBackup, in[2]);

  Parameter p;
  p.boardFlag = 1;
  std::vector<TestRecord> records;
  const int loaded = JDQFile::LoadTestFile(kPath, records);
  const long long length = platform::fs::fileSize(kPath);
  fuzz::check(length <= static_cast<long long>(file.size()), "a load grew the test file");
  if (loaded != 1) {
    fuzz::check(records.empty(), "a file that did not load filled the list");
    return;
  }
  const std::size_t whole = static_cast<std::size_t>(length) / kRec;
  fuzz::check(records.size() == whole + 1 && records.size() <= JDQFile::kMaxTestRecords + 2u, "records loaded");

  // The take-up of the loaded file with its copy. A copy of another test is set aside whole (".old")
  // and nothing of it is mixed in.
  const std::string before = fuzz::read(kPath), copyBefore = fuzz::read(kBackup);
  const bool taken = JDQFile::MendTestCopies(kPath, records, p);
  const bool setAside = !p.backupCopy.setAside.empty();
  if (setAside) fuzz::check(fuzz::read(kBackup + ".old") == copyBefore, "the copy set aside is not the copy");
  // A copy that could not be read is set aside and made again from the test file.
  const bool madeAgain = setAside && p.backupCopy.setAside.back().unreadable;
  if (!taken) {
    fuzz::check(fuzz::read(kPath) == before && (setAside || fuzz::read(kBackup) == copyBefore),
                "a take-up that failed changed a file");
    return;
  }
  const std::string mended = fuzz::read(kPath);
  fuzz::check(mended.size() % kRec == 0, "the mended file holds a torn record");
  fuzz::check(records.size() == mended.size() / kRec + 1, "the list is not the mended file");
  if (madeAgain) fuzz::check(fuzz::read(kBackup) == mended, "the copy made again is not the test file");
  const bool copyUsable = !setAside && platform::fs::isFile(kBackup) &&
                          copyBefore.size() <= (JDQFile::kMaxTestRecords + 1u) * kRec;
  if (copyUsable) {
    // The two end alike but for records that both held whole and differently where nothing told which
    // was right, or that each held damaged: each keeps its own then, and the operator is told each.
    const std::string copyNow = fuzz::read(kBackup);
    fuzz::check(copyNow.size() == mended.size(), "file and copy differ in length after the take-up");
    for (std::size_t k = 0; k * kRec < mended.size(); ++k)
      if (mended.compare(k * kRec, kRec, copyNow, k * kRec, kRec) != 0)
        fuzz::check(named(p.backupCopy.differingRecords, k) || named(p.backupCopy.damagedRecords, k),
                    "file and copy differ after the take-up, untold");
  }
  if (records.size() > JDQFile::kMaxTestRecords + 1u) return;  // a full file takes no next reading

  // The next reading goes over the end record; the records before it stay as they are.
  const std::string copyMended = fuzz::read(kBackup);
  const int k = static_cast<int>(records.size()) - 1;
  std::memcpy(records[static_cast<std::size_t>(k)].marker, "12:34", 5);
  records.push_back(JDQFile::BlankTestRecord());
  fuzz::check(JDQFile::WriteRecord(kPath, k, records, p) == 1, "the next reading cannot be written");
  const std::string after = fuzz::read(kPath);
  const std::size_t kept = static_cast<std::size_t>(k) * kRec;
  fuzz::check(after.size() >= kept + kRec, "the reading is not in the file");
  fuzz::check(after.compare(0, kept, mended, 0, kept) == 0, "an earlier record changed");
  fuzz::check(after.compare(kept, kRec, encoded(records[static_cast<std::size_t>(k)])) == 0, "the reading is not as recorded");
  const std::string copy = fuzz::read(kBackup);
  const std::size_t copyKept = std::min(copyMended.size() / kRec * kRec, kept);
  fuzz::check(copy.compare(0, copyKept, copyMended, 0, copyKept) == 0, "an earlier record of the copy changed");

  std::vector<TestRecord> again;
  fuzz::check(JDQFile::LoadTestFile(kPath, again) == 1, "the file no longer loads");
  fuzz::check(std::memcmp(again[static_cast<std::size_t>(k)].marker, "12:34", 5) == 0, "the reading does not load back");
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  genuine();  // recorded first: the instrument that records it takes the device root while it runs
  if (size == 0) return 0;
  if (data[0] % 2 == 0) blocksMode(data, size);
  else bytesMode(data, size);
  return 0;
}
