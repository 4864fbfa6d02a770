// The upload queue files: a reload takes every whole slot that is a record still to send, in order (a
// damaged slot is left out); appending a record and acknowledging the head keep every other slot byte
// for byte (an acknowledged slot only gets "OVER"), and the file's slots are counted as they stand.
#include <cstring>

#include "model/datafiles.h"
#include "model/journal.h"
#include "model/parameter.h"
#include "tests/fuzz/fuzz_root.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::freshRoot();
  const std::vector<std::string> in = fuzz::parts(data, size, 2);
  const std::string path = "\\Storage Card\\T1.gps";
  fuzz::put(path, in[1]);
  if (!in[0].empty()) fuzz::put(filejournal::JournalPath(path), in[0]);

  Parameter p;
  p.boardFlag = 1;
  p.testRunning = 1;
  {
    std::lock_guard<std::mutex> lock(p.queueLock);
    p.moduleQueuePath = path;
  }
  fuzz::check(JDQFile::LoadQueueFile("", 0, 0, p) == 1, "the queue file does not load");
  const std::string file = fuzz::read(path);
  fuzz::check(file.size() <= in[1].size(), "a load grew the queue file");
  std::size_t expected = 0;
  int damaged = 0;
  for (std::size_t at = 0; at + kQueueRecordSize <= file.size(); at += kQueueRecordSize) {
    const std::string slot = file.substr(at, kQueueRecordSize);
    if (fuzz::recordSlot(slot)) ++expected;
    if (fuzz::damagedSlot(slot)) ++damaged;
  }
  fuzz::check(p.moduleQueue.size() == expected, "the records to send and the queue differ");
  JDQFile::QueueSlotCounts counts;
  fuzz::check(JDQFile::CountQueueSlots(path, counts) && counts.unsent == static_cast<int>(expected) &&
                  counts.damaged == damaged,
              "the counted slots are not the file's");
  if (p.moduleQueue.size() > 256) return 0;

  // One more record, then the head acknowledged.
  {
    std::lock_guard<std::mutex> lock(p.queueLock);
    p.queueBuild.fill(0x41);
  }
  const std::size_t slots = file.size() / kQueueRecordSize;
  fuzz::check(JDQFile::EnqueueRecord(p, 0) == 1, "a record cannot be queued");
  std::int64_t head = -1;
  {
    std::lock_guard<std::mutex> lock(p.queueLock);
    head = p.moduleQueue.front().slot;
  }
  fuzz::check(JDQFile::AcknowledgeHead(p, 0) == 1, "the head cannot be acknowledged");
  const std::string after = fuzz::read(path);
  fuzz::check(after.size() == (slots + 1) * kQueueRecordSize, "the queue file did not grow by one slot");
  for (std::size_t i = 0; i < slots; ++i) {
    const std::size_t at = i * kQueueRecordSize;
    if (static_cast<std::int64_t>(i) == head) {
      fuzz::check(after.compare(at, 4, "OVER") == 0 && after.compare(at + 4, kQueueRecordSize - 4, file, at + 4, kQueueRecordSize - 4) == 0,
                  "the acknowledged slot is not marked alone");
    } else {
      fuzz::check(after.compare(at, kQueueRecordSize, file, at, kQueueRecordSize) == 0, "another slot changed");
    }
  }
  return 0;
}
