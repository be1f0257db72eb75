// Signal tables and signal predicates of the entry-rules runtime.
//
// The tables are flat, row-major arrays owned by the caller of MT4_SetEntryRules; the runtime only keeps
// pointers to them for the duration of one evaluation. Nothing here checks an index or a pointer: the
// ranges below are the caller's (and the rule sources') contract.
//
//   SignalTab, BeforeSignalTab           int32 bit set  [60][69]     69*object + signal        bit p: on at
//   period p SignalTabValue, BeforeSignalTabValue double         [60][69][9]  621*object + 9*signal + period
//   SignalTabTime, BeforeSignalTabTime   int32          [60][69][9]  same; -1 = not set
//   SignalTabPrice, BeforeSignalTabPrice double         [60][69][9]  same; -1.0 = not set
//   SignalFilterTab                      int32          [60][69][9]  same; 0 after a reset
#ifndef MR_CSIGNALS_H
#define MR_CSIGNALS_H

#include <cmath>
#include <cstdint>
#include <initializer_list>

constexpr int32_t kObjectCount = 60;
constexpr int32_t kSignalCount = 69;
constexpr int32_t kPeriodCount = 9;
constexpr int32_t kSignalWordCount = kObjectCount * kSignalCount;      // 4140
constexpr int32_t kSignalCellCount = kSignalWordCount * kPeriodCount;  // 37260

// Bound by every MT4_SetEntryRules call.
extern int32_t* SignalTab;
extern const int32_t* BeforeSignalTab;
extern double* SignalTabValue;
extern const double* BeforeSignalTabValue;
extern double Ask;
extern double Bid;
extern int32_t TimeCurrent;

// Not carried by the entry point: they point at storage the runtime owns, so onset times and prices
// persist from one evaluation to the next. Times and prices start "not set" (-1, -1.0), filters 0.
extern int32_t* SignalTabTime;
extern const int32_t* BeforeSignalTabTime;
extern double* SignalTabPrice;
extern const double* BeforeSignalTabPrice;
extern int32_t* SignalFilterTab;

// Price value of one point for rule arithmetic. 0.0 unless the build defines MR_SYS_POINT (the makefile's
// SYS_POINT setting) or a rule assigns it; the entry point never changes it.
extern double SYS_POINT;

namespace entryrules::detail {

// Bit n of a word; the shift count is taken modulo 32, so -1 stands for bit 31.
inline uint32_t bit(int32_t n) {
    return uint32_t{1} << (static_cast<uint32_t>(n) & 31u);
}

// The first bit always counts; each further one only when it is not -1.
inline uint32_t mask(int32_t b1, int32_t b2, int32_t b3, int32_t b4, int32_t b5, int32_t b6) {
    uint32_t m = bit(b1);
    if (b2 != -1)
        m |= bit(b2);
    if (b3 != -1)
        m |= bit(b3);
    if (b4 != -1)
        m |= bit(b4);
    if (b5 != -1)
        m |= bit(b5);
    if (b6 != -1)
        m |= bit(b6);
    return m;
}

inline bool hasAll(int32_t word, uint32_t m) {
    return (static_cast<uint32_t>(word) & m) == m;
}
inline bool hasAny(int32_t word, uint32_t m) {
    return (static_cast<uint32_t>(word) & m) != 0;
}
inline int32_t masked(int32_t word, int32_t n) {
    return static_cast<int32_t>(static_cast<uint32_t>(word) & bit(n));
}

inline int32_t word(int32_t object, int32_t signal) {
    return kSignalCount * object + signal;
}
inline int32_t cell(int32_t object, int32_t signal, int32_t period) {
    return kSignalCount * kPeriodCount * object + kPeriodCount * signal + period;
}

// A comparison given at p and optional further periods reports the last period given, so only that one
// needs reading.
inline int32_t lastPeriod(int32_t p, int32_t q1, int32_t q2, int32_t q3, int32_t q4, int32_t q5) {
    if (q1 != -1)
        p = q1;
    if (q2 != -1)
        p = q2;
    if (q3 != -1)
        p = q3;
    if (q4 != -1)
        p = q4;
    if (q5 != -1)
        p = q5;
    return p;
}

}  // namespace entryrules::detail

// ---- Arithmetic -------------------------------------------------------------------------------------

// Remainder of a / b in double precision with truncating division (sign of a), truncated to int32.
// b must not be 0.
inline int32_t Fmod(int32_t a, int32_t b) {
    return static_cast<int32_t>(std::fmod(static_cast<double>(a), static_cast<double>(b)));
}

