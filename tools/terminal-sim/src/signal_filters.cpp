/*
 * Parses the signal-filter text into a set of (object, signal, period) cells. The first line is
 * skipped as a header. Each later line names a catalog object and signal, followed by one cell per
 * period, and only a cell of exactly "1" is set. A line with an unknown name is skipped and
 * reported. A short line still counts as a row, with its missing cells left clear.
 */
#include "termsim/signal_filters.h"

#include "designer/text_util.h"
#include "termsim/rules_host.h"

namespace meridan::termsim {

SignalFilters parseSignalFilters(std::string_view text, const designer::Catalogs& catalogs) {
    SignalFilters filters;
    const auto lines = designer::splitLines(text);
    for (std::size_t i = 1; i < lines.size(); ++i) {
        if (lines[i].empty())
            continue;
        const auto fields = designer::splitFields(lines[i]);
        const std::string where = "line " + std::to_string(i + 1) + ": ";
        const auto* object = catalogs.objectByName(fields[0]);
        const auto* signal = fields.size() > 1 ? catalogs.signalByName(fields[1]) : nullptr;
        if (object == nullptr || signal == nullptr) {
            filters.issues.push_back(where + "object or signal not in the catalogs, line skipped");
            continue;
        }
        // rows counts the accepted lines, including short ones; the number is reported when the
        // filters are reread.
        ++filters.rows;
        if (fields.size() < 2 + kRulePeriods)
            filters.issues.push_back(where + "fewer than nine period cells, the missing ones are clear");
        for (int period = 0; period < kRulePeriods; ++period) {
            const std::size_t k = 2 + static_cast<std::size_t>(period);
            if (k < fields.size() && fields[k] == "1")
                filters.cells.insert({object->number, signal->number, period});
        }
    }
    return filters;
}

}  // namespace meridan::termsim
