// The parts of the test data file's routines that the take-up of a running test shares with the
// writers: the record layout's offsets, what a stored record is, whose test a file tells, the set of
// writes that brings a file to the list's records, and the setting aside of another test's copy.
// Internal to the model's test-file sources.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/datafiles.h"
#include "model/parameter.h"

namespace testfile_parts {

inline constexpr std::size_t kRec = kTestRecordDiskSize;         // 311
inline constexpr std::size_t kOldRec = kTestRecordOldDiskSize;   // 267
inline constexpr std::size_t kTextsOffset = 82;                  // text1, text2, text3: 100 bytes
inline constexpr std::size_t kTextsSize = 100;
inline constexpr std::size_t kTail1Offset = 271;                 // tail1: 20 bytes
inline constexpr std::size_t kTail1Size = 20;
inline constexpr std::size_t kText1Offset = 82, kText3Offset = 122, kText4Offset = 182;
inline constexpr std::size_t kMarkSize = 20;                     // the test's mark in text4
// The texts of a record, as offset and size: text1, text2, text3, text4 (the test's mark) and tail1.
// The header's settings stand in the first three.
inline constexpr std::pair<std::size_t, std::size_t> kTextFields[] = {{82, 20}, {102, 20}, {122, 60}, {182, 20}, {271, 20}};
inline constexpr int kSettingTexts = 3;
inline constexpr std::size_t kHeader = kHeaderRecordCount;

// A test file of the older layout (267-byte records), named by its "kbx" suffix.
bool oldLayout(const std::string& path);

// One record of the list in the 311-byte file layout.
std::string encodeRecord(const TestRecord& r);

// A byte range of a record of the list to bring into a file: `whole` ranges are whole records, which
// are added when the file does not hold them yet; the others (texts) are written only into records the
// file holds.
struct Range {
  int record = 0;
  std::size_t offset = 0;
  std::size_t size = kRec;
  bool whole = true;
};

// The records a set of writes brings into a file: record k's bytes in the file's layout, for k below
// `count`. The list's records, or those with what a file owes brought in.
struct Source {
  std::size_t count = 0;
  std::function<std::string(std::size_t)> bytes;
};
Source listSource(const std::vector<TestRecord>& records);

// Brings the ranges of one file (the test file or its copy) to the source's bytes in one set of writes:
// a range of a record the file holds is overwritten only where its bytes differ from the file's (all
// such overwrites through one journal entry); a record past the file's whole records that a range
// reaches is added whole at its own offset, with every record from the first missing one before it, so
// the file never holds a gap. One flush of the file for all of it.
enum class Written { NotOpened, Failed, Done };
Written writeRanges(const std::string& path, const std::vector<Range>& ranges, const Source& source);
Written writeRanges(const std::string& path, const std::vector<Range>& ranges, const std::vector<TestRecord>& records);
// The same for a mend, all or none: a set that fails is taken back out, so the file holds what it held
// when it was read (`held`).
bool writeMend(const std::string& path, const std::vector<Range>& ranges, const std::vector<TestRecord>& records,
               const std::string& held);
// What a file owes (WriteBacklog): the ranges of the list's records that a write did not bring into it
// join it (over what it owed of those bytes before); the ranges it owes; the records as the file takes
// them with what it owes (the list's past what it owes, an empty record past the list); a file's bytes
// (its whole records) with what it owes brought in.
void owe(WriteBacklog& backlog, const std::vector<Range>& ranges, const std::vector<TestRecord>& records);
std::vector<Range> owedRanges(const WriteBacklog& backlog);
Source owedSource(const WriteBacklog& backlog, const std::vector<TestRecord>& records);
void broughtIn(std::string& bytes, const WriteBacklog& backlog, const std::vector<TestRecord>& records);
// Cuts the file of `bytes` after its first `count` records when it is longer and the rest holds no
// whole reading (`kinds`: what each of its records is): an end record twice, a torn record, what a
// damaged file held past the readings.
void cutAfter(const std::string& path, const std::string& bytes, std::size_t count,
              const std::vector<JDQFile::RecordKind>& kinds);

// The records whose texts carry the running state of a test (rewritten with every reading).
std::vector<int> runningTextRecords();

// Whether a stored record holds a reading: its marker is a time "hh:mm" or a level's first "--:--".
bool holdsReading(std::string_view record);
// Whether stored record k of a test file is whole: a reading or an empty record ("11111") with every
// field as the writers of a test file leave it (JDQFile::KindOfRecord).
bool wholeRecord(std::string_view record, std::size_t k);
inline bool wholeKind(JDQFile::RecordKind kind) {
  return kind == JDQFile::RecordKind::Empty || kind == JDQFile::RecordKind::Reading;
}
// What a stored record is by its marker alone.
JDQFile::RecordKind markedKind(std::string_view record);
// Whether every field of stored record k holds what the writers of a test file leave there: the marker
// and the step mark that repeats it, the time, finite values, texts that end inside their fields and
// the status bytes; with `plausible` also values far inside what a sensor or a minute can be and the
// header's settings in the form their writers give them. k < 0: a record past the header records, or
// one whose place is not known.
bool writtenByLayout(std::string_view record, int k, bool plausible = true);
// Whether text `field` (1-5: text1 to text4, tail1, as kTextFields numbers them) of stored record k is as
// the writers of a test file leave it: it ends inside its field, zero bytes after it; with `plausible`,
// a header record's setting in its form. textsWritten: all five.
bool textWritten(std::string_view record, int k, int field, bool plausible = true);
bool textsWritten(std::string_view record, int k, bool plausible = true);
// What record k is that the test file and its copy hold byte for byte alike: what the program wrote,
// however odd its values, unless its layout holds what no writer leaves there (a block both lost
// alike).
JDQFile::RecordKind kindOfRecordBothHold(std::string_view record, int k);
// Record k of a file's bytes (empty past its whole records).
std::string_view recordAt(const std::string& bytes, std::size_t k);

// Whose test a file's header records tell: the test's mark, and for files without one the texts that
// no running test changes (serial and pile numbers, start date, test type) and the clock times of its
// first readings (two tests of one name, day and type started at different minutes differ there).
struct TestIdentity {
  bool known = false;  // some header record is whole
  std::string mark;    // empty: none kept
  std::array<std::string, 4> fields;
  std::array<bool, 4> fieldKnown{};
  std::array<std::string, kHeader> clocks;  // "hh:mm" of a reading in record k, else empty
};
TestIdentity identityOfBytes(const std::string& bytes);
// Whether two files tell one test. Where either tells nothing (no whole header record) nothing is
// against it.
bool sameTest(const TestIdentity& a, const TestIdentity& b);

// Sets a copy of another test aside in its folder under its name + ".old" (".old2", ...); so too, with
// `unreadable`, a file in the copy's place that the take-up cannot read. True when nothing stands at
// `backup` any more; the name it was given is kept in the channel's `backupCopy`.
bool setAside(const std::string& backup, Parameter& p, bool unreadable = false);

// Brings the ranges into the test file's copy at `backup`: a copy of another test is set aside, a
// missing one made whole (from the test file's own records, and the list's where it lacks them) before
// the ranges go in.
Written bringCopy(const std::string& path, const std::string& backup, const std::vector<Range>& ranges,
                  const std::vector<TestRecord>& records, Parameter& p);
Written bringCopy(const std::string& path, const std::string& backup, const std::vector<Range>& ranges,
                  const std::vector<TestRecord>& records, const Source& source, Parameter& p);

// The texts of a header record (text1 to text4, with the test's mark, and tail1) taken from `from`.
void takeHeaderTexts(std::string& record, std::string_view from);

// A list of a test file's records ends with the record behind its last one: that record again, with
// the marks of an empty record.
void appendEndRecord(std::vector<TestRecord>& records);

}  // namespace testfile_parts
