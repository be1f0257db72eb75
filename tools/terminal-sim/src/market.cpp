/*
 * Generates the simulated market: a seeded pseudo-random source, a price walk, and a table of
 * signal bits and values. Random fills its state words from the seed through splitmix64 and
 * derives uniform, normal and integer draws from next(). PriceWalk::step moves the bid by a normal
 * step with a slight pull back toward the start price. SignalModel::step flips signal bits,
 * records which ones turned on, and updates smoothed levels from the bid it is given. The same
 * seed and the same order of calls give the same sequence.
 */
#include "termsim/market.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace meridan::termsim {

namespace {

// Advances x by a fixed step and returns a scrambled copy, so repeated calls give distinct state
// words from one seed.
std::uint64_t splitmix64(std::uint64_t& x) {
    std::uint64_t z = (x += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Rotates left by k; the callers here pass 7 and 45.
std::uint64_t rotl(std::uint64_t x, int k) {
    return (x << k) | (x >> (64 - k));
}

// Chance per tick that a signal bit flips, by period M1 ... MN.
constexpr std::array<double, kRulePeriods> kFlipOdds = {0.06,  0.03,   0.015,  0.01,  0.006,
                                                        0.003, 0.0015, 0.0008, 0.0004};
// Smoothing of the price level per period: the share of the new price taken each tick.
constexpr std::array<double, kRulePeriods> kLevelWeight = {0.3,   0.15,  0.08,  0.05, 0.03,
                                                           0.015, 0.008, 0.004, 0.002};

constexpr int kDistanceSignal = 14;
constexpr int kSmoothedDistanceSignal = 15;
constexpr int kAngleSignal = 33;
constexpr int kSmoothedAngleSignal = 34;

}  // namespace

Random::Random(std::uint64_t seed) {
    for (auto& word : s_)
        word = splitmix64(seed);
}

// The result is taken from s_[1] before the state is mixed, so each call returns a value from the
// state as it stood on entry.
std::uint64_t Random::next() {
    const std::uint64_t result = rotl(s_[1] * 5, 7) * 9;
    const std::uint64_t t = s_[1] << 17;
    s_[2] ^= s_[0];
    s_[3] ^= s_[1];
    s_[1] ^= s_[2];
    s_[0] ^= s_[3];
    s_[2] ^= t;
    s_[3] = rotl(s_[3], 45);
    return result;
}

double Random::uniform() {
    // Keeps the top 53 bits and scales them by 2^-53, giving a double in [0, 1) on an even grid.
    return static_cast<double>(next() >> 11) * 0x1.0p-53;
}

bool Random::chance(double probability) {
    return uniform() < probability;
}

int Random::below(int n) {
    return static_cast<int>(uniform() * n);
}

double Random::normal() {
    // Box-Muller; 1 - u keeps the logarithm away from 0.
    const double u = 1.0 - uniform();
    const double v = uniform();
    return std::sqrt(-2.0 * std::log(u)) * std::cos(2.0 * std::numbers::pi * v);
}

PriceWalk::PriceWalk(double startBid, double spread, double stepSize, int digits)
    : start_(startBid), spread_(spread), stepSize_(stepSize), digits_(digits) {
    quote_.bid = round(startBid);
    quote_.ask = round(quote_.bid + spread_);
}

// Rounds to digits decimals: with 3 digits, 1.23456 becomes 1234.56, then 1235, then 1.235.
double PriceWalk::round(double price) const {
    const double scale = std::pow(10.0, digits_);
    return std::round(price * scale) / scale;
}

Quote PriceWalk::step(Random& random) {
    // Worked step: with start 1.1000, bid 1.1050, stepSize 0.0002 and a normal draw of 0.5, the
    // new bid is 1.1050 + 0.0001 + 0.002 × (-0.0050) = 1.10509, so the 0.002 pull draws the walk
    // back toward its start.
    double bid = quote_.bid + stepSize_ * random.normal() + 0.002 * (start_ - quote_.bid);
    // A price never reaches zero, however long the walk.
    bid = std::max(bid, start_ * 0.2);
    quote_.bid = round(bid);
    // The ask is rebuilt from the rounded bid, so the spread stays fixed up to rounding.
    quote_.ask = round(quote_.bid + spread_);
    return quote_;
}

// levels_ holds one smoothed level per object and period, and all of them start at the opening
// bid.
SignalModel::SignalModel(Random& random, double bid)
    : levels_(static_cast<std::size_t>(kRuleObjects * kRulePeriods), bid) {
    // Start half-way through a market: about half of the bits on.
    for (int object = 0; object < kRuleObjects; ++object) {
        for (int signal = 0; signal < kRuleSignals; ++signal) {
            for (int period = 0; period < kRulePeriods; ++period)
                set(object, signal, period, random.chance(0.5));
        }
        // The up and down trends of one period are never both left on; one of the pair is cleared
        // at random.
        for (int period = 0; period < kRulePeriods; ++period) {
            if (on(object, kTrendUpSignal, period) && on(object, kTrendDownSignal, period))
                set(object, random.chance(0.5) ? kTrendUpSignal : kTrendDownSignal, period, false);
        }
    }
}

bool SignalModel::on(int object, int signal, int period) const {
    // Each (object, signal) word keeps one bit per period, and bit number period is tested on the
    // unsigned form of the word.
    return (static_cast<std::uint32_t>(tables_.words[signalWord(object, signal)]) >> period & 1u) != 0;
}

double SignalModel::value(int object, int signal, int period) const {
    return tables_.values[signalCell(object, signal, period)];
}

void SignalModel::set(int object, int signal, int period, bool on) {
    auto& word = tables_.words[signalWord(object, signal)];
    const std::uint32_t bit = std::uint32_t{1} << period;
    const auto bits = static_cast<std::uint32_t>(word);
    word = static_cast<std::int32_t>(on ? bits | bit : bits & ~bit);
}

void SignalModel::step(Random& random, double bid, double pip) {
    onsets_.clear();
    for (int object = 0; object < kRuleObjects; ++object) {
        for (int signal = 0; signal < kRuleSignals; ++signal) {
            for (int period = 0; period < kRulePeriods; ++period) {
                // Longer periods flip less often: an M1 bit flips with a 6% chance per tick, an MN
                // bit with 0.04%.
                if (!random.chance(kFlipOdds[static_cast<std::size_t>(period)]))
                    continue;
                const bool now = !on(object, signal, period);
                set(object, signal, period, now);
                // Only flips to on count as onsets; bits turning off are not reported.
                if (now)
                    onsets_.push_back({object, signal, period});
            }
        }
        for (int period = 0; period < kRulePeriods; ++period) {
            // A trend that turns ends the opposite one; the newer of the two stands.
            if (on(object, kTrendUpSignal, period) && on(object, kTrendDownSignal, period)) {
                // If the up trend turned on this tick, it stands and down is cleared; otherwise
                // down is the newer one and up is cleared. When both turned on this tick, up
                // stands.
                bool upIsNew = false;
                for (const auto& onset : onsets_) {
                    if (onset.object == object && onset.period == period && onset.signal == kTrendUpSignal)
                        upIsNew = true;
                }
                set(object, upIsNew ? kTrendDownSignal : kTrendUpSignal, period, false);
            }
        }
    }
    // Drops the onsets whose bit the trend rule just cleared, so onsets_ lists only bits that are
    // still on after the step.
    std::erase_if(onsets_, [&](const SignalOnset& o) { return !on(o.object, o.signal, o.period); });

    for (int object = 0; object < kRuleObjects; ++object) {
        for (int period = 0; period < kRulePeriods; ++period) {
            double& level = levels_[static_cast<std::size_t>(object * kRulePeriods + period)];
            const double previous = level;
            // Objects see the market a little differently from one another.
            const double weight = kLevelWeight[static_cast<std::size_t>(period)] * (1.0 + 0.01 * object);
            // min keeps the weight at or below 1, so the level never passes the bid; object 5 on
            // M1 uses 0.3 × 1.05 = 0.315.
            level += std::min(weight, 1.0) * (bid - level);
            // Distance and angle are measured in pips: with bid 1.1050, level 1.1040 and pip
            // 0.0001, the distance is 10, and a level move of one pip gives an angle of 45
            // degrees.
            const double distance = (bid - level) / pip;
            const double angle =
                std::clamp(std::atan((level - previous) / pip) * 180.0 / std::numbers::pi, -90.0, 90.0);
            auto cell = [&](int signal) -> double& {
                return tables_.values[signalCell(object, signal, period)];
            };
            cell(kLevelSignal) = level;
            cell(kDistanceSignal) = distance;
            // The smoothed cells keep their value across steps and move 20% of the way each tick;
            // a smoothed 0 with a distance of 10 becomes 2.
            cell(kSmoothedDistanceSignal) += 0.2 * (distance - cell(kSmoothedDistanceSignal));
            cell(kAngleSignal) = angle;
            cell(kSmoothedAngleSignal) += 0.2 * (angle - cell(kSmoothedAngleSignal));
        }
    }
}

}  // namespace meridan::termsim
