// Signal tables of the entry-rules runtime: the bindings, the storage the runtime owns, and the
// operations too large to inline.
#include "cSignals.h"

#include <algorithm>
#include <array>

#ifndef MR_SYS_POINT
#define MR_SYS_POINT 0.0
#endif

int32_t* SignalTab = nullptr;
const int32_t* BeforeSignalTab = nullptr;
double* SignalTabValue = nullptr;
const double* BeforeSignalTabValue = nullptr;
double Ask = 0.0;
double Bid = 0.0;
int32_t TimeCurrent = 0;
double SYS_POINT = MR_SYS_POINT;

namespace {

// Runtime-owned storage for the tables the entry point does not carry. Filled with "not set" when the
// module starts; onset times and prices then persist across evaluations.
struct OnsetStorage {
    std::array<int32_t, kSignalCellCount> time;
    std::array<int32_t, kSignalCellCount> beforeTime;
    std::array<double, kSignalCellCount> price;
    std::array<double, kSignalCellCount> beforePrice;
    OnsetStorage() {
        time.fill(-1);
        beforeTime.fill(-1);
        price.fill(-1.0);
        beforePrice.fill(-1.0);
    }
};
OnsetStorage onset;
std::array<int32_t, kSignalCellCount> signalFilters{};

}  // namespace

int32_t* SignalTabTime = onset.time.data();
const int32_t* BeforeSignalTabTime = onset.beforeTime.data();
double* SignalTabPrice = onset.price.data();
const double* BeforeSignalTabPrice = onset.beforePrice.data();
int32_t* SignalFilterTab = signalFilters.data();

void Set_Signal(int32_t object, int32_t signal, int32_t period, int32_t state, double value) {
    using namespace entryrules::detail;
    int32_t& w = SignalTab[word(object, signal)];
    const uint32_t m = bit(period);
    // Onset is judged against the previous evaluation's word, never against the word being changed.
    const bool wasOn = (static_cast<uint32_t>(BeforeSignalTab[word(object, signal)]) & m) != 0;
    if (state == 1) {
        w = static_cast<int32_t>(static_cast<uint32_t>(w) | m);
        if (!wasOn) {
            Set_Signal_Time(object, signal, period, TimeCurrent);
            Set_Signal_Price(object, signal, period, Bid);
        }
    } else {
        w = static_cast<int32_t>(static_cast<uint32_t>(w) & ~m);
        if (wasOn) {
            Set_Signal_Time(object, signal, period, -1);
            Set_Signal_Price(object, signal, period, -1.0);
        }
    }
    // -1.0 means "leave the value"; NaN compares unequal and is stored.
    if (value != -1.0)
        Set_Signal_Value(object, signal, period, value);
}

void SetSignalFilter(int32_t value, int32_t object, int32_t signal, int32_t period) {
    const int32_t firstSignal = signal == -1 ? 0 : signal;
    const int32_t endSignal = signal == -1 ? kSignalCount : signal + 1;
    const int32_t firstPeriod = period == -1 ? 0 : period;
    const int32_t endPeriod = period == -1 ? kPeriodCount : period + 1;
    for (int32_t s = firstSignal; s < endSignal; ++s) {
        for (int32_t p = firstPeriod; p < endPeriod; ++p) {
            SignalFilterTab[entryrules::detail::cell(object, s, p)] = value;
        }
    }
}

void ResetSignalFilters() {
    std::fill_n(SignalFilterTab, kSignalCellCount, 0);
}
