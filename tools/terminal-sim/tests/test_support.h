#pragma once
// Small helpers the simulator's tests share: private folders, commands as the panel frames them, and the
// engines a terminal folder starts with.
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "designer/engine_record.h"
#include "designer/engines_file.h"
#include "termsim/commands.h"
#include "termsim/terminal_folder.h"
#include "testsupport/tempdir.h"

namespace meridan::termsim::test {

// A folder of its own for each test, removed afterwards.
class TempDir : public meridan::testsupport::TempDir {
  public:
    TempDir() : meridan::testsupport::TempDir("termsim") {}
    std::filesystem::path files() const { return path() / kFilesFolder; }
};

// A command as the panel sends it: framed "*%s*".
inline Command command(std::string_view text) {
    const ParsedCommand parsed = parseCommand("*" + std::string(text) + "*");
    if (!parsed.command)
        throw std::invalid_argument("not a command: " + std::string(text) + " (" + parsed.error + ")");
    return *parsed.command;
}

inline designer::EngineRecord engine(std::string_view rule, std::string_view operation) {
    return designer::EngineRecord::newEngine(rule, operation);
}

// Writes MR_Engines.csv into the folder's files area.
inline void writeEngines(const std::filesystem::path& folder,
                         const std::vector<designer::EngineRecord>& engines) {
    std::filesystem::create_directories(folder / kFilesFolder);
    const auto saved =
        designer::saveEnginesFile((folder / kFilesFolder / designer::kEnginesFileName).string(), engines);
    if (!saved.ok)
        throw std::runtime_error(saved.error);
}

}  // namespace meridan::termsim::test
