// The upload queue files of a channel: 128-byte slots, sent ones marked "OVER", damaged ones left aside.
#include <cstring>
#include <mutex>
#include <string>

#include "model/datafiles.h"
#include "model/journal.h"
#include "platform/fs/fs.h"
#include "platform/text/text.h"

namespace fs = platform::fs;

namespace {

constexpr long long kSlot = static_cast<long long>(kQueueRecordSize);

std::deque<QueueRecord>& queueOf(Parameter& p, int which) { return which == 0 ? p.moduleQueue : p.boxQueue; }
std::string& pathOf(Parameter& p, int which) { return which == 0 ? p.moduleQueuePath : p.boxQueuePath; }

bool skipped(const char* first4) {
  return std::memcmp(first4, "OVER", 4) == 0 || std::memcmp(first4, "0000", 4) == 0;
}

// What a whole slot of a queue file holds: nothing more to send ("OVER" or "0000"), a record still to
// send, or bytes that cannot be a record (damaged), which are never loaded, sent, marked or rewritten.
enum class SlotKind { Skipped, Record, Damaged };
SlotKind kindOf(const char* slot) {
  if (skipped(slot)) return SlotKind::Skipped;
  return JDQFile::IsUploadRecord(reinterpret_cast<const byte*>(slot)) ? SlotKind::Record : SlotKind::Damaged;
}

// Opens the queue file for reading and writing, creating it when missing.
bool openQueueFile(fs::File& f, const std::string& path) {
  if (path.empty() || !filejournal::Recover(path)) return false;
  const unsigned mode = fs::isFile(path) ? fs::File::ReadWrite
                                         : fs::File::ReadWrite | fs::File::Create;
  return f.open(path, mode);
}

// Appends the bytes (whole slots) after the last whole slot (over a partial slot a power loss left), in
// one write and one flush; `first` is the slot the first of them took. Slots that the file did not take
// whole and flushed are cut back out where the file lets it, so that a later append of the same
// records does not put them in twice.
bool appendSlots(const std::string& path, std::string_view bytes, std::int64_t& first) {
  first = QueueRecord::kNoSlot;
  fs::File f;
  if (!openQueueFile(f, path)) return false;
  const long long length = f.length();
  if (length < 0) return false;
  const long long whole = length / kSlot;
  if (f.seek(whole * kSlot) != whole * kSlot || !f.write(bytes) || !f.flush()) {
    if (f.setLength(whole * kSlot)) f.flush();
    return false;
  }
  if (!f.close()) return false;
  first = whole;
  return true;
}

bool appendSlot(const std::string& path, const byte* bytes, std::int64_t& slot) {
  return appendSlots(path, std::string_view(reinterpret_cast<const char*>(bytes), kQueueRecordSize), slot);
}

// Marks slot `slot` (or, with kNoSlot and `firstPending`, the first slot still to send) "OVER".
bool markSlot(const std::string& path, std::int64_t slot, bool firstPending) {
  fs::File f;
  if (!openQueueFile(f, path)) return false;
  const long long length = f.length();
  if (length < 0) return false;
  const long long whole = length / kSlot;
  char head[kQueueRecordSize];
  if (firstPending) {
    slot = QueueRecord::kNoSlot;
    for (long long i = 0; i < whole; ++i) {
      if (f.seek(i * kSlot) != i * kSlot || !f.readExact(head, kQueueRecordSize)) return false;
      if (kindOf(head) == SlotKind::Record) {
        slot = i;
        break;
      }
    }
  } else if (slot >= 0 && slot < whole) {
    if (f.seek(slot * kSlot) != slot * kSlot || !f.readExact(head, 4)) return false;
    if (skipped(head)) slot = QueueRecord::kNoSlot;
  } else {
    slot = QueueRecord::kNoSlot;
  }
  f.close();
  if (slot == QueueRecord::kNoSlot) return true;
  return filejournal::PatchFile(path, {{slot * kSlot, std::string("OVER")}});
}

// The whole slots of a file still to be sent and the damaged ones; false when it cannot be read.
bool countSlots(const std::string& path, JDQFile::QueueSlotCounts& counts) {
  counts = {};
  std::string data;
  if (!filejournal::ReadRecovered(path, data)) return false;
  for (std::size_t at = 0; at + kQueueRecordSize <= data.size(); at += kQueueRecordSize) {
    const SlotKind kind = kindOf(data.data() + at);
    if (kind == SlotKind::Record) ++counts.unsent;
    if (kind == SlotKind::Damaged) ++counts.damaged;
  }
  return true;
}

// True when some whole slot of the file is still to be sent or is damaged (a damaged slot stays in its
// file as it is), or when the file cannot be read (it is then kept).
bool holdsPending(const std::string& path) {
  if (!fs::isFile(path)) return false;
  JDQFile::QueueSlotCounts counts;
  return !countSlots(path, counts) || counts.unsent != 0 || counts.damaged != 0;
}

// True when the channel holds its queue file `path`: a re-send or the keep flag holds any file, a
// running test the files it writes.
bool held(const Parameter& p, const std::string& path) {
  if (p.resendHold.load() != 0 || p.keepQueueFile.load() != 0) return true;
  return p.testRunning.load() != 0 && (platform::text::equalsIgnoreCase(path, p.moduleQueuePath) ||
                                       platform::text::equalsIgnoreCase(path, p.boxQueuePath));
}

// Deletes the queue file when nothing holds it and none of its slots is left to send or damaged; the
// channel's stored paths that name it are emptied. A queue emptied in memory (a module's refusal drops
// its records) keeps a file that still holds unsent records; a damaged slot keeps its file, listed in
// the pending-data dialog until the operator deletes it.
void deleteWhenDone(Parameter& p, const std::string& path) {
  if (path.empty() || held(p, path) || holdsPending(path)) return;
  fs::deleteFile(path);
  filejournal::Discard(path);
  for (std::string* stored : {&p.moduleQueuePath, &p.boxQueuePath})
    if (platform::text::equalsIgnoreCase(*stored, path)) stored->clear();
}

// Marks the slot of a record "OVER" in the record's own file, then lets the file go when it is done.
// A file that is gone (deleted from the pending-data list) is not made again. The caller holds
// queueLock.
int markRecordLocked(Parameter& p, const std::string& file, std::int64_t slot) {
  if (file.empty() || slot == QueueRecord::kNoSlot || !fs::isFile(file)) return 1;
  if (!markSlot(file, slot, false)) return 0;
  deleteWhenDone(p, file);
  return 1;
}

// mode and slot as WriteQueueFile, into the queue file at `path`; the caller holds queueLock.
int writeLocked(int mode, const std::string& path, Parameter& p, std::int64_t* slot) {
  bool ok = true;
  if (mode == 0) {
    std::int64_t s = QueueRecord::kNoSlot;
    ok = appendSlot(path, p.queueBuild.data(), s);
    if (slot) *slot = s;
  } else if (mode == 1) {
    ok = markSlot(path, slot ? *slot : QueueRecord::kNoSlot, slot == nullptr);
  } else {
    fs::File f;
    ok = openQueueFile(f, path);
  }
  if (!ok) return 0;
  deleteWhenDone(p, path);
  return 1;
}

// Replaces the queue `which` by the records still to send of the file at `path` (a damaged slot is
// left out: it is never sent); the caller holds queueLock.
int loadLocked(Parameter& p, int which, const std::string& path) {
  std::string data;
  if (path.empty() || !filejournal::ReadRecovered(path, data)) return 0;
  std::deque<QueueRecord>& queue = queueOf(p, which);
  queue.clear();
  const std::size_t whole = data.size() / kQueueRecordSize;
  for (std::size_t i = 0; i < whole; ++i) {
    const char* at = data.data() + i * kQueueRecordSize;
    if (kindOf(at) != SlotKind::Record) continue;
    QueueRecord r;
    std::memcpy(r.bytes.data(), at, kQueueRecordSize);
    r.slot = static_cast<std::int64_t>(i);
    r.file = path;
    queue.push_back(std::move(r));
  }
  return 1;
}

// Appends to the queue file at `path`, in their order, the records of the queue that it refused before
// and that are still to send, then `records` (added to the tail of the queue, each with its slot, or
// kNoSlot where the file does not take it), all in one write. Returns whether the file took them; with
// `onlyIntoTheFile` records it does not take are not queued either. The caller holds queueLock.
bool appendLocked(Parameter& p, int which, const std::string& path, const std::vector<QueueBytes>& records,
                  bool onlyIntoTheFile) {
  std::deque<QueueRecord>& queue = queueOf(p, which);
  std::vector<QueueRecord*> into;
  for (QueueRecord& earlier : queue)
    if (earlier.slot == QueueRecord::kNoSlot && !earlier.file.empty() && fs::samePath(earlier.file, path))
      into.push_back(&earlier);
  // Queued first, so the file is not taken for an emptied queue.
  for (const QueueBytes& bytes : records) {
    QueueRecord r;
    r.bytes = bytes;
    r.file = path;
    queue.push_back(std::move(r));
  }
  for (std::size_t i = queue.size() - records.size(); i < queue.size(); ++i) into.push_back(&queue[i]);
  if (into.empty()) return true;
  std::string bytes;
  bytes.reserve(into.size() * kQueueRecordSize);
  for (const QueueRecord* r : into) bytes.append(reinterpret_cast<const char*>(r->bytes.data()), kQueueRecordSize);
  std::int64_t first = QueueRecord::kNoSlot;
  const bool taken = !path.empty() && appendSlots(path, bytes, first);
  if (taken) {
    for (QueueRecord* r : into) r->slot = first++;
  } else if (onlyIntoTheFile) {
    queue.erase(queue.end() - static_cast<std::ptrdiff_t>(records.size()), queue.end());
  }
  if (taken && !records.empty()) deleteWhenDone(p, path);
  return taken;
}

// How many records of queue `which` the queue file at `path` still lacks.
int lackingLocked(Parameter& p, int which, const std::string& path) {
  int lacking = 0;
  for (const QueueRecord& r : queueOf(p, which))
    if (r.slot == QueueRecord::kNoSlot && !r.file.empty() && fs::samePath(r.file, path)) ++lacking;
  return lacking;
}

}  // namespace

