// Painting of the plotting window: the back buffer, then the axes, ticks, grid, numbers and titles of
// each chart layout, then the curves.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "model/standard_codes.h"
#include "report/graph.h"
#include "report/graph_math.h"

namespace ui = platform::ui;
using graph_math::truncClamp;

namespace {

std::string fixed(double v, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return buf;
}

// The chart's font at a height: A (18) for every text, B (13) for the level loads of the cyclic chart.
ui::Font chartFont(int height) { return ui::Font::create(height, 300, "宋体"); }

// Levels of the cyclic chart beyond this many are narrower than a few pixels and are not drawn.
constexpr int kMaxCycleLevels = 200;

constexpr int kFontA = 18;
constexpr int kFontB = 13;
constexpr int kFontSmallest = 10;
// The numbers of the vertical axis end this far right of the window's left edge, clear of the axis.
constexpr int kNumberMargin = 37;

// Room between two numbers of an axis.
constexpr int kNumberGap = 6;
// The increment chart: room between the last load and the load axis's caption (a marker's radius and
// a gap), and between two ticks of the load axis.
constexpr int kCaptionRoom = 8;
constexpr int kTickGap = 4;
// How far (pixels) a point may stand past 0 on the settlement axis without the axis reaching past 0:
// a marker's radius, which the plot's clip leaves room for (the multi-cycle saw-tooth, which has no
// markers, is cut at the plot's edge there).
constexpr int kJitterRoom = 3;
// The caption of a one-panel chart's load or time axis stands inside the plot at the axis's far end:
// its top this far below the axis along the top, or its bottom this far above the axis along the
// bottom.
constexpr int kCaptionGapDown = 8;
constexpr int kCaptionGapUp = 5;

// A step of an axis: the smallest of 1, 2, 2.5 and 5 times a power of ten that is at least `least`
// (and at least 0.0001), with the decimals that show its multiples (at least two).
struct AxisStep {
  double step;
  int decimals;
};
AxisStep roundStepAbove(double least) {
  if (!(least >= 1e-4)) least = 1e-4;
  if (!(least <= 1e12)) least = 1e12;
  for (int e = static_cast<int>(std::floor(std::log10(least)));; ++e) {
    const double power = std::pow(10.0, e);
    for (double m : {1.0, 2.0, 2.5, 5.0})
      if (m * power >= least * (1.0 - 1e-9)) return {m * power, std::max(2, -e + (m == 2.5 ? 1 : 0))};
  }
}

// The fewest of 1, 2, 5, 10, 20, 50, 100 and 200 (from `least` up) at which fits(k) holds, or 0.
template <class Fits>
int roundSpacing(int least, Fits fits) {
  for (int k : {1, 2, 5, 10, 20, 50, 100, 200})
    if (k >= least && fits(k)) return k;
  return 0;
}

// The rectangle from (x0, y0) to (x1, y1), both ends included.
ui::Rect span(int x0, int y0, int x1, int y1) { return {x0, y0, x1 + 1, y1 + 1}; }

}  // namespace

int C2DGraph::Create(const char*, const char*, std::uint32_t style, const Rect& rect, ui::Window* parent, int id,
                     void*) {
  return createWindow(parent, rect, id, "", style) ? 1 : 0;
}

void C2DGraph::OnPaint() {
  ui::PaintDC paint(*this);
  const Rect c = getClientRect();
  if (!m_memDC || !ShowsWhatItDrew()) DrawAll();
  paint.bitBlt(0, 0, c.width(), c.height(), *m_memDC, 0, 0, ui::SRCCOPY);
}

std::array<double, 15> C2DGraph::DrawingValues() const {
  const Rect c = getClientRect();
  return {m_dSettleMaxRaw, m_dSettleMin, static_cast<double>(m_nLoadMax), static_cast<double>(m_nLoadMin),
          static_cast<double>(m_nTimeMax), static_cast<double>(m_nCurveKind), static_cast<double>(m_nTestType),
          static_cast<double>(m_nStandard), static_cast<double>(m_fLevelStep), static_cast<double>(m_crBack),
          static_cast<double>(m_crAxis), static_cast<double>(m_crCurve), static_cast<double>(m_crText),
          static_cast<double>(c.width()), static_cast<double>(c.height())};
}

namespace {
// Equal to the bit (so a NaN range equals itself).
template <class T>
bool sameItems(const T* a, std::size_t na, const T* b, std::size_t nb) {
  return na == nb && (na == 0 || std::memcmp(a, b, na * sizeof(T)) == 0);
}
}  // namespace

