#pragma once
// The command journal: what the panel sent to each terminal, which terminal texts it refused, and when each
// terminal connected and went away, so that a trader can answer "what did I send, to which terminal, when"
// after the fact. One plain text file per terminal, one line per event:
//
//   2026-12-14 09:41:07.254 [EURUSD] sent *BUY -1 = [0.05 20 40 ]*
//   2026-12-14 09:41:09.731 [EURUSD] refused *SESSION*
//   2026-12-14 09:41:12.003 [EURUSD] connected
//
// Local time with milliseconds, the terminal's name in brackets, the event, and for "sent" the command
// exactly as it went out between its two stars (so trailing spaces show). Bytes below 0x20, 0x7F and the
// backslash are written as \xNN and \\, so that every event stays one line whatever a terminal sends.
// Standard C++ only.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "panel/terminal_table.h"

namespace meridan::panel {

using WallClock = std::function<std::chrono::system_clock::time_point()>;

struct JournalOptions {
    // A file is rotated when the next line would take it past this size: "<name>.1" is the newest older part,
    // up to "<name>.<keptParts>"; the oldest is removed.
    std::uint64_t maxBytes = 2 * 1024 * 1024;
    int keptParts = 5;
    WallClock now = [] { return std::chrono::system_clock::now(); };
    // Told once when a terminal's file stops taking lines and once when it takes them again, so that lost
    // journal lines do not go unnoticed (the panel writes these reports to its trace).
    std::function<void(const std::string& report)> report;
};

// Longest refused text kept in a line; the rest is summed up as "... (N bytes)".
inline constexpr std::size_t kJournalTextLimit = 600;

// "YYYY-MM-DD HH:MM:SS.mmm" in local time.
std::string journalTime(std::chrono::system_clock::time_point time);
// Outside text made one printable line (see above), cut after `limit` bytes.
std::string journalText(std::string_view text, std::size_t limit = kJournalTextLimit);
// A terminal name made a plain file name: letters, digits, ".", "-" and "_" kept, anything else "_", at most
// 64 characters, never empty, "." or "..".
std::string journalFileStem(std::string_view terminalName);

// One journal file, appended a line at a time and rotated by size. The file is opened per line, so it may be
// read, moved or removed while the panel runs. A line that cannot be written is lost, and lastWriteFailed()
// says so until a line is written again.
class JournalFile {
  public:
    JournalFile(std::filesystem::path path, const JournalOptions& options);

    const std::filesystem::path& path() const { return path_; }
    void append(std::string_view line);
    bool lastWriteFailed() const { return failed_; }

  private:
    void rotate();

    std::filesystem::path path_;
    std::uint64_t maxBytes_;
    int keptParts_;
    bool failed_ = false;
};

// The journal of every terminal of the table: "<folder>/<stem>.log" per entry, the stem from the entry's name
// (a second entry whose name gives the same stem gets "-2", and so on). The folder is created on the first
// line.
class CommandJournal {
  public:
    CommandJournal(std::filesystem::path folder, std::span<const TerminalEntry> table,
                   JournalOptions options = {});

    // The file of terminal `page` (table order); empty for a page outside the table.
    std::filesystem::path currentFile(std::size_t page) const;

    // bufferData as handed to the link: "*", the command, "*" and a NUL (the NUL is not written).
    void sent(std::size_t page, std::string_view bufferData);
    void refused(std::size_t page, std::string_view text);
    void connected(std::size_t page);
    void disconnected(std::size_t page);

    // True when the last line of some terminal could not be written.
    bool failing() const;

  private:
    void write(std::size_t page, std::string_view event, std::string_view detail = {});

    std::filesystem::path folder_;
    JournalOptions options_;
    std::vector<std::string> names_;
    std::vector<JournalFile> files_;
};

}  // namespace meridan::panel
