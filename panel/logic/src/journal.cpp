/*
 * Writes a per-terminal command journal, where each event on a page becomes one timestamped line
 * appended to that page's log file. A file is rotated into numbered parts when the next line would
 * pass the size limit. CommandJournal builds one JournalFile per table entry, each with a
 * sanitized, de-duplicated file stem. It sends sent, refused, connected and disconnected events
 * through write, which formats the line and appends it. Append failures are tracked per file and
 * reported only when a file switches between failing and working.
 */
#include "panel/journal.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <system_error>

namespace meridan::panel {

namespace {

// File stems and journaled terminal names are cut to this many bytes.
constexpr std::size_t kMaxStemLength = 64;

bool plainFileChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '-' || c == '_';
}

// Appends ".n" to the whole path, so part 2 of "a.log" is "a.log.2".
std::filesystem::path partPath(const std::filesystem::path& path, int part) {
    std::filesystem::path older = path;
    older += "." + std::to_string(part);
    return older;
}

}  // namespace

std::string journalTime(std::chrono::system_clock::time_point time) {
    using namespace std::chrono;
    const auto since = time.time_since_epoch();
    // duration_cast truncates toward zero, so a time 0.25 s before the epoch gives 0 seconds and
    // -250 ms; the correction below turns that into -1 s and 750 ms.
    auto seconds = duration_cast<std::chrono::seconds>(since);
    auto millis = duration_cast<milliseconds>(since - seconds).count();
    if (millis < 0) {  // before 1970: the second below and the milliseconds after it
        seconds -= std::chrono::seconds(1);
        millis += 1000;
    }
    const auto whole = static_cast<std::time_t>(seconds.count());
    std::tm local{};
    char text[40] = "";
    // If local conversion or formatting fails, the text falls back to raw epoch seconds and
    // unpadded milliseconds, e.g. "12.5".
    if (localtime_r(&whole, &local) == nullptr ||
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local) == 0)
        return std::to_string(seconds.count()) + "." + std::to_string(millis);
    char fraction[8];
    std::snprintf(fraction, sizeof fraction, ".%03d", static_cast<int>(millis));
    return std::string(text) + fraction;
}

// Keeps at most limit bytes, doubles backslashes and writes control bytes and DEL as \xNN, so a
// detail can never break the line. When cut, the original size is appended: 300 bytes at a limit
// of 256 end with "... (300 bytes)".
std::string journalText(std::string_view text, std::size_t limit) {
    std::string out;
    const std::size_t kept = std::min(text.size(), limit);
    out.reserve(kept + 16);
    for (char c : text.substr(0, kept)) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\') {
            out += "\\\\";
        } else if (byte < 0x20 || byte == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            out += escaped;
        } else {
            out.push_back(c);
        }
    }
    if (kept < text.size())
        out += "... (" + std::to_string(text.size()) + " bytes)";
    return out;
}

// Every byte outside letters, digits, '.', '-' and '_' becomes '_', so separators cannot reach the
// path; an empty result or "." or ".." becomes "terminal".
std::string journalFileStem(std::string_view terminalName) {
    std::string stem;
    for (char c : terminalName.substr(0, kMaxStemLength))
        stem.push_back(plainFileChar(c) ? c : '_');
    if (stem.empty() || stem == "." || stem == "..")
        return "terminal";
    return stem;
}

// A negative kept-part count is clamped to zero, which makes rotation delete the file instead of
// keeping parts.
JournalFile::JournalFile(std::filesystem::path path, const JournalOptions& options)
    : path_(std::move(path)), maxBytes_(options.maxBytes), keptParts_(std::max(options.keptParts, 0)) {}

