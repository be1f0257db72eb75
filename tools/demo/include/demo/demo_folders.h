#pragma once
// Builds a demo installation under one root folder: the panel's home with its terminal table, and one
// simulated terminal folder per port, complete with engines, signal filters, catalogs, sounds, the
// trader's rule folder, a built entry-rules library and the simulator installed as terminal.exe.
//
//   R/home/experts/files/MR_Symbols.csv          "T1 EURUSD,<port 1>", "T2 GBPUSD,<port 2>", ...
//   R/T1/terminal.exe, terminal.ini, MR_EntryRules.so, sounds/*.wav
//   R/T1/experts/files/MR_Engines.csv, MR_SignalFilters.csv, MR_Objects.csv, MR_Signals.csv,
//                      MR_ObjSignals.csv, rules/input/ (the kit), rules/Output/MR_EntryRules.so
#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "designer/engine_record.h"

namespace meridan::demo {

inline constexpr std::size_t kMaxTerminals = 10;

struct DemoOptions {
    std::filesystem::path root;
    std::vector<int> ports;  // one terminal per port, in this order
    std::string host = "127.0.0.1";
    std::filesystem::path simulator;     // installed as T/terminal.exe
    std::filesystem::path rulesLibrary;  // copied as the built library, unless buildRules
    std::filesystem::path installKit;    // the entry-rules kit installer
    bool buildRules = false;             // build the library with "make all" in each rule folder instead
};

// What is wrong with the options, or nothing.
std::string checkOptions(const DemoOptions& options);

// Writes everything; existing files of a previous run are replaced, except rule sources the trader has
// edited (the kit installer keeps them). Steps are reported on `progress`. Returns the errors (empty when
// the folders are complete).
std::vector<std::string> makeDemoFolders(const DemoOptions& options, std::ostream& progress);

// The pieces, in memory form (LF line ends), for tests and for the writer above.

// Where the symbol and the prices of terminal i (0-based) come from.
struct DemoMarket {
    std::string_view symbol;
    std::string_view price;
    int digits;
};
DemoMarket demoMarket(std::size_t terminal);
std::string terminalName(std::size_t terminal);  // "T1 EURUSD"
std::string symbolsText(const std::vector<int>& ports);
std::string terminalIni(std::size_t terminal, std::string_view host, int port);
std::vector<designer::EngineRecord> demoEngines(std::size_t terminal);
std::string signalFiltersText();
// A short tone as a 16-bit mono PCM WAV file at 22050 Hz.
std::string toneWav(double frequency, double seconds);

}  // namespace meridan::demo
