// The catalogue of test standards. The sets of standard codes that the parts of the system test are
// model's (model/standard_codes.h), included here for the catalogue's users.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "model/standard_codes.h"

// One row of the catalogue as the program holds it. The channel's list of catalogue entries is built
// from these rows (see BuildStandardCatalogue in setup/catalogue.h).
struct StandardCatalogueRow {
  std::string_view name;    // display name on the standard buttons and in the check-list
  std::string_view region;  // region or sector text of the check-list
  int testType;             // 0 plate, 1 compression, 2 self-balanced, 4 lateral, 5 uplift, 6 user input
  int code;                 // the standard code
  int sortGroup;            // ordering key of the selection dialog (by group, then by code)
};

inline constexpr std::size_t kStandardCount = 83;
// Parameter list item of the offered flag of catalogue position 0; position p uses item + p.
inline constexpr int kOfferedFlagItem = 130;
inline constexpr int kUserInputStandard = 9;

// The 83 rows in catalogue order (a row's index is its position).
std::span<const StandardCatalogueRow> StandardCatalogueRows();