bool C2DGraph::ShowsWhatItDrew() const {
  if (!m_drawn) return false;
  const std::array<double, 15> values = DrawingValues();
  if (!sameItems(values.data(), values.size(), m_drawn->values.data(), m_drawn->values.size())) return false;
  if (!sameItems(m_nStepLoad.data(), m_nStepLoad.size(), m_drawn->stepLoads.data(), m_drawn->stepLoads.size()))
    return false;
  const std::vector<Point>* lists[6] = {&m_ptList1, &m_ptList2, &m_ptList3, &m_ptList4, &m_ptList5, &m_ptList6};
  for (std::size_t k = 0; k < 6; ++k) {
    const std::vector<Point>& now = *lists[k];
    const std::vector<Point>& then = m_drawn->lists[k];
    if (!sameItems(now.data(), now.size(), then.data(), then.size())) return false;
  }
  return true;
}

int C2DGraph::StepLoadAt(int index) const {
  if (index < 0 || index >= static_cast<int>(m_nStepLoad.size())) return kNoReading;
  return m_nStepLoad[static_cast<std::size_t>(index)];
}

int C2DGraph::CycleLevels() const {
  if (!(m_fLevelStep > 0.0f)) return 0;
  const float levels = static_cast<float>(m_nLoadMax) / m_fLevelStep + 0.5f;
  if (!(levels >= 1.0f) || levels >= static_cast<float>(kMaxCycleLevels + 1)) return 0;
  return static_cast<int>(levels);
}

void C2DGraph::AxisLine(int x1, int y1, int x2, int y2) { m_sketch.axes.push_back({{x1, y1}, {x2, y2}}); }

void C2DGraph::GridLine(int x1, int y1, int x2, int y2) { m_sketch.grid.push_back({{x1, y1}, {x2, y2}}); }

void C2DGraph::ZeroLine(int x1, int y, int x2) {
  GridLine(x1, y, x2, y);
  m_zeroLine = span(x1, y, x2, y);
}

void C2DGraph::LineUnderText(int x1, int y1, int x2, int y2) { m_sketch.under.push_back({{x1, y1}, {x2, y2}}); }

void C2DGraph::PutText(const Rect&, int x, int y, const std::string& text, int height) {
  m_sketch.texts.push_back({{x, y}, text, height, Rect{}});
}

void C2DGraph::DrawNumberUnder(const Rect& c, int tickX, int y, const std::string& text) {
  const int length = static_cast<int>(text.size());
  PutText(c, length == 1 ? tickX - 3 : tickX + 2 - 4 * length, y, text);
}

// A number of the vertical axis: left of the axis, ending before it (in a smaller font when the
// number is too wide for the margin).
void C2DGraph::DrawNumberBeside(const Rect& c, int y, const std::string& text, bool cyclic) {
  const int length = static_cast<int>(text.size());
  int x = c.left;
  if (length == 4) x = c.left + (cyclic ? 6 : 8);
  else if (length == 5) x = c.left + (cyclic ? 2 : 4);
  const int room = kNumberMargin;
  int height = kFontA;
  int width = TextWidth(text, height);
  while (width > room && height > kFontSmallest) width = TextWidth(text, --height);
  x = std::max(c.left, std::min(x, c.left + room - width));
  PutText(c, x, y + (kFontA - height) / 2, text, height);
}

int C2DGraph::TextWidth(const std::string& text, int height) const {
  if (!m_memDC) return 0;
  const ui::Font old = m_memDC->selectFont(chartFont(height));
  const int width = m_memDC->getTextExtent(text).cx;
  m_memDC->selectFont(old);
  return width;
}

void C2DGraph::DrawSketchLines(ui::DC& dc, const std::vector<std::pair<Point, Point>>& lines) {
  for (const auto& [from, to] : lines) {
    dc.moveTo(from.x, from.y);
    dc.lineTo(to.x, to.y);
  }
}

// Draws what the layout sketched: the grid and the solid lines meant to lie under the texts first, the
// texts over them (each kept inside the window), then the axes and ticks, which no text covers.
void C2DGraph::FlushSketch(ui::DC& dc, const Rect& c, bool textsOverCurves) {
  const ui::Pen old = dc.selectPen(ui::Pen{ui::PS_DASH, 0, m_crAxis});
  DrawSketchLines(dc, m_sketch.grid);
  dc.selectPen(ui::Pen{ui::PS_SOLID, 0, m_crAxis});
  DrawSketchLines(dc, m_sketch.under);
  for (Sketch::Text& t : m_sketch.texts) {
    dc.selectFont(chartFont(t.height));
    const ui::Size size = dc.getTextExtent(t.text);
    const int ascent = dc.font().ascent();
    const int x = std::max(c.left, std::min(t.at.x, c.right - size.cx));
    // The part below the baseline may pass the bottom edge: digits and letters end on it.
    const int y = std::max(c.top, std::min(t.at.y, c.bottom - ascent));
    t.box = {x, y, x + size.cx, y + size.cy};
    if (!textsOverCurves) dc.extTextOut(x, y, ui::ETO_CLIPPED, nullptr, t.text);
    m_textBoxes.push_back({t.text, t.box});
  }
  dc.selectFont(chartFont(kFontA));
  dc.selectPen(ui::Pen{ui::PS_SOLID, 0, m_crAxis});
  DrawSketchLines(dc, m_sketch.axes);
  dc.selectPen(old);
  if (!textsOverCurves) m_sketch = Sketch{};
}

