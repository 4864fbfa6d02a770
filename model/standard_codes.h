// The sets of standard codes that the parts of the system test, each kept here once: every subsystem
// asks these, so they sit in the lowest one. The catalogue's rows (names, regions, test types, the
// order of the selection dialog) are setup's (setup/standards.h).
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>

namespace standard_codes_detail {
template <std::size_t N>
constexpr bool In(int code, const std::array<int, N>& set) {
  return std::find(set.begin(), set.end(), code) != set.end();
}
}  // namespace standard_codes_detail

// The multi-cycle lateral standards: JGJ106-2014水平多循环, JTS237-2017单向多循环 and
// SJG09-2015水平多循环. They load in cycles (unloading and reloading at each level, the oil-circuit
// questions confirming themselves), count their levels in cycles, keep a second load per reading,
// write ".krs" test files and have neither a rebuild of the reading list nor a stability judgement.
inline constexpr std::array<int, 3> kCyclicLateralStandards{62, 76, 144};
constexpr bool IsCyclicLateralStandard(int code) {
  return standard_codes_detail::In(code, kCyclicLateralStandards);
}

// The standards that load by a table of levels (Parameter::levelLoads, model/level_table.h):
// DGJ32/TJ142-2012收敛 (0), AS2159-2009 (72) and DB32/T3916-2020等时快速 (149). Their level counter
// indexes the table: the load of each level, the level that asks the maximum-load question and the
// unloading levels are the table's, not steps of the single-step load.
inline constexpr std::array<int, 3> kLevelTableStandards{0, 72, 149};
constexpr bool IsLevelTableStandard(int code) { return standard_codes_detail::In(code, kLevelTableStandards); }
// The level-table standards of one cycle, 0 and 149 (72 loads in two): a level changed by hand, and
// a level the restore finds in the readings, takes the entry of the table that holds its load; an
// intermediate unloading level is complete after four readings; the test ends past the table's last
// level.
constexpr bool IsOneCycleTableStandard(int code) { return code == 0 || code == 149; }
// The standards whose stability criteria (the hold of a level, the count and interval of its
// judgements, the stable settlement) the running test sets level by level, past what the parameter
// file keeps: 0, 53, 72 and 149. 0 and 149 hold their maximum level twice as long as the others.
constexpr bool IsLevelCriteriaStandard(int code) {
  return standard_codes_detail::In(code, std::array{0, 53, 72, 149});
}

// The rock-base standards, which keep settlements in thousandths of a millimetre: 3, 58, 88, 90, 102,
// 119.
constexpr bool IsThousandthsStandard(int code) {
  return standard_codes_detail::In(code, std::array{3, 58, 88, 90, 102, 119});
}
// Criterion fixed at 0.1 mm, mode 1: 0, 4, 11, 34, 46, 53, 118.
constexpr bool IsFastMethodStandard(int code) {
  return standard_codes_detail::In(code, std::array{0, 4, 11, 34, 46, 53, 118});
}
// Stable settlement fixed at 111 mm, mode 0: 7, 8 and the multi-cycle lateral standards.
constexpr bool IsNoJudgementStandard(int code) { return code == 7 || code == 8 || IsCyclicLateralStandard(code); }
// The single-cycle lateral standards: JTS237-2017单向单循环, JGJ106-2014水平单循环 and
// SJG09-2015水平单循环. They write ".krv" test files and are shown as a compression test is: the
// compression labels, one-panel charts (H for the load, Y0 for the displacement) and a settlement table.
constexpr bool IsSingleCycleLateralStandard(int code) {
  return standard_codes_detail::In(code, std::array{77, 93, 145});
}
// Extra field "桩径mm": 73, 74.
constexpr bool IsPileDiameterStandard(int code) { return code == 73 || code == 74; }
// Coarse or fine soil choice: 15, 48.
constexpr bool IsPileTipSoilStandard(int code) { return code == 15 || code == 48; }
