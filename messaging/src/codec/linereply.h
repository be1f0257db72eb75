#pragma once
// The line layer shared by the FTP, SMTP and POP3 clients: command lines out, reply lines in. Pure functions
// over bytes; no I/O.
//
// A command is written as its non-empty texts "Value" and "Par", separated by one space and ended by CR LF.
// A text holding CR, LF or NUL is refused, so that nobody can slip a second command into the stream.
//
// Replies are read line by line (a line ends at LF; a CR before it is dropped). A line longer than
// kMaxReplyLine bytes ends the stream: the peer is not speaking the protocol.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace meridan::messaging {

inline constexpr std::size_t kMaxReplyLine = 4096;

// True when the text holds CR, LF or NUL.
bool hasLineBreakOrNul(std::string_view text);

// "Value Par\r\n" with the empty ones left out; only CR LF when both are empty.
std::string commandLine(std::string_view value, std::string_view par);

// Cuts a byte stream into lines of at most kMaxReplyLine bytes (without the line end).
class LineSplitter {
  public:
    enum class Status {
        Line,      // `line` holds the next line
        NeedMore,  // every byte was taken; the line goes on in the next bytes
        TooLong,   // the line under way passed the limit; the stream cannot be read further
    };

    // Takes bytes from the front of `bytes` up to and including the next LF.
    Status next(std::span<const std::uint8_t>& bytes, std::string& line);
    // True while a line has begun.
    bool underway() const { return !partial_.empty() || failed_; }
    void clear() {
        partial_.clear();
        failed_ = false;
    }

  private:
    std::string partial_;
    bool failed_ = false;
};

// The code of a numeric reply line: its first three characters as a number, or 0 when they are not digits.
int replyCode(std::string_view line);

// Gathers the lines of numeric replies (FTP, SMTP). A line "ddd-text" opens a reply of several lines that
// the first later line "ddd text" (or just "ddd") of the same code closes; any other line is a whole reply
// on its own. The lines of one reply are joined by CR LF. A reply longer than `limit` keeps its first lines
// and says so.
class NumericReplyAssembler {
  public:
    struct Reply {
        int code = 0;
        std::string text;
        bool cut = false;  // lines beyond the limit were left out
    };

    explicit NumericReplyAssembler(std::size_t limit) : limit_(limit) {}

    // Adds a line; returns the reply it completes.
    std::optional<Reply> add(std::string_view line);
    bool underway() const { return open_; }
    void clear() {
        open_ = false;
        reply_ = Reply{};
    }

  private:
    std::size_t limit_;
    bool open_ = false;
    std::string prefix_;  // "ddd " that closes the open reply
    Reply reply_;
};

// POP3: a status line starts with "+OK" or "-ERR".
bool isPop3Ok(std::string_view line);

// A data line of a POP3 reply of several lines: nullopt for the "." line that ends it, otherwise the line
// with a leading dot of ".." taken away.
std::optional<std::string_view> pop3DataLine(std::string_view line);

// The first two numbers after the status word of "+OK n m ..." (STAT, LIST n) or of a listing line "n m";
// nullopt when they are not there.
struct NumberPair {
    std::int64_t first = 0;
    std::int64_t second = 0;
};
std::optional<NumberPair> numberPair(std::string_view text);

}  // namespace meridan::messaging
