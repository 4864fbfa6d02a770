// What the running test's files take once they take writes again after refusing them (a card
// read-only, full, its backup folder refusing): each file ends byte for byte as it would have ended had
// it taken every write (readings, the running header texts with them, a manual record, the operator's
// header edits), whatever came meanwhile (a text that memory alone holds, a reading over a manual
// record, a reading count that jumped), and takes what it owes as one set of writes, with a handful of
// flushes whatever the length.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "model/datafiles.h"
#include "model_fixture.h"
#include "platform/fs/fs.h"
#include "tests/failing_card.h"

namespace fs = platform::fs;

namespace {

constexpr std::size_t kRec = kTestRecordDiskSize;

// One step of a test's writes, the same for the test that refuses writes for a while and for the one
// that takes them all.
struct Step {
  enum Kind { Reading, ManualRecord, EditAndWriteAll, EditAndWriteOne, MemoryOnly, CountJumps } kind;
  int record = 0;  // the header record an edit changes
  int value = 0;
};

std::vector<Step> script(unsigned seed, int steps) {
  std::mt19937 rng(seed);
  std::vector<Step> out;
  for (int i = 0; i < steps; ++i) {
    const int roll = static_cast<int>(rng() % 100);
    Step s{Step::Reading};
    if (roll >= 60) s.kind = Step::ManualRecord;
    if (roll >= 70) s.kind = Step::EditAndWriteAll;
    if (roll >= 80) s.kind = Step::EditAndWriteOne;
    if (roll >= 88) s.kind = Step::MemoryOnly;
    if (roll >= 97) s.kind = Step::CountJumps;
    s.record = static_cast<int>(rng() % kHeaderRecordCount);
    s.value = static_cast<int>(rng() % 100000);
    out.push_back(s);
  }
  return out;
}

struct RunningTest {
  Parameter p;
  std::vector<TestRecord> list;
  int next = 0;  // the record of the next reading

  void start(const std::string& path) {
    p.boardFlag = 1;
    p.testFilePath = path;
    for (int k = 0; k < kHeaderRecordCount; ++k) {
      TestRecord r = JDQFile::BlankTestRecord();
      std::snprintf(r.text1, 20, "h1-%d", k);
      std::snprintf(r.text3, 60, "h3-%d", k);
      list.push_back(r);
    }
    ASSERT_EQ(JDQFile::CreateTestFile(path, list, p), 1);
    p.testRunning = 1;
  }

  void putReading(int k, int value, const char* marker) {
    while (list.size() <= static_cast<std::size_t>(k + 1)) list.push_back(JDQFile::BlankTestRecord());
    TestRecord& r = list[static_cast<std::size_t>(k)];
    std::memcpy(r.marker, marker, 5);
    std::memcpy(r.stepMark, marker, 5);
    std::memcpy(r.time, "00012", 5);
    for (int i = 0; i < 18; ++i) r.valuesA[i] = static_cast<float>(value + i);
    JDQFile::SetEmptyMarks(list[static_cast<std::size_t>(k + 1)]);
  }

  void apply(const Step& s, int n) {
    const std::string& path = p.testFilePath;
    switch (s.kind) {
      case Step::Reading: {
        // The running state goes into its header texts with every reading, the trailing texts with the
        // second.
        std::snprintf(list[31].text2, 20, "%d", next);
        std::snprintf(list[45].text1, 20, "run-%d", s.value);
        if (next == 1) std::snprintf(list[3].tail1, 20, "tail-%d", s.value);
        putReading(next, s.value, "12:34");
        JDQFile::WriteReading(path, next, next == 1, list, p);
        ++next;
        break;
      }
      case Step::ManualRecord:  // taken where the next reading then goes
        putReading(next, s.value, "12:35");
        JDQFile::WriteRecord(path, next, list, p);
        break;
      case Step::EditAndWriteAll:
        std::snprintf(list[static_cast<std::size_t>(s.record)].text3, 60, "edit-%d-%d", n, s.value);
        JDQFile::UpdateAllHeaderTexts(path, 0, list, p);
        break;
      case Step::EditAndWriteOne:
        std::snprintf(list[static_cast<std::size_t>(s.record)].text1, 20, "one-%d", s.value);
        JDQFile::UpdateOneRecordText(path, s.record, list, p);
        break;
      case Step::MemoryOnly:  // as the load coefficient the link keeps in header record 0
        std::snprintf(list[0].text2, 20, "%d.000000", s.value);
        break;
      case Step::CountJumps:  // a reading count that jumped: the reading goes a record further on
        ++next;
        break;
    }
  }
};

// A file's bytes without the test's mark (each test draws its own).
std::string unmarked(std::string bytes) {
  for (std::size_t k = 0; k < kHeaderRecordCount && (k + 1) * kRec <= bytes.size(); ++k)
    std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(k * kRec + 182), 20, '\0');
  return bytes;
}

