// The level-load tables of the standards that load by one (IsLevelTableStandard): the load of each
// level, and the levels at which the procedure turns, both read off the one table of each standard.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <span>
#include <tuple>

#include "model/standard_codes.h"

using LevelTable = std::array<float, 20>;

namespace level_table_detail {

// One cycle of a table: its levels as factors of one load of the test.
enum class Base { SingleStep, MaximumLoad, SecondMaximumLoad };
struct Cycle {
  Base base;
  std::span<const float> factors;
};

inline constexpr float kLevels0[] = {3, 5, 7, 8, 9, 10, 5, 3, 0};
inline constexpr float kLevels149[] = {2, 5, 7, 9, 10, 5, 2, 0};
inline constexpr float kLevels72First[] = {0.2f, 0.4f, 0.6f, 0.8f, 1.0f, 0.5f, 0.0f};
inline constexpr float kLevels72Second[] = {0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f,
                                            1.0f, 0.8f, 0.6f, 0.4f, 0.2f, 0.0f};
inline constexpr Cycle kCycles0[] = {{Base::SingleStep, kLevels0}};
inline constexpr Cycle kCycles149[] = {{Base::SingleStep, kLevels149}};
inline constexpr Cycle kCycles72[] = {{Base::MaximumLoad, kLevels72First}, {Base::SecondMaximumLoad, kLevels72Second}};

// The cycles of the table of standard `code`, one after the other in the table; none without one.
constexpr std::span<const Cycle> CyclesOf(int code) {
  switch (code) {
    case 0: return kCycles0;
    case 149: return kCycles149;
    case 72: return kCycles72;
    default: return {};
  }
}

// The entry of a cycle's highest level, counted from the cycle's first.
constexpr int PeakOf(const Cycle& c) {
  return static_cast<int>(std::max_element(c.factors.begin(), c.factors.end()) - c.factors.begin());
}

}  // namespace level_table_detail

// Fills the levels that standard `code` prescribes from the single-step load s, the maximum load ps
// and the second maximum load pg (standard 72). Levels beyond those prescribed keep their values.
// Returns false, changing nothing, for a standard without a level table.
inline bool FillLevelTable(int code, float s, float ps, float pg, LevelTable& levels) {
  using namespace level_table_detail;
  const std::span<const Cycle> cycles = CyclesOf(code);
  std::size_t i = 0;
  for (const Cycle& c : cycles) {
    const float base = c.base == Base::SingleStep ? s : c.base == Base::MaximumLoad ? ps : pg;
    for (float f : c.factors) levels[i++] = base * f;
  }
  return !cycles.empty();
}

// Whether entry `entry` of the table of standard `code` is the maximum load of one of its cycles: the
// level that holds longest, and whose end asks the maximum-load question (the level counter counted
// on past it).
constexpr bool IsMaximumLevel(int code, int entry) {
  int first = 0;
  for (const level_table_detail::Cycle& c : level_table_detail::CyclesOf(code)) {
    if (entry == first + level_table_detail::PeakOf(c)) return true;
    first += static_cast<int>(c.factors.size());
  }
  return false;
}

// The entry of the maximum load of the first cycle of standard `code`'s table; -1 without a table.
constexpr int MaximumLevel(int code) {
  const auto cycles = level_table_detail::CyclesOf(code);
  return cycles.empty() ? -1 : level_table_detail::PeakOf(cycles.front());
}

// The last entry of standard `code`'s table (its zero load at the end of the test); -1 without a table.
constexpr int LastLevel(int code) {
  int levels = 0;
  for (const level_table_detail::Cycle& c : level_table_detail::CyclesOf(code)) levels += static_cast<int>(c.factors.size());
  return levels - 1;
}

// Every level-table standard has a table that fits, of one cycle where the standard loads in one.
static_assert([] {
  for (int code = 0; code <= 400; ++code) {
    const std::size_t cycles = level_table_detail::CyclesOf(code).size();
    if (IsLevelTableStandard(code) != (cycles > 0) || IsOneCycleTableStandard(code) != (cycles == 1)) return false;
    if (LastLevel(code) >= static_cast<int>(std::tuple_size_v<LevelTable>)) return false;
  }
  return true;
}());
