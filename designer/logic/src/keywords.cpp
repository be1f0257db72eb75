/*
 * Builds one space-separated keyword string for the designer from the catalogs and fixed name
 * lists, with a prefix that tags each kind of word: S_ for objects and signals, T_ for session
 * values, R_ for rule letters and P_ for periods. Words come in that group order, and every word,
 * including the last, is followed by a space.
 */
#include "designer/keywords.h"

#include <array>

#include "designer/vocabulary.h"

namespace meridan::designer {

namespace {

// Session value names in a fixed order, also returned as they stand by sessionValueNames.
constexpr std::array<std::string_view, kSessionValueNameCount> kSessionValueNames = {
    "OPERATION",         "START",           "STATUS",          "RULE",
    "KEEPBUYSELL",       "SUSPEND",         "MINPROFIT",       "EXITMODE",
    "PIPSTEP",           "TIMESTEP",        "ORDERTYPE",       "DIRECTION",
    "DIRECTIONTYPE",     "RECOVERYMODE",    "RECOVERYVALUE",   "ILOT",
    "BUYLOT",            "SELLLOT",         "MAXLOT",          "MAXLOSS",
    "MAXTIME",           "MAXCOUNT",        "STARTTIME",       "HEDGEMAGNITUDE",
    "BUYLOTSL",          "BUYLOTTP",        "BUYLOTTS",        "SELLLOTSL",
    "SELLLOTTP",         "SELLLOTTS",       "SL",              "TP",
    "TS",                "BUYSL",           "BUYTP",           "BUYTS",
    "SELLSL",            "SELLTP",          "SELLTS",          "HMAX",
    "HMIN",              "MAX",             "MIN",             "EXITBUY",
    "EXITSELL",          "CLOSEBUY",        "CLOSESELL",       "PROFITBUY",
    "PROFITSELL",        "PROFIT",          "LASTLOT",         "LASTBUYLOT",
    "LASTSELLLOT",       "STARTTRADE",      "NEUTRALPOINT",    "BUYAVERAGEPOINT",
    "SELLAVERAGEPOINT",  "HEDGELLINE",      "HEDGENBRLOTS",    "BUYHEDGENBRLOTS",
    "SELLHEDGENBRLOTS",  "HEDGETYPE",       "HEDGED",          "HASBEENHEDGED",
    "HEDGEPROFIT",       "BUYNBRTRADE",     "SELLNBRTRADE",    "BUYNBRLOTS",
    "SELLNBRLOTS",       "LASTORDEROPENTIME", "LASTORDERPROFIT", "LASTORDERTYPE",
    "",
};

void append(std::string& out, std::string_view prefix, std::string_view word) {
    out += prefix;
    out += word;
    out += ' ';
}

}  // namespace

std::span<const std::string_view> sessionValueNames() {
    return kSessionValueNames;
}

std::string designerKeywords(const Catalogs& catalogs) {
    std::string words;
    // Objects and signals share the S_ prefix, so a name found in both lists gives the same word
    // twice.
    for (const auto& object : catalogs.objects())
        append(words, "S_", object.name);
    for (const auto& signal : catalogs.signalEntries())
        append(words, "S_", signal.name);
    for (const auto name : kSessionValueNames)
        append(words, "T_", name);
    const auto letters = vocabularyNames(Vocabulary::RuleLetter);
    // Only the first kEntryRuleCount letters become R_ words; letters is indexed without a check,
    // so kEntryRuleCount must not exceed the size of the letter list.
    for (int rule = 0; rule < kEntryRuleCount; ++rule)
        append(words, "R_", letters[static_cast<std::size_t>(rule)]);
    // Periods come from periodNames in its order, e.g. M1 gives "P_M1 ".
    for (const auto period : periodNames())
        append(words, "P_", period);
    return words;
}

}  // namespace meridan::designer