// ---- Signal state -----------------------------------------------------------------------------------

// Masked bit: 0 or the bit's own value (8 for period 3), not 0/1.
inline int32_t Get_Signal(int32_t object, int32_t signal, int32_t period) {
    using namespace entryrules::detail;
    return masked(SignalTab[word(object, signal)], period);
}
inline int32_t Get_Previous_Signal(int32_t object, int32_t signal, int32_t period) {
    using namespace entryrules::detail;
    return masked(BeforeSignalTab[word(object, signal)], period);
}

// ---- Values, onset times and prices -----------------------------------------------------------------

inline void Set_Signal_Value(int32_t object, int32_t signal, int32_t period, double value) {
    SignalTabValue[entryrules::detail::cell(object, signal, period)] = value;
}
inline double SValue(int32_t object, int32_t signal, int32_t period) {
    return SignalTabValue[entryrules::detail::cell(object, signal, period)];
}
inline double Get_Previous_Signal_Value(int32_t object, int32_t signal, int32_t period) {
    return BeforeSignalTabValue[entryrules::detail::cell(object, signal, period)];
}
inline void Set_Signal_Time(int32_t object, int32_t signal, int32_t period, int32_t time) {
    SignalTabTime[entryrules::detail::cell(object, signal, period)] = time;
}
inline int32_t STime(int32_t object, int32_t signal, int32_t period) {
    return SignalTabTime[entryrules::detail::cell(object, signal, period)];
}
inline int32_t Get_Previous_Signal_Time(int32_t object, int32_t signal, int32_t period) {
    return BeforeSignalTabTime[entryrules::detail::cell(object, signal, period)];
}
inline void Set_Signal_Price(int32_t object, int32_t signal, int32_t period, double price) {
    SignalTabPrice[entryrules::detail::cell(object, signal, period)] = price;
}
inline double SPrice(int32_t object, int32_t signal, int32_t period) {
    return SignalTabPrice[entryrules::detail::cell(object, signal, period)];
}
inline double Get_Previous_Signal_Price(int32_t object, int32_t signal, int32_t period) {
    return BeforeSignalTabPrice[entryrules::detail::cell(object, signal, period)];
}

// Sets (state 1) or clears (any other state) the period's bit. A signal that has just come on (its bit
// clear in BeforeSignalTab) records TimeCurrent and Bid as its onset; one that has just gone off (bit set
// there) gets time -1 and price -1.0. A value of exactly -1.0 leaves the stored value as it is.
void Set_Signal(int32_t object, int32_t signal, int32_t period, int32_t state, double value);

// ---- Signal filters ---------------------------------------------------------------------------------

// signal and period may be -1 (all of them); object is always used as given.
void SetSignalFilter(int32_t value, int32_t object, int32_t signal, int32_t period);
void ResetSignalFilters();
inline int32_t GetSignalFilter(int32_t object, int32_t signal, int32_t period) {
    return SignalFilterTab[entryrules::detail::cell(object, signal, period)];
}

// ---- Bit-set tests on signal words ------------------------------------------------------------------
// The first period always counts (-1 there means bit 31); each further one counts unless it is -1.

inline bool AndS(int32_t object, int32_t signal, int32_t p1, int32_t p2 = -1, int32_t p3 = -1,
                 int32_t p4 = -1, int32_t p5 = -1, int32_t p6 = -1) {
    using namespace entryrules::detail;
    return hasAll(SignalTab[word(object, signal)], mask(p1, p2, p3, p4, p5, p6));
}
inline bool OrS(int32_t object, int32_t signal, int32_t p1, int32_t p2 = -1, int32_t p3 = -1, int32_t p4 = -1,
                int32_t p5 = -1, int32_t p6 = -1) {
    using namespace entryrules::detail;
    return hasAny(SignalTab[word(object, signal)], mask(p1, p2, p3, p4, p5, p6));
}
inline bool AndPS(int32_t object, int32_t signal, int32_t p1, int32_t p2 = -1, int32_t p3 = -1,
                  int32_t p4 = -1, int32_t p5 = -1, int32_t p6 = -1) {
    using namespace entryrules::detail;
    return hasAll(BeforeSignalTab[word(object, signal)], mask(p1, p2, p3, p4, p5, p6));
}
inline bool OrPS(int32_t object, int32_t signal, int32_t p1, int32_t p2 = -1, int32_t p3 = -1,
                 int32_t p4 = -1, int32_t p5 = -1, int32_t p6 = -1) {
    using namespace entryrules::detail;
    return hasAny(BeforeSignalTab[word(object, signal)], mask(p1, p2, p3, p4, p5, p6));
}
// The angle takes part in no test: the result is that of AndS with the same periods.
inline bool AndAngle(int32_t object, int32_t signal, double /*angle*/, int32_t p1, int32_t p2 = -1,
                     int32_t p3 = -1, int32_t p4 = -1, int32_t p5 = -1, int32_t p6 = -1) {
    return AndS(object, signal, p1, p2, p3, p4, p5, p6);
}

