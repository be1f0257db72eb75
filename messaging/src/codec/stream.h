#pragma once
// The byte-stream codecs of protocols 2010 ("MT": texts each ended by one NUL byte) and 6 ("TCP": every unit
// read is one message). Both carry type "Stream" with its one field "Buffer". Pure functions over bytes: no
// I/O; completed messages go to a sink supplied by the caller.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "messaging/converter.h"
#include "messaging/message.h"

namespace meridan::messaging {

// The most a received text may hold, its NUL included: what a message's value area takes besides the BUFFER
// head. A longer text is dropped with "TEDAG004" up to and including its NUL; the stream goes on after it.
inline constexpr std::size_t kMaxStreamText = kMaxValueArea - 5;

class StreamDecoder {
  public:
    enum class Framing {
        NulTerminated,  // MT: a message ends after a NUL byte
        PerUnit,        // TCP: each fed unit is one message
    };

    // `type` must have "Buffer" (BUFFER) as its only field; otherwise every unit is dropped with "TEDAG032".
    StreamDecoder(const MessageType& type, Framing framing);
    StreamDecoder(const StreamDecoder&) = delete;
    StreamDecoder& operator=(const StreamDecoder&) = delete;

    // Feeds one unit. Every message it completes (stamped complete, its "Buffer" holding the bytes with the
    // NUL, kind 0) is passed to `sink(MessagePtr&)`, which may take it or leave it to be reused, and returns
    // false to stop: then the bytes after that message are not consumed. Returns the bytes consumed.
    template <typename Sink>
    std::size_t feed(std::span<const std::uint8_t> unit, Sink&& sink);

    // True while a text has begun and its NUL has not come yet.
    bool underway() const { return current_ != nullptr || discarding_; }
    // Forgets a text under way (the connection closed: a partial text is lost).
    void clear();

  private:
    // The message to append to, new or reused; null after "TEDAG019".
    Message* current(const TimeStamp& stamp);
    // Appends the bytes to the current message; false when the text grew beyond the limit (dropped).
    bool append(std::span<const std::uint8_t> bytes);
    void recycle(MessagePtr message);

    const MessageType* type_;
    const FieldDescriptor* buffer_ = nullptr;
    Framing framing_;
    MessagePtr current_;
    MessagePtr spare_;
    bool discarding_ = false;
};

template <typename Sink>
std::size_t StreamDecoder::feed(std::span<const std::uint8_t> unit, Sink&& sink) {
    if (buffer_ == nullptr)
        return unit.size();
    const TimeStamp stamp = now();
    const std::uint8_t* const begin = unit.data();
    const std::uint8_t* const end = begin + unit.size();
    const std::uint8_t* p = begin;
    while (p < end) {
        const std::uint8_t* stop = end;
        bool completes = framing_ == Framing::PerUnit;
        if (!completes) {
            if (const void* nul = std::memchr(p, 0, static_cast<std::size_t>(end - p))) {
                stop = static_cast<const std::uint8_t*>(nul) + 1;
                completes = true;
            }
        }
        const std::span<const std::uint8_t> taken(p, static_cast<std::size_t>(stop - p));
        p = stop;
        if (discarding_) {
            discarding_ = !completes;
            continue;
        }
        if (current(stamp) == nullptr || !append(taken)) {
            discarding_ = !completes;
            continue;
        }
        if (!completes)
            continue;
        MessagePtr done = std::move(current_);
        done->setComplete(true);
        done->stamps().completed = stamp;
        const bool goOn = sink(done);
        if (done)
            recycle(std::move(done));
        if (!goOn)
            return static_cast<std::size_t>(p - begin);
    }
    return unit.size();
}

// Encodes the next chunk of a message for a byte stream (protocols 2010, 6 and 53): only the data bytes of
// its BUFFER values, in field and occurrence order, text kinds ('T', 't') through the converter's outgoing
// table; nothing is added. Returns the bytes written into `chunk` (at most its size), or -1 with "TEDAG035"
// when the message has a field that is not a BUFFER. The call that writes the last byte marks the message
// complete; the next call starts it again.
int encodeStreamChunk(Message& message, const DataConverter& converter, std::span<std::uint8_t> chunk);

}  // namespace meridan::messaging
