#pragma once
// The codec state of one connection, chosen by its protocol number.
#include <deque>
#include <memory>
#include <span>

#include "clients/lineclient.h"
#include "codec/http.h"
#include "codec/stream.h"
#include "messaging/frame.h"

namespace meridan::messaging::detail {

struct ConnectionCodec {
    std::unique_ptr<StreamDecoder> stream;  // 2010, 6
    std::unique_ptr<FrameDecoder> frames;   // 30000, -30000
    std::unique_ptr<HttpParser> http;       // 80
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
