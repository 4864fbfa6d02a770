/*
 * Loads a saved test file into the channel record, then derives the record counts and a few header
 * settings from it. Damaged records have their header texts cleared before anything reads them, so
 * the counts and settings below never use lost bytes.
 */
#include "model/opened_test.h"

#include <cstring>

#include "model/datafiles.h"
#include "model/header_fields.h"
#include "model/record_values.h"
#include "model/testfile_parts.h"

namespace {

// Finds the index of the first record whose marker (field 0), step mark (field 1) or time (field
// 2) holds the five-character end pattern. With no match it returns the record count, e.g. 12 for
// 12 records.
int firstWith(const std::vector<TestRecord>& records, int field) {
  for (std::size_t k = 0; k < records.size(); ++k) {
    const TestRecord& t = records[k];
    const bool hit = field == 0   ? std::memcmp(t.marker, "11111", 5) == 0
                     : field == 1 ? std::memcmp(t.stepMark, "11111", 5) == 0
                                  : std::memcmp(t.time, "99999", 5) == 0;
    if (hit) return static_cast<int>(k);
  }
  return static_cast<int>(records.size());
}

}  // namespace

void JDQFile::CountRecords(Parameter& p, const std::vector<TestRecord>& records) {
  p.readingCount = firstWith(records, 0);
  p.readingCount2 = firstWith(records, 1);
  p.readingIndex = firstWith(records, 2);
}

bool JDQFile::LoadOpenedTest(Parameter& p, const std::string& path) {
  std::vector<TestRecord> opened;
  // Any result from LoadTestFile other than 1 fails here, before the record is changed.
  if (path.empty() || JDQFile::LoadTestFile(path, opened) != 1) return false;
  if (!testfile_parts::oldLayout(path)) {
    // A record the storage damaged behind a whole marker is a damaged record all the same.
    for (std::size_t k = 0; k + 1 < opened.size(); ++k)
      if (!record_values::isDamaged(opened[k]) &&
          JDQFile::KindOfRecord(testfile_parts::encodeRecord(opened[k]), static_cast<int>(k)) ==
              JDQFile::RecordKind::Damaged)
        record_values::markDamaged(opened[k]);
  }
  // The texts of a header record the storage lost hold no setting of the test: the pages read them
  // as empty, never its bytes as values.
  for (std::size_t k = 0; k < opened.size() && k < static_cast<std::size_t>(kHeaderRecordCount); ++k) {
    TestRecord& h = opened[k];
    if (!record_values::isDamaged(h)) continue;
    std::memset(h.text1, 0, sizeof h.text1);
    std::memset(h.text2, 0, sizeof h.text2);
    std::memset(h.text3, 0, sizeof h.text3);
  }
  p.openedTestRecords = std::move(opened);
  const std::vector<TestRecord>& r = p.openedTestRecords;
  CountRecords(p, r);
  ProcedureState& s = p.procedure;
  const std::size_t n = r.size();
  // Each header read checks the size first, so a shorter file leaves that setting as it was.
  if (n > 69) s.openedStandardCode = header_fields::toInt(r[69].text3);
  if (n > 12) s.openedHeader12 = header_fields::toInt(r[12].text3);
  for (std::size_t g = 0; g < 4; ++g) {
    // Gauges 1–4 come from text1 of records 31–34, and gauges 5–8 from text2 of records 21–24. A
    // damaged header was zeroed above, so its gauge reads as off.
    if (n > 31 + g) s.openedGaugeOn[g] = r[31 + g].text1[0] == '1' ? 1 : 0;
    if (n > 21 + g) s.openedGaugeOn[4 + g] = r[21 + g].text2[0] == '1' ? 1 : 0;
  }
  return true;
}
