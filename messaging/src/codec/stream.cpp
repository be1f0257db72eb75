/*
 * Holds the out-of-line members of StreamDecoder and encodeStreamChunk. The constructor checks the
 * type and records its "Buffer" field. makeMessage and drop prepare and reset the kept message
 * whose value area the header's feed path fills. encodeStreamChunk copies BUFFER values into
 * caller chunks, resuming across calls from the message's transfer cursor.
 */
#include "codec/stream.h"

#include <new>

#include "core/message_access.h"
#include "messaging/report.h"

namespace meridan::messaging {

using detail::MessageAccess;

// When the check fails, buffer_ stays null, which makes feed discard every unit.
StreamDecoder::StreamDecoder(const MessageType& type, Framing framing) : type_(&type), framing_(framing) {
    if (type.fields().size() != 1 || type.fields().front().type() != FieldType::Buffer ||
        type.fields().front().count() < 1) {
        reportMessage("TEDAG032", " (%s)", type.name().c_str());
        return;
    }
    buffer_ = &type.fields().front();
    bufferSlot_ = buffer_->firstSlot();
}

void StreamDecoder::clear() {
    started_ = false;
    discarding_ = false;
    length_ = 0;
}

bool StreamDecoder::makeMessage() {
    // A failed createMessage leaves message_ empty, so the next start tries again.
    message_ = createMessage(*type_);
    if (!message_)
        return false;
    head_ = detail::valueOffset(*message_, *buffer_, 0);
    // The empty buffer preset is the last value of the area: the text grows right behind its head.
    if (static_cast<std::uint64_t>(head_) + 5 != message_->usedBytes()) {
        message_.reset();
        return false;
    }
    return true;
}

// Truncating to the end of the 5-byte head removes the partial text and leaves the empty buffer
// that rewind sets up. The false result passes through append to feed, which then discards bytes
// up to the next NUL.
bool StreamDecoder::drop(std::size_t adding) {
    if (length_ + adding > kMaxStreamText)
        reportMessage("TEDAG004");  // otherwise the value area has reported why it could not grow
    started_ = false;
    detail::MessageAccess::truncate(*message_, head_ + 5);
    return false;
}

int encodeStreamChunk(Message& message, const DataConverter& converter, std::span<std::uint8_t> chunk) {
    detail::TransferCursor& cursor = MessageAccess::cursor(message);
    const auto& fields = message.type().fields();
    // Field types are checked and the cursor reset only when a new transfer starts; later calls
    // resume at the saved field, occurrence and byte offset.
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
        // Stops only when bytes remain and the chunk is full, so zero-length values are still
        // passed over and the final call can mark the message complete.
        if (remaining > 0 && written == chunk.size())
            break;
        // The kind byte follows the 4-byte length.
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
