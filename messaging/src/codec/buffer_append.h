#pragma once
// Growing the data of a BUFFER value in place, for the codecs that receive a value in pieces.
#include <cstring>
#include <span>

#include "core/message_access.h"
#include "messaging/converter.h"

namespace meridan::messaging::detail {

// Appends bytes (through the converter's incoming table when `translate`) to the data of a BUFFER occurrence
// (0-based) and adds them to its length. The value is moved behind everything else first when something was
// stored after it, so that the data stays contiguous. False after "TEDAG004" / "TEDAG003" (the message is
// then as before).
inline bool appendToBuffer(Message& m, const FieldDescriptor& field, std::uint32_t occurrence,
                           std::span<const std::uint8_t> bytes, const DataConverter& converter,
                           bool translate) {
    std::uint32_t offset = valueOffset(m, field, occurrence);
    std::uint32_t length = readU32(MessageAccess::area(m) + offset);
    if (static_cast<std::uint64_t>(offset) + 5 + length != m.usedBytes()) {
        const std::int64_t moved = MessageAccess::reserve(m, 5 + static_cast<std::uint64_t>(length), false);
        if (moved < 0)
            return false;
        std::memcpy(MessageAccess::area(m) + moved, MessageAccess::area(m) + offset, 5 + length);
        offset = static_cast<std::uint32_t>(moved);
        MessageAccess::slots(m)[slotOf(field, occurrence)] = offset;
    }
    if (bytes.empty())
        return true;
    const std::int64_t at = MessageAccess::reserve(m, bytes.size(), false);
    if (at < 0)
        return false;
    std::uint8_t* area = MessageAccess::area(m);
    if (translate)
        converter.copyFromPeer(area + at, bytes.data(), bytes.size());
    else
        std::memcpy(area + at, bytes.data(), bytes.size());
    length += static_cast<std::uint32_t>(bytes.size());
    std::memcpy(area + offset, &length, 4);
    return true;
}

}  // namespace meridan::messaging::detail
