// What the six report pages share: their templates and registration, the timer and the redraw
// request, the placing of their controls, the paging of the tables and the number texts.
#include <cstdio>

#include "model/datafiles.h"
#include "model/header_fields.h"
#include "model/record_values.h"
#include "report/file_manager.h"
#include "report/pages.h"

using namespace platform::ui;

// The pages' templates (167-172, empty child windows; all controls are made in code) stand with the
// registry's.
void RegisterReportPages() {
  // Each of the six monitor slots gets a factory that makes a new page object on demand; the file
  // manager is registered in the same call.
  SetMonitorDialogFactory(MonitorSlot::CPageJiLuBiao, [] { return std::make_unique<CPageJiLuBiao>(); });
  SetMonitorDialogFactory(MonitorSlot::CPageChenJiangBiao, [] { return std::make_unique<CPageChenJiangBiao>(); });
  SetMonitorDialogFactory(MonitorSlot::CPageHuiZongBiao, [] { return std::make_unique<CPageHuiZongBiao>(); });
  SetMonitorDialogFactory(MonitorSlot::CPageQ_s, [] { return std::make_unique<CPageQ_s>(); });
  SetMonitorDialogFactory(MonitorSlot::CPages_lgQ, [] { return std::make_unique<CPages_lgQ>(); });
  SetMonitorDialogFactory(MonitorSlot::CPages_lgt, [] { return std::make_unique<CPages_lgt>(); });
  RegisterFileManager();
}

namespace report_pages {

// Works out only the last page of a table with `rows` rows: `first` is the index of its first row
// and `count` is how many rows it holds. Negative input counts as zero, which gives one page with
// no rows. Up to kRowsPerPage rows stay on one page. With 2*kRowsPerPage+3 rows the result is 3
// pages, count 3 and first 2*kRowsPerPage. With exactly 2*kRowsPerPage rows it is 2 pages, with
// count kRowsPerPage.
Paging PageOf(int rows) {
  Paging g;
  if (rows < 0) rows = 0;
  if (rows < kRowsPerPage + 1) {
    g.pages = 1;
    g.count = rows;
  } else {
    g.pages = rows / kRowsPerPage + (rows % kRowsPerPage != 0 ? 1 : 0);
    g.count = rows % kRowsPerPage == 0 ? kRowsPerPage : rows % kRowsPerPage;
  }
  g.first = (g.pages - 1) * kRowsPerPage;
  return g;
}

// Larger loads get fewer decimals: 12345.6 gives "12346", 1234.56 gives "1234.6" and 12.5 gives
// "12.50".
std::string LoadText(float load) {
  char buf[64];
  const char* format = load >= 10000.0f ? "%.f" : load >= 1000.0f ? "%.1f" : "%.2f";
  std::snprintf(buf, sizeof buf, format, static_cast<double>(load));
  return buf;
}

// Text without a point is returned unchanged, so "300" keeps its zeros. "120.50" becomes "120.5"
// and "300.00" becomes "300".
std::string StripDecimalZeros(std::string text) {
  if (text.find('.') == std::string::npos) return text;
  while (!text.empty() && text.back() == '0') text.pop_back();
  if (!text.empty() && text.back() == '.') text.pop_back();
  return text;
}

// While a test runs, the live records are used. With storeCopies, the live standard code, gauge
// switches and force sensor type are also written into the procedure's opened fields, so the fill
// code reads the same fields for a live test and for an opened file. When no test runs, the opened
// file's records are used only if a file name is recorded and the list is not empty; otherwise
// `records` stays null.
Source SourceOf(Parameter& p, bool storeCopies) {
  Source s;
  if (p.testRunning.load() == 1) {
    s.records = &p.testRecords;
    s.running = true;
    if (storeCopies) {
      ProcedureState& v = p.procedure;
      v.openedStandardCode = p.standardCode.load();
      for (std::size_t k = 0; k < 8; ++k) v.openedGaugeOn[k] = p.displacementOn[k].load() == 1 ? 1 : 0;
      v.openedHeader12 = p.forceSensorType.load();
    }
  } else if (!p.procedure.lastTestFileName.empty() && !p.openedTestRecords.empty()) {
    s.records = &p.openedTestRecords;
  }
  return s;
}

// For an opened file, the test type is the digit at the start of record 36's first text. In every
// other case (a running test, no records, 36 or fewer records, or a non-digit there) the channel's
// own test type is used.
int ShownTestType(const Parameter& p, const Source& s) {
  if (s.running || !s.records) return p.testType.load();
  const std::vector<TestRecord>& r = *s.records;
  if (r.size() <= 36) return p.testType.load();
  const char c = header_fields::first(r[36].text1);
  return c >= '0' && c <= '9' ? c - '0' : p.testType.load();
}

}  // namespace report_pages

