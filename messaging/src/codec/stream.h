#pragma once
// The byte-stream codecs of protocols 2010 ("MT": texts each ended by one NUL byte) and 6 ("TCP": every unit
// read is one message). Both carry type "Stream" with its one field "Buffer". Pure functions over bytes: no
// I/O; completed messages go to a sink supplied by the caller.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "core/message_access.h"
#include "messaging/converter.h"
#include "messaging/message.h"

namespace meridan::messaging {

// The most a received text may hold, its NUL included: what a message's value area takes besides the BUFFER
// head. A longer text is dropped with "TEDAG004" up to and including its NUL; the stream goes on after it.
inline constexpr std::size_t kMaxStreamText = kMaxValueArea - 5;

// A message kept for the next text lets go of a value area that a long text grew beyond this.
inline constexpr std::uint32_t kKeepArea = 64 * 1024;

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
    bool underway() const { return started_ || discarding_; }
    // Forgets a text under way (the connection closed: a partial text is lost).
    void clear();

  private:
    // Starts a text in the message kept for it (made on first use); false after "TEDAG019".
    bool start(const TimeStamp& stamp) {
        if (!message_ && !makeMessage())
            return false;
        rewind();
        MessageStamps& stamps = message_->stamps();
        stamps = MessageStamps{};
        stamps.created = stamp;
        length_ = 0;
        started_ = true;
        return true;
    }
    bool makeMessage();
    // Appends to the text under way; false when it grew beyond the limit (then dropped).
    bool append(std::span<const std::uint8_t> bytes) {
        Message& m = *message_;
        const std::int64_t at = length_ + bytes.size() > kMaxStreamText
                                    ? -1
                                    : detail::MessageAccess::reserve(m, bytes.size(), false);
        if (at < 0)
            return drop(bytes.size());
        std::memcpy(detail::MessageAccess::area(m) + at, bytes.data(), bytes.size());
        length_ += static_cast<std::uint32_t>(bytes.size());
        return true;
    }
    // A text that lies whole in one unit, none under way: written behind the buffer head of the kept message
    // and stamped complete in one step. False, changing nothing, when the message is not made yet or the
    // area must grow: then the text takes the general path (start, append, finish).
    bool takeWhole(std::span<const std::uint8_t> text, const TimeStamp& stamp) {
        if (!message_ || text.size() > kMaxStreamText)
            return false;
        Message& m = *message_;
        const std::uint64_t end = std::uint64_t{head_} + 5 + text.size();
        if (end > m.capacity())
            return false;
        std::uint8_t* const head = detail::MessageAccess::area(m) + head_;
        const auto length = static_cast<std::uint32_t>(text.size());
        std::memcpy(head, &length, 4);
        head[4] = 0;  // kind
        std::memcpy(head + 5, text.data(), text.size());
        detail::MessageAccess::slots(m)[bufferSlot_] = head_;
        detail::MessageAccess::truncate(m, static_cast<std::uint32_t>(end));
        MessageStamps& stamps = m.stamps();
        stamps = MessageStamps{};
        stamps.created = stamp;
        stamps.completed = stamp;
        m.setComplete(true);
        return true;
    }
    // Drops the text under way (too long, or the area could not grow); false.
    bool drop(std::size_t adding);
    // Stamps the text complete: its length goes into the buffer head.
    void finish(const TimeStamp& stamp) {
        Message& m = *message_;
        std::memcpy(detail::MessageAccess::area(m) + head_, &length_, 4);
        m.setComplete(true);
        m.stamps().completed = stamp;
        started_ = false;
    }
    // Keeps the message the sink left for the next text, which rewinds it, or lets it go when a long text
    // grew it.
    void reuse() {
        if (message_ && message_->capacity() > kKeepArea)
            message_.reset();
    }
    // Makes the kept message hold an empty buffer (length and kind 0) as the last value of its area, where
    // the next text grows. A handler that set "Buffer" moved its slot behind the head; it is put back.
    void rewind() {
        std::memset(detail::MessageAccess::area(*message_) + head_, 0, 5);
        detail::MessageAccess::slots(*message_)[bufferSlot_] = head_;
        detail::MessageAccess::truncate(*message_, head_ + 5);
        message_->setComplete(false);
    }

    const MessageType* type_;
    const FieldDescriptor* buffer_ = nullptr;
    std::uint32_t bufferSlot_ = 0;  // offset-table index of its first occurrence
    Framing framing_;
    // One message serves text after text; a sink that takes it makes the next text start a new one.
    MessagePtr message_;
    std::uint32_t head_ = 0;    // offset of the buffer head in its value area
    std::uint32_t length_ = 0;  // bytes of the text under way
    bool started_ = false;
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
        if (!completes || started_ || !takeWhole(taken, stamp)) {
            if ((!started_ && !start(stamp)) || !append(taken)) {
                discarding_ = !completes;
                continue;
            }
            if (!completes)
                continue;
            finish(stamp);
        }
        const bool goOn = sink(message_);
        reuse();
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