// The texts FlushSketch placed, drawn over the curves: each on the chart's background (the text's
// background fill), so that no curve runs through it. The axes and ticks that cross it are drawn over
// it again, as over the texts drawn before the curves (within a pixel round its box, which the edges
// of its glyphs may reach).
void C2DGraph::FlushTextsOverCurves(ui::DC& dc) {
  const ui::Font oldFont = dc.selectFont(chartFont(kFontA));
  const ui::Pen oldPen = dc.selectPen(ui::Pen{ui::PS_SOLID, 0, m_crAxis});
  for (const Sketch::Text& t : m_sketch.texts) {
    dc.selectFont(chartFont(t.height));
    dc.extTextOut(t.box.left, t.box.top, ui::ETO_CLIPPED, nullptr, t.text);
    dc.saveDC();
    dc.intersectClipRect(t.box.deflate(-1, -1));
    DrawSketchLines(dc, m_sketch.axes);
    dc.restoreDC();
  }
  dc.selectPen(oldPen);
  dc.selectFont(oldFont);
  m_sketch = Sketch{};
}

C2DGraph::Layout C2DGraph::ChartLayout() const {
  if (m_nTestType == 0 || m_nTestType == 1 || m_nTestType == 5 || IsSingleCycleLateralStandard(m_nStandard))
    return Layout::OnePanel;
  if (m_nTestType == 2) return Layout::TwoPanels;
  if (m_nTestType == 4) return Layout::Cycle;
  return Layout::None;
}

