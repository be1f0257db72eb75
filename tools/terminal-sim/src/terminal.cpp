/*
 * Builds the terminal's state from its setup and the rules host, and answers what a freshly
 * connected panel needs. The greeting sends the settings, the account, the engine flags and an
 * engine snapshot, followed by any problem found at start-up, such as a rules library that failed
 * to load. Sessions are looked up by number in two ways. session returns any session, ended or
 * not. findSession parses the number from text and returns only a session that is still running.
 */
#include "termsim/terminal.h"

#include <array>

#include "terminal_internal.h"
#include "termsim/terminal_folder.h"

namespace meridan::termsim {

namespace {

// Chart switches the terminal starts with: news, support and resistance, main panel and comment shown.
constexpr std::array<bool, kChartSwitches> kDefaultCharts = {true,  true,  false, true, false, false,
                                                             false, false, false, true, true,  false};

}  // namespace

// Later initializers read setup_, not setup, because setup has already been moved from. Members
// are built in declaration order, so random_ must come before signals_, which uses it.
Terminal::Terminal(TerminalSetup setup, RulesHost rules)
    : setup_(std::move(setup)),
      rules_(std::move(rules)),
      random_(setup_.seed),
      price_(setup_.price, setup_.spread, setup_.stepSize, setup_.digits),
      signals_(random_, setup_.price),
      balance_(setup_.balance) {
    properties_.soundMask = setup_.soundMask;
    properties_.charts = kDefaultCharts;
    properties_.path = setup_.folder.string();
    properties_.name = setup_.name;
    properties_.company = setup_.company;
    // The first headline is chosen at random, and later GetNews requests go through the list in
    // order from there.
    nextNews_ = static_cast<std::size_t>(random_.below(static_cast<int>(detail::kHeadlines.size())));
    if (!rules_.loaded())
        startProblems_.push_back(std::string(kRulesLibraryName) + " not loaded: " + rules_.error());
}

void Terminal::note(const std::string& text) {
    if (notes_)
        notes_(text);
}

void Terminal::refuse(const Command& command, const std::string& reason) {
    const std::string text = "Refused " + std::string(verbName(command.verb)) + ": " + reason;
    note(text);
    out_.push_back(systemText(text));
}

std::vector<std::string> Terminal::greeting() const {
    Texts texts;
    texts.push_back(setPropertiesText(properties_));
    texts.push_back(initText(setup_.accountName, setup_.accountNumber, terminalDate(setup_.startTime)));
    texts.push_back(engineFlags(nullptr));
    texts.push_back(engineText(snapshot()));
    for (const auto& problem : startProblems_)
        texts.push_back(systemText(problem));
    return texts;
}

const Session* Terminal::session(int number) const {
    for (const auto& s : sessions_) {
        if (s.number == number)
            return &s;
    }
    return nullptr;
}

// Text that does not parse as an integer, or a number whose session has ended, gives null. Callers
// refuse the command in that case.
Session* Terminal::findSession(std::string_view number) {
    const auto n = parseInteger(number);
    if (!n)
        return nullptr;
    for (auto& s : sessions_) {
        if (s.number == *n && !s.ended)
            return &s;
    }
    return nullptr;
}

}  // namespace meridan::termsim
