/*
 * Builds the text commands the panel sends to a terminal and frames them for sending. Most
 * builders share itemCommand's "<verb> <target> = [<value>] " shape, with "1"/"0" flags.
 * SendPanelCommand checks the connection and frames the text with framePanelCommand. It then
 * either hands the frame to the link or traces why the text was refused. The chart switch table
 * gives each switch a label, a property name and a number.
 */
#include "panel/panel_command.h"

#include <array>

namespace meridan::panel {

namespace {

// Entries must stay in ChartSwitch order, because chartSwitchInfo indexes this array by the enum
// value.
constexpr std::array<ChartSwitchInfo, kChartSwitchCount> kChartSwitches = {{
    {ChartSwitch::News, "News", "News", 2},
    {ChartSwitch::SupportResistance, "Res/Sup", "GraphicSR", 3},
    {ChartSwitch::Fractals, "Fractals", "GraphicFractals", 4},
    {ChartSwitch::PivotsD1, "D1 Pivots", "GraphicPivotD1", 5},
    {ChartSwitch::PivotsW1, "W1 Pivots", "GraphicPivotW1", 6},
    {ChartSwitch::PivotsMN, "MN Pivots", "GraphicPivotM1", 7},
    {ChartSwitch::FiboD1, "D1 Fibo", "GraphicFiboD1", 8},
    {ChartSwitch::FiboW1, "W1 Fibo", "GraphicFiboW1", 9},
    {ChartSwitch::FiboMN, "MN Fibo", "GraphicFiboM1", 10},
    {ChartSwitch::MainPanel, "Main Panel", "GraphicMainPanel", 11},
    {ChartSwitch::Comment, "Comment", "Comment", 12},
    {ChartSwitch::CandlePatterns, "CS Patterns", "GraphicCS", 13},
}};

// "<verb> <target> = [<value>] ": the shape of most commands.
std::string itemCommand(std::string_view verb, std::string_view target, std::string_view value) {
    std::string text(verb);
    text += ' ';
    text += target;
    text += " = [";
    text += value;
    text += "] ";
    return text;
}

// Command flags are "1" for on and "0" for off.
std::string_view flag(bool on) {
    return on ? "1" : "0";
}

}  // namespace

std::span<const ChartSwitchInfo> chartSwitches() {
    return kChartSwitches;
}

const ChartSwitchInfo& chartSwitchInfo(ChartSwitch which) {
    // There is no bounds check, so which must lie below kChartSwitchCount.
    return kChartSwitches[static_cast<std::size_t>(which)];
}

// Refuses text over kMaxCommandLength or containing a NUL, since a NUL ends the frame. Otherwise
// the text is wrapped as "*text*" plus a NUL, e.g. "GET_NEWS " becomes "*GET_NEWS *" and a
// terminator, three bytes longer.
std::optional<std::string> framePanelCommand(std::string_view text) {
    if (text.size() > kMaxCommandLength || text.find('\0') != std::string_view::npos)
        return std::nullopt;
    std::string data;
    data.reserve(text.size() + 3);
    data += '*';
    data += text;
    data += '*';
    data += '\0';
    return data;
}

SendResult SendPanelCommand(PanelLink& link, ConnectionHandle connection, std::string_view text,
                            TraceSink& trace) {
    // A null connection returns before framing, so nothing is traced.
    if (!connection)
        return SendResult::NoConnection;
    const auto data = framePanelCommand(text);
    if (!data) {
        std::string line = "SendPanelCommand: command refused, not sent: ";
        // The length test is repeated to tell the two refusal reasons apart; the length is named
        // when both apply.
        if (text.size() > kMaxCommandLength) {
            line += std::to_string(text.size()) + " characters, at most " + std::to_string(kMaxCommandLength);
        } else {
            line += "it holds a NUL character";
        }
        line += ": " + traceExcerpt(text);
        trace.trace(line);
        return SendResult::Refused;
    }
    link.sendBuffer(connection, *data);
    return SendResult::Sent;
}

// The engine index is sent as decimal text, e.g. Start, engine 3, automatic gives "STARTAENGINE 3
// = [1] ". BuySell inverts the flag, so automatic sends "SUSPENDENGINE 3 = [0] ".
std::string engineSwitchCommand(Switch which, int engine, bool automatic) {
    const std::string index = std::to_string(engine);
    switch (which) {
        case Switch::Start:
            return itemCommand("STARTAENGINE", index, flag(automatic));
        case Switch::Exit:
            return itemCommand("EXITAENGINE", index, flag(automatic));
        case Switch::BuySell:
            return itemCommand("SUSPENDENGINE", index, flag(!automatic));
        case Switch::Hedge:
            return itemCommand("HEDGEAENGINE", index, flag(automatic));
        case Switch::DeHedge:
            return itemCommand("DEHEDGEAENGINE", index, flag(automatic));
    }
    // Reached only for a Switch value outside the listed cases, and yields an empty string.
    return {};
}

// Mirrors engineSwitchCommand with session verbs, except that Start still uses STARTAENGINE.
std::string sessionSwitchCommand(Switch which, std::string_view engineOrSession, bool automatic) {
    switch (which) {
        case Switch::Start:
            return itemCommand("STARTAENGINE", engineOrSession, flag(automatic));
        case Switch::Exit:
            return itemCommand("EXITASESSION", engineOrSession, flag(automatic));
        case Switch::BuySell:
            return itemCommand("SUSPENDSESSION", engineOrSession, flag(!automatic));
        case Switch::Hedge:
            return itemCommand("HEDGEASESSION", engineOrSession, flag(automatic));
        case Switch::DeHedge:
            return itemCommand("DEHEDGEASESSION", engineOrSession, flag(automatic));
    }
    return {};
}

std::string suspendSessionCommand(std::string_view session, bool suspend) {
    return itemCommand("SUSPENDSESSION", session, flag(suspend));
}

// End sends -1, ExitBuy sends 0 and ExitSell sends 1.
std::string exitSessionCommand(std::string_view session, SessionExit action) {
    switch (action) {
        case SessionExit::End:
            return itemCommand("EXITSESSION", session, "-1");
        case SessionExit::ExitBuy:
            return itemCommand("EXITSESSION", session, "0");
        case SessionExit::ExitSell:
            return itemCommand("EXITSESSION", session, "1");
    }
    return {};
}

std::string closeSessionCommand(std::string_view session, Side side) {
    return itemCommand("CLOSESESSION", session, side == Side::Buy ? "0" : "1");
}

std::string keepBuySellCommand(std::string_view session, bool keep) {
    return itemCommand("KBSSESSION", session, flag(keep));
}

// The value holds the side, then the flag: Sell with hedge gives "HEDGESESSION s = [1 1] ".
std::string hedgeSessionCommand(std::string_view session, Side side, bool hedge) {
    std::string value(side == Side::Buy ? "0" : "1");
    value += ' ';
    value += flag(hedge);
    return itemCommand("HEDGESESSION", session, value);
}

std::string dataSessionCommand(std::string_view session) {
    return itemCommand("DATASESSION", session, "-1");
}

std::string valuesSessionCommand(std::string_view session) {
    return itemCommand("VALUESSESSION", session, "1");
}

std::string hedgeMagnitudeCommand(std::string_view session, std::string_view magnitude) {
    return itemCommand("HMSESSION", session, magnitude);
}

std::string setFlagCommand(std::string_view session, std::string_view payload) {
    std::string text = itemCommand("SETFLAG", session, payload);
    text.pop_back();  // the only command without the trailing space
    return text;
}

// Orders use their own shape, with a space before the closing bracket and none after it, e.g. "BUY
// s = [0.1 50 100 ]". The values are inserted as given.
std::string orderCommand(Side side, std::string_view session, std::string_view volume,
                         std::string_view stopLoss, std::string_view takeProfit) {
    std::string text(side == Side::Buy ? "BUY " : "SELL ");
    text += session;
    text += " = [";
    text += volume;
    text += ' ';
    text += stopLoss;
    text += ' ';
    text += takeProfit;
    text += " ]";
    return text;
}

// sides is sent as its integer value; AboveZero maps to 1, BelowZero to -1 and any other filter to
// 0.
std::string exitAllCommand(AllSides sides, ProfitFilter filter) {
    std::string_view value = "0";
    if (filter == ProfitFilter::AboveZero)
        value = "1";
    if (filter == ProfitFilter::BelowZero)
        value = "-1";
    return itemCommand("EXITALLENGINE", std::to_string(static_cast<int>(sides)), value);
}

std::string hedgeAllCommand(AllSides sides, bool hedge) {
    return itemCommand("HEDGEALLENGINE", std::to_string(static_cast<int>(sides)), flag(hedge));
}

std::string suspendAllCommand() {
    return "SET_PROPERTIES SuspendAll = [true] ";
}

std::string resumeAllCommand() {
    return "SET_PROPERTIES ResumeAll = [true] ";
}

// The bare verb with no item, unlike the other SET_PROPERTIES commands.
std::string propertiesRequestCommand() {
    return "SET_PROPERTIES ";
}

// Uses the table's property name with "true"/"false", not the "1"/"0" flags used elsewhere.
std::string chartSwitchCommand(ChartSwitch which, bool checked) {
    return itemCommand("SET_PROPERTIES", chartSwitchInfo(which).property, checked ? "true" : "false");
}

// The mask is sent as a decimal number.
std::string soundMaskCommand(int mask) {
    return itemCommand("SET_PROPERTIES", "Sound", std::to_string(mask));
}

std::string getNewsCommand() {
    return "GET_NEWS ";
}

std::string getEnginesCommand() {
    return "GET_ENGINES ";
}

std::string getSignalFiltersCommand() {
    return "GET_SIGNALFILTERS ";
}

}  // namespace meridan::panel