void JournalFile::append(std::string_view line) {
    std::error_code error;
    const auto size = std::filesystem::file_size(path_, error);
    // Rotates only a non-empty file whose size plus the line and its newline would pass maxBytes_,
    // so a line longer than the limit is still written to a fresh file; an unreadable size (no
    // file yet) skips rotation.
    if (!error && size > 0 && size + line.size() + 1 > maxBytes_)
        rotate();
    std::ofstream out(path_, std::ios::app | std::ios::binary);
    // If opening fails, the parent folder is created and the open retried once; the directory
    // error is ignored because the retried open decides failed_.
    if (!out) {
        std::filesystem::create_directories(path_.parent_path(), error);
        out.open(path_, std::ios::app | std::ios::binary);
    }
    out << line << '\n';
    out.flush();
    // failed_ reflects only the latest append.
    failed_ = !out;
}

// With keptParts_ 3, ".3" is deleted, ".2" moves to ".3", ".1" to ".2", then the live file to
// ".1". Errors are ignored so a missing part does not stop the shift.
void JournalFile::rotate() {
    std::error_code error;
    std::filesystem::remove(partPath(path_, keptParts_), error);
    for (int part = keptParts_ - 1; part >= 1; --part)
        std::filesystem::rename(partPath(path_, part), partPath(path_, part + 1), error);
    if (keptParts_ > 0) {
        std::filesystem::rename(path_, partPath(path_, 1), error);
    } else {
        std::filesystem::remove(path_, error);
    }
}

// Page numbers are indexes into table. Clashing stems get "-2", "-3" and so on: "A/B" and "A:B"
// both give "A_B", so the second becomes "A_B-2".
CommandJournal::CommandJournal(std::filesystem::path folder, std::span<const TerminalEntry> table,
                               JournalOptions options)
    : folder_(std::move(folder)), options_(std::move(options)) {
    std::vector<std::string> stems;
    for (const TerminalEntry& entry : table) {
        const std::string base = journalFileStem(entry.name);
        std::string stem = base;
        for (int n = 2; std::find(stems.begin(), stems.end(), stem) != stems.end(); ++n)
            stem = base + "-" + std::to_string(n);
        stems.push_back(stem);
        names_.push_back(journalText(entry.name, kMaxStemLength));
        files_.emplace_back(folder_ / (stem + ".log"), options_);
    }
}

// An out-of-range page yields an empty path.
std::filesystem::path CommandJournal::currentFile(std::size_t page) const {
    return page < files_.size() ? files_[page].path() : std::filesystem::path();
}

void CommandJournal::sent(std::size_t page, std::string_view bufferData) {
    // Drops the NUL terminator and anything after it before escaping.
    write(page, "sent", journalText(bufferData.substr(0, bufferData.find('\0'))));
}

void CommandJournal::refused(std::size_t page, std::string_view text) {
    write(page, "refused", journalText(text));
}

void CommandJournal::connected(std::size_t page) {
    write(page, "connected");
}

void CommandJournal::disconnected(std::size_t page) {
    write(page, "disconnected");
}

bool CommandJournal::failing() const {
    return std::any_of(files_.begin(), files_.end(),
                       [](const JournalFile& file) { return file.lastWriteFailed(); });
}

// Builds "<local time>.<ms> [<name>] <event>" plus " <detail>" when a detail is given; pages past
// the table are ignored silently.
void CommandJournal::write(std::size_t page, std::string_view event, std::string_view detail) {
    if (page >= files_.size())
        return;
    std::string line = journalTime(options_.now()) + " [" + names_[page] + "] " + std::string(event);
    if (!detail.empty()) {
        line += ' ';
        line += detail;
    }
    JournalFile& file = files_[page];
    // Reports only on a change of state, so a failing disk yields one message rather than one per
    // line.
    const bool wasFailing = file.lastWriteFailed();
    file.append(line);
    if (file.lastWriteFailed() != wasFailing && options_.report) {
        options_.report(file.lastWriteFailed()
                            ? "Cannot write the command journal " + file.path().string() +
                                  ": its lines are lost until it can be written again"
                            : "The command journal " + file.path().string() + " is written again");
    }
}

}  // namespace meridan::panel
