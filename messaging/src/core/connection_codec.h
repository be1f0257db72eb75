#pragma once
// The codec state of one connection, chosen by its protocol number.
#include <deque>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "clients/lineclient.h"
#include "codec/dns.h"
#include "codec/fiop.h"
#include "codec/http.h"
#include "codec/stream.h"
#include "messaging/frame.h"

namespace meridan::messaging::detail {

// A message whose wire form is built whole (DNS, FIOP) and written chunk by chunk.
struct WholeOutput {
    const Message* message = nullptr;
    std::vector<std::uint8_t> bytes;
    std::size_t done = 0;
};

// Queries of a DNS connection waiting for their answers, by DNS id.
struct DnsState {
    static constexpr std::size_t kMaxPending = 256;
    DnsStream stream;
    std::deque<DnsQuestion> pending;
    std::uint16_t nextId = 1;
};

struct ConnectionCodec {
    std::unique_ptr<StreamDecoder> stream;  // 2010, 6
    std::unique_ptr<FrameDecoder> frames;   // 30000, -30000
    std::unique_ptr<HttpParser> http;       // 80
    std::unique_ptr<DnsState> dns;          // 53
    std::unique_ptr<FiopDecoder> fiop;      // 10000, once the connection knows its type
    std::vector<WholeOutput> whole;         // 53, 10000: messages being written
    std::unique_ptr<LineClient> line;       // 21, 25, 110
    // A connection whose bytes someone else reads unparsed (an FTP data connection of a transfer): every unit
    // goes to raw(rawUser, unit) instead of the decoder.
    void (*raw)(void* user, std::span<const std::uint8_t> unit) = nullptr;
    void* rawUser = nullptr;
    // Set while a synchronous receive waits: the next complete message is kept here instead of freed.
    bool syncWanted = false;
    MessagePtr syncResult;
    // Messages completed after syncResult within the same wait (a line client runs whole event-loop passes
    // while it waits); the next receive returns them first.
    std::deque<MessagePtr> backlog;

    void clear() {
        if (stream)
            stream->clear();
        if (frames)
            frames->clear();
        if (http)
            http->clear();
        if (dns) {
            dns->stream.clear();
            dns->pending.clear();
        }
        if (fiop)
            fiop->clear();
        whole.clear();
        if (line)
            line->clear();
        raw = nullptr;
        rawUser = nullptr;
        // A receive that waits keeps the message it got before the connection closed.
        if (!syncWanted)
            syncResult.reset();
        backlog.clear();
    }
};

}  // namespace meridan::messaging::detail
