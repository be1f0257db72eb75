#pragma once
// The signal filters the panel's designer writes (MR_SignalFilters.csv): per object and signal name, nine
// period cells "1" (filter set) or "0", in the period order M1, M5, M15, M30, H1, H4, D1, W1, MN. The
// header line is skipped unread.
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "designer/catalogs.h"

namespace meridan::termsim {

inline constexpr std::string_view kSignalFiltersFileName = "MR_SignalFilters.csv";

struct SignalFilters {
    // (object number, signal number, period) of every cell set to "1" whose names the catalogs know.
    std::set<std::tuple<int, int, int>> cells;
    std::size_t rows = 0;
    // Lines that could not be used as written (unknown names, short lines), for the expert's log.
    std::vector<std::string> issues;

    bool allows(int object, int signal, int period) const { return cells.contains({object, signal, period}); }
};

// Reads the file's text (memory form) with the catalogs that turn names into numbers.
SignalFilters parseSignalFilters(std::string_view text, const designer::Catalogs& catalogs);

}  // namespace meridan::termsim
