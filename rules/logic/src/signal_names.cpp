/*
 * Builds the text of a C++ header that gives each catalog object and signal a constexpr int32_t
 * constant named S_ plus its name, and writes it into a rule folder. Declarations collects the
 * header text and a list of problems as names are added in order. One map of identifiers spans
 * both objects and signals, so an object and a signal of the same name share one constant.
 * writeSignalNames loads the two catalog files, builds the header and returns every problem it met
 * on the way.
 */
#include "rules/signal_names.h"

#include <algorithm>
#include <map>

#include "designer/terminal_files.h"
#include "platform/textfile.h"

namespace meridan::rules {

namespace {

// Checks only the tail of a name: the S_ prefix turns a name that starts with a digit, such as
// "3", into the valid identifier "S_3".
bool isIdentifierTail(std::string_view name) {
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    });
}

class Declarations {
  public:
    void add(std::string_view kind, std::string_view name, int number) {
        const std::string identifier = "S_" + std::string(name);
        if (!isIdentifierTail(name)) {
            names_.problems.push_back("SignalNames.h: " + std::string(kind) + " " + std::to_string(number) +
                                      " name \"" + std::string(name) + "\" is not an identifier, left out");
            return;
        }
        // The first number wins. A repeat with the same number is dropped silently; one with
        // another number is reported and left out. An object "X" = 1 followed by a signal "X" = 2
        // keeps S_X = 1.
        const auto [at, inserted] = numbers_.emplace(identifier, number);
        if (!inserted) {
            if (at->second != number) {
                names_.problems.push_back("SignalNames.h: " + identifier + " clashes: " + std::string(kind) +
                                          " " + std::to_string(number) + " left out, " + identifier +
                                          " stays " + std::to_string(at->second));
            }
            return;
        }
        names_.header += "constexpr int32_t " + identifier + " = " + std::to_string(number) + ";\n";
    }
    void text(std::string_view line) { names_.header += line; }
    // Moves the result out, so each Declarations yields its result once.
    SignalNames take() { return std::move(names_); }

  private:
    SignalNames names_;
    std::map<std::string, int> numbers_;
};

}  // namespace

SignalNames makeSignalNames(const designer::Catalogs& catalogs) {
    Declarations declarations;
    declarations.text(
        "// Object and signal names of this terminal's catalogs, for the rule sources.\n"
        "// Written by the panel before every build from MR_Objects.csv and MR_Signals.csv: edits are lost.\n"
        "#ifndef MR_SIGNALNAMES_H\n"
        "#define MR_SIGNALNAMES_H\n"
        "\n"
        "#include <cstdint>\n"
        "\n"
        "// Objects: the first index of the signal tables.\n");
    for (const auto& object : catalogs.objects())
        declarations.add("object", object.name, object.number);
    declarations.text("\n// Signals: the second index of the signal tables.\n");
    for (const auto& signal : catalogs.signalEntries())
        declarations.add("signal", signal.name, signal.number);
    declarations.text("\n#endif  // MR_SIGNALNAMES_H\n");
    return declarations.take();
}

std::vector<std::string> writeSignalNames(const std::filesystem::path& terminal,
                                          const std::filesystem::path& folder) {
    designer::Catalogs catalogs;
    std::vector<std::string> problems;
    const std::string base = terminal.string();
    // A braced list evaluates its elements left to right, so objects load before signals. A failed
    // load is only reported, and the header is still built from whatever the catalogs hold.
    for (const auto& load :
         {designer::loadObjectsFile(catalogs, designer::terminalFilePath(base, designer::kObjectsFileName)),
          designer::loadSignalsFile(catalogs,
                                    designer::terminalFilePath(base, designer::kSignalsFileName))}) {
        if (!load.ok)
            problems.push_back("SignalNames.h: " + load.error);
    }
    SignalNames names = makeSignalNames(catalogs);
    problems.insert(problems.end(), names.problems.begin(), names.problems.end());
    const auto path = folder / kSignalNamesFile;
    // The header write is attempted even when problems were found above.
    if (!textfile::replaceBytes(path, names.header))
        problems.push_back("Can't write " + path.string());
    return problems;
}

}  // namespace meridan::rules