void C2DGraph::DrawAll() {
  const Rect c = getClientRect();
  const Layout layout = ChartLayout();
  m_dSettleMax = m_dSettleMaxRaw * SettlementUnit();
  RoundAxisMax();
  // The axis reaches past every point drawn: a level's earlier readings can stand beyond the final
  // settlements the maximum was taken from (a gauge re-seated within the level).
  const SettlementSpan drawn = DrawnSettlement(layout);
  if (drawn.largest > m_dSettleMax) {
    m_dSettleMax = drawn.largest;
    RoundAxisMax();
  }
  // A reading on the other side of 0 (a pile that heaved at its first levels, an uplift gauge that read
  // the pile going down, a lateral gauge read the other way) is reached too: the axis then starts that
  // many of its five steps before 0, each step a fifth of a length of the ladder, the rest still
  // reaching past the largest settlement. A reading that the axis as it is puts a marker's radius or
  // less past 0 (a gauge's jitter about its zero) moves nothing.
  m_dSettleMin = 0.0;
  const int settlementSpan = c.height() - (layout == Layout::Cycle ? 110 : m_nCurveKind <= 3 ? 60 : 45);
  if (drawn.smallest < 0.0 && -drawn.smallest / m_dSettleMax * settlementSpan > kJitterRoom) {
    const double past = std::max(drawn.largest, m_dSettleMaxRaw * SettlementUnit());
    // On a one-panel chart the axis starts on the load or time axis, whose numbers stand beyond it and
    // whose caption stands inside the plot at its far end: those readings stay a marker's room clear of
    // that caption, and so of the numbers. (The multi-cycle saw-tooth starts under the level blocks,
    // which cut it, and its caption stands right of it.)
    const int clear = layout == Layout::OnePanel
                          ? (m_nCurveKind <= 3 ? kCaptionGapDown : kCaptionGapUp) + kFontA + graph_math::kMarkerRoom
                          : 0;
    for (double full = m_dSettleMax;; full = AxisStepAbove(full)) {
      const double step = full / 5.0;
      // (Counted only as far as the five steps go: a point far out of any scale counts as all of them.)
      const double steps = -drawn.smallest / step + 5.0 * clear / settlementSpan;
      const int below = std::min(5, graph_math::truncClamp(std::ceil(steps * (1.0 - 1e-9))));
      const int above = past > 0.0 ? std::min(5, graph_math::truncClamp(std::floor(past / step))) + 1 : 0;
      if (below + above <= 5 || full >= AxisStepAbove(full)) {
        m_dSettleMin = -below * step;
        m_dSettleMax = (5 - below) * step;
        break;
      }
    }
  }

  const int width = std::max(1, c.width()), height = std::max(1, c.height());
  if (!m_memDC || m_bmpBack.width() != width || m_bmpBack.height() != height) {
    m_bmpBack = ui::Bitmap(width, height, m_crBack);
    m_memDC = std::make_unique<ui::MemoryDC>(m_bmpBack);
  }
  ui::DC& dc = *m_memDC;
  dc.setBkColor(m_crBack);
  dc.setBkMode(ui::OPAQUE);
  dc.fillRect(c, ui::Brush{m_crBack});
  dc.setTextColor(m_crText);
  const ui::Font oldFont = dc.selectFont(chartFont(kFontA));
  const ui::Pen oldPen = dc.selectPen(ui::Pen{ui::PS_SOLID, 0, m_crAxis});
  m_sketch = Sketch{};
  m_textBoxes.clear();
  m_markers.clear();
  m_labels.clear();
  m_plotArea = Rect{};
  m_zeroLine = Rect{};

  switch (layout) {
    case Layout::OnePanel: DrawOnePanel(c); break;
    case Layout::TwoPanels: DrawTwoPanels(c); break;
    case Layout::Cycle:
      m_nLevelCount = CycleLevels();
      if (m_nCurveKind == 1) DrawCycleTime(c);
      else if (m_nCurveKind == 2) DrawCycleIncrement(c);
      break;
    case Layout::None: break;
  }
  // Both panels' curves start on the middle line, beside the numbers and the caption of the load or
  // time axis: their texts are drawn over the curves. The other layouts keep their curves clear of
  // their texts.
  const bool textsOverCurves = layout == Layout::TwoPanels;
  FlushSketch(dc, c, textsOverCurves);
  dc.selectPen(oldPen);
  dc.selectFont(oldFont);

  switch (layout) {
    case Layout::OnePanel:
      if (m_nCurveKind == 1 || m_nCurveKind == 4) PlotLoadCurve();
      else if (m_nCurveKind == 2 || m_nCurveKind == 5) PlotLogLoadCurve();
      else if (m_nCurveKind == 3 || m_nCurveKind == 6) PlotTimeCurves();
      break;
    case Layout::TwoPanels:
      if (m_nCurveKind == 1) PlotLoadCurve2();
      else if (m_nCurveKind == 2) PlotLogLoadCurve2();
      else if (m_nCurveKind == 3) PlotTimeCurves2();
      break;
    case Layout::Cycle:
      if (m_nCurveKind == 1) PlotCycleCurve();
      else if (m_nCurveKind == 2) PlotCycleIncrement();
      break;
    case Layout::None: break;
  }
  if (textsOverCurves) FlushTextsOverCurves(dc);
  if (!m_drawn) m_drawn = std::make_unique<DrawnFrom>();
  m_drawn->lists = {m_ptList1, m_ptList2, m_ptList3, m_ptList4, m_ptList5, m_ptList6};
  m_drawn->stepLoads = m_nStepLoad;
  m_drawn->values = DrawingValues();
}

