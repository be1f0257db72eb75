#pragma once
// A trace file that outside input cannot grow without end. It stays open between lines; a report that
// repeats the previous one is counted instead of written ("the same report N more times" follows once
// something else is reported, the file is closed, or a minute has passed); and when the next line would take
// the file past its size limit, the file is renamed to "<name>.1" (replacing an older one) and a new one is
// started, so the trace never takes more than twice the limit on disk. Standard C++ only.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

namespace meridan::trace {

inline constexpr std::uint64_t kDefaultMaxBytes = 10 * 1024 * 1024;
// Limits below this are raised to it, so that a line always fits.
inline constexpr std::uint64_t kMinMaxBytes = 4096;

struct TraceFileOptions {
    std::uint64_t maxBytes = kDefaultMaxBytes;
    // Line end on disk: "\n", or "\r\n" for a trace read as a text-mode file on the terminal's side.
    std::string lineEnd = "\n";
    // A repeat run this long is summed up even while it goes on.
    std::chrono::seconds summaryInterval{60};
    // The clock the interval is measured with (steady; replaceable for tests).
    std::function<std::chrono::steady_clock::time_point()> now = [] {
        return std::chrono::steady_clock::now();
    };
    // What each line starts with (a time stamp and its separator); nothing when empty.
    std::function<std::string()> stamp;
};

class TraceFile {
  public:
    explicit TraceFile(std::filesystem::path path, TraceFileOptions options = {});
    // Writes the count of a repeat run still open.
    ~TraceFile();
    TraceFile(const TraceFile&) = delete;
    TraceFile& operator=(const TraceFile&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // "<path>.1": where the previous part goes when the limit is reached.
    std::filesystem::path previousPath() const;

    // One report: the stamp followed by text, as one line. A text equal to the last one written is counted
    // instead. Line ends inside text become spaces; a line longer than the limit allows is cut. A file that
    // cannot be opened loses the line. Safe to call from several threads.
    void write(std::string_view text);
    // Writes the count of a repeat run still open and ends the run.
    void flushRepeats();
    void setMaxBytes(std::uint64_t maxBytes);

  private:
    std::string stamp() const;
    void writeSummary();
    void appendLine(std::string line);
    bool openForAppend();
    void rotate();

    std::filesystem::path path_;
    TraceFileOptions options_;
    std::mutex mutex_;
    std::ofstream out_;
    std::uint64_t size_ = 0;
    std::string lastText_;
    bool haveLast_ = false;
    std::uint64_t repeats_ = 0;
    std::chrono::steady_clock::time_point lastWritten_{};
};

// "the same report N more times", the summary of a repeat run.
std::string repeatSummary(std::uint64_t times);

}  // namespace meridan::trace
