/*
 * Keeps trace lines in one of two sinks and shortens text for tracing. MemoryTrace holds only the
 * newest lines in a deque, and tests can search them. FileTrace passes each line to a size-limited
 * trace file that stamps lines with local time. traceExcerpt cuts text to a length and masks
 * control bytes.
 */
#include "panel/trace.h"

#include <ctime>

namespace meridan::panel {

void MemoryTrace::trace(std::string_view line) {
    // With zero capacity nothing is kept; otherwise the full check below would pop from an empty
    // deque.
    if (capacity_ == 0)
        return;
    // Drops the oldest line first, so the deque never holds more than capacity_ lines.
    if (lines_.size() == capacity_)
        lines_.pop_front();
    lines_.emplace_back(line);
}

bool MemoryTrace::contains(std::string_view part) const {
    for (const auto& line : lines_) {
        if (line.find(part) != std::string::npos)
            return true;
    }
    return false;
}

namespace {

std::string localStamp() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    char stamp[32] = "";
    // If local time cannot be converted, the stamp stays empty and lines are written without one.
    if (localtime_r(&now, &local) != nullptr)
        std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S ", &local);
    return stamp;
}

trace::TraceFileOptions fileOptions(std::uint64_t maxBytes) {
    trace::TraceFileOptions options;
    options.maxBytes = maxBytes;
    options.stamp = localStamp;
    return options;
}

}  // namespace

FileTrace::FileTrace(std::filesystem::path path, std::uint64_t maxBytes)
    : file_(std::move(path), fileOptions(maxBytes)) {}

void FileTrace::trace(std::string_view line) {
    file_.write(line);
}

std::string traceExcerpt(std::string_view text, std::size_t maxBytes) {
    std::string out;
    const bool cut = text.size() > maxBytes;
    // Example: "ab\ncd" with maxBytes 3 gives "ab?...".
    for (char c : text.substr(0, maxBytes)) {
        const auto byte = static_cast<unsigned char>(c);
        out.push_back(byte < 0x20 || byte == 0x7F ? '?' : c);
    }
    if (cut)
        out += "...";
    return out;
}

}  // namespace meridan::panel
