/*
 * Keeps the point lists and the per-reading load table, and maps data points to client pixels for
 * C2DGraph. Every add or clear call changes the lists and then invalidates the whole window, so
 * the WM_PAINT handler set up in the constructor redraws the chart through OnPaint. MapPoint and
 * the two panel mappers take their x from MapX: linear for kinds 1 and 4, logarithmic up to
 * LogLoadFullScale or LogTimeFullScale for the others. Their y is scaled over the settlement
 * range, and StepsBeforeZero moves 0 when the axis starts below it. RoundAxisMax snaps
 * m_dSettleMax onto a fixed ladder of axis maxima.
 */
#include "report/graph.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "model/standard_codes.h"
#include "report/graph_math.h"

using graph_math::pixel;
using graph_math::scaled;

C2DGraph::C2DGraph() {
  on(platform::ui::WM_PAINT, [this](platform::ui::Message&) {
    OnPaint();
    return platform::ui::LRESULT{0};
  });
}

C2DGraph::~C2DGraph() {
  if (m_memDC) m_memDC.reset();
}

void C2DGraph::AddPoint1(int x, int y) {
  m_ptList1.push_back({x, y});
  invalidate(true);
}

void C2DGraph::AddPoint2(int x, int y) {
  m_ptList2.push_back({x, y});
  invalidate(true);
}

// Both panels' lists grow before the single invalidation, so one repaint shows the new points of
// both panels.
void C2DGraph::AddPoint3And1(int x3, int y3, int x1, int y1) {
  m_ptList3.push_back({x3, y3});
  m_ptList1.push_back({x1, y1});
  invalidate(true);
}

void C2DGraph::AddPoint4And2(int x4, int y4, int x2, int y2) {
  m_ptList4.push_back({x4, y4});
  m_ptList2.push_back({x2, y2});
  invalidate(true);
}

void C2DGraph::AddPoint5(int x, int y) {
  m_ptList5.push_back({x, y});
  invalidate(true);
}

void C2DGraph::AddPoint6(int x, int y) {
  m_ptList6.push_back({x, y});
  invalidate(true);
}

void C2DGraph::ClearPointList(int list) {
  switch (list) {
    case 1: m_ptList1.clear(); break;
    case 2: m_ptList2.clear(); break;
    case 3: m_ptList3.clear(); break;
    case 4: m_ptList4.clear(); break;
    case 5: m_ptList5.clear(); break;
    case 6: m_ptList6.clear(); break;
    // An unknown list number changes nothing and does not invalidate.
    default: return;
  }
  invalidate(true);
}

void C2DGraph::SetStepLoadCount(int count) {
  // A negative count gives an empty table; each entry reads kNoReading until SetStepLoad fills it.
  m_nStepLoad.assign(static_cast<std::size_t>(count < 0 ? 0 : count), kNoReading);
}

void C2DGraph::SetStepLoad(int index, int load) {
  // Indices outside the table are ignored.
  if (index < 0 || index >= static_cast<int>(m_nStepLoad.size())) return;
  m_nStepLoad[static_cast<std::size_t>(index)] = load;
}

int C2DGraph::LogLoadFullScale() const {
  // For example, a load maximum of 5000 gives 10000 (four decades), and exactly 10000 gives
  // 100000.
  if (m_nLoadMax >= 10000) return 100000;
  if (m_nLoadMax > 1000) return 10000;
  return 1000;  // up to 1000 kN: three decades
}

int C2DGraph::LogTimeFullScale() const { return m_nTimeMax <= 1000 ? 1000 : 10000; }

double C2DGraph::SettlementUnit() const {
  return IsThousandthsStandard(m_nStandard) ? 0.001 : 0.01;
}

