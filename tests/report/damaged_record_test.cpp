// A damaged record among the readings of the test a page shows, in the running test's list (marked
// left out, as the take-up keeps it) and in a test file opened for viewing (loaded as the file holds
// it): the record table says "损坏" in its row and shows none of its bytes; the load-settlement and
// summary tables, the curve points and the chart hold exactly what they hold for the readings without
// it.
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "model/helpers.h"
#include "model/opened_test.h"
#include "pages_fixture.h"
#include "platform/fs/fs.h"
#include "platform/ui/driver.h"
#include "tests/model/readings_fixture.h"

using namespace pages_fixture;
using Cells = std::vector<std::string>;
namespace fsys = std::filesystem;

namespace {

// Two levels of four readings each, opened by their step records; gauges 1 and 2 (downward in a
// self-balanced test) and 3 and 4 (upward) each read a little apart.
std::vector<TestRecord> WholeReadings() {
  auto g = [](float down, float up) { return std::array<float, 8>{down, down + 0.02f, up, up + 0.04f}; };
  return {Reading("--:--", 100, g(0.50f, 0.20f)), Reading("08:00", 100, g(0.50f, 0.20f)),
          Reading("08:05", 100, g(0.80f, 0.30f)), Reading("08:15", 100, g(1.10f, 0.40f)),
          Reading("--:--", 200, g(1.10f, 0.40f)), Reading("08:20", 200, g(1.50f, 0.60f)),
          Reading("08:25", 200, g(1.60f, 0.70f)), Reading("08:35", 200, g(1.65f, 0.75f))};
}

// The records of the list that are damaged: one inside the first level, one where the second level's
// first reading stands, one after the last reading.
constexpr std::size_t kDamaged[] = {2, 6, 10};

struct Shown {
  std::vector<Cells> records, settlement, summary;
  std::vector<float> points;  // the four point lists of the curves, value by value
  std::vector<ui::Point> chart[4];
  std::vector<int> stepLoads;
};

template <class T>
void Append(std::vector<float>& out, const std::vector<T>& list) {
  static_assert(sizeof(T) % sizeof(float) == 0);
  const std::size_t at = out.size();
  out.resize(at + list.size() * sizeof(T) / sizeof(float));
  if (!list.empty()) std::memcpy(out.data() + at, list.data(), list.size() * sizeof(T));
}

class DamagedRecord : public PageTest {
 protected:
  void SetUp() override {
    PageTest::SetUp();
    root_ = fsys::temp_directory_path() / ("damaged_record_test_" + std::to_string(::getpid()));
    fsys::remove_all(root_);
    fsys::create_directories(root_ / "nandflash");
    platform::fs::setRoot(root_);
  }
  void TearDown() override {
    PageTest::TearDown();
    std::error_code ec;
    fsys::remove_all(root_, ec);
  }

  // The settings of the test: standard 5 (type 1) or 15 (type 2), loading every 5, 10, 15 ... minutes,
  // gauges 1 to 4.
  void Settings(int type) {
    p_.testType = type;
    p_.standardCode = type == 2 ? 15 : 5;
    for (int k = 0; k < 7; ++k) p_.levelMinutes[static_cast<std::size_t>(k)] = 5 * (k + 1);
  }

  // The list as the channel's running test.
  void Running(const std::vector<TestRecord>& list) {
    p_.testRunning = 1;
    p_.testRecords = WithHeader(list);
    p_.readingCount = static_cast<int>(list.size());
  }

  // The list written to a test file with the channel's settings in its header records, and opened for
  // viewing as the test-file manager opens it.
  void Opened(const std::vector<TestRecord>& list) {
    std::vector<TestRecord> r = WithHeader(list);
    KeepSettingsInHeader(r, p_);
    const std::string path = GetDataRoot(1) + "DAMAGED.krv";
    ASSERT_EQ(JDQFile::CreateTestFile(path, r, p_), 1);
    p_.testRunning = 0;
    p_.procedure.lastTestFileName = path;
    ASSERT_TRUE(JDQFile::LoadOpenedTest(p_, path));
  }

