#pragma once
// Where the panel's logic reports what it refused (a command too long to send, a terminal text it cannot
// take, a file line it could not read as written). Nothing here is shown to the user.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/tracefile.h"

namespace meridan::panel {

class TraceSink {
  public:
    virtual ~TraceSink() = default;
    // One line of text without line end.
    virtual void trace(std::string_view line) = 0;
};

// Keeps the most recent lines in memory, at most `capacity`, so a chatty terminal cannot grow it without end.
class MemoryTrace final : public TraceSink {
  public:
    explicit MemoryTrace(std::size_t capacity = 1000) : capacity_(capacity) {}
    void trace(std::string_view line) override;
    const std::deque<std::string>& lines() const { return lines_; }
    // True when some line holds `part`.
    bool contains(std::string_view part) const;
    void clear() { lines_.clear(); }

  private:
    std::size_t capacity_;
    std::deque<std::string> lines_;
};

// Appends "YYYY-MM-DD HH:MM:SS <line>" (local time) to a file that a terminal's texts cannot grow without
// end (trace::TraceFile: repeats counted, rotation to "<name>.1" at maxBytes). A file that cannot be opened
// loses the line silently.
class FileTrace final : public TraceSink {
  public:
    explicit FileTrace(std::filesystem::path path, std::uint64_t maxBytes = trace::kDefaultMaxBytes);
    void trace(std::string_view line) override;

  private:
    trace::TraceFile file_;
};

// A short, printable form of outside text for a trace line: at most maxBytes bytes, control characters as
// "?".
std::string traceExcerpt(std::string_view text, std::size_t maxBytes = 60);

}  // namespace meridan::panel
