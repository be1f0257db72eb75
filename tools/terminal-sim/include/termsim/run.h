#pragma once
// The simulator's program: the received-command log and the main loop around the terminal and its link.
#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>

#include "termsim/config.h"

namespace meridan::termsim {

// Appends every received text to a file, one line per text, exactly as it arrived (stars included, NUL
// left out). Line ends inside a text, which no panel command holds, are written as "\n" and "\r" so that
// one text stays one line. Each line is written with one append, so a reader never sees half a line.
class CommandLog {
  public:
    CommandLog() = default;
    explicit CommandLog(const std::filesystem::path& path);
    CommandLog(const CommandLog&) = delete;
    CommandLog& operator=(const CommandLog&) = delete;
    ~CommandLog();

    bool isOpen() const { return fd_ >= 0; }
    const std::string& error() const { return error_; }
    bool record(std::string_view text);

    // The line written for a text.
    static std::string line(std::string_view text);

  private:
    int fd_ = -1;
    std::string error_;
};

// Runs until SIGINT or SIGTERM: connects to the panel (again and again if it goes away), answers its
// commands at once and sends a snapshot every tick. Diagnostics go to `diagnostics`. Returns the exit
// status: 0 after a signal, 1 when it cannot start.
int runSimulator(const SimulatorSettings& settings, std::ostream& diagnostics);

}  // namespace meridan::termsim