  // What the pages show of the channel's test.
  Shown Show() {
    Shown s;
    auto rows = [](ReportTablePage& page, int lists) {
      std::vector<Cells> out;
      for (int k = 0; k < lists; ++k) {
        if (!page.List(k).isWindowVisible()) continue;
        for (int row = 0; row < page.List(k).getItemCount(); ++row) out.push_back(Row(page.List(k), row));
      }
      return out;
    };
    records_->RefreshTable(p_);
    s.records = rows(*records_, 4);
    settlement_->RefreshTable(p_);
    s.settlement = rows(*settlement_, 2);
    summary_->RefreshTable(p_);
    s.summary = rows(*summary_, 2);
    p_.pageRedraw = curve_->PageIndex();
    curve_->DrawCurve(p_);
    Append(s.points, p_.curvePoints1);
    Append(s.points, p_.curvePoints2);
    Append(s.points, p_.curvePoints3);
    Append(s.points, p_.curvePoints4);
    const C2DGraph& g = curve_->Graph();
    s.chart[0] = g.m_ptList1;
    s.chart[1] = g.m_ptList2;
    s.chart[2] = g.m_ptList3;
    s.chart[3] = g.m_ptList4;
    s.stepLoads = g.m_nStepLoad;
    return s;
  }

  void MakePages() {
    records_ = &make<CPageJiLuBiao>();
    settlement_ = &make<CPageChenJiangBiao>();
    summary_ = &make<CPageHuiZongBiao>();
    curve_ = &make<CPageQ_s>();
  }

  fsys::path root_;
  CPageJiLuBiao* records_ = nullptr;
  CPageChenJiangBiao* settlement_ = nullptr;
  CPageHuiZongBiao* summary_ = nullptr;
  ReportCurvePage* curve_ = nullptr;
};

}  // namespace

TEST_F(DamagedRecord, ShownAsDamagedAndLeftOutOfTheTablesAndCurves) {
  MakePages();
  for (const int type : {1, 2}) {
    for (const bool running : {true, false}) {
      SCOPED_TRACE(testing::Message() << "test type " << type << (running ? ", running" : ", opened"));
      Settings(type);
      auto show = [&](const std::vector<TestRecord>& list) {
        if (running) Running(list);
        else Opened(list);
        return Show();
      };
      const std::vector<TestRecord> whole = WholeReadings();
      std::vector<TestRecord> list = whole;
      for (const std::size_t at : kDamaged)
        list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), damagedRecord(static_cast<unsigned>(at), running));
      const Shown want = show(whole);
      ASSERT_EQ(want.records.size(), whole.size());
      ASSERT_FALSE(want.settlement.empty());
      ASSERT_FALSE(want.summary.empty());
      ASSERT_FALSE(want.chart[1].empty());
      const Shown got = show(list);

      // The record table: a row for every record, the damaged ones numbered in their places with "损坏"
      // and no value; the others as they are without them.
      ASSERT_EQ(got.records.size(), list.size());
      std::size_t next = 0;
      for (std::size_t i = 0; i < list.size(); ++i) {
        const Cells& row = got.records[i];
        ASSERT_EQ(row[0], std::to_string(i + 1));
        if (std::find(std::begin(kDamaged), std::end(kDamaged), i) != std::end(kDamaged)) {
          Cells damaged(row.size(), "--");
          damaged[0] = row[0];
          damaged[1] = "损坏";
          EXPECT_EQ(row, damaged) << "record " << i;
          continue;
        }
        Cells same = want.records[next++];
        same[0] = row[0];
        EXPECT_EQ(row, same) << "record " << i;
      }
      // Everything derived from the readings.
      EXPECT_EQ(got.settlement, want.settlement);
      EXPECT_EQ(got.summary, want.summary);
      EXPECT_EQ(got.points, want.points);
      for (int k = 0; k < 4; ++k) EXPECT_EQ(got.chart[k], want.chart[k]) << "curve " << k + 1;
      EXPECT_EQ(got.stepLoads, want.stepLoads);
    }
  }
}
