// The data files of a channel: the test data file with its "Backup\" copy and the header records it
// carries, the running state kept in header texts and the per-second text export, the upload queue
// files, the jack calibration data and jack/sensor lists, and the platform text frame.
//
// All routines return 1 on success and 0 on failure and show no message; the callers decide.
//
// Power safety of the test data file and the queue files: a record that has been written survives a
// power loss whatever moment the power goes. Records added at the end of a file are written at their own
// offset and flushed (a cut leaves at most a partial last record, which a reload ignores and the next
// write overwrites). Every write over bytes already in a file (a reading over its header record or over
// the end record, header text rewrites, "OVER" marks) goes through a small journal beside the file
// (name + ".jrn"): the new bytes are written and flushed there first, then into the file, then the
// journal's entry is marked done; a load or the next write finishes an interrupted one. So each such
// write is either wholly done or not at all.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/parameter.h"

namespace JDQFile {

// ---------------------------------------------------------------------------------------------------
// Test data file: fixed-size records, record k at k x 311 (267 in the older "kbx" layout).

// Encodes one record in the 311-byte file layout / decodes it from the 311- or 267-byte layout.
void EncodeTestRecord(const TestRecord& record, byte* out311);
void DecodeTestRecord(const byte* in, bool oldLayout, TestRecord& record);
// A record holding no reading: marker and stepMark "11111", time "99999", everything else zero.
TestRecord BlankTestRecord();
// Sets the marks of a record without a reading, leaving its other fields.
void SetEmptyMarks(TestRecord& record);

// The "Backup\" copy of a test file: SD-card folder of the board + "Backup\" + the file's name.
std::string BackupPathFor(const std::string& path, int boardFlag);

// Which of the two a write goes to: the test file and then its copy, or one of them alone.
enum class Copies { Both, TestFileOnly, BackupOnly };

// The copy of a write goes to the "Backup\" copy when the SD-card folder exists and something stands at
// the test file's path (nothing there is a set-up not started yet: an older test's copy of that name is
// never written). A copy that does not carry the test's mark (its header records tell another test) is
// set aside under the name + ".old" (".old2", ... when taken) and a new one made; a missing copy is made
// whole, from the test file where that holds every reading, else from the list. What became of the copy
// is kept in the channel's `backupCopy`. The result is the test file's (the copy's for BackupOnly).
//
// A write of the channel's running test that one of the two does not take (a card that is read-only,
// full or out, a folder in the copy's place) is owed by that one (`procedure.fileBacklog`,
// `copyBacklog`): each later write to it goes in together with what it owes, as one set of writes, so
// that it comes to hold what it would have held had it taken every write, and nothing more (a text that
// memory holds and no write carried stays out of both); what it owes is never given up. The copy of a
// test on the card owes what it did not take while the card is out; with no card, a test on the
// internal storage keeps no copy.

// Creates (or empties) the test file with records 0..73 of the list; then the backup copy. The test's
// mark goes into the list's header records first: the start gives every test its own. A copy of
// another test of this name is set aside before the new one is made.
int CreateTestFile(const std::string& path, std::vector<TestRecord>& records, Parameter& parameter);
// Writes list record k at k x 311 in the existing file; then the backup copy. Records missing between
// the file's end and k are written from the list first, so the file never holds a gap.
int WriteRecord(const std::string& path, int k, const std::vector<TestRecord>& records, Parameter& parameter,
                Copies which = Copies::Both);
// Writes what one recorded reading changes, as one set of writes to the file and one to its copy: the
// reading's record k, the end record k + 1 when it lies past the header (k + 1 > 73), the running header
// texts (those of UpdateHeaderTexts) and, with `extraTexts`, tail1 of records 0..15. Overwrites are
// all or none across a power loss; only bytes that differ from the file's are rewritten.
int WriteReading(const std::string& path, int k, bool extraTexts, const std::vector<TestRecord>& records,
                 Parameter& parameter, Copies which = Copies::Both);
// The rewrites below change only the bytes that differ from the file's (all or none across a power loss).
// Rewrites text1, text2, text3 of records 0..73 (`number` is ignored).
int UpdateAllHeaderTexts(const std::string& path, int number, const std::vector<TestRecord>& records,
                         Parameter& parameter, Copies which = Copies::Both);
// Rewrites tail1 of records 0..15 (`number` is ignored).
int UpdateHeaderExtraTexts(const std::string& path, int number, const std::vector<TestRecord>& records,
                           Parameter& parameter, Copies which = Copies::Both);
// Rewrites text1, text2, text3 of records 4, 7, 13, 14, 15, 16, 18, 31 and 41..62 (`number` ignored).
int UpdateHeaderTexts(const std::string& path, int number, const std::vector<TestRecord>& records,
                      Parameter& parameter);
// Writes what the test file at `path` and its copy owe (the channel's backlogs; `records` the test's
// records, for the records before and between those owed that a file lacks), each as one set of
// writes. True when neither owes anything any more. Also for a test that ended, with its backlogs put
// in place of the channel's.
bool WriteBacklogs(const std::string& path, const std::vector<TestRecord>& records, Parameter& parameter);
// Rewrites text1, text2, text3 of record k.
int UpdateOneRecordText(const std::string& path, int k, const std::vector<TestRecord>& records,
                        Parameter& parameter);
// The test's mark in a list's header records (text4, which nothing else of a header record uses), or
// empty when the list has none (a test started before marks were kept).
std::string TestMarkOf(const std::vector<TestRecord>& records);
// Whether the file at `path` tells the test of `records`: the same mark, or for files without marks the
// same serial and pile numbers, start date, test type and clock time of the first reading both hold. A
// file that cannot be read, or holds no whole header record, tells nothing against it.
bool FileTellsTest(const std::string& path, const std::vector<TestRecord>& records);
// The most records a test file can hold (readings and the end record); a longer file is refused.
inline constexpr int kMaxTestRecords = 20000;
// Reads the whole file into the list and appends one end record. A file of fewer than 73 whole
// records, of more than kMaxTestRecords + 1, or one that cannot be opened, leaves the list as it was and
// gives 0.
int LoadTestFile(const std::string& path, std::vector<TestRecord>& records);

// Takes up a running test's file together with its "Backup\" copy (where the SD card holds one), so
// that the two hold the same readings: a power cut between the two writes of a reading, or a write to
// one of them that failed, leaves one a reading behind the other, and a damaged record of one is whole
// in the other. Record by record the better of the two is taken (TakeCopysRecord); when the copy
// reaches further with its readings, the header texts are the copy's (they carry its later running
// state). A record that each lost part of at the card's 512-byte block boundary inside it is joined
// there, where the head of the one and the tail of the other read whole together (a tail that reads
// whole but may have been lost to zeros with its next record's head never goes over a tail the other
// holds whole). Of two files a reading apart, what the later's readings wrote anew is older in the
// other, never a mend for the later's: a reading only the later holds is its own, whole or damaged (a
// last reading whose tail a lost block took stays among the readings, damaged, neither dropped nor
// kept as whole), and the running state's texts (header_table::kRunningStateTexts) and the trailing
// texts of records 0..15 written with the second reading that the later lost are given again as for a
// header record whole in neither (a running state lost so is in doubt, rebuilt from the readings);
// every other record is taken and joined as from two files of the same writes, and no join mixes the
// two writes. A record whole in neither (damaged) costs nothing else of the test:
//  - among the readings it stays as it is held (its reading is lost; an empty record there would end
//    the readings), marked left out in the list, so that nothing is derived from its values;
//  - past the readings (the end record, header records not yet used by a reading) it becomes an empty
//    record, blank but for its marks, so that no byte of it reaches a reading written there later;
//  - a header record takes its texts from the file that holds it whole; where neither does, from the
//    channel's parameter file (the header builder's texts of its items and identity texts, with the
//    test's mark), so that no value read from damaged bytes reaches a setting. What the test uses and
//    only the header records kept (header_table::InDoubtWithoutItsRecord), or every setting when the
//    parameter file does not keep the test's mark, is named in `backupCopy.settingsInDoubt` and given
//    its fallback: the builder's text, the other record of the test's date, the load of the last
//    level's first reading for the control load (not in doubt where the whole running state confirms
//    it) and the running state's previous control load, the levels begun. What is in doubt stays named
//    (header record 45 text3) until the operator goes on with the test, over further take-ups.
// Every damaged record (and the file's damaged last reading) is kept in `backupCopy.damagedRecords`,
// and every record the two hold whole and differently where nothing tells which is right (each keeps
// its own) in `backupCopy.differingRecords`, for the operator to be told. The list runs over the header
// records, the readings and the end record after them. Both files are brought to it, only differing
// records rewritten (all or none across a power loss) and a longer tail that holds no reading cut off;
// `records` becomes the list with one end record appended, as LoadTestFile gives it (an empty
// `records` is built from the files). False, with nothing written and `records` left, when the file
// cannot be read or is longer than any test file, or when not one header record is whole in either
// file: that is no test file to go on with. A file of the older "kbx" layout is taken as loaded (true
// when `records` holds it).
// Only the test's own copy is mixed in: a copy whose header records tell another test (another mark, or
// for files without marks another serial or pile number, start date or test type) is set aside as a
// write finds it, and the test goes on from its own file. So is a file in the copy's place that cannot
// be read (longer than any test file, or refused), which the take-up then makes again whole from the
// test file; a folder there, or a file that cannot be set aside either, is left as it is
// (`backupCopy.copyUnreadable`). A file with no whole header record left tells its test by the mark
// the parameter file keeps (`savedTestMark`), where it keeps one. A mend that cannot be written whole
// into a file leaves that file as it was loaded (`backupCopy.mendNotWritten` for the test file), and
// the recording writes the records it lacks with its next reading.
bool MendTestCopies(const std::string& path, std::vector<TestRecord>& records, Parameter& parameter);
// What one stored record of a test file is: not there (past the file's whole records), damaged (bytes
// no writer leaves: a marker that is none, or anything behind a whole marker that no writer leaves
// there), an empty record ("11111") or a reading. `index`: the record's place in its file, for the
// settings of a header record; -1 when it is not known.
enum class RecordKind { Missing, Damaged, Empty, Reading };
RecordKind KindOfRecord(std::string_view record311, int index = -1);
// Which of the two the take-up keeps for a record: true for the copy's, false for the test file's. A
// reading before an empty record before a damaged or missing one; the file's on a tie. Before the last
// reading of either (`beforeLastReading`) a damaged record is kept rather than an empty one, which
// would end the readings there (the next reading would go over those after it). (Of two files a
// reading apart, the take-up keeps the later's record of a reading the other does not hold.)
bool TakeCopysRecord(RecordKind inFile, RecordKind inCopy, bool beforeLastReading);

// ---------------------------------------------------------------------------------------------------
// Header records: rebuilds the 74 header records of `testRecords` from the channel; sets `fileLoaded`
// and resets the three 12-entry sensor tables. Returns 1.
int BuildHeaderRecords(Parameter& parameter);

// Fills the first trailing text (tail1) of header records 0..13 from other header texts, as the second
// reading of a test does, for readers of the file: the date, the pile label, the jack and sensor set-up
// and the software version text.
void FillHeaderExtraTexts(std::vector<TestRecord>& records, int testType, const std::string& versionText);

// Reads a header text of the list as UTF-8 (empty when the record is missing). field: 1, 2 or 3.
std::string HeaderText(const std::vector<TestRecord>& records, int index, int field);
// Writes a header text (GBK, cut between characters, terminated); nothing when the record is missing.
void SetHeaderText(std::vector<TestRecord>& records, int index, int field, const std::string& utf8);

// ---------------------------------------------------------------------------------------------------
// Upload queue files: 128-byte slots; which = 0 queue 0 (`moduleQueue`, ".gps"), 1 queue 1
// (`boxQueue`, ".gpsw"). Each routine takes the channel's `queueLock`: callers must not hold it.
//
// A whole slot that begins "OVER" (sent) or "0000" is skipped. Every other slot is an upload record
// still to send when IsUploadRecord holds for it, else damaged: a damaged slot is never loaded into a
// queue (so never sent), never marked and never rewritten, is not counted among the records to send,
// and keeps its file (the pending-data dialog lists it apart, and the operator deletes it there).
//
// mode 0 appends the build buffer `queueBuild` as a new slot; the slot's index goes to *slot when given
// (QueueRecord::kNoSlot when the append failed).
// mode 1 marks slot *slot "OVER"; a slot that begins "OVER" or "0000", or *slot == kNoSlot, marks
// nothing. Without a slot (nullptr) it marks the first record still to send.
// Afterwards, when no re-send holds the file, no keep flag is set, no test runs and none of its slots
// is left to send or damaged, the file is deleted and the stored paths that name it emptied (an emptied
// queue in memory does not count). Returns 0 when the file cannot be opened or written.
int WriteQueueFile(const std::string& text, int mode, int which, Parameter& parameter,
                   std::int64_t* slot = nullptr);
// Whether 128 bytes can be an upload record as the record builder leaves every one: they
// begin "GPRS" and byte 127 is the sum of bytes 0..126 modulo 256.
bool IsUploadRecord(const byte* slot128);
// Replaces the queue by the records still to send of its file (damaged slots left out), each element
// carrying its slot index and the file.
int LoadQueueFile(const std::string& text, int number, int which, Parameter& parameter);
// The same from the queue file at `path` (a stored file sent again), the channel's own queue-file
// paths left as they are. Returns 0 when the file cannot be read (the queue is then unchanged).
int LoadQueueFileAt(const std::string& path, int which, Parameter& parameter);
// The whole slots of a queue file that a reload would send, and the damaged ones (neither "OVER" nor
// "0000", nor an upload record).
struct QueueSlotCounts {
  int unsent = 0;
  int damaged = 0;
};
// Counts the slots of a queue file; false, with both counts 0, when the file cannot be read. With the
// three channels, read under their `queueLock`s, so no queue-file write of any channel runs meanwhile
// (callers must not hold them).
bool CountQueueSlots(const std::string& path, QueueSlotCounts& counts, Parameter* const channels[3] = nullptr);
// The slots of a queue file that a reload would send (damaged ones not counted); -1 when the file
// cannot be read. Channels as CountQueueSlots.
int CountPendingSlots(const std::string& path, Parameter* const channels[3] = nullptr);
// Appends the build buffer to the queue file and to the tail of the queue in one step (the element
// carries its slot and the file, or kNoSlot when the file could not take it). Returns the result of the
// file append. With `onlyIntoTheFile` a record the file does not take is not queued either.
int EnqueueRecord(Parameter& parameter, int which, bool onlyIntoTheFile = false);
// Appends records to queue `which` and its queue file (the channel's, or the file at `path` where given),
// after the records that file refused before, all in one write and one flush: each record carries its
// slot, or kNoSlot where the file did not take them (it takes them with the next records it takes).
// Returns 1 when the file took them. With `onlyIntoTheFile` records the file does not take are not
// queued either.
int EnqueueRecords(Parameter& parameter, int which, const std::string* path, const std::vector<QueueBytes>& records,
                   bool onlyIntoTheFile = false);
// Appends records to the queue file at `path` alone (records it refused before, still to send), in one
// write. Returns 0 when the file does not take them.
int AppendToQueueFile(Parameter& parameter, const std::string& path, const std::vector<QueueBytes>& records);
// Appends to queue file `which` the records of its queue that it refused before (a card that took no
// writes) and that are still to send, in their order, in one write. Returns how many it still lacks (0 when it holds
// every one); the file's path goes to *path when given.
int CatchUpQueueFile(Parameter& parameter, int which, std::string* path = nullptr);
// Removes the head of the queue and marks its slot "OVER" in the record's own queue file, in one step.
// Returns 0 when the queue is empty or the mark could not be written.
int AcknowledgeHead(Parameter& parameter, int which);
// Marks slot `slot` "OVER" in the queue file `file` that an accepted record came from (whatever the
// channel's paths name now); a slot already skipped, kNoSlot or a file that is gone marks nothing.
// Then the file is deleted as by WriteQueueFile when nothing holds it and none of its slots is left to
// send or damaged: a re-send or the keep flag holds any file, the channel's running test the files it writes.
// Returns 0 when the mark could not be written.
int MarkQueueRecord(Parameter& parameter, const std::string& file, std::int64_t slot);

// ---------------------------------------------------------------------------------------------------
// Jack calibration data "QJDdat.dat" and the jack/sensor lists "qjd.qjd" / "qjd.cgq" (data root).

// A group with empty names, value 2 = 1000.0, value 3 = 5 and every other value 0.
JackCalibrationGroup DefaultJackGroup();
// Writes groups 0..9 (missing groups as default groups) in the 148-byte layout, replacing the file.
int SaveJackData(const std::vector<JackCalibrationGroup>& list, const Parameter& parameter);
// Reads the file over groups 0, 1, ... of the list; records beyond the list's size are not read.
int LoadJackData(std::vector<JackCalibrationGroup>& list, const Parameter& parameter);
// Selects the calibration group that fits the settings among the groups read from the file and fills
// `selectedJackGroup` and `jackCalibration`. 0 when the file cannot be read or no group fits (a group
// whose values are not all finite numbers, as a damaged file gives, never fits).
int SelectJackGroup(int sensorType, int option, const std::string& sensorText,
                    const std::string& jackText, Parameter& parameter);
// Loads the jack (or sensor) list into `jackSensorList` and copies the first entry with this name and
// number into `currentJack`. 1 when such an entry exists.
int LoadJackSensorLists(const std::string& name, int number, Parameter& parameter);

// ---------------------------------------------------------------------------------------------------
// Platform text frame "$ZRV1.2|...|*XX" + "ZREND&" for the channel's last reading (UTF-8 text; its
// checksum is that of its GBK form, which the sender transmits).
void BuildPlatformText(const Parameter& parameter, std::string& out, int number);
// The checksum of a frame's bytes: sum from the byte after the leading "$" up to the last "|",
// modulo 256 (0 for a frame shorter than two bytes).
int PlatformTextChecksum(const std::string& gbkFrame);

}  // namespace JDQFile

// ---------------------------------------------------------------------------------------------------
// Operations of the main window on a channel with a test in progress (the main window calls them).

// Writes the running state of the test into header texts of `testRecords`. Returns 1.
int UpdateStateRecords(Parameter& parameter);
// Appends the per-second samples of `exportRecords` to the UTF-16LE text files B + ".txt" (even
// positions) and B + "BL.txt" (odd positions), B being the test file path without its extension.
// Returns 1 when both were written, 0 when either could not be opened or written.
int AppendTextExport(Parameter& parameter);
