/*
 * Appends stamped lines to a trace file and folds runs of identical reports into one summary line
 * saying how many more times the report came. write, flushRepeats and setMaxBytes take the mutex,
 * so writers on several threads add whole lines. With a size limit set, the file is renamed to a
 * .1 copy before a line would push it past the limit, and a file removed or moved from under it is
 * reopened under its path. Pending repeats are written out by the next different report, once
 * summaryInterval has passed, by flushRepeats, and by the destructor.
 */
#include "platform/tracefile.h"

#include <algorithm>
#include <system_error>

namespace meridan::trace {

namespace {

// The blanks a text starts with: a summary stands where the text of its report stood.
std::string_view indentOf(std::string_view text) {
    // For an all-blank text find_first_not_of returns npos, which min turns into the full length.
    // Example: "  x" gives "  ".
    return text.substr(0, std::min(text.find_first_not_of(' '), text.size()));
}

}  // namespace

std::string repeatSummary(std::uint64_t times) {
    return "the same report " + std::to_string(times) + " more times";
}

TraceFile::TraceFile(std::filesystem::path path, TraceFileOptions options)
    : path_(std::move(path)), options_(std::move(options)) {
    // A limit of 0 means no limit; any other value is raised to at least kMinMaxBytes.
    options_.maxBytes = options_.maxBytes == 0 ? 0 : std::max(options_.maxBytes, kMinMaxBytes);
}

TraceFile::~TraceFile() {
    const std::lock_guard lock(mutex_);
    if (repeats_ > 0)
        writeSummary();
}

std::string TraceFile::stamp() const {
    return options_.stamp ? options_.stamp() : std::string();
}

std::filesystem::path TraceFile::previousPath() const {
    std::filesystem::path previous = path_;
    previous += ".1";
    return previous;
}

void TraceFile::setMaxBytes(std::uint64_t maxBytes) {
    const std::lock_guard lock(mutex_);
    options_.maxBytes = maxBytes == 0 ? 0 : std::max(maxBytes, kMinMaxBytes);
}

void TraceFile::write(std::string_view text) {
    const std::lock_guard lock(mutex_);
    const auto now = options_.now();
    // A repeat is only counted, until summaryInterval has passed since the last line written.
    // Example: with a 10 s interval, the same text arriving 50 times a second yields one summary
    // line about every 10 s.
    if (haveLast_ && text == lastText_) {
        ++repeats_;
        if (now - lastWritten_ >= options_.summaryInterval)
            writeSummary();
        return;
    }
    // A different text first closes the previous run with its summary, then starts a new run.
    if (repeats_ > 0)
        writeSummary();
    lastText_ = std::string(text);
    haveLast_ = true;
    lastWritten_ = now;
    std::string line = stamp();
    line += text;
    appendLine(std::move(line));
}

void TraceFile::flushRepeats() {
    const std::lock_guard lock(mutex_);
    if (repeats_ > 0)
        writeSummary();
    // Clearing haveLast_ makes the next report be written in full even if its text is the same.
    haveLast_ = false;
}

void TraceFile::writeSummary() {
    std::string line = stamp();
    line += indentOf(lastText_);
    line += repeatSummary(repeats_);
    repeats_ = 0;
    lastWritten_ = options_.now();
    appendLine(std::move(line));
}

void TraceFile::appendLine(std::string line) {
    // Line breaks inside the text become spaces, so each report stays on one line of the file.
    std::replace(line.begin(), line.end(), '\n', ' ');
    std::replace(line.begin(), line.end(), '\r', ' ');
    const std::size_t end = options_.lineEnd.size();
    // A line too long for the limit is cut so that it fits, with its line end, into an empty file.
    if (options_.maxBytes > 0 && line.size() + end > options_.maxBytes)
        line.resize(static_cast<std::size_t>(options_.maxBytes) - end);
    line += options_.lineEnd;

    if (!openForAppend())
        return;
    // The size_ > 0 test keeps an empty file from being rotated, since a cut line always fits
    // there.
    if (options_.maxBytes > 0 && size_ > 0 && size_ + line.size() > options_.maxBytes) {
        rotate();
        if (!openForAppend())
            return;
    }
    out_.write(line.data(), static_cast<std::streamsize>(line.size()));
    out_.flush();
    // size_ grows only after a good write; on failure the stream is closed, so openForAppend
    // reopens it and rereads the size.
    if (out_)
        size_ += line.size();
    else
        out_.close();  // reopened with the next line
}

bool TraceFile::openForAppend() {
    std::error_code error;
    // Someone removed or moved the file while it was open: the next lines go to a new one under its name.
    if (out_.is_open() && !std::filesystem::exists(path_, error))
        out_.close();
    if (out_.is_open())
        return true;
    out_.clear();
    out_.open(path_, std::ios::binary | std::ios::app);
    if (!out_.is_open())
        return false;
    // The size comes from the disk because the file may already hold earlier lines; if it cannot
    // be read it counts as 0.
    const auto size = std::filesystem::file_size(path_, error);
    size_ = error ? 0 : size;
    return true;
}

void TraceFile::rotate() {
    // Closed first: a file that is open cannot be renamed everywhere.
    out_.close();
    std::error_code error;
    // A missing old copy is not an error. If the rename fails, the current file is emptied
    // instead.
    std::filesystem::remove(previousPath(), error);
    std::filesystem::rename(path_, previousPath(), error);
    if (error)
        std::filesystem::resize_file(path_, 0, error);  // no room to keep the old part: start over
    size_ = 0;
}

}  // namespace meridan::trace
