#pragma once
// The codec state of one connection, chosen by its protocol number.
#include <memory>

#include "codec/http.h"
#include "codec/stream.h"
#include "messaging/frame.h"

namespace meridan::messaging::detail {

struct ConnectionCodec {
    std::unique_ptr<StreamDecoder> stream;  // 2010, 6
    std::unique_ptr<FrameDecoder> frames;   // 30000, -30000
    std::unique_ptr<HttpParser> http;       // 80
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
        syncResult.reset();
    }
};

}  // namespace meridan::messaging::detail
