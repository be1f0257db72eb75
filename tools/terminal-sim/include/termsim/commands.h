#pragma once
// The panel's commands as the terminal receives them: one text per NUL, framed by the panel as "*%s*".
// Parsing is a pure function over the text; what a command does is the terminal's business (terminal.h).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace meridan::termsim {

enum class Verb {
    StartAEngine,      // "STARTAENGINE e = [1|0] "      engine row or -1; 1 automatic
    ExitAEngine,       // "EXITAENGINE e = [1|0] "
    SuspendEngine,     // "SUSPENDENGINE e = [0|1] "     0 automatic (not suspended)
    HedgeAEngine,      // "HEDGEAENGINE e = [1|0] "
    DeHedgeAEngine,    // "DEHEDGEAENGINE e = [1|0] "
    ExitASession,      // "EXITASESSION s = [1|0] "
    SuspendSession,    // "SUSPENDSESSION s = [0|1] "    0 automatic / restart, 1 manual / suspend
    HedgeASession,     // "HEDGEASESSION s = [1|0] "
    DeHedgeASession,   // "DEHEDGEASESSION s = [1|0] "
    ExitSession,       // "EXITSESSION s = [-1|0|1] "   end, exit buy side, exit sell side
    CloseSession,      // "CLOSESESSION s = [0|1] "     close buy side, close sell side
    KeepBuySell,       // "KBSSESSION s = [1|0] "
    HedgeSession,      // "HEDGESESSION s = [side action] "
    DataSession,       // "DATASESSION s = [-1] "       answered with "DATA"
    ValuesSession,     // "VALUESSESSION s = [1] "      answered with "ENGINEFLAGS" and "SESSION"
    HedgeMagnitude,    // "HMSESSION s = [m] "
    SetFlag,           // "SETFLAG s = [k v k v ... ]"
    Buy,               // "BUY s = [volume sl tp ]"     s = -1: a new hand-placed session
    Sell,              // "SELL s = [volume sl tp ]"
    ExitAll,           // "EXITALLENGINE side = [filter] "
    HedgeAll,          // "HEDGEALLENGINE side = [1|0] "
    SetProperties,     // "SET_PROPERTIES " (a request) or "SET_PROPERTIES name = [value] "
    GetNews,           // "GET_NEWS "
    GetEngines,        // "GET_ENGINES "
    GetSignalFilters,  // "GET_SIGNALFILTERS "
};

// The verb's text as the panel writes it.
std::string_view verbName(Verb verb);

struct Command {
    Verb verb = Verb::GetNews;
    // Commands with one item: its key (engine row, session number or side) and its value, as sent.
    std::string target;
    std::string value;
    // "SET_PROPERTIES": every item (none for the plain request).
    std::vector<std::pair<std::string, std::string>> properties;
};

struct ParsedCommand {
    std::optional<Command> command;
    std::string error;  // why the text is not a command, when command is empty
};

// One text as received (without its NUL): "*", the verb, one space, the arguments, normally a closing "*".
ParsedCommand parseCommand(std::string_view text);

// A whole decimal integer (optional sign, digits, nothing else); nothing otherwise or when out of range.
std::optional<std::int64_t> parseInteger(std::string_view text);
// A whole decimal number in the C locale ("0.05", "-1", "4.000000"); nothing otherwise, for NaN or infinity.
std::optional<double> parseDecimal(std::string_view text);
// Words of a command value separated by single spaces; a trailing space ends the last word without adding
// an empty one ("0.05 20 40 " gives three words, "12  15 X " gives "12", "", "15", "X").
std::vector<std::string_view> valueWords(std::string_view value);

}  // namespace meridan::termsim
