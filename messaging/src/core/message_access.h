#pragma once
// Library-internal access to a message's value area, offset table and transfer state, shared by the
// set/get functions and the codecs.
#include <cstdint>
#include <cstring>

#include "messaging/message.h"

namespace meridan::messaging::detail {

struct MessageAccess {
    static MessagePtr make(const MessageType& type) { return std::make_unique<Message>(CreateKey{}, type); }

    static std::uint8_t* area(Message& m) { return m.area_.get(); }
    static const std::uint8_t* area(const Message& m) { return m.area_.get(); }
    static std::uint32_t* slots(Message& m) { return m.slots_; }
    static const std::uint32_t* slots(const Message& m) { return m.slots_; }
    static TransferCursor& cursor(Message& m) { return m.transfer_; }
    static void setFragmentCounter(Message& m, std::uint16_t counter) { m.fragmentCounter_ = counter; }
    static void setExpectedSize(Message& m, std::uint32_t size) { m.encodedSize_ = size; }
    // Forgets every byte of the value area from `used` on (the slots must not point there any more).
    static void truncate(Message& m, std::uint32_t used) { m.used_ = used; }

    // Appends `size` bytes at the end of the used area and returns their offset, or -1 after reporting
    // "TEDAG004" (the area would pass kMaxValueArea) or "TEDAG003" (it cannot grow). A growing area gains
    // the shortfall plus 4096 bytes. With `zero` the new bytes are cleared.
    static std::int64_t reserve(Message& m, std::uint64_t size, bool zero) {
        // Most values fit the area as it is.
        const std::uint64_t end = m.used_ + size;
        if (!zero && end <= m.capacity_ && end <= kMaxValueArea) {
            const std::uint32_t offset = m.used_;
            m.used_ += static_cast<std::uint32_t>(size);
            return offset;
        }
        return reserveSlow(m, size, zero);
    }
    static std::int64_t reserveSlow(Message& m, std::uint64_t size, bool zero);

    // Allocates the offset table and the initial area. False when memory runs out.
    static bool allocate(Message& m);

    // Makes a message of its type as createMessage would (presets, creation stamp, no connection), keeping
    // its value area, so that a codec can use one record for message after message. False after a report
    // when a preset fails; the message must not be used then.
    static bool reset(Message& m);
};

// Reserves `size` bytes for a 0-based occurrence of the field and points its slot at them; null after a
// report ("TEDAG004"/"TEDAG003") when the area cannot take them, the message then being unchanged.
inline std::uint8_t* placeValue(Message& m, const FieldDescriptor& field, std::uint32_t occurrence,
                                std::uint64_t size, bool zero);

// Values a field holds in a message: its count, except CHAR, whose single value takes count bytes.
inline std::uint32_t valuesOf(const FieldDescriptor& field) {
    if (field.type() == FieldType::Char)
        return field.count() > 0 ? 1 : 0;
    return field.count();
}

// Offset-table index of a 0-based occurrence.
inline std::uint32_t slotOf(const FieldDescriptor& field, std::uint32_t occurrence) {
    return field.firstSlot() + (field.type() == FieldType::Char ? 0 : occurrence);
}

// Size of a fixed-size value; 0 for STRING and BUFFER, whose size depends on the value.
inline std::uint32_t fixedSize(const FieldDescriptor& field) {
    switch (field.type()) {
        case FieldType::Short:
        case FieldType::Word:
            return 2;
        case FieldType::Long:
        case FieldType::Dword:
            return 4;
        case FieldType::Double:
            return 8;
        case FieldType::Byte:
            return 1;
        case FieldType::Char:
            return field.count();
        case FieldType::File:
            return static_cast<std::uint32_t>(kFileValueSize);
        default:
            return 0;
    }
}

// Offset of an occurrence's current value.
inline std::uint32_t valueOffset(const Message& m, const FieldDescriptor& field, std::uint32_t occurrence) {
    return MessageAccess::slots(m)[slotOf(field, occurrence)];
}

inline std::uint32_t readU32(const std::uint8_t* p) {
    std::uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Length of a stored STRING value (without its NUL), which always lies inside the used area.
inline std::size_t storedStringLength(const Message& m, std::uint32_t offset) {
    const void* end = std::memchr(MessageAccess::area(m) + offset, 0, m.usedBytes() - offset);
    return end == nullptr ? m.usedBytes() - offset
                          : static_cast<const std::uint8_t*>(end) - (MessageAccess::area(m) + offset);
}

inline std::uint8_t* placeValue(Message& m, const FieldDescriptor& field, std::uint32_t occurrence,
                                std::uint64_t size, bool zero) {
    const std::int64_t offset = MessageAccess::reserve(m, size, zero);
    if (offset < 0)
        return nullptr;
    MessageAccess::slots(m)[slotOf(field, occurrence)] = static_cast<std::uint32_t>(offset);
    return MessageAccess::area(m) + offset;
}

}  // namespace meridan::messaging::detail
