#pragma once
// The simulated market of one terminal: a deterministic random source, a random-walk price for the
// terminal's symbol and the chart signals its expert watches. The same seed gives the same market on every
// machine, so tests and demos replay exactly.
#include <array>
#include <cstdint>
#include <vector>

#include "termsim/rules_host.h"

namespace meridan::termsim {

// xoshiro256** seeded through splitmix64. The standard library's distributions differ between
// implementations, so every draw is derived here from the raw bits.
class Random {
  public:
    explicit Random(std::uint64_t seed);
    std::uint64_t next();
    double uniform();  // [0, 1)
    bool chance(double probability);
    int below(int n);  // [0, n), n > 0
    double normal();   // standard normal

  private:
    std::array<std::uint64_t, 4> s_{};
};

struct Quote {
    double bid = 0;
    double ask = 0;
};

// Bid moves by a normal step each tick with a light pull back to where it started, so a long demo does not
// drift away; ask is bid plus a fixed spread. Prices are rounded to the symbol's digits.
class PriceWalk {
  public:
    PriceWalk(double startBid, double spread, double stepSize, int digits);
    Quote step(Random& random);
    Quote quote() const { return quote_; }
    int digits() const { return digits_; }

  private:
    double round(double price) const;

    double start_;
    double spread_;
    double stepSize_;
    int digits_;
    Quote quote_;
};

// A signal of one object that came on at one period during the last step.
struct SignalOnset {
    int object = 0;
    int signal = 0;
    int period = 0;
};

// Signal words and values for every object, signal and period the rules can name. Each bit flips on and
// off at random, quickly on short periods and slowly on long ones; the trend pair (signals 18 up and 19
// down) never holds both at once. Values follow the price: signal 12 a smoothed price level, 14 and 15 the
// distance of the price from it in pips and its smoothed form, 33 and 34 its angle and smoothed angle.
class SignalModel {
  public:
    explicit SignalModel(Random& random, double bid);

    void step(Random& random, double bid, double pip);

    const SignalTables& tables() const { return tables_; }
    bool on(int object, int signal, int period) const;
    double value(int object, int signal, int period) const;
    const std::vector<SignalOnset>& onsets() const { return onsets_; }

  private:
    void set(int object, int signal, int period, bool on);

    SignalTables tables_;
    std::vector<double> levels_;  // smoothed price per object and period
    std::vector<SignalOnset> onsets_;
};

inline constexpr int kTrendUpSignal = 18;
inline constexpr int kTrendDownSignal = 19;
inline constexpr int kLevelSignal = 12;

}  // namespace meridan::termsim
