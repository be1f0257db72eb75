#pragma once
// What a terminal folder holds for its expert, and the catalogs the expert provides: the chart objects it
// watches, the signals they give and which object gives which signal.
//
//   T/terminal.exe                the program (a copy of the simulator)
//   T/terminal.ini                its settings, among them the panel's address
//   T/MR_EntryRules.so            the entry rules, loaded once at start
//   T/sounds/*.wav                sounds the panel plays on "SOUND"
//   T/experts/files/              engines, signal filters, catalogs, news; received.log
//   T/experts/files/rules/        the trader's rule folder (input/ and Output/)
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace meridan::termsim {

inline constexpr std::string_view kFilesFolder = "experts/files";
inline constexpr std::string_view kSettingsFileName = "terminal.ini";
inline constexpr std::string_view kReceivedLogName = "received.log";
inline constexpr std::string_view kRulesLibraryName = "MR_EntryRules.so";
inline constexpr std::string_view kSoundsFolder = "sounds";

// Sounds the expert asks the panel to play.
namespace sound {
inline constexpr std::string_view kSessionOpened = "open.wav";
inline constexpr std::string_view kSessionEnded = "close.wav";
inline constexpr std::string_view kNews = "news.wav";
inline constexpr std::string_view kAlert = "alert.wav";
}  // namespace sound
std::span<const std::string_view> soundFileNames();

struct CatalogObject {
    int number;
    std::string_view kind;  // the catalog's second field, which readers ignore
    std::string_view label;
    std::string_view name;
    std::uint64_t signalBits;  // bit n: the object gives signal number n
};

struct CatalogSignal {
    int number;
    std::string_view name;
    std::string_view label;
};

std::span<const CatalogObject> catalogObjects();
std::span<const CatalogSignal> catalogSignals();

// The three catalog files in memory form (LF line ends), each with its header line.
std::string objectsCatalogText();
std::string signalsCatalogText();
std::string objectSignalsCatalogText();

// Writes the catalogs into filesFolder (created when missing) in text mode, each file replaced whole. With
// keepExisting, a file that is already there is left as it is. Returns one message per file that could not be
// written.
std::vector<std::string> writeCatalogs(const std::filesystem::path& filesFolder, bool keepExisting);

}  // namespace meridan::termsim
