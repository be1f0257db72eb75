/*
 * Builds command lines, cuts a reply byte stream into bounded lines, reads numeric reply codes and
 * joins multi-line numeric replies, and unpacks POP3 lines. LineSplitter::next is called again and
 * again on the same span, taking bytes up to each LF. Each finished line can then go to
 * NumericReplyAssembler::add or to the POP3 helpers. Both classes keep their state across calls
 * until clear().
 */
#include "codec/linereply.h"

#include <algorithm>
#include <charconv>
#include <utility>

namespace meridan::messaging {

bool hasLineBreakOrNul(std::string_view text) {
    // The view is built with an explicit length of 3 so that it holds the NUL; a plain literal
    // would stop at the '\0'.
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

std::string commandLine(std::string_view value, std::string_view par) {
    std::string line;
    // The extra 3 bytes are the separating space and CR LF.
    line.reserve(value.size() + par.size() + 3);
    line.append(value);
    if (!value.empty() && !par.empty())
        line.push_back(' ');
    line.append(par);
    line.append("\r\n");
    return line;
}

LineSplitter::Status LineSplitter::next(std::span<const std::uint8_t>& bytes, std::string& line) {
    if (failed_)
        return Status::TooLong;
    const auto* begin = reinterpret_cast<const char*>(bytes.data());
    const std::string_view available(begin, bytes.size());
    const std::size_t lf = available.find('\n');
    const std::size_t take = lf == std::string_view::npos ? available.size() : lf;
    // The CR of a CR LF may be the last byte of the limit's line, so it is allowed one byte beyond.
    if (partial_.size() + take > kMaxReplyLine + 1) {
        // Once failed, every later call returns TooLong until clear() is called.
        failed_ = true;
        partial_.clear();
        return Status::TooLong;
    }
    partial_.append(available.substr(0, take));
    if (lf == std::string_view::npos) {
        bytes = {};
        return Status::NeedMore;
    }
    bytes = bytes.subspan(lf + 1);
    if (!partial_.empty() && partial_.back() == '\r')
        partial_.pop_back();
    if (partial_.size() > kMaxReplyLine) {
        failed_ = true;
        partial_.clear();
        return Status::TooLong;
    }
    // The swap hands the gathered text to the caller. The clear throws away whatever `line` held
    // before, leaving partial_ empty for the next line.
    line.swap(partial_);
    partial_.clear();
    return Status::Line;
}

// "250 OK" gives 250, and "25" or "2x0" gives 0. A line starting "000" also gives 0, so it counts
// as having no code.
int replyCode(std::string_view line) {
    if (line.size() < 3)
        return 0;
    int code = 0;
    for (std::size_t i = 0; i < 3; ++i) {
        if (line[i] < '0' || line[i] > '9')
            return 0;
        code = code * 10 + (line[i] - '0');
    }
    return code;
}

std::optional<NumericReplyAssembler::Reply> NumericReplyAssembler::add(std::string_view line) {
    if (!open_) {
        reply_ = Reply{};
        reply_.code = replyCode(line);
        reply_.text.assign(line.substr(0, limit_));
        reply_.cut = line.size() > limit_;
        // A reply is whole on its own unless it has a code and a '-' as its fourth character. For
        // example, "220-Hello" opens a reply with prefix "220", while "220 Hello" or "hello" is
        // returned at once.
        if (reply_.code == 0 || line.size() < 4 || line[3] != '-')
            return std::exchange(reply_, Reply{});
        open_ = true;
        prefix_.assign(line.substr(0, 3));
        return std::nullopt;
    }
    // The 2 counts the CR LF joiner. Once a reply is cut, later lines are never appended, even
    // short ones.
    if (!reply_.cut && reply_.text.size() + 2 + line.size() <= limit_) {
        reply_.text.append("\r\n");
        reply_.text.append(line);
    } else {
        reply_.cut = true;
    }
    // Only the same three characters followed by a space or the line end close the reply.
    // "220-more" and "221 x" keep it open.
    const bool closes = line.substr(0, 3) == prefix_ && (line.size() == 3 || line[3] == ' ');
    if (!closes)
        return std::nullopt;
    open_ = false;
    return std::exchange(reply_, Reply{});
}

bool isPop3Ok(std::string_view line) {
    return line.starts_with("+OK");
}

std::optional<std::string_view> pop3DataLine(std::string_view line) {
    if (line == ".")
        return std::nullopt;
    // Dot-unstuffing: "..x" becomes ".x", while ".x" and other lines come back unchanged.
    if (line.starts_with(".."))
        line.remove_prefix(1);
    return line;
}

std::optional<NumberPair> numberPair(std::string_view text) {
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        const std::size_t space = text.find(' ');
        // A leading status word is skipped up to its first space. "+OK" alone leaves nothing, so
        // the result is nullopt.
        text = space == std::string_view::npos ? std::string_view() : text.substr(space);
    }
    NumberPair pair;
    std::int64_t* targets[] = {&pair.first, &pair.second};
    for (std::int64_t* target : targets) {
        const std::size_t start = text.find_first_not_of(' ');
        if (start == std::string_view::npos)
            return std::nullopt;
        text.remove_prefix(start);
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *target);
        // from_chars accepts a '-' sign for signed types, so negative numbers are refused here.
        // Text after the second number is ignored; for example, "+OK 2 320 x" gives 2 and 320.
        if (error != std::errc() || *target < 0)
            return std::nullopt;
        text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    }
    return pair;
}

}  // namespace meridan::messaging
