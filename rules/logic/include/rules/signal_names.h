#pragma once
// SignalNames.h: the terminal's object and signal names ("S_" + name, as the rule editor highlights them)
// declared as numbers, so that a rule may write S_SUPERTREND where it would write 53. The rule kit's
// RuleNames.h includes the file when the rule folder holds it; the build writes it afresh from the catalogs.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "designer/catalogs.h"

namespace meridan::rules {

inline constexpr std::string_view kSignalNamesFile = "SignalNames.h";

struct SignalNames {
    std::string header;                 // the file's text (LF line ends)
    std::vector<std::string> problems;  // names left out, one sentence each
};

// Objects first, then signals, each in catalog order. A name that does not make a C++ identifier is left
// out, and so is a second declaration of one identifier with another number (a clash: the first one stands);
// both are reported. One identifier declared twice with the same number is declared once.
SignalNames makeSignalNames(const designer::Catalogs& catalogs);

// Reads the catalogs of terminal folder `terminal` and replaces `folder`/SignalNames.h with their names.
// Returns what went wrong on the way (unreadable catalogs, names left out, a file that could not be
// written); an unreadable catalog contributes no names.
std::vector<std::string> writeSignalNames(const std::filesystem::path& terminal,
                                          const std::filesystem::path& folder);

}  // namespace meridan::rules