class WriteBacklogTest : public DeviceRoot {
 protected:
  void SetUp() override {
    DeviceRoot::SetUp();
    useMemoryRoot();
    makeFolder("\\nandflash\\");
    makeFolder("\\Storage Card\\Backup\\");
  }
};

}  // namespace

TEST_F(WriteBacklogTest, AFileThatRefusedWritesEndsAsTheWritesWouldHaveLeftIt) {
  const std::string kTaking = "\\Storage Card\\A.krv", kRefusing = "\\Storage Card\\B.krv";
  const std::filesystem::path card = root_ / "Storage Card";
  const std::filesystem::path file = card / "B.krv", copy = card / "Backup" / "B.krv";
  using State = failingcard::FailingCard::State;
  struct Case {
    const char* name;
    std::vector<std::filesystem::path> places;
    State state;
    int from, to;        // the steps during which the places refuse writes
    bool shorterList;    // the list in memory holds fewer records than the file owes at the write-out
  };
  constexpr int kSteps = 220;
  const Case cases[] = {
      {"the test file, from the start", {file}, State::ReadOnly, 0, 40, false},
      {"the copy, from the start", {copy}, State::Full, 0, 40, false},
      {"both, in the header records", {file, copy}, State::ReadOnly, 10, 70, false},
      {"the copy, past the header", {copy}, State::ReadOnly, 100, 140, false},
      {"the test file, past the header", {file}, State::Full, 90, 150, false},
      {"both, to the end", {file, copy}, State::ReadOnly, 60, kSteps, false},
      {"both, to the end, with a shorter list", {file, copy}, State::Full, 30, kSteps, true},
  };
  for (unsigned seed = 1; seed <= 2; ++seed) {
    const std::vector<Step> steps = script(seed, kSteps);
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.name << ", script " << seed);
      for (const std::string& path : {kTaking, kRefusing}) {
        fs::deleteFile(path);
        fs::deleteFile(path + ".jrn");
        fs::deleteFile("\\Storage Card\\Backup\\" + path.substr(path.rfind('\\') + 1));
        fs::deleteFile("\\Storage Card\\Backup\\" + path.substr(path.rfind('\\') + 1) + ".jrn");
      }
      RunningTest taking, refusing;
      taking.start(kTaking);
      refusing.start(kRefusing);
      failingcard::FailingCard failing(card);
      failing.failAt(c.places);
      fs::ScopedBackend use(failing);
      long long flushesAfter = -1;
      for (int n = 0; n < kSteps; ++n) {
        taking.apply(steps[static_cast<std::size_t>(n)], n);
        failing.state = n >= c.from && n < c.to ? c.state : State::Good;
        const long long flushes = fs::counters().flushes;
        refusing.apply(steps[static_cast<std::size_t>(n)], n);
        if (n >= c.to && flushesAfter < 0 && fs::counters().flushes > flushes)
          flushesAfter = fs::counters().flushes - flushes;
      }
      failing.state = State::Good;
      if (c.to >= kSteps) {
        // What the files owe goes in with the main loop's next try.
        std::vector<TestRecord> list = refusing.list;
        if (c.shorterList) list.resize(kHeaderRecordCount);
        const long long flushes = fs::counters().flushes;
        EXPECT_TRUE(JDQFile::WriteBacklogs(kRefusing, list, refusing.p));
        flushesAfter = fs::counters().flushes - flushes;
      }
      EXPECT_TRUE(refusing.p.procedure.fileBacklog.empty());
      EXPECT_TRUE(refusing.p.procedure.copyBacklog.empty());
      // One set of writes a file, whatever it owed: its journal entry, its records (and the journal's
      // folder entry where the journal is new).
      EXPECT_LE(flushesAfter, 6) << "flushes of the write that took what the files owed";
      std::string want, got, gotCopy;
      ASSERT_TRUE(fs::readFile(kTaking, want));
      ASSERT_TRUE(fs::readFile(kRefusing, got));
      ASSERT_TRUE(fs::readFile("\\Storage Card\\Backup\\B.krv", gotCopy));
      want = unmarked(want);
      got = unmarked(got);
      std::size_t at = 0;
      while (at < want.size() && at < got.size() && want[at] == got[at]) ++at;
      EXPECT_TRUE(got == want) << "the test file differs from one that took every write at record " << at / kRec
                               << ", offset " << at % kRec << " (" << got.size() / kRec << " records, "
                               << want.size() / kRec << " wanted)";
      EXPECT_TRUE(unmarked(gotCopy) == want) << "the copy differs from a file that took every write";
    }
  }
}
