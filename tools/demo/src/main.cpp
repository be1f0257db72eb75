// demo-folders: writes a demo installation of simulated terminals and the panel's home.
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "demo/demo_folders.h"
#include "termsim/commands.h"

namespace fs = std::filesystem;
using namespace meridan;

namespace {

const char* kUsage =
    "usage: demo-folders ROOT [--ports P1,P2,...] [--host HOST] [--simulator FILE]\n"
    "                         [--rules-library FILE | --build-rules] [--kit FILE]\n"
    "\n"
    "Writes ROOT/home (the panel's home: experts/files/MR_Symbols.csv) and one simulated terminal\n"
    "folder ROOT/T1, ROOT/T2, ... per port. Start a terminal with ROOT/T1/terminal.exe and the panel\n"
    "with KT_Command --home ROOT/home.\n"
    "\n"
    "  --ports P1,P2,...    the panel's ports, one terminal each (default 5001,5002)\n"
    "  --host HOST          where the terminals find the panel (default 127.0.0.1)\n"
    "  --simulator FILE     installed as terminal.exe (default: terminal-sim beside this program)\n"
    "  --rules-library FILE the built entry rules (default: MR_EntryRules.so beside this program)\n"
    "  --build-rules        build the entry rules with make in each terminal's rule folder instead\n"
    "  --kit FILE           the rule-folder kit installer (default: the source tree's "
    "entryrules/install-kit)\n";

// Linux only: /proc/self/exe names the running program. On error the path is empty, and the
// defaults below become bare names relative to the working folder.
fs::path programFolder() {
    std::error_code ec;
    return fs::read_symlink("/proc/self/exe", ec).parent_path();
}

// An empty text gives no ports with ok still true; checkOptions then refuses the empty list.
// Repeated ports pass here and are caught there.
std::vector<int> parsePorts(std::string_view text, bool& ok) {
    std::vector<int> ports;
    ok = true;
    while (!text.empty()) {
        const auto comma = text.find(',');
        const auto port = termsim::parseInteger(text.substr(0, comma));
        if (!port || *port < 1 || *port > 65535) {
            ok = false;
            return {};
        }
        ports.push_back(static_cast<int>(*port));
        // After the last segment the view becomes empty, which ends the loop; a trailing comma, as
        // in "5001,", therefore adds nothing.
        text = comma == std::string_view::npos ? std::string_view{} : text.substr(comma + 1);
    }
    return ports;
}

}  // namespace

int main(int argc, char** argv) {
    demo::DemoOptions options;
    const fs::path here = programFolder();
    options.ports = {5001, 5002};
    options.simulator = here / "terminal-sim";
    options.rulesLibrary = here / "MR_EntryRules.so";
    // The kit path comes from a compile-time definition, unlike the two defaults above, which sit
    // beside this program.
    options.installKit = MERIDAN_INSTALL_KIT;

    const std::vector<std::string_view> args(argv + 1, argv + argc);
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view a = args[i];
        // Consumes the next argument as the option's value. With none left it prints the usage and
        // exits with status 2, the same as other usage errors.
        const auto next = [&]() -> std::string_view {
            if (i + 1 >= args.size()) {
                std::cerr << "demo-folders: " << a << " needs a value\n\n" << kUsage;
                std::exit(2);
            }
            return args[++i];
        };
        if (a == "--help" || a == "-h") {
            std::cout << kUsage;
            return 0;
        } else if (a == "--ports") {
            bool ok = false;
            options.ports = parsePorts(next(), ok);
            if (!ok) {
                std::cerr << "demo-folders: --ports needs port numbers separated by commas\n";
                return 2;
            }
        } else if (a == "--host") {
            options.host = next();
        } else if (a == "--simulator") {
            options.simulator = next();
        } else if (a == "--rules-library") {
            options.rulesLibrary = next();
        } else if (a == "--build-rules") {
            // When both this and --rules-library are given, the build wins and the library file is
            // not used.
            options.buildRules = true;
        } else if (a == "--kit") {
            options.installKit = next();
        } else if (!a.starts_with("-") && options.root.empty()) {
            options.root = a;
        } else {
            std::cerr << "demo-folders: unknown argument " << a << "\n\n" << kUsage;
            return 2;
        }
    }
    std::error_code ec;
    // Making the root absolute means the paths handed to bash and make and the paths in the
    // progress report do not depend on the working folder. On error the path stays empty, and
    // checkOptions reports that.
    if (!options.root.empty())
        options.root = fs::absolute(options.root, ec).lexically_normal();
    if (const std::string problem = demo::checkOptions(options); !problem.empty()) {
        std::cerr << "demo-folders: " << problem << "\n\n" << kUsage;
        return 2;
    }
    const auto errors = demo::makeDemoFolders(options, std::cout);
    for (const auto& error : errors)
        std::cerr << "demo-folders: " << error << "\n";
    // Exit status is 0 when everything was written, 1 when any step failed and 2 for usage errors.
    return errors.empty() ? 0 : 1;
}
