// Feeds a byte stream from the panel to a fresh simulated terminal: cut at NULs into texts, each parsed
// and carried out, with a tick after every fourth. Whatever arrives, every text the terminal answers must be
// whole ("*...*", no NUL, items the panel can take) and its account must add up.
#include <stdlib.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "designer/engine_record.h"
#include "designer/engines_file.h"
#include "panel/terminal_text.h"
#include "termsim/commands.h"
#include "termsim/framing.h"
#include "termsim/terminal.h"
#include "termsim/terminal_folder.h"

using namespace meridan;

namespace {

// The folder is made once per process and reused by every input. It holds an engines file with a
// BUY and a BUYSELL engine, and it is removed at exit. Setup failures abort, so no input runs
// against a terminal without files.
const std::filesystem::path& folder() {
    static const std::filesystem::path path = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "termsim-fuzz-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            std::abort();
        const std::filesystem::path made = pattern;
        const std::vector<designer::EngineRecord> engines = {
            designer::EngineRecord::newEngine("B", "BUY"), designer::EngineRecord::newEngine("D", "BUYSELL")};
        std::filesystem::create_directories(made / termsim::kFilesFolder);
        if (!designer::saveEnginesFile((made / termsim::kFilesFolder / designer::kEnginesFileName).string(),
                                       engines)
                 .ok)
            std::abort();
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(folder(), ec);
        });
        return made;
    }();
    return path;
}

// Every answer must be starred, free of NUL and split cleanly by the panel. SIGNAL and DATA carry
// bracket groups rather than "key = [value]" items, so only other verbs have their items checked
// against the panel's length limit.
void check(const std::vector<std::string>& texts) {
    for (const auto& text : texts) {
        if (text.size() < 2 || text.front() != '*' || text.back() != '*' ||
            text.find('\0') != std::string::npos)
            std::abort();
        const auto split = panel::splitTerminalText(text);
        if (split.error != panel::TextError::None)
            std::abort();
        if (split.verb == "SIGNAL" || split.verb == "DATA")
            continue;
        for (const auto& item : panel::scanItems(split.arguments)) {
            if (item.tooLong)
                std::abort();
        }
    }
}

}  // namespace

// Each input gets a fresh terminal with no rules library, so runs do not depend on earlier inputs.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    termsim::TerminalSetup setup;
    setup.folder = folder();
    termsim::Terminal terminal(setup, termsim::RulesHost{});
    terminal.loadFiles();
    check(terminal.greeting());

    termsim::TextSplitter splitter;
    // The clock starts at a fixed value so that each input replays the same way.
    std::int64_t now = 1700000000;
    int count = 0;
    for (const auto& text : splitter.feed(std::string_view(reinterpret_cast<const char*>(data), size))) {
        const auto parsed = termsim::parseCommand(text);
        if (parsed.command)
            check(terminal.apply(*parsed.command, now));
        // The count includes texts that failed to parse, so malformed input still advances the
        // clock.
        if (++count % 4 == 0)
            check(terminal.tick(++now));
    }
    const auto account = terminal.account();
    // The account must stay finite, and equity must equal balance plus floating profit within
    // 1e-6.
    if (!std::isfinite(account.equity) || std::abs(account.equity - account.balance - account.profit) > 1e-6)
        std::abort();
    return 0;
}