void C2DGraph::DrawOnePanel(const Rect& c) {
  const int L = c.left, T = c.top, R = c.right, B = c.bottom;
  const int kind = m_nCurveKind;
  if (kind < 1 || kind > 6) return;
  const bool lateral = IsSingleCycleLateralStandard(m_nStandard);
  const bool plate = m_nTestType == 0;
  // The settlement axis in five steps, `below` of them on the other side of 0 (a dashed line at 0).
  const double range = m_dSettleMax - m_dSettleMin;
  const int below = StepsBeforeZero();
  if (kind <= 3) {
    // Settlement downward from the load or time axis along the top.
    AxisLine(L + 40, T + 30, L + 40, B - 10);
    AxisLine(L + 42, B - 20, L + 40, B - 10);
    AxisLine(L + 38, B - 20, L + 40, B - 10);
    AxisLine(L + 40, T + 30, R - 10, T + 30);
    AxisLine(R - 20, T + 28, R - 10, T + 30);
    AxisLine(R - 20, T + 32, R - 10, T + 30);
    for (int l = 1; l <= 50; ++l) {
      const int y = T + (B - T - 60) * l / 50 + 30;
      AxisLine(L + 40, y, l % 10 == 0 ? L + 48 : L + 45, y);
    }
    m_plotArea = span(L + 40, T + 30, R - 30, B - 30);
    m_pszYTitle = lateral ? "Y0(mm)" : "s(mm)";
    PutText(c, L + 48, B - 18, m_pszYTitle);
    for (int j = 0; j <= 5; ++j)
      DrawNumberBeside(c, T + (B - T - 60) * j / 5 + 23, fixed((j - below) * range * 0.2, 2), false);
    if (below > 0) ZeroLine(L + 40, T + (B - T - 60) * below / 5 + 30, R - 30);
  } else {
    // Displacement upward from the load or time axis along the bottom.
    AxisLine(L + 40, T + 10, L + 40, B - 15);
    AxisLine(L + 42, T + 20, L + 40, T + 10);
    AxisLine(L + 38, T + 20, L + 40, T + 10);
    AxisLine(L + 40, B - 15, R - 10, B - 15);
    AxisLine(R - 20, B - 17, R - 10, B - 15);
    AxisLine(R - 20, B - 13, R - 10, B - 15);
    for (int n = 50; n >= 1; --n) {
      const int y = B - (B - T - 40) * n / 50 - 15;
      AxisLine(L + 40, y, n % 10 == 0 ? L + 48 : L + 45, y);
    }
    m_plotArea = span(L + 40, T + 30, R - 30, B - 15);
    // The title stands clear of the top long tick (to L+48) and of the number beside the axis.
    m_pszYTitle = "δ(mm)";
    PutText(c, L + 56, T + 10, m_pszYTitle);
    for (int n = 5; n >= 0; --n)
      DrawNumberBeside(c, B - n * (B - T - 40) / 5 - 22, fixed((n - below) * range * 0.2, 2), false);
    if (below > 0) ZeroLine(L + 40, B - below * (B - T - 40) / 5 - 15, R - 30);
  }

  if (kind == 1 || kind == 4) DrawLinearLoadAxis(c, kind == 4);
  else if (kind <= 3) DrawLogAxis(c, T + 30, 1, T + 10, false);
  else DrawLogAxis(c, B - 15, -1, B - 15, false);

  // Axis title and chart title.
  const char* axis = "";
  const char* chart = "";
  int axisX = R - 50;
  switch (kind) {
    case 1:
      axisX = R - 46;
      if (lateral) axis = "H(kN)", chart = "H-Y0曲线";
      else if (plate) axis = "p(kPa)", chart = "p-s 曲线";
      else axis = "Q(kN)", chart = "Q-s 曲线";
      break;
    case 2:
      if (lateral) axis = "lgH(kN)", chart = "Y0-lgH曲线";
      else if (plate) axis = "lgp(kPa)", chart = "s-lgp 曲线", axisX = R - 52;
      else axis = "lgQ(kN)", chart = "s-lgQ 曲线";
      break;
    case 3:
      axis = "lgt(min)";
      chart = lateral ? "Y0-lgt曲线" : "s-lgt 曲线";
      break;
    case 4:
      axisX = R - 40;
      axis = plate ? "U(kPa)" : "U(kN)";
      chart = "U-δ 曲线";
      break;
    case 5:
      axisX = R - 40;
      axis = plate ? "lgU(kPa)" : "lgU(kN)";
      chart = "δ-lgU 曲线";
      break;
    default:
      axis = "lgt(min)";
      chart = "δ-lgt 曲线";
      break;
  }
  m_pszXTitle = axis;
  if (kind <= 3) {
    PutText(c, axisX, T + 30 + kCaptionGapDown, axis);
    PutText(c, R / 2, B - 18, chart);
  } else {
    PutText(c, axisX, B - 15 - kCaptionGapUp - kFontA, axis);
    PutText(c, R / 2, T + 10, chart);
  }
}

void C2DGraph::DrawLinearLoadAxis(const Rect& c, bool upward) {
  const int L = c.left, T = c.top, R = c.right, B = c.bottom;
  const int W = R - L - 70;
  for (int l = upward ? 0 : 1; l <= 50; ++l) {
    const int x = L + W * l / 50 + 40;
    const bool longTick = l % 10 == 0;
    if (upward) AxisLine(x, B - 15, x, longTick ? B - 23 : B - 20);
    else AxisLine(x, T + 30, x, longTick ? T + 38 : T + 35);
  }
  for (int l = 0; l <= 5; ++l) {
    const long long load = static_cast<long long>(l) * m_nLoadMax / 5;
    DrawNumberUnder(c, L + W * l / 5 + 40, upward ? B - 15 : T + 10, std::to_string(load));
  }
  for (int l = 1; l <= 5; ++l) {
    const int x = L + l * W / 5 + 40;
    if (upward) {
      GridLine(x, T + 30, x, B - 23);
      const int y = B - (B - T - 40) * l / 5 - 15;
      GridLine(L + 48, y, R - 30, y);
    } else {
      GridLine(x, T + 30, x, B - 30);
      const int y = T + l * (B - T - 60) / 5 + 30;
      GridLine(L + 40, y, R - 30, y);
    }
  }
}

