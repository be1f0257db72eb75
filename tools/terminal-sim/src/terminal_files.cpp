// Reading the terminal's files: the catalogs, the engines file (running sessions follow their engine) and
// the signal filters.
#include "termsim/terminal.h"

#include "designer/engines_file.h"
#include "designer/terminal_files.h"
#include "platform/textfile.h"
#include "terminal_internal.h"
#include "termsim/terminal_folder.h"

namespace meridan::termsim {

using namespace detail;

void Terminal::loadFiles() {
    const auto files = setup_.folder / kFilesFolder;
    std::error_code ec;
    std::filesystem::create_directories(files, ec);
    for (const auto& error : writeCatalogs(files, true)) {
        note(error);
        startProblems_.push_back(error);
    }
    const auto folder = setup_.folder.string();
    for (const auto& [name, load] :
         {std::pair{designer::kObjectsFileName, &designer::loadObjectsFile},
          std::pair{designer::kSignalsFileName, &designer::loadSignalsFile},
          std::pair{designer::kObjSignalsFileName, &designer::loadObjSignalsFile}}) {
        const auto result = load(catalogs_, designer::terminalFilePath(folder, name));
        if (!result.ok) {
            note(result.error);
            startProblems_.push_back(result.error);
        }
        for (const auto& issue : result.issues)
            note(std::string(name) + " line " + std::to_string(issue.line) + ": " + issue.text);
    }
    if (auto error = loadEngines())
        startProblems_.push_back(std::move(*error));
    loadSignalFilters();
}

std::optional<std::string> Terminal::loadEngines() {
    const auto path = designer::terminalFilePath(setup_.folder.string(), designer::kEnginesFileName);
    const auto load = designer::loadEnginesFile(path);
    if (!load.ok) {
        // The engines stay as they were, as when the file is briefly away while the panel rewrites it.
        note(load.error);
        return load.error;
    }
    for (const auto& issue : load.content.issues)
        note(std::string(designer::kEnginesFileName) + " line " + std::to_string(issue.line) + ": " +
             issue.text);

    // An engine keeps its switches when it is still there; it is known by its start rule and operation.
    const auto key = [](const designer::EngineRecord& r) {
        return std::pair{r.field(designer::B_STARTRULE), r.field(designer::B_OPERATION)};
    };
    std::vector<Engine> engines;
    for (const auto& record : load.content.engines) {
        Engine engine;
        engine.record = record;
        for (const auto& old : engines_) {
            if (key(old.record) == key(record)) {
                engine = old;
                engine.record = record;
                break;
            }
        }
        engines.push_back(std::move(engine));
    }

    // Running sessions follow their engine to its new row and take its new values; a session whose engine
    // is gone ends, since nothing would steer it any more.
    for (auto& s : sessions_) {
        if (!s.engine)
            continue;
        const auto oldKey = key(engines_[*s.engine].record);
        std::optional<std::size_t> row;
        for (std::size_t i = 0; i < engines.size(); ++i) {
            if (key(engines[i].record) == oldKey) {
                row = i;
                break;
            }
        }
        if (row) {
            s.engine = row;
            s.parameters = engines[*row].record;
        } else {
            endSession(s, "its engine was removed from the engines file");
        }
    }
    engines_ = std::move(engines);
    finishSessions();

    for (std::size_t i = 0; i < engines_.size(); ++i) {
        const auto& r = engines_[i].record;
        const auto operation = code(Vocabulary::Operation, r.field(designer::B_OPERATION));
        if (!operation || *operation > 2 || entryRule(r.field(designer::B_STARTRULE)) < 0) {
            note("engine " + std::to_string(i) + " (" + r.field(designer::B_NAME) +
                 ") has no entry rule or operation of its own and starts no session");
        }
    }
    return std::nullopt;
}

void Terminal::loadSignalFilters() {
    const auto path = setup_.folder / kFilesFolder / kSignalFiltersFileName;
    const auto text = textfile::read(path);
    if (!text) {
        // No filters: every signal may be announced.
        filters_ = {};
        return;
    }
    filters_ = parseSignalFilters(*text, catalogs_);
    for (const auto& issue : filters_.issues)
        note(std::string(kSignalFiltersFileName) + " " + issue);
}

}  // namespace meridan::termsim