bool C2DGraph::MapX(const Rect& c, int kind, int x, int& X) const {
  // The horizontal axis starts 40 px right of the left edge and ends 30 px short of the right
  // edge.
  const int x0 = c.left + 40;
  const int w = c.right - c.left - 70;
  switch (kind) {
    case 1:
    case 4: {
      // The product is taken in 64 bits so that a wide window times a large load cannot overflow;
      // for example w 500, range 1000, x 400 gives x0 + 200.
      const int range = m_nLoadMax - m_nLoadMin;
      const std::int64_t wx = static_cast<std::int64_t>(w) * x;
      X = pixel(x0 + (range == 0 ? wx : wx / range));
      return true;
    }
    case 2:
    case 5:
    case 3:
    case 6: {
      const int full = (kind == 2 || kind == 5) ? LogLoadFullScale() : LogTimeFullScale();
      // The logarithm has no value at 0 or below, so X stays at the axis start and the point is
      // reported as unplaceable.
      if (x <= 0) {
        X = x0;
        return false;
      }
      // With full 1000 and w 600, each decade takes 200 px, so x = 100 lands at x0 + 400.
      X = pixel(x0 + static_cast<double>(w) / std::log10(static_cast<double>(full)) *
                         std::log10(static_cast<double>(x)));
      return true;
    }
    default:
      return false;
  }
}

bool C2DGraph::MapPoint(const Rect& c, Point& out, const Point& p) const {
  const int kind = m_nCurveKind;
  if (kind < 1 || kind > 6) return false;
  const bool xOk = MapX(c, kind, p.x, out.x);
  const double range = m_dSettleMax - m_dSettleMin;
  const double unit = SettlementUnit();
  const int y0 = c.top + 30;
  // An axis that starts before 0 puts 0 that far from the load or time axis.
  if (kind <= 3) {
    const int y1 = c.bottom - 30;
    out.y = pixel(static_cast<std::int64_t>(y0) - scaled(y1 - y0, p.y, range, -unit) + PixelsBeforeZero(y1 - y0));
  } else {
    const int base = c.bottom - 15;
    out.y = pixel(static_cast<std::int64_t>(base) - scaled(base - y0, p.y, range, unit) - PixelsBeforeZero(base - y0));
  }
  return xOk;
}

// The axis is drawn in five steps with 0 on one of them, and the mapping puts 0 where that step is
// drawn.
int C2DGraph::StepsBeforeZero() const {
  const double range = m_dSettleMax - m_dSettleMin;
  if (!(range > 0.0) || !(m_dSettleMin < 0.0)) return 0;
  // For example, min -2 and max 8 give a range of 10, so 2/10*5 = 1 step, and 0 stands a fifth of
  // the way along the axis.
  return static_cast<int>(std::min(5L, std::lround(-m_dSettleMin / range * 5.0)));
}

int C2DGraph::PixelsBeforeZero(int span) const {
  return graph_math::clampInt(static_cast<std::int64_t>(span) * StepsBeforeZero() / 5);
}

bool C2DGraph::MapPointUpper(const Rect& c, Point& out, const Point& p) const {
  const int kind = m_nCurveKind;
  const int h = (c.bottom - c.top) / 2;
  const int middle = c.bottom - h;
  // The upper panel grows upward from the middle line over h-15 pixels; the negative unit flips
  // the direction.
  out.y = pixel(static_cast<std::int64_t>(middle) - scaled(h - 15, p.y, m_dSettleMax - m_dSettleMin, -0.01));
  // The panels map loads and times of kinds 1 to 3 only; X stays unset for any other kind.
  if (kind < 1 || kind > 3) return false;
  return MapX(c, kind, p.x, out.x);
}

bool C2DGraph::MapPointLower(const Rect& c, Point& out, const Point& p) const {
  const int kind = m_nCurveKind;
  const int h = (c.bottom - c.top) / 2;
  const int middle = c.bottom - h;
  out.y = pixel(static_cast<std::int64_t>(middle) -
                scaled((c.bottom - c.top) - h - 15, p.y, m_dSettleMax - m_dSettleMin, 0.01));
  // The panels map loads and times of kinds 1 to 3 only; X stays unset for any other kind.
  if (kind < 1 || kind > 3) return false;
  return MapX(c, kind, p.x, out.x);
}

double C2DGraph::AxisStepAbove(double v) {
  static constexpr double kLadder[] = {3,  6,   9,   12,  15,  18,  24,  30,  36,  42, 48,
                                       54, 60,  90,  120, 150, 180, 240, 300, 360, 420};
  if (!(v >= kLadder[0])) return kLadder[0];  // below the first step (and NaN)
  for (double step : kLadder) {
    // The comparison is strict, so a value on a step moves up a step: 9 gives 12, while 8.5 gives
    // 9.
    if (v < step) return step;
  }
  return 420.0;
}

void C2DGraph::RoundAxisMax() { m_dSettleMax = AxisStepAbove(m_dSettleMax); }