// The decades of a logarithmic load or time axis on the line axisY, ticks going down (tickDir 1) or up
// (-1) from it, numbers at numberY (on the middle line of two panels, the 1 goes right of the vertical
// axis and the ticks that cross it there). Ticks sit where the mapping puts their values.
void C2DGraph::DrawLogAxis(const Rect& c, int axisY, int tickDir, int numberY, bool belowMiddle) {
  const int kind = m_nCurveKind;
  const bool load = kind == 2 || kind == 5;
  const int full = load ? LogLoadFullScale() : LogTimeFullScale();
  const int decades = full == 100000 ? 5 : full == 10000 ? 4 : 3;
  int decadeValue = 1;
  for (int d = 0; d <= decades; ++d) {
    int x = c.left + 40;
    MapX(c, kind, decadeValue, x);
    if (d >= 1) AxisLine(x, axisY, x, axisY + 8 * tickDir);
    if (d == 0 && belowMiddle) PutText(c, x + 9, numberY, "1");  // right of the vertical axis and its ticks
    else DrawNumberUnder(c, x, numberY, std::to_string(decadeValue));
    if (d < decades) {
      for (int k = 1; k <= 9; ++k) {
        int mx = x;
        MapX(c, kind, decadeValue * k, mx);
        AxisLine(mx, axisY, mx, axisY + 5 * tickDir);
      }
    }
    decadeValue *= 10;
  }
}

void C2DGraph::DrawTwoPanels(const Rect& c) {
  const int L = c.left, T = c.top, R = c.right, B = c.bottom;
  const int W = R - L - 70;
  const int H = (B - T) / 2;
  const int M = B - H;
  const int kind = m_nCurveKind;
  // Each panel spans its full settlement both ways from the middle line.
  const int reach = std::max(H - 15, (B - T) - H - 15);
  if (kind >= 1 && kind <= 3) m_plotArea = span(L + 40, M - reach, R - 30, M + reach);

  for (int l = 1; l <= 5; ++l) {
    const int x = L + l * W / 5 + 40;
    GridLine(x, T + 15, x, B - 15);
    const int up = M - l * (M - T - 15) / 5;
    GridLine(L + 40, up, R - 30, up);
    const int down = M + l * (H - 15) / 5;
    GridLine(L + 40, down, R - 30, down);
  }

  AxisLine(L + 40, T + 10, L + 40, B - 10);
  AxisLine(L + 42, T + 20, L + 40, T + 10);
  AxisLine(L + 38, T + 20, L + 40, T + 10);
  AxisLine(L + 42, B - 20, L + 40, B - 10);
  AxisLine(L + 38, B - 20, L + 40, B - 10);
  AxisLine(L + 40, M, R - 10, M);
  AxisLine(R - 20, M - 2, R - 10, M);
  AxisLine(R - 20, M + 2, R - 10, M);
  for (int n = 50; n >= 1; --n) {
    const int tickEnd = n % 10 == 0 ? L + 48 : L + 45;
    const int up = M - n * (M - T - 15) / 50;
    AxisLine(L + 40, up, tickEnd, up);
    const int down = M + n * (H - 15) / 50;
    AxisLine(L + 40, down, tickEnd, down);
  }

  // The title stands clear of the top long tick (to L+48) and of the number beside the axis.
  m_pszYTitle = "s(mm)";
  PutText(c, L + 56, T + 10, m_pszYTitle);
  for (int k = 1; k <= 5; ++k) {
    DrawNumberBeside(c, M - k * (M - T - 15) / 5 - 7, fixed(k * m_dSettleMax * 0.2, 2), false);
    DrawNumberBeside(c, M + k * (H - 15) / 5 - 7, fixed(-k * m_dSettleMax * 0.2, 2), false);
  }
  DrawNumberBeside(c, M - 7, "0.00", false);

  if (kind == 1) {
    for (int l = 1; l <= 50; ++l) {
      const int x = L + 40 + l * W / 50;
      AxisLine(x, M, x, l % 10 == 0 ? M + 8 : M + 5);
    }
    m_pszXTitle = "Q(kN)";
    PutText(c, R - 50, M - 20, m_pszXTitle);
    PutText(c, R / 2, B - 18, "Q-s曲线");
    for (int l = 1; l <= 5; ++l) {
      const long long load = static_cast<long long>(l) * m_nLoadMax / 5;
      DrawNumberUnder(c, L + 40 + l * W / 5, M + 7, std::to_string(load));
    }
  } else if (kind == 2) {
    m_pszXTitle = "lgQ(kN)";
    PutText(c, R - 50, M - 20, m_pszXTitle);
    PutText(c, R / 2, B - 18, "s-lgQ 曲线");
    DrawLogAxis(c, M, 1, M + 7, true);
  } else if (kind == 3) {
    m_pszXTitle = "lgt(min)";
    PutText(c, R - 50, M - 18, m_pszXTitle);
    PutText(c, R / 2, B - 18, "s-lgt 曲线");
    DrawLogAxis(c, M, 1, M + 7, true);
  }
}

