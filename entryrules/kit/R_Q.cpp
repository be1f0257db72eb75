// Rule Q: sets nothing. Other rules test its bit in the BUY and SELL STATUS words; only the caller's tables
// ever carry that bit.
#include "EntryRules.h"

void R_Q_RULE() {}
