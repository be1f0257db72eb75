/*
 * Turns the configured make command text into an argument list, gets the rule build ready and
 * words the line that reports how the build ended. prepareCompile takes its steps in order: it
 * checks that the input folder exists, splits the command with splitCommandLine, adds the make
 * arguments for the terminal's library kind, then creates the output folder and empties the result
 * file. The first step that fails sets stop and message and ends it. buildEndLine later joins the
 * same command into its report.
 */
#include "rules/build.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "platform/process.h"
#include "rules/library_choice.h"
#include "rules/rule_files.h"

namespace meridan::rules {

namespace fs = std::filesystem;

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

std::string joined(const std::vector<std::string>& arguments) {
    std::string line;
    for (const auto& argument : arguments) {
        if (!line.empty())
            line += ' ';
        line += argument;
    }
    return line;
}

// A WINDOWS= argument already in the user's command wins over the one the library kind would add.
bool setsWindows(const std::vector<std::string>& command) {
    for (const auto& argument : command)
        if (argument.starts_with("WINDOWS="))
            return true;
    return false;
}

// An unknown terminal kind is not an error here: the command runs unchanged and only a note says
// so.
void addLibraryArguments(const fs::path& terminal, CompilePlan& plan) {
    const auto choice = libraryFor(terminalKind(terminal));
    if (!choice) {
        plan.note = "Can't tell what kind of program " + (terminal / process::kTerminalProgram).string() +
                    " is: the make command runs as set";
        return;
    }
    if (!setsWindows(plan.command))
        plan.command.insert(plan.command.end(), choice->makeArguments.begin(), choice->makeArguments.end());
}

}  // namespace

CommandSplit splitCommandLine(std::string_view line) {
    CommandSplit split;
    std::string current;
    bool inArgument = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (isBlank(c)) {
            if (inArgument)
                split.arguments.push_back(std::move(current));
            current.clear();
            inArgument = false;
            continue;
        }
        inArgument = true;
        if (c == '\'' || c == '"') {
            const std::size_t close = [&] {
                for (std::size_t j = i + 1; j < line.size(); ++j) {
                    if (line[j] == c)
                        return j;
                    // Inside double quotes, a backslash escapes only a double quote or another
                    // backslash; before any other character it is kept as written. Single quotes
                    // escape nothing.
                    if (c == '"' && line[j] == '\\' && j + 1 < line.size() &&
                        (line[j + 1] == '"' || line[j + 1] == '\\')) {
                        current += line[++j];
                        continue;
                    }
                    current += line[j];
                }
                return std::string_view::npos;
            }();
            // An unclosed quote throws away the arguments split so far, so a caller never runs
            // half a command.
            if (close == std::string_view::npos) {
                split.arguments.clear();
                split.error = std::string("the make command has an unfinished ") + (c == '"' ? "\"" : "'");
                return split;
            }
            i = close;
        } else if (c == '\\' && i + 1 < line.size()) {
            current += line[++i];
        } else {
            current += c;
        }
    }
    if (inArgument)
        split.arguments.push_back(std::move(current));
    if (split.arguments.empty())
        split.error = "the make command is empty";
    return split;
}

CompileStart prepareCompile(const fs::path& terminal, std::string_view makeCommand) {
    CompileStart start;
    CompilePlan& plan = start.plan;
    plan.input = ruleInputFolder(terminal);
    plan.output = ruleOutputFolder(terminal);
    plan.resultFile = plan.output / kResultFile;

    std::error_code error;
    if (!fs::is_directory(plan.input, error)) {
        start.stop = CompileStart::Stop::NoInputFolder;
        start.message = "No rule input folder " + plan.input.string() + ": nothing was built";
        return start;
    }
    CommandSplit split = splitCommandLine(makeCommand);
    if (!split.error.empty()) {
        start.stop = CompileStart::Stop::BadCommand;
        start.message = "Can't run \"" + std::string(makeCommand) + "\": " + split.error;
        return start;
    }
    plan.command = std::move(split.arguments);
    addLibraryArguments(terminal, plan);

    // If the folder cannot be created, the error shows up as the open failure below.
    fs::create_directories(plan.output, error);
    // O_TRUNC empties the result of any earlier build, so an old result.txt is never read as this
    // build's output.
    const int fd = ::open(plan.resultFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        start.stop = CompileStart::Stop::ResultFile;
        start.message =
            "Can't open " + plan.resultFile.string() + ": " + std::generic_category().message(errno);
        return start;
    }
    ::close(fd);
    return start;
}

// For example, {"make", "WINDOWS=x86_64"} exiting with 2 gives "Build failed (make WINDOWS=x86_64:
// exit status 2)". Only exit status 0 counts as success.
std::string buildEndLine(const std::vector<std::string>& command, const ChildExit& exit) {
    const bool succeeded = exit.kind == ChildExit::Kind::Exited && exit.code == 0;
    const std::string how = exit.kind == ChildExit::Kind::Exited
                                ? "exit status " + std::to_string(exit.code)
                                : "ended by signal " + std::to_string(exit.code);
    return std::string(succeeded ? "Build succeeded" : "Build failed") + " (" + joined(command) + ": " + how +
           ")";
}

}  // namespace meridan::rules
