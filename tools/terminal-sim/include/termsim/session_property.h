#pragma once
// The "Property" text of a session in "ENGINE" snapshots: 31 characters at fixed positions.
//
//   0-9    symbol, left-aligned (the panel does not decode it)
//   10-11  start rule number 0..18 ("S" = 18 is a hand-placed session)
//   12     operation code 0..9
//   13     direction code              14-16  pip step          17-18  max count
//   19     recovery mode letter        20-22  recovery value    23     hedge magnitude
//   24     order type code             25     keep buy/sell code 26    exit mode code
//   27     exit-buy flag "0"/"1"       28     exit-sell flag     29-30 switch mask (2 buy/sell, 4 exit,
//                                                                       8 hedge, 16 dehedge automatic)
// Numbers are right-aligned in their width and held at the width's limits; a code that is unknown is
// written as "?".
#include <string>
#include <string_view>

namespace meridan::termsim {

inline constexpr std::size_t kSessionPropertyLength = 31;

struct SessionProperty {
    std::string symbol;
    int startRule = 0;
    int operation = 0;
    int direction = 0;  // -1: unknown
    int pipStep = 0;
    int maxCount = 0;
    char recoveryMode = 'C';
    double recoveryValue = 1.0;
    int hedgeMagnitude = 1;
    int orderType = 0;    // -1: unknown
    int keepBuySell = 0;  // -1: unknown
    int exitMode = 0;     // -1: unknown
    bool exitBuy = false;
    bool exitSell = false;
    int switchMask = 0;
};

std::string encodeSessionProperty(const SessionProperty& property);

}  // namespace meridan::termsim
