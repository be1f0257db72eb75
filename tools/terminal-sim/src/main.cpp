// terminal-sim: a stand-in for a trading terminal and its expert (see tools/terminal-sim/README.md).
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <string_view>
#include <vector>

#include "platform/textfile.h"
#include "termsim/config.h"
#include "termsim/run.h"
#include "termsim/terminal_folder.h"

namespace fs = std::filesystem;
using namespace meridan::termsim;

namespace {

// The terminal folder by default is the program's own folder, so that a copy named terminal.exe runs
// there when started with no arguments. The name it was started by keeps a symbolic link's folder.
fs::path programFolder(const char* argv0) {
    std::error_code ec;
    const std::string_view name = argv0 != nullptr ? argv0 : "";
    if (name.find('/') != std::string_view::npos)
        return fs::absolute(fs::path(name), ec).parent_path().lexically_normal();
    return fs::read_symlink("/proc/self/exe", ec).parent_path();
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    ParsedArguments parsed = parseArguments(args);
    if (!parsed.error.empty()) {
        std::cerr << "terminal-sim: " << parsed.error << "\n\n" << usageText();
        return 2;
    }
    if (parsed.arguments.help) {
        std::cout << usageText();
        return 0;
    }
    std::error_code ec;
    const fs::path folder = parsed.arguments.folder
                                ? fs::absolute(*parsed.arguments.folder, ec).lexically_normal()
                                : programFolder(argc > 0 ? argv[0] : nullptr);
    if (parsed.arguments.log)
        parsed.arguments.log = fs::absolute(*parsed.arguments.log, ec);
    if (!fs::is_directory(folder, ec)) {
        std::cerr << "terminal-sim: no terminal folder " << folder << "\n";
        return 2;
    }
    const auto ini = meridan::textfile::read(folder / kSettingsFileName);
    const ResolvedSettings resolved = resolveSettings(parsed.arguments, folder, ini);
    for (const auto& warning : resolved.warnings)
        std::cerr << "terminal-sim: " << warning << "\n";
    if (!resolved.error.empty()) {
        std::cerr << "terminal-sim: " << resolved.error << "\n";
        return 2;
    }
    SimulatorSettings settings = resolved.settings;
    settings.terminal.startTime = static_cast<std::int64_t>(std::time(nullptr));
    return runSimulator(settings, std::cerr);
}