// ---- ReportPage -------------------------------------------------------------------------------------

ReportPage::ReportPage(int templateId, int index) : MonitorDialog(templateId), index_(index) {
  // The timer id is passed on; only timer 1 is set by these pages.
  on(WM_TIMER, [this](Message& m) {
    OnTimer(static_cast<unsigned>(m.wParam));
    return LRESULT{0};
  });
  on(WM_ACTIVATE, [this](Message& m) {
    defWindowProc(m);
    // Pages are child windows of the tab, which are not activated; a page shown on its own stops its
    // timer when it loses the activation.
    if (static_cast<int>(LOWORD(m.wParam)) != WA_ACTIVE) killTimer(1);
    return LRESULT{0};
  });
  on(WM_SIZE, [this](Message& m) {
    defWindowProc(m);
    // Controls follow the new client size; Layout ignores the rectangle it is given and measures
    // the client area again.
    Layout(getClientRect());
    return LRESULT{0};
  });
}

bool ReportPage::onInitDialog() {
  Layout(getClientRect());
  // Timer 1 polls the channel's redraw request once a second.
  setTimer(1, 1000);
  return true;
}

void ReportPage::OnTimer(unsigned) {
  Parameter* p = CurrentChannel();
  // Only the page whose index matches the channel's pending request redraws. The request is
  // cleared after the redraw, so each request leads to exactly one Refresh.
  if (!p || p->pageRedraw.load() != index_) return;
  Refresh(*p);
  p->pageRedraw.store(report_pages::kNothingPending);
}

int ReportPage::BoardFlag() const {
  // Channel 1 decides the margins; the current channel is used only when channel 1 is absent, and
  // the flag counts as 1 when neither exists.
  const Parameter* p = Channel(1) ? Channel(1) : CurrentChannel();
  return p ? p->boardFlag.load() : 1;
}

// The control area is the client area inset by 1 pixel at the top and left. Tables keep 26 pixels
// on the right; curves keep 10 on board 1 and 12 otherwise. The bottom margin is 17 on board 1,
// and otherwise 97 for tables and 107 for curves. For example, an 800x600 client area with a table
// on board 2 gives {1, 1, 774, 503}. The clamps keep the width and height from going negative.
Rect ReportPage::ControlArea(bool table) const {
  const Rect c = getClientRect();
  const bool board1 = BoardFlag() == 1;
  Rect r{c.left + 1, c.top + 1, c.right, c.bottom};
  r.right -= table ? 26 : (board1 ? 10 : 12);
  r.bottom -= board1 ? 17 : (table ? 97 : 107);
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
  return r;
}

// ---- ReportTablePage --------------------------------------------------------------------------------

namespace {
// The narrow columns hold their numbers ("2400.0", "08:30") at the tables' font with this margin.
constexpr int kCellMargin = 4;
}  // namespace

ReportTablePage::ReportTablePage(int templateId, int index, int lists) : ReportPage(templateId, index) {
  // Only the list objects are made here; their windows are created later by CreateList.
  for (int k = 0; k < lists; ++k) lists_.push_back(std::make_unique<CColorListCtrl>());
  font_ = Font::create(21, FW_NORMAL, "null");
}

// Every list of a page fills the same area and is stacked on the others, and ShowOnly picks the
// visible one. The first column is left-aligned and the rest are centred. Columns given width 0
// stay hidden until a refresh widens them.
void ReportTablePage::CreateList(int k, const std::vector<Column>& columns) {
  CColorListCtrl& list = List(k);
  const Rect r = ControlArea(true);
  list.createWindow(this, r, 0, "", WS_CHILD | WS_VISIBLE | LVS_REPORT);
  list.setFont(font_, false);
  list.setExtendedStyle(LVS_EX_GRIDLINES);
  list.setCellMargin(kCellMargin);
  for (std::size_t c = 0; c < columns.size(); ++c)
    list.insertColumn(static_cast<int>(c), columns[c].heading, c == 0 ? LVCFMT_LEFT : LVCFMT_CENTER,
                      columns[c].width);
}