void C2DGraph::DrawCycleTime(const Rect& c) {
  const int L = c.left, T = c.top, R = c.right, B = c.bottom;
  const int n = m_nLevelCount;
  const int Wc = R - L - 100;
  m_plotArea = span(L + 40, T + 80, L + 40 + Wc, B - 30);
  AxisLine(L + 40, T + 30, L + 40, B - 20);
  AxisLine(L + 40, T + 30, R - 20, T + 30);
  AxisLine(L + 40, T + 80, R - 20, T + 80);
  for (int l = 1; l <= 50; ++l) {
    const int y = T + (B - T - 110) * l / 50 + 80;
    AxisLine(L + 40, y, l % 5 == 0 ? L + 48 : L + 45, y);
  }
  m_pszYTitle = "Y0(mm)";
  PutText(c, L + 48, B - 18, m_pszYTitle);
  // The displacement axis in five steps, `below` of them on the other side of 0 (a dashed line at 0).
  const double range = m_dSettleMax - m_dSettleMin;
  const int below = StepsBeforeZero();
  for (int l = 0; l <= 5; ++l)
    DrawNumberBeside(c, T + (B - T - 110) * l / 5 + 73, fixed((l - below) * range * 0.2, 2), true);
  if (below > 0) {
    const int zero = T + (B - T - 110) * below / 5 + 80;
    GridLine(L + 40, zero, L + 40 + Wc, zero);
  }

  // Level f (a fraction counts within a level) to x.
  auto levelX = [&](float f) {
    return truncClamp(static_cast<float>(Wc) * f / static_cast<float>(n) + static_cast<float>(L + 40));
  };
  // The level blocks lie under the level loads, which span several blocks where the levels are narrow.
  for (int l = 1; l <= n; ++l) {
    const float q = static_cast<float>(l - 1);
    LineUnderText(levelX(static_cast<float>(l)), T + 30, levelX(static_cast<float>(l)), T + 80);
    const int down = levelX(q + 0.22f);
    LineUnderText(down, T + 45, down, T + 65);
    LineUnderText(down, T + 65, levelX(q + 0.12f), T + 60);
    const int up = levelX(q + 0.78f);
    LineUnderText(up, T + 45, up, T + 65);
    LineUnderText(up, T + 45, levelX(q + 0.88f), T + 50);
  }
  PutText(c, R - 56, T + 35, "时间t(h)");
  m_pszXTitle = "H0(10kN)";
  PutText(c, R - 56, T + 85, m_pszXTitle);
  PutText(c, R / 2 - 50, B - 18, "下表 H0-t-Y0曲线");

  // Hour numbers: each level lasts half an hour. Without levels only the hour 0 is shown. Every hour
  // is numbered where the numbers stand apart, else every few hours.
  DrawNumberUnder(c, L + 40, T + 10, "0");
  if (n < 1) return;
  auto hourX = [&](int h) {
    const std::string text = std::to_string(h);
    const int x = L + 40 + (2 * h * Wc) / n;
    return text.size() == 1 ? x - 3 : x + 2 - 4 * static_cast<int>(text.size());
  };
  const int hours = n / 2;
  const int everyHour = roundSpacing(1, [&](int k) {
    for (int h = k; h <= hours; h += k)
      if (hourX(h) < hourX(h - k) + TextWidth(std::to_string(h - k), kFontA) + kNumberGap) return false;
    return true;
  });
  for (int h = everyHour; everyHour > 0 && h <= hours; h += everyHour)
    DrawNumberUnder(c, L + 40 + (2 * h * Wc) / n, T + 10, std::to_string(h));

  // Each level block: the 0 its unloadings go to and its load (in 10 kN), in the small font; at every
  // level where the loads stand apart, else at every few levels.
  auto load = [&](int level) { return fixed(level * m_fLevelStep * 0.1f, 1); };
  auto loadX = [&](int level) {
    return levelX(static_cast<float>(level - 1) + 0.38f) - 4 * static_cast<int>(load(level).size()) + 5;
  };
  const int every = roundSpacing(1, [&](int k) {
    for (int l = 2 * k; l <= n; l += k)
      if (loadX(l) < loadX(l - k) + TextWidth(load(l - k), kFontB) + kNumberGap) return false;
    return true;
  });
  for (int l = every; every > 0 && l <= n; l += every) {
    PutText(c, levelX(static_cast<float>(l - 1) + 0.25f) - 4 * 1 + 10, T + 32, "0", kFontB);
    PutText(c, loadX(l), T + 65, load(l), kFontB);
  }
}

