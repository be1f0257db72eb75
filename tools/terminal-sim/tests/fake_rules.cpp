// Entry-rule libraries with known answers, built in three variants, so tests can tell which library the
// terminal loaded and drive its trading by the time they pass:
//   FAKE_RULES_VARIANT 0  scripted by the time's last digit: 1 start every engine, 2 BUY and SELL fire,
//                         3 EXIT BUY and EXIT SELL fire, 4 EXIT fires, 5 H BUY and H SELL fire,
//                         6 H EXIT BUY and H EXIT SELL fire; always CLOSE BUY's status word = the time's low
//                         18 bits and CLOSE SELL's = the CLOSE BUY word the previous call left
//   FAKE_RULES_VARIANT 1  BUY start word 5 (rules A and C), every call
//   FAKE_RULES_VARIANT 2  BUY start word 196608 (rules Q and R), every call
#include <cstdint>

namespace {

constexpr int kProperties = 76;
constexpr int kStart = 1;
constexpr int kStatus = 2;
constexpr int32_t kAllRules = (1 << 18) - 1;

int32_t& word(int32_t* table, int operation, int property) {
    return table[operation * kProperties + property];
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void MT4_SetEntryRules(double, double, int32_t timeCurrent,
                                                                         int32_t*, double*, const int32_t*,
                                                                         const double*, int32_t* ruleTab,
                                                                         double*, int32_t* beforeRuleTab,
                                                                         const double*) {
#if FAKE_RULES_VARIANT == 0
    const auto fire = [&](int operation) { word(ruleTab, operation, kStatus) |= kAllRules; };
    switch (timeCurrent % 10) {
        case 1:
            for (int operation = 0; operation < 3; ++operation)
                word(ruleTab, operation, kStart) |= kAllRules;
            break;
        case 2:
            fire(0);
            fire(1);
            break;
        case 3:
            fire(3);
            fire(4);
            break;
        case 4:
            fire(5);
            break;
        case 5:
            fire(6);
            fire(7);
            break;
        case 6:
            fire(8);
            fire(9);
            break;
        default:
            break;
    }
    word(ruleTab, 11, kStatus) = timeCurrent & kAllRules;
    word(ruleTab, 12, kStatus) = word(beforeRuleTab, 11, kStatus);
#elif FAKE_RULES_VARIANT == 1
    (void)timeCurrent;
    (void)beforeRuleTab;
    word(ruleTab, 0, kStart) |= 5;
#else
    (void)timeCurrent;
    (void)beforeRuleTab;
    word(ruleTab, 0, kStart) |= 196608;
#endif
}
