/*
 * Encodes a SessionProperty to its fixed-length text and reads it back with the panel's own
 * decoder, checking the slots each case names. base gives a default property, and with copies it
 * and applies one change, so each case differs from the defaults only in the fields its lambda
 * sets.
 */
#include "termsim/session_property.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "panel/panel_model.h"

// The panel decodes the property text by position; every case is read back by its decoder.
namespace meridan::termsim {
namespace {

namespace slot = panel::slot;

struct PropertyCase {
    std::string name;
    SessionProperty property;
    std::map<int, std::string> slots;  // what the panel stores
};

SessionProperty base() {
    SessionProperty p;
    p.symbol = "EURUSD";
    p.startRule = 1;
    p.operation = 2;
    p.direction = 0;
    p.pipStep = 10;
    p.maxCount = 6;
    p.recoveryMode = 'C';
    p.recoveryValue = 1.0;
    p.hedgeMagnitude = 1;
    p.orderType = 0;
    p.keepBuySell = 0;
    p.exitMode = 2;
    return p;
}

SessionProperty with(auto change) {
    SessionProperty p = base();
    change(p);
    return p;
}

class SessionPropertyTest : public ::testing::TestWithParam<PropertyCase> {};

TEST_P(SessionPropertyTest, ThePanelDecodesEveryPart) {
    const std::string text = encodeSessionProperty(GetParam().property);
    // Every text must have exactly kSessionPropertyLength characters, including ones built from
    // over-wide numbers or a long symbol.
    EXPECT_EQ(text.size(), kSessionPropertyLength) << '"' << text << '"';
    panel::SessionRecord record;
    panel::decodeSessionProperty(text, record);
    // Only the slots a case lists are checked, and any other slot may hold anything.
    for (const auto& [n, value] : GetParam().slots)
        EXPECT_EQ(record.slot(n), value) << "slot " << n << " of \"" << text << '"';
}

// The cases pin the encoding. The start rule shows as a letter, with 1 as "B", 17 as "R" and 18 as
// "S". Operation 2 shows "BUYSELL" and 1 shows "SELL". switchMask 30 (2+4+8+16) makes all four
// switches Auto, while 12 (4+8) makes only Exit and Hedge Auto. A 16-character symbol is cut so
// the later slots still decode in place.
INSTANTIATE_TEST_SUITE_P(
    Parts, SessionPropertyTest,
    ::testing::Values(
        PropertyCase{"defaults",
                     base(),
                     {{slot::kStartRule, "B"},
                      {slot::kOperation, "BUYSELL"},
                      {slot::kDirection, "0"},
                      {slot::kPipStep, " 10"},
                      {slot::kMaxCount, " 6"},
                      {slot::kRecoveryMode, "C"},
                      {slot::kRecoveryValue, "  1"},
                      {slot::kHedgeMagnitude, "1"},
                      {slot::kOrderType, "0"},
                      {slot::kKeepBuySell, "0"},
                      {slot::kExitMode, "2"},
                      {slot::kExitBuyFlag, "0"},
                      {slot::kExitSellFlag, "0"},
                      {slot::kBuySell, "Manual"},
                      {slot::kExit, "Manual"},
                      {slot::kHedge, "Manual"},
                      {slot::kDeHedge, "Manual"}}},
        PropertyCase{"every_switch_automatic",
                     with([](auto& p) { p.switchMask = 30; }),
                     {{slot::kBuySell, "Auto"},
                      {slot::kExit, "Auto"},
                      {slot::kHedge, "Auto"},
                      {slot::kDeHedge, "Auto"}}},
        PropertyCase{"exit_and_hedge_automatic",
                     with([](auto& p) { p.switchMask = 12; }),
                     {{slot::kBuySell, "Manual"},
                      {slot::kExit, "Auto"},
                      {slot::kHedge, "Auto"},
                      {slot::kDeHedge, "Manual"}}},
        PropertyCase{"hand_placed_sell",
                     with([](auto& p) {
                         // With operation SELL, the buy lots and buy trades slots show "-".
                         p.startRule = 18;
                         p.operation = 1;
                     }),
                     {{slot::kStartRule, "S"},
                      {slot::kOperation, "SELL"},
                      {slot::kBuyLots, "-"},
                      {slot::kBuyTrades, "-"}}},
        PropertyCase{"last_entry_rule", with([](auto& p) { p.startRule = 17; }), {{slot::kStartRule, "R"}}},
        PropertyCase{"exited_sides",
                     with([](auto& p) {
                         // Each exited side sets its flag slot to "1", and the default for both is
                         // "0".
                         p.exitBuy = true;
                         p.exitSell = true;
                     }),
                     {{slot::kExitBuyFlag, "1"}, {slot::kExitSellFlag, "1"}}},
        PropertyCase{"pip_step_not_set", with([](auto& p) { p.pipStep = -1; }), {{slot::kPipStep, " -1"}}},
        PropertyCase{"numbers_held_at_their_width",
                     with([](auto& p) {
                         // Numbers too wide for their field are held at the widest value that
                         // fits. Pip step has 3 characters, so 5000 gives "999", and max count has
                         // 2, so 300 gives "99". Hedge magnitude has one character and shows "?"
                         // instead.
                         p.pipStep = 5000;
                         p.maxCount = 300;
                         p.hedgeMagnitude = 12;
                     }),
                     {{slot::kPipStep, "999"}, {slot::kMaxCount, "99"}, {slot::kHedgeMagnitude, "?"}}},
        PropertyCase{"recovery_value_with_decimals",
                     with([](auto& p) { p.recoveryValue = 1.5; }),
                     {{slot::kRecoveryValue, "1.5"}}},
        PropertyCase{"recovery_value_rounding_up_to_ten",
                     with([](auto& p) { p.recoveryValue = 9.96; }),
                     {{slot::kRecoveryValue, " 10"}}},
        PropertyCase{"unknown_codes",
                     with([](auto& p) {
                         // Codes outside the known set, such as -1 or '?', each decode to "?".
                         p.direction = -1;
                         p.orderType = -1;
                         p.recoveryMode = '?';
                     }),
                     {{slot::kDirection, "?"}, {slot::kOrderType, "?"}, {slot::kRecoveryMode, "?"}}},
        PropertyCase{"long_symbol_cut",
                     with([](auto& p) { p.symbol = "EURUSD.micro.pro"; }),
                     {{slot::kStartRule, "B"}, {slot::kOperation, "BUYSELL"}}}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace meridan::termsim
