// A terminal-side caller of the entry point, declared only by the kit's header.
#include "EntryRules.h"

int main() {
    static int32_t words[60 * 69];
    static double values[60 * 69 * 9];
    static int32_t rules[13 * 76];
    static double ruleValues[13 * 76 * 18];
    MT4_SetEntryRules(1.2, 1.1, 0, words, values, words, values, rules, ruleValues, rules, ruleValues);
    return rules[0];
}
