#pragma once
// Library-internal access to a connection's codec, lists and DG state, for the services built on the
// context (the DG handlers).
#include <deque>
#include <memory>

#include "core/connection_codec.h"
#include "dg/session.h"
#include "messaging/context.h"

namespace meridan::messaging::detail {

struct ConnectionAccess {
    static std::deque<MessagePtr>& sent(Connection& c) { return c.sent_; }

    static DgSession& session(Connection& c) {
        if (!c.dg_)
            c.dg_ = std::make_unique<DgSession>();
        return *c.dg_;
    }
    static const DgSession* findSession(const Connection& c) { return c.dg_.get(); }

    // Binds the connection to an application: from now on it uses `converter` (null: the context's) and
    // writes the content of received FILE values where `destination` says.
    static void bind(Connection& c, const Application& application, std::unique_ptr<DataConverter> converter,
                     FileDestination destination) {
        c.application_ = &application;
        c.converter_ = std::move(converter);
        if (c.codec_ && c.codec_->frames) {
            c.codec_->frames->setConverter(c.converter());
            FrameDecoder::Options options = c.codec_->frames->options();
            options.fileDestination = std::move(destination);
            c.codec_->frames->setOptions(std::move(options));
        }
    }
};

}  // namespace meridan::messaging::detail