void ReportTablePage::FitRecordNumbers() {
  MemoryDC dc(1, 1);
  dc.selectFont(font_);
  // The widest record number, kMaxTestRecords+1, is measured in the table font, plus the cell
  // margin on both sides.
  const int width = dc.getTextExtent(std::to_string(JDQFile::kMaxTestRecords + 1)).cx + 2 * kCellMargin;
  // The first column is only ever widened, never narrowed. Lists whose windows are not yet created
  // are skipped, so this must run after CreateList.
  for (auto& l : lists_)
    if (l->exists() && l->getColumnWidth(0) < width) l->setColumnWidth(0, width);
}

void ReportTablePage::Layout(const Rect&) {
  const Rect r = ControlArea(true);
  for (auto& l : lists_)
    if (l->exists()) l->moveWindow(r, true);
}

report_pages::Source ReportTablePage::TableSource(Parameter& p) {
  // With no records, every list is emptied so that rows from an earlier file or test do not stay
  // on screen.
  const report_pages::Source s = report_pages::SourceOf(p, true);
  if (!s.records)
    for (auto& l : lists_) l->deleteAllItems();
  return s;
}

void ReportTablePage::ShowOnly(int k) {
  // SW_SHOWNA shows the chosen list without activating it. An index outside the lists hides all of
  // them.
  for (std::size_t i = 0; i < lists_.size(); ++i)
    if (lists_[i]->exists()) lists_[i]->showWindow(static_cast<int>(i) == k ? SW_SHOWNA : SW_HIDE);
}

report_pages::Paging ReportTablePage::Page(int rows) {
  const report_pages::Paging g = report_pages::PageOf(rows);
  pageCount_ = g.pages;
  // Paging always lands on the last page, so the newest rows are shown.
  currentPage_ = g.pages - 1;
  lastPageRows_ = g.count;
  return g;
}

void ReportTablePage::ScrollToEnd(int k) {
  CColorListCtrl& list = List(k);
  // An empty list is left alone; ensureVisible needs an existing row.
  if (list.getItemCount() > 0) list.ensureVisible(list.getItemCount() - 1);
}

// ---- curve pages ------------------------------------------------------------------------------------

ReportCurvePage::ReportCurvePage(int templateId, int index, int kind)
    : ReportPage(templateId, index), kind_(kind) {
  // Only the dialog's own background is painted white; other controls keep their default colours.
  on(WM_CTLCOLOR, [this](Message& m) {
    CtlColor& c = CtlColor::of(m);
    if (c.kind == CTLCOLOR_DLG) {
      c.setBrush(Brush{0xFFFFFF, false});
      return LRESULT{0};
    }
    return defWindowProc(m);
  });
  // The page with index 5 also restarts its timer at 3 seconds and draws its curve at once each
  // time it is activated.
  if (index == 5) {
    on(WM_ACTIVATE, [this](Message& m) {
      defWindowProc(m);
      if (static_cast<int>(LOWORD(m.wParam)) != WA_ACTIVE) {
        killTimer(1);
      } else {
        setTimer(1, 3000);
        if (Parameter* p = CurrentChannel()) DrawCurve(*p);
      }
      return LRESULT{0};
    });
  }
}

bool ReportCurvePage::onInitDialog() {
  // 0x50000000 is WS_CHILD | WS_VISIBLE. The graph is placed once here, and later resizes go
  // through Layout.
  graph_.Create(nullptr, nullptr, 0x50000000u, ControlArea(false), this, 0);
  // Kind 1 leaves the graph's own curve kind unchanged; any other kind is set and repainted.
  if (kind_ != 1) {
    graph_.m_nCurveKind = kind_;
    graph_.invalidate();
  }
  setTimer(1, 1000);
  return true;
}

void ReportCurvePage::Layout(const Rect&) {
  // The graph is moved only after it has been created.
  if (graph_.exists()) graph_.moveWindow(ControlArea(false), true);
}
