#pragma once
// The codec state of one connection, chosen by its protocol number.
#include <deque>
#include <memory>
#include <utility>
#include <vector>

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
    // Set while a synchronous receive waits: the next complete message is kept here instead of freed.
    bool syncWanted = false;
    MessagePtr syncResult;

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
        syncResult.reset();
    }
};

}  // namespace meridan::messaging::detail
