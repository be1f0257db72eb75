#pragma once
// The words the rule editor colours: the names a rule source can use for the terminal's objects and signals,
// for the session values, the rules and the chart periods.
#include <span>
#include <string>
#include <string_view>

#include "designer/catalogs.h"

namespace meridan::designer {

// Names of the session values a rule can read, by position (73 entries; the last is empty).
inline constexpr std::size_t kSessionValueNameCount = 73;
std::span<const std::string_view> sessionValueNames();

// Every keyword followed by one space: "S_" + each object name, "S_" + each signal name (catalog order),
// "T_" + each session value name (the empty last one gives "T_" itself), "R_" + the rule letters "A" to "R",
// "P_" + the nine period names.
std::string designerKeywords(const Catalogs& catalogs);

}  // namespace meridan::designer
