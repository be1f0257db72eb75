// Sorting a list column: texts prepared once per row (what the list does) against reading both
// texts again in every comparison. Arguments: rows; the sort type is in the benchmark's name.

#include "controls/listlogic.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <vector>

using namespace meridan::controls;

namespace {

// Sort type 7 texts come in the terminal's form; kLocaleDates stands for type 7 texts written in
// the user's short locale form (as the trade dialog shows order times).
constexpr int kLocaleDates = 100;

// The fixed seed gives the same texts in every run, so both benchmarks of one kind sort identical
// input. Minutes span a year from the start, and amounts become two-decimal numbers: 12345 gives
// "123.45" and -50000 gives "-500.00". Any kind other than the two date kinds produces number
// texts.
std::vector<QString> makeTexts(int rows, int sortType) {
    std::mt19937 random(42);
    std::uniform_int_distribution<int> minute(0, 60 * 24 * 365);
    std::uniform_int_distribution<int> amount(-50000, 50000);
    std::vector<QString> texts;
    texts.reserve(static_cast<std::size_t>(rows));
    const QDateTime start(QDate(2024, 1, 1), QTime(0, 0));
    for (int i = 0; i < rows; ++i) {
        if (sortType == kSortDateTime) {
            texts.push_back(start.addSecs(60LL * minute(random)).toString("yyyy.MM.dd hh:mm"));
        } else if (sortType == kLocaleDates) {
            // QLocale() is the default locale, so these texts, and the parsing cost, depend on the
            // machine the benchmark runs on.
            texts.push_back(QLocale().toString(start.addSecs(60LL * minute(random)), QLocale::ShortFormat));
        } else {
            texts.push_back(QString::number(amount(random) / 100.0, 'f', 2));
        }
    }
    return texts;
}

void preparedKeys(benchmark::State& state, int textKind) {
    const auto texts = makeTexts(static_cast<int>(state.range(0)), textKind);
    // kLocaleDates is not a sort type of its own, so it maps to kSortDateTime and the list logic
    // has to parse the locale form as date-times.
    const int sortType = textKind == kLocaleDates ? kSortDateTime : textKind;
    for (auto _ : state) {
        // Keys are rebuilt in every iteration, so the measured time is n key preparations plus the
        // sort, which is the whole cost the list pays.
        std::vector<SortKey> keys;
        keys.reserve(texts.size());
        for (const QString& t : texts) {
            keys.push_back(makeSortKey(t, sortType));
        }
        // A fresh index order each iteration, because the previous sort left it permuted; the sort
        // moves row indices and never the texts.
        std::vector<int> order(texts.size());
        std::iota(order.begin(), order.end(), 0);
        // Each comparison only compares two prepared keys, about n log n of them, with no text
        // read again.
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            return compareSortKeys(keys[static_cast<std::size_t>(a)], keys[static_cast<std::size_t>(b)],
                                   sortType) < 0;
        });
        benchmark::DoNotOptimize(order.data());
    }
    // Items are rows, so the reported rate is rows sorted per second for either approach.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void readEveryTime(benchmark::State& state, int textKind) {
    const auto texts = makeTexts(static_cast<int>(state.range(0)), textKind);
    const int sortType = textKind == kLocaleDates ? kSortDateTime : textKind;
    for (auto _ : state) {
        std::vector<int> order(texts.size());
        std::iota(order.begin(), order.end(), 0);
        // Each comparison reads and interprets both texts again, so a 2000-row sort does roughly
        // 22000 comparisons and twice as many text reads.
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            return compareByType(texts[static_cast<std::size_t>(a)], texts[static_cast<std::size_t>(b)],
                                 sortType) < 0;
        });
        benchmark::DoNotOptimize(order.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

}  // namespace

BENCHMARK_CAPTURE(preparedKeys, dates, kSortDateTime)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(readEveryTime, dates, kSortDateTime)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(preparedKeys, locale_dates, kLocaleDates)
    ->Arg(200)
    ->Arg(2000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(readEveryTime, locale_dates, kLocaleDates)->Arg(200)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(preparedKeys, real_numbers, kSortReal)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(readEveryTime, real_numbers, kSortReal)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
