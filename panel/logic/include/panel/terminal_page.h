#pragma once
// The model of one terminal page: what the page knows of its terminal (TerminalInfo) and its own state.
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "designer/catalogs.h"
#include "designer/engine_record.h"
#include "panel/connection.h"
#include "panel/rule_flags.h"
#include "panel/session_record.h"
#include "panel/switches.h"
#include "panel/terminal_health.h"
#include "panel/terminal_table.h"

namespace meridan::panel {

// Text widths of the terminal's records less the terminator.
inline constexpr std::size_t kAccountTextMaxLength = 49;
inline constexpr std::size_t kStartDateMaxLength = 10;
inline constexpr std::size_t kTerminalTextMaxLength = 249;
inline constexpr std::size_t kPriceTextMaxLength = 19;
// Sessions one page keeps at most; a terminal that reports more is refused the rest (with a trace line).
inline constexpr std::size_t kMaxSessions = 1000;

struct TerminalInfo {
    std::string accountName;
    std::string accountNumber;
    std::string equity;
    std::string balance;
    std::string freeMargin;
    std::string profit;
    std::string totalProfit;
    std::string numberOfLots;
    std::string startDate;
    // Base folder of every file of this terminal; "./" until the terminal reports its own.
    std::string terminalPath = "./";
    std::string terminalName = "./";
    std::string terminalCompany = "./";
    // Ordered by start date text (byte order). Shared so that a dialog showing a session can keep a weak
    // reference and notice when a snapshot drops it.
    std::vector<std::shared_ptr<SessionRecord>> sessions;
    std::vector<designer::EngineRecord> engines;
    designer::Catalogs catalogs;
    // The terminal connected to this page; the page's list and senders all use this one field.
    ConnectionHandle connection;
};

struct TerminalPage {
    explicit TerminalPage(TerminalEntry e) : entry(std::move(e)) {}

    TerminalEntry entry;
    TerminalInfo info;
    bool catalogsPending = true;  // until the first "SET_PROPERTIES" has loaded the engines file and catalogs
    std::string ask;
    std::string bid;
    SoundSwitches sounds;
    RuleCounters rules;
    std::string status;    // status-line text
    std::string newsFile;  // the last news file the terminal asked to download
    TerminalHealth health;
};

}  // namespace meridan::panel
