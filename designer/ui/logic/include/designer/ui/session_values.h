#pragma once
// The session values dialog without its window: the request and answer cycle (the session's override
// flags and values), what its controls show of the session's slots, the "SETFLAG" text it sends, and the
// live row of the session's figures.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "panel/colour.h"
#include "panel/session_record.h"

namespace meridan::designer::ui {

inline constexpr std::string_view kValuesRequestProcessing = "Request processing ... Wait Please";
inline constexpr std::string_view kValuesRequestSentAgain = "Time Out, Request Sent again ... Wait Please";
inline constexpr std::string_view kValuesRequestReceived = "Request Received";
// Until the values arrive the request is repeated at this period.
inline constexpr std::chrono::milliseconds kValuesResendPeriod{3000};

// The properties a session can override.
inline constexpr int kFirstSessionProperty = 7;
inline constexpr int kLastSessionProperty = 44;

// Waiting (nothing arrived), half answered (flags or values), answered (both). It only moves forward: later
// answers change nothing.
class SessionValuesCycle {
  public:
    SessionValuesCycle(std::string session, std::size_t engineIndex)
        : session_(std::move(session)), engineIndex_(engineIndex) {}

    const std::string& session() const { return session_; }
    std::size_t engineIndex() const { return engineIndex_; }
    bool flagsReceived() const { return flagsReceived_; }
    bool valuesReceived() const { return valuesReceived_; }
    bool answered() const { return flagsReceived_ && valuesReceived_; }

    // The override flags reported for the session's engine row; true when taken (the first time).
    bool takeFlags(std::uint32_t low, std::uint32_t high);
    // A "SESSION" text wrote the slots of `sessions`; true when taken: the first time it names this session.
    bool takeValues(std::span<const std::string> sessions);

    // Bit k set: property k follows the engine; clear: the trader overrides it for this session.
    std::uint64_t mask() const { return mask_; }
    bool overrides(int property) const;
    void setOverrides(int property, bool overrides);

  private:
    std::string session_;
    std::size_t engineIndex_;
    bool flagsReceived_ = false;
    bool valuesReceived_ = false;
    std::uint64_t mask_ = 0;
};

// The session's start rule: the letter of slot 6's code, or nothing when the code names no letter.
std::optional<std::string> sessionStartRule(const panel::SessionRecord& record);

// What the control of a property 7..44 shows of slot k: rule lists the letter of the code or "-1", other
// lists the name of the code, edits the text. Nothing for a code outside its table (the list keeps its
// selection) and for properties outside 7..44.
std::optional<std::string> sessionValueText(int property, const panel::SessionRecord& record);

using PropertyValue = std::pair<int, std::string>;

// "k value " for each overridden property, in the order given (ascending property numbers).
std::string overridePayload(std::span<const PropertyValue> values);

// Why the "SETFLAG" of these values cannot be sent as it stands, as the dialog's status text; nothing when
// it can. A value must be one word (not empty, no space or bracket) and the command must stay within the
// terminal's 249 characters.
std::optional<std::string> setFlagProblem(std::string_view session, std::span<const PropertyValue> values);

// The live row: title, width in pixels and the slot each column shows (-1: none).
struct LiveColumn {
    std::string_view title;
    int width;
    int slot;
};
std::span<const LiveColumn> liveRowColumns();

// The colours a live cell takes when its text changes; nothing for columns whose colours stay.
struct LiveCellLook {
    std::optional<panel::Rgb> text;  // nothing: the list's text colour
    panel::Rgb background;
    friend bool operator==(const LiveCellLook&, const LiveCellLook&) = default;
};
std::optional<LiveCellLook> liveCellLook(int column, std::string_view text);

// Columns whose background turns white by the session's hedge type (slot 60): "1" "B HProfit", "0"
// "S HProfit", anything else both.
std::vector<int> liveWhiteColumns(std::string_view hedgeType);

}  // namespace meridan::designer::ui