namespace JDQFile {

int CatchUpQueueFile(Parameter& p, int which, std::string* path) {
  if (which != 0 && which != 1) return 0;
  std::lock_guard<std::mutex> lock(p.queueLock);
  const std::string file = pathOf(p, which);
  if (path) *path = file;
  appendLocked(p, which, file, {}, false);
  return lackingLocked(p, which, file);
}

bool IsUploadRecord(const byte* slot) {
  if (std::memcmp(slot, "GPRS", 4) != 0) return false;
  unsigned sum = 0;
  for (std::size_t i = 0; i + 1 < kQueueRecordSize; ++i) sum += slot[i];
  return static_cast<byte>(sum & 0xFF) == slot[kQueueRecordSize - 1];
}

int WriteQueueFile(const std::string&, int mode, int which, Parameter& p, std::int64_t* slot) {
  if (which != 0 && which != 1) return 0;
  std::lock_guard<std::mutex> lock(p.queueLock);
  return writeLocked(mode, pathOf(p, which), p, slot);
}

int LoadQueueFile(const std::string&, int, int which, Parameter& p) {
  if (which != 0 && which != 1) return 0;
  std::lock_guard<std::mutex> lock(p.queueLock);
  return loadLocked(p, which, pathOf(p, which));
}

int LoadQueueFileAt(const std::string& path, int which, Parameter& p) {
  if (which != 0 && which != 1) return 0;
  std::lock_guard<std::mutex> lock(p.queueLock);
  return loadLocked(p, which, path);
}

bool CountQueueSlots(const std::string& path, QueueSlotCounts& counts, Parameter* const channels[3]) {
  if (channels == nullptr || !channels[0] || !channels[1] || !channels[2]) return countSlots(path, counts);
  std::scoped_lock lock(channels[0]->queueLock, channels[1]->queueLock, channels[2]->queueLock);
  return countSlots(path, counts);
}

int CountPendingSlots(const std::string& path, Parameter* const channels[3]) {
  QueueSlotCounts counts;
  return CountQueueSlots(path, counts, channels) ? counts.unsent : -1;
}

int EnqueueRecord(Parameter& p, int which, bool onlyIntoTheFile) {
  if (which != 0 && which != 1) return 0;
  std::lock_guard<std::mutex> lock(p.queueLock);
  return appendLocked(p, which, pathOf(p, which), {p.queueBuild}, onlyIntoTheFile) ? 1 : 0;
}

int EnqueueRecords(Parameter& p, int which, const std::string* path, const std::vector<QueueBytes>& records,
                   bool onlyIntoTheFile) {
  if (which != 0 && which != 1) return 0;
  std::lock_guard<std::mutex> lock(p.queueLock);
  return appendLocked(p, which, path ? *path : pathOf(p, which), records, onlyIntoTheFile) ? 1 : 0;
}

int AppendToQueueFile(Parameter& p, const std::string& path, const std::vector<QueueBytes>& records) {
  std::lock_guard<std::mutex> lock(p.queueLock);
  std::string bytes;
  for (const QueueBytes& r : records) bytes.append(reinterpret_cast<const char*>(r.data()), kQueueRecordSize);
  std::int64_t first = QueueRecord::kNoSlot;
  return !path.empty() && appendSlots(path, bytes, first) ? 1 : 0;
}

int AcknowledgeHead(Parameter& p, int which) {
  if (which != 0 && which != 1) return 0;
  std::lock_guard<std::mutex> lock(p.queueLock);
  std::deque<QueueRecord>& queue = queueOf(p, which);
  if (queue.empty()) return 0;
  const QueueRecord head = std::move(queue.front());
  queue.pop_front();
  return markRecordLocked(p, head.file, head.slot);
}

int MarkQueueRecord(Parameter& p, const std::string& file, std::int64_t slot) {
  std::lock_guard<std::mutex> lock(p.queueLock);
  return markRecordLocked(p, file, slot);
}

}  // namespace JDQFile
