#pragma once
// HTTP/1.x on the byte stream of protocol 80: class "HTTP", types "Request" and "Response". Every header is
// the STRING field of the same name (matched without regard to case), the first line is "Request-Line" or
// "Status-Line", and the BUFFER field "Content" holds the body. Pure functions over bytes; no I/O.
//
// Receiving, the header block is gathered over as many units as it takes, so a server that writes its
// status line and headers separately is read correctly; the result never depends on how the bytes were cut.
// Its size is bounded: at most kMaxHttpHeaderLines lines (the first line included) of at most
// kMaxHttpLineLength characters each (without CR and LF). A header block beyond either limit is refused with
// "TEDAG037" and the parser fails; a body beyond the value area fails with "TEDAG004". A failed parse is
// final: the connection it came from cannot be read any further and is closed by the caller.
//
// Nothing else of HTTP is interpreted: status codes, redirections, "Transfer-Encoding" (a chunked body is
// kept with its chunk lines), compression, persistent connections.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "messaging/converter.h"
#include "messaging/message.h"

namespace meridan::messaging {

inline constexpr std::size_t kMaxHttpHeaderLines = 50;
inline constexpr std::size_t kMaxHttpLineLength = 3499;

class HttpParser {
  public:
    enum class Status {
        NeedMore,  // the message is not complete yet
        Complete,  // take() gives it
        Failed,    // reported; the stream cannot be read further
    };
    // Texts the parser prints for the person watching: "Unrecognized Tag : %s\n" for a header that is no
    // field of the type, "Header Having Content With No Content Length !!!\n" for a request with an
    // unannounced body. The default sink writes them to standard output.
    using NoticeSink = void (*)(std::string_view text, void* user);

    HttpParser(const Registry& registry, const DataConverter& converter);

    void setNoticeSink(NoticeSink sink, void* user) {
        notice_ = sink;
        noticeUser_ = user;
    }

    // Parses the next bytes of the stream and returns how many of them were used. After a message completes
    // the rest of the unit is discarded (counted as used). A text beginning with "HTTP" is a "Response",
    // anything else a "Request". The body length comes from "Content-Length" (decimal; empty or absent is
    // 0): a response without a positive length runs to the end of the stream (see finish); a request without
    // one has no body, unless bytes follow its header block in the same unit, which are then its body.
    std::size_t feed(std::span<const std::uint8_t> bytes, Status& status);
    // The message the last feed completed (once).
    MessagePtr take() { return std::move(complete_); }
    // The stream has ended: a response whose body runs to the end is complete now and returned; anything
    // else under way is dropped.
    MessagePtr finish();
    // True from the first byte of a message until it completes.
    bool underway() const { return phase_ != Phase::Idle || !line_.empty(); }
    void clear();

  private:
    enum class Phase { Idle, Header, Body };
    bool endLine();
    bool startBody();
    bool fail(const char* what);
    void completeMessage();

    const Registry* registry_;
    const DataConverter* converter_;
    NoticeSink notice_;
    void* noticeUser_ = nullptr;
    Phase phase_ = Phase::Idle;
    bool failed_ = false;
    std::string line_;
    std::size_t lines_ = 0;
    MessagePtr message_;
    MessagePtr complete_;
    const FieldDescriptor* content_ = nullptr;
    std::int64_t expected_ = 0;  // body bytes expected, -1 up to the end of the stream
    std::int64_t received_ = 0;
};

// Encodes the next chunk of an HTTP message: fields in declaration order, each occurrence in order; a
// non-empty STRING as a line ("Request-Line"/"Status-Line" as the value alone, others as "Name: value"),
// each followed by CR LF; before the data of the BUFFER "Content" the empty line (also for an empty body),
// then the data (text kinds through the converter's outgoing table). A line never straddles two chunks.
// Returns the bytes written, or -1: "TEDAG035" a field of another type, "TEDAG034" a line longer than a
// chunk. The call that writes the last byte marks the message complete.
int encodeHttpChunk(Message& message, const DataConverter& converter, std::span<std::uint8_t> chunk);

}  // namespace meridan::messaging