void C2DGraph::DrawCycleIncrement(const Rect& c) {
  const int L = c.left, T = c.top, R = c.right, B = c.bottom;
  const int n = m_nLevelCount;
  const int Wd = R - L - 80;
  AxisLine(L + 40, T + 15, L + 40, B - 20);
  AxisLine(L + 40, B - 20, R - 20, B - 20);
  for (int k = 50; k >= 1; --k) {
    const int y = B - k * (B - T - 45) / 50 - 20;
    AxisLine(L + 40, y, k % 10 == 0 ? L + 48 : L + 45, y);
  }
  // The title at the top edge, clear of the number at the top of the axis below it.
  m_pszYTitle = "△Y0/△H0(mm/kN)";
  PutText(c, L + 2, T, m_pszYTitle);
  m_pszXTitle = "H0(10kN)";
  PutText(c, R - 65, B - 45, m_pszXTitle);
  PutText(c, R / 2 - 50, T + 2, "下表 H0--△Y0/△H0 曲线");
  // The caption stands over the end of the load axis; the loads end before it, so that no marker
  // covers it.
  const int captionLeft = std::min(R - 65, R - TextWidth(m_pszXTitle, kFontA));
  const int W = std::max(1, std::min(Wd, captionLeft - kCaptionRoom - (L + 40)));
  m_nIncrementWidth = W;
  m_plotArea = span(L + 40, T + 25, L + 40 + W, B - 20);
  if (n < 1) return;  // no level step: the scale and the load numbers have nothing to stand on

  // The vertical axis spans every increment drawn in five steps of 1, 2, 2.5 or 5 times a power of ten,
  // from 0 up to the round step above the largest (or, with none, above the displacement scale over
  // one level step); a level that gained less than the one before it had stands below 0, and the axis
  // then reaches below 0 as far as it takes, with 0 on one of its steps.
  double largest = 0.0, smallest = 0.0;
  for (const Increment& inc : CycleIncrements()) {
    largest = std::max(largest, inc.perKn);
    smallest = std::min(smallest, inc.perKn);
  }
  if (!(largest > 0.0) && !(smallest < 0.0)) largest = m_dSettleMax / static_cast<double>(m_fLevelStep);
  // The steps of `step` that a span takes (a hair over a whole number of them takes that number),
  // counted as far as six.
  auto stepsOver = [](double span, double step) {
    return std::min(6, graph_math::truncClamp(std::ceil(span / step * (1.0 - 1e-6))));
  };
  // An increment below 0 stands a marker's room off the load axis, whose numbers lie under it.
  const double height = std::max(1, B - T - 45);
  auto stepsBelow = [&](double step) {
    return smallest < 0.0 ? stepsOver(-smallest + step * 5.0 * graph_math::kMarkerRoom / height, step) : 0;
  };
  AxisStep tick = roundStepAbove((largest - smallest) / 5.0);
  while (stepsBelow(tick.step) + stepsOver(largest, tick.step) > 5 && tick.step < 1e12)
    tick = roundStepAbove(tick.step * (1.0 + 1e-6));
  const int below = std::min(5, stepsBelow(tick.step));
  m_dIncrementMin = -below * tick.step;
  m_dIncrementMax = (5 - below) * tick.step;
  for (int l = 0; l <= 5; ++l)
    DrawNumberBeside(c, B - l * (B - T - 45) / 5 - 27, fixed((l - below) * tick.step, tick.decimals), true);
  if (below > 0) {
    const int zero = B - below * (B - T - 45) / 5 - 20;
    GridLine(L + 40, zero, R - 20, zero);
  }

  // The load numbers (in 10 kN) under long ticks every few levels: the fewest, from two up, at which
  // each number ends clear of the next; past the numbers of the vertical axis.
  auto levelX = [&](int level) { return L + 40 + static_cast<int>(static_cast<long long>(level) * W / n); };
  auto number = [&](int level) { return fixed(level * m_fLevelStep * 0.1, 1); };
  auto numberX = [&](int level) { return std::max(L + kNumberMargin + 1, levelX(level) - 5); };
  int every = roundSpacing(2, [&](int k) {
    for (int j = k; j <= n; j += k)
      if (numberX(j) < numberX(j - k) + TextWidth(number(j - k), kFontA) + kNumberGap) return false;
    return true;
  });
  if (every == 0) every = n + 1;  // where no spacing fits: the 0 alone
  for (int j = 0; j <= n; j += every) {
    AxisLine(levelX(j), B - 20, levelX(j), B - 28);
    PutText(c, numberX(j), B - 18, number(j));
  }
  // Short ticks at every cycle where they stand apart, else at every level where those do.
  const int ticks = W >= kTickGap * 5 * n ? 5 * n : W >= kTickGap * n ? n : 0;
  for (int m = 0; ticks > 0 && m <= ticks; ++m) {
    const int x = L + 40 + static_cast<int>(static_cast<long long>(m) * W / ticks);
    AxisLine(x, B - 20, x, B - 25);
  }
}
