#pragma once
// The panel command language, outgoing side: one formatter per command the panel sends (texts exact, trailing
// spaces included), the framing, and SendPanelCommand, the only way a command leaves the panel.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "panel/connection.h"
#include "panel/switches.h"
#include "panel/trace.h"

namespace meridan::panel {

// The framed text "*<command>*" and its NUL must fit the terminal's 252-byte buffer.
inline constexpr std::size_t kMaxCommandLength = 249;

// The Buffer data of one command: "*", the text, "*" and a NUL (so "GET_NEWS " gives 12 bytes). Nothing for a
// text over 249 characters or one holding a NUL, which the terminal would read as two texts.
std::optional<std::string> framePanelCommand(std::string_view text);

// Implemented by the transport: puts the data into the "Buffer" field of an "MT"/"Stream" message and sends
// it on the connection. Called on the user-interface thread; the result of sending is not reported back.
class PanelLink {
  public:
    virtual ~PanelLink() = default;
    virtual void sendBuffer(ConnectionHandle connection, std::string_view bufferData) = 0;
};

enum class SendResult {
    Sent,
    NoConnection,  // the page has no terminal: nothing is sent
    Refused,       // the text cannot be framed (too long, NUL): nothing is sent, a trace line says why
};

// Frames text and sends it on connection. A refused text is never cut: it is not sent at all.
SendResult SendPanelCommand(PanelLink& link, ConnectionHandle connection, std::string_view text,
                            TraceSink& trace);

enum class Side { Buy = 0, Sell = 1 };
enum class AllSides { Buy = 0, Sell = 1, Both = 2 };
enum class ProfitFilter { All, AboveZero, BelowZero };  // "0", "1", "-1"
enum class SessionExit { End, ExitBuy, ExitSell };      // "-1", "0", "1"

// The five automatic/manual switches of an engine or a session.
enum class Switch { Start, Exit, BuySell, Hedge, DeHedge };

// Engine switch by engine row (-1: all engines): "STARTAENGINE", "EXITAENGINE", "SUSPENDENGINE" (whose value
// is inverted: "0" automatic), "HEDGEAENGINE", "DEHEDGEAENGINE" "%d = [%s] ".
std::string engineSwitchCommand(Switch which, int engine, bool automatic);

// Session switch from the terminal page's list. Start goes to the session's engine ("STARTAENGINE %s", the
// engine index text); the others go to the session: "EXITASESSION", "SUSPENDSESSION" ("0" automatic),
// "HEDGEASESSION", "DEHEDGEASESSION".
std::string sessionSwitchCommand(Switch which, std::string_view engineOrSession, bool automatic);

std::string suspendSessionCommand(std::string_view session, bool suspend);  // "1" suspend, "0" restart
std::string exitSessionCommand(std::string_view session, SessionExit action);
std::string closeSessionCommand(std::string_view session, Side side);
std::string keepBuySellCommand(std::string_view session, bool keep);  // "1" keep, "0" release
std::string hedgeSessionCommand(std::string_view session, Side side, bool hedge);
std::string dataSessionCommand(std::string_view session);    // asks for the session's orders
std::string valuesSessionCommand(std::string_view session);  // asks for the session's values
std::string hedgeMagnitudeCommand(std::string_view session, std::string_view magnitude);
std::string setFlagCommand(std::string_view session, std::string_view payload);  // no trailing space
// "BUY %s = [%s %s %s ]" / "SELL ...": session ("-1" from the order panel), volume, stop loss, take profit.
std::string orderCommand(Side side, std::string_view session, std::string_view volume,
                         std::string_view stopLoss, std::string_view takeProfit);
std::string exitAllCommand(AllSides sides, ProfitFilter filter);
std::string hedgeAllCommand(AllSides sides, bool hedge);  // "1" hedge, "0" release
std::string suspendAllCommand();
std::string resumeAllCommand();
std::string propertiesRequestCommand();  // "SET_PROPERTIES ": the terminal answers with its settings
std::string chartSwitchCommand(ChartSwitch which, bool checked);
std::string soundMaskCommand(int mask);
std::string getNewsCommand();
std::string getEnginesCommand();
std::string getSignalFiltersCommand();

}  // namespace meridan::panel
