/*
 * Builds the terminal's three catalog files from tables compiled into the program: the objects,
 * the signals, and which signals each object gives. Each object carries a 64-bit mask in which bit
 * n set means the object gives signal number n. These masks are built with bits() by OR-ing whole
 * families of signals and adding single numbers. The text functions render each table as
 * comma-separated lines under a header row. writeCatalogs writes those texts into a folder, and
 * loadFiles calls it with keepExisting set, so files already there are kept and loaded instead.
 */
#include "termsim/terminal_folder.h"

#include <algorithm>
#include <array>
#include <bit>

#include "designer/catalogs.h"
#include "platform/textfile.h"

namespace meridan::termsim {

namespace {

// Sets bit n for each listed number, so bits({0, 1, 33}) is 1 | 2 | 2^33. Each number must be
// within 0..63 for the shift to be defined, and a repeated number changes nothing.
constexpr std::uint64_t bits(std::initializer_list<int> numbers) {
    std::uint64_t mask = 0;
    for (int n : numbers)
        mask |= std::uint64_t{1} << n;
    return mask;
}

// Families of signals, by the kind of object that gives them.
constexpr std::uint64_t kTrend = bits({0, 1, 18, 19, 20, 21, 23, 33, 34});
// The families overlap; bit 23, for instance, is in trend, oscillator and line, so OR-ing several
// families in an entry simply unions their signals.
constexpr std::uint64_t kOscillator = bits({2, 3, 6, 7, 12, 13, 14, 15, 16, 17, 22, 23});
constexpr std::uint64_t kLine = bits({4, 5, 8, 9, 10, 11, 12, 16, 17, 23});
constexpr std::uint64_t kAverage = bits({0, 1, 2, 3, 12, 14, 15, 18, 19, 20, 21, 33, 34});

// Numbered as the entry rules name them.
constexpr std::array<CatalogObject, 22> kObjects = {{
    {0, "PATTERN", "Up Fractal", "UPFRACTAL", kLine},
    {1, "PATTERN", "Down Fractal", "DOWNFRACTAL", kLine},
    {5, "LINE", "Resistance", "RESISTANCE", kLine},
    {6, "LINE", "Support", "SUPPORT", kLine},
    {7, "LINE", "Pivot High", "PIVOT_HIGH", kLine},
    {12, "LINE", "Pivot Low", "PIVOT_DOWN", kLine},
    {13, "INDICATOR", "Fast Moving Average", "MA_FAST", kAverage},
    {15, "INDICATOR", "Slow Moving Average", "MA_SLOW", kAverage},
    {16, "INDICATOR", "Upper Bollinger Band", "BOLLINGER_UP", kLine | kAverage},
    {17, "INDICATOR", "Lower Bollinger Band", "BOLLINGER_DOWN", kLine | kAverage},
    {19, "INDICATOR", "MACD", "MACD", kOscillator | kTrend},
    {23, "INDICATOR", "Relative Strength Index", "RSI", kOscillator | bits({0, 1, 33, 34})},
    {26, "INDICATOR", "Stochastic", "STOCHASTIC", kOscillator | bits({33, 34})},
    {27, "INDICATOR", "Directional Index", "ADX", kOscillator | bits({0, 1})},
    {28, "INDICATOR", "Commodity Channel Index", "CCI", kOscillator},
    {33, "LINE", "Trend Line", "TRENDLINE", kTrend | kLine},
    {36, "LINE", "Price Channel", "CHANNEL", kLine | bits({0, 1})},
    {38, "INDICATOR", "Ichimoku Cloud", "ICHIMOKU", kTrend | kLine},
    {43, "INDICATOR", "Trend Filter", "TREND_FILTER", kTrend},
    {52, "INDICATOR", "Momentum", "MOMENTUM", kOscillator | kTrend},
    {53, "INDICATOR", "Super Trend", "SUPERTREND", kTrend},
    {57, "INDICATOR", "Average True Range", "ATR", bits({11, 12, 14, 16, 17})},
}};

// Signal numbers jump from 23 to 33, while the object-signals file has one column per bit
// position, so its columns S24..S32 exist but read 0 for every object.
constexpr std::array<CatalogSignal, 26> kSignals = {{
    {0, "UP", "going up"},
    {1, "DOWN", "going down"},
    {2, "CROSS_UP", "crossing up"},
    {3, "CROSS_DOWN", "crossing down"},
    {4, "TOUCH_HIGH", "touching its high"},
    {5, "TOUCH_LOW", "touching its low"},
    {6, "OVERBOUGHT", "overbought"},
    {7, "OVERSOLD", "oversold"},
    {8, "BREAK_UP", "broken upwards"},
    {9, "BREAK_DOWN", "broken downwards"},
    {10, "INSIDE", "holding the price"},
    {11, "OUTSIDE", "left behind"},
    {12, "LEVEL", "level"},
    {13, "FLAT", "flat"},
    {14, "VALUE", "value"},
    {15, "SIGNAL_LINE", "on its signal line"},
    {16, "BUY_ZONE", "in the buy zone"},
    {17, "SELL_ZONE", "in the sell zone"},
    {18, "TREND_UP", "trending up"},
    {19, "TREND_DOWN", "trending down"},
    {20, "TREND_END_UP", "ending its up trend"},
    {21, "TREND_END_DOWN", "ending its down trend"},
    {22, "DIVERGENCE", "diverging"},
    {23, "NEW_BAR", "on a new bar"},
    {33, "ANGLE", "angle"},
    {34, "ANGLE_SIGNAL", "angle signal"},
}};

// Sound names in this order, handed out by soundFileNames.
constexpr std::array<std::string_view, 4> kSoundNames = {sound::kSessionOpened, sound::kSessionEnded,
                                                         sound::kNews, sound::kAlert};

}  // namespace

// These accessors return spans over namespace-scope constexpr arrays, so the views stay valid for
// the whole run.
std::span<const std::string_view> soundFileNames() {
    return kSoundNames;
}

std::span<const CatalogObject> catalogObjects() {
    return kObjects;
}

std::span<const CatalogSignal> catalogSignals() {
    return kSignals;
}

// The signal mask is not written here; it goes only into the object-signals text.
std::string objectsCatalogText() {
    std::string text = "NUMBER,KIND,LABEL,NAME\n";
    for (const auto& o : kObjects) {
        text += std::to_string(o.number) + ',' + std::string(o.kind) + ',' + std::string(o.label) + ',' +
                std::string(o.name) + '\n';
    }
    return text;
}

std::string signalsCatalogText() {
    std::string text = "NUMBER,NAME,LABEL\n";
    for (const auto& s : kSignals)
        text += std::to_string(s.number) + ',' + std::string(s.name) + ',' + std::string(s.label) + '\n';
    return text;
}

// The objects keep the order of kObjects, and each row carries as many 0/1 cells as the header has
// S columns.
std::string objectSignalsCatalogText() {
    // One column per signal number from 0 up to the highest one any object gives.
    int columns = 0;
    // 64 minus the leading zeros gives the highest set bit plus one: ATR's bits 11..17 give 18,
    // and objects carrying bit 34 raise the maximum to 35, so S0..S34.
    for (const auto& o : kObjects)
        columns = std::max(columns, 64 - std::countl_zero(o.signalBits));
    std::string text = "OBJECT,NAME";
    for (int n = 0; n < columns; ++n)
        text += ",S" + std::to_string(n);
    text += '\n';
    for (const auto& o : kObjects) {
        text += std::to_string(o.number) + ',' + std::string(o.name);
        for (int n = 0; n < columns; ++n)
            text += (o.signalBits >> n & 1u) != 0 ? ",1" : ",0";
        text += '\n';
    }
    return text;
}

// Returns one message per file that could not be written, and an empty list when all three were
// written or kept.
std::vector<std::string> writeCatalogs(const std::filesystem::path& filesFolder, bool keepExisting) {
    struct File {
        std::string_view name;
        std::string (*text)();
    };
    const std::array<File, 3> files = {{
        {designer::kObjectsFileName, objectsCatalogText},
        {designer::kSignalsFileName, signalsCatalogText},
        {designer::kObjSignalsFileName, objectSignalsCatalogText},
    }};
    std::vector<std::string> errors;
    std::error_code ec;
    // A failure here is not reported itself; it shows up later as "cannot write" for each file.
    std::filesystem::create_directories(filesFolder, ec);
    for (const File& file : files) {
        const auto path = filesFolder / file.name;
        // exists() with an error code returns false when it cannot check, so the file is then
        // rewritten.
        if (keepExisting && std::filesystem::exists(path, ec))
            continue;
        if (!textfile::replace(path, file.text()))
            errors.push_back("cannot write " + path.string());
    }
    return errors;
}

}  // namespace meridan::termsim
