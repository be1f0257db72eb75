#pragma once
// Compile: what runs the trader's make in the rule input folder, decided without windows.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "rules/redirector.h"

namespace meridan::rules {

// The make command is a setting; this is what it is when nobody set it.
inline constexpr std::string_view kDefaultMakeCommand = "make all";
inline constexpr std::string_view kResultFile = "result.txt";

struct CommandSplit {
    std::vector<std::string> arguments;
    std::string error;  // empty when the line split
};

// Splits a command line into arguments as a shell would split a plain command, without running one: blanks
// separate arguments; '...' keeps everything inside; "..." keeps everything but \" and \\, which stand for "
// and \; outside quotes a backslash keeps the next character. Nothing is expanded. An empty line or an
// unfinished quote is an error.
CommandSplit splitCommandLine(std::string_view line);

struct CompilePlan {
    std::filesystem::path input;       // the make's working directory
    std::filesystem::path output;      // where the library and result.txt go
    std::filesystem::path resultFile;  // emptied before each build, never read
    std::vector<std::string> command;  // the make command's arguments, with what the terminal's kind adds
    std::string note;                  // for the output box before the build's output; usually empty
};

struct CompileStart {
    enum class Stop {
        None,           // go ahead with `plan`
        NoInputFolder,  // message for the output box; nothing was touched
        BadCommand,     // message for the output box; nothing was touched
        ResultFile,     // message for a box; the result file could not be created
    };
    Stop stop = Stop::None;
    std::string message;
    CompilePlan plan;
};

// The checks before a build of terminal folder `terminal`, in this order: the rule input folder must exist,
// the make command must split, and the result file is created empty (its folder with it, when missing).
// The command gets the kit's variable for the library the folder's terminal.exe loads (WINDOWS=... for a
// Windows terminal) unless the make setting gives WINDOWS itself; a terminal of unknown kind leaves the
// command as set, with a note.
CompileStart prepareCompile(const std::filesystem::path& terminal, std::string_view makeCommand);

// The output box's last line once the make has ended: success or failure, the command and its exit status.
std::string buildEndLine(const std::vector<std::string>& command, const ChildExit& exit);

}  // namespace meridan::rules
