#include "codec/stream.h"

#include <new>

#include "core/message_access.h"
#include "messaging/report.h"

namespace meridan::messaging {

using detail::MessageAccess;

namespace {

// A reused message keeps its value area; one grown past this by a long text is let go instead.
constexpr std::uint32_t kKeepArea = 64 * 1024;

}  // namespace

StreamDecoder::StreamDecoder(const MessageType& type, Framing framing) : type_(&type), framing_(framing) {
    if (type.fields().size() == 1 && type.fields().front().type() == FieldType::Buffer &&
        type.fields().front().count() >= 1)
        buffer_ = &type.fields().front();
    else
        reportMessage("TEDAG032", " (%s)", type.name().c_str());
}

void StreamDecoder::clear() {
    current_.reset();
    discarding_ = false;
}

Message* StreamDecoder::current(const TimeStamp& stamp) {
    if (current_)
        return current_.get();
    if (spare_) {
        current_ = std::move(spare_);
        current_->stamps() = MessageStamps{};
        current_->stamps().created = stamp;
        return current_.get();
    }
    current_ = createMessage(*type_);
    return current_.get();
}

bool StreamDecoder::append(std::span<const std::uint8_t> bytes) {
    Message& m = *current_;
    const std::uint32_t offset = detail::valueOffset(m, *buffer_, 0);
    std::uint32_t length = detail::readU32(MessageAccess::area(m) + offset);
    if (length + bytes.size() > kMaxStreamText) {
        reportMessage("TEDAG004");
        recycle(std::move(current_));
        return false;
    }
    // The buffer is the last value of the area, so the text grows in place.
    const std::int64_t at = MessageAccess::reserve(m, bytes.size(), false);
    if (at < 0) {
        recycle(std::move(current_));
        return false;
    }
    std::uint8_t* area = MessageAccess::area(m);
    std::memcpy(area + at, bytes.data(), bytes.size());
    length += static_cast<std::uint32_t>(bytes.size());
    std::memcpy(area + offset, &length, 4);
    return true;
}

void StreamDecoder::recycle(MessagePtr message) {
    if (!message || message->capacity() > kKeepArea || &message->type() != type_)
        return;
    // Back to the state of a new message: one empty buffer at the start of the area.
    std::uint8_t* area = MessageAccess::area(*message);
    std::memset(area, 0, 5);
    MessageAccess::slots(*message)[detail::slotOf(*buffer_, 0)] = 0;
    for (std::uint32_t i = 1; i < buffer_->count(); ++i)
        MessageAccess::slots(*message)[detail::slotOf(*buffer_, i)] = 0;
    MessageAccess::truncate(*message, 5);
    message->setComplete(false);
    spare_ = std::move(message);
}

int encodeStreamChunk(Message& message, const DataConverter& converter, std::span<std::uint8_t> chunk) {
    detail::TransferCursor& cursor = MessageAccess::cursor(message);
    const auto& fields = message.type().fields();
    if (!cursor.active) {
        for (const FieldDescriptor& field : fields) {
            if (field.type() != FieldType::Buffer) {
                reportMessage("TEDAG035", " (%s)", field.name().c_str());
                return -1;
            }
        }
        cursor.active = true;
        cursor.field = 0;
        cursor.occurrence = 0;
        cursor.bodyDone = 0;
        message.stamps().sent = now();
    }
    std::size_t written = 0;
    while (cursor.field < fields.size()) {
        const FieldDescriptor& field = fields[cursor.field];
        if (cursor.occurrence >= field.count()) {
            ++cursor.field;
            cursor.occurrence = 0;
            cursor.bodyDone = 0;
            continue;
        }
        const std::uint32_t offset = detail::valueOffset(message, field, cursor.occurrence);
        const std::uint8_t* value = MessageAccess::area(message) + offset;
        const std::uint32_t length = detail::readU32(value);
        const std::size_t remaining = length - cursor.bodyDone;
        if (remaining > 0 && written == chunk.size())
            break;
        const bool text = value[4] == 'T' || value[4] == 't';
        const std::size_t n = std::min(remaining, chunk.size() - written);
        if (text)
            converter.copyToPeer(chunk.data() + written, value + 5 + cursor.bodyDone, n);
        else if (n > 0)
            std::memcpy(chunk.data() + written, value + 5 + cursor.bodyDone, n);
        written += n;
        cursor.bodyDone += n;
        if (cursor.bodyDone >= length) {
            ++cursor.occurrence;
            cursor.bodyDone = 0;
        }
    }
    if (cursor.field >= fields.size()) {
        cursor.active = false;
        message.setComplete(true);
    }
    return static_cast<int>(written);
}

}  // namespace meridan::messaging