// ---- Reductions of a signal word --------------------------------------------------------------------

// The word reduced with Fmod by 256, 128, 64, then by each modulus that is not -1.
inline int32_t All(int32_t object, int32_t signal, int32_t m1 = -1, int32_t m2 = -1, int32_t m3 = -1,
                   int32_t m4 = -1, int32_t m5 = -1, int32_t m6 = -1) {
    int32_t w = SignalTab[entryrules::detail::word(object, signal)];
    w = Fmod(Fmod(Fmod(w, 256), 128), 64);
    for (int32_t m : {m1, m2, m3, m4, m5, m6}) {
        if (m != -1)
            w = Fmod(w, m);
    }
    return w;
}
// The word reduced with Fmod by 256, 128, 64, 32, 16, 8, then by each modulus that is not -1.
inline int32_t All_s(int32_t object, int32_t signal, int32_t m1 = -1, int32_t m2 = -1, int32_t m3 = -1) {
    int32_t w = SignalTab[entryrules::detail::word(object, signal)];
    for (int32_t m : {256, 128, 64, 32, 16, 8})
        w = Fmod(w, m);
    for (int32_t m : {m1, m2, m3}) {
        if (m != -1)
            w = Fmod(w, m);
    }
    return w;
}

// ---- Value comparisons ------------------------------------------------------------------------------
// Ordered comparisons (false when a NaN takes part), both operands at the same period; with further
// periods the result is the comparison at the last one given.

inline bool Above(int32_t objectA, int32_t objectB, int32_t p, int32_t q1 = -1, int32_t q2 = -1,
                  int32_t q3 = -1, int32_t q4 = -1, int32_t q5 = -1) {
    const int32_t x = entryrules::detail::lastPeriod(p, q1, q2, q3, q4, q5);
    return SValue(objectA, 14, x) > SValue(objectB, 14, x);
}
inline bool Below(int32_t objectA, int32_t objectB, int32_t p, int32_t q1 = -1, int32_t q2 = -1,
                  int32_t q3 = -1, int32_t q4 = -1, int32_t q5 = -1) {
    const int32_t x = entryrules::detail::lastPeriod(p, q1, q2, q3, q4, q5);
    return SValue(objectA, 14, x) < SValue(objectB, 14, x);
}
inline bool AngleUp(int32_t object, int32_t p, int32_t q1 = -1, int32_t q2 = -1, int32_t q3 = -1,
                    int32_t q4 = -1, int32_t q5 = -1) {
    const int32_t x = entryrules::detail::lastPeriod(p, q1, q2, q3, q4, q5);
    return SValue(object, 33, x) > SValue(object, 34, x);
}
inline bool AngleDown(int32_t object, int32_t p, int32_t q1 = -1, int32_t q2 = -1, int32_t q3 = -1,
                      int32_t q4 = -1, int32_t q5 = -1) {
    const int32_t x = entryrules::detail::lastPeriod(p, q1, q2, q3, q4, q5);
    return SValue(object, 33, x) < SValue(object, 34, x);
}
inline bool AngleAbove(int32_t object, double level, int32_t p, int32_t q1 = -1, int32_t q2 = -1,
                       int32_t q3 = -1, int32_t q4 = -1, int32_t q5 = -1) {
    return SValue(object, 33, entryrules::detail::lastPeriod(p, q1, q2, q3, q4, q5)) > level;
}
inline bool AngleBelow(int32_t object, double level, int32_t p, int32_t q1 = -1, int32_t q2 = -1,
                       int32_t q3 = -1, int32_t q4 = -1, int32_t q5 = -1) {
    return SValue(object, 33, entryrules::detail::lastPeriod(p, q1, q2, q3, q4, q5)) < level;
}
// Signal 6 with a negative angle, or signal 7 with a positive one.
inline bool AngleDivergence(int32_t object, int32_t p) {
    return (AndS(object, 6, p) && AngleBelow(object, 0.0, p)) ||
           (AndS(object, 7, p) && AngleAbove(object, 0.0, p));
}

#endif  // MR_CSIGNALS_H
