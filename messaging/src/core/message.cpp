/*
 * Builds message records and reads and writes their field values. Each occurrence of a field gets
 * a slot that points at its bytes in one growable value area. Creation allocates the slots and the
 * area and then presets every occurrence. The setters resolve a field by name or position, check
 * the index, and place fresh bytes through placeValue. The getters read back through valueOffset.
 * encodedSize adds up the wire size of all values, can measure FILE sources, and records the total
 * as the expected size. Failures are reported as TEDAG codes and returned as -1, null or nullopt.
 */
#include "messaging/message.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <string>

#include "codec/file_transfer.h"
#include "core/message_access.h"
#include "messaging/report.h"
#include "platform/platform.h"

namespace meridan::messaging {

using detail::MessageAccess;

// ---------------------------------------------------------------------------------------------------------
// Time stamps

TimeStamp makeTimeStamp(int year, int yearDay, int hour, int minute, int second) {
    // Worked example: year 2024, day 45, at 13:05:09 gives date 34045 ((2024 - 1990) * 1000 + 45)
    // and time 130509.
    return TimeStamp{static_cast<std::uint32_t>((year - 1990) * 1000 + yearDay),
                     static_cast<std::uint32_t>(hour * 10000 + minute * 100 + second)};
}

TimeStamp now() {
    // Messages are created far more often than the second changes; the local-time conversion is not free.
    thread_local std::int64_t cachedSecond = -1;
    thread_local TimeStamp cached;
    const std::int64_t second = platform::secondsNow();
    if (second != cachedSecond) {
        const platform::LocalTime t = platform::localNow();
        cached = makeTimeStamp(t.year, t.yearDay, t.hour, t.minute, t.second);
        cachedSecond = second;
    }
    return cached;
}

// ---------------------------------------------------------------------------------------------------------
// FILE values

namespace {

// A name that fills the array has no NUL. The view then covers the whole array; otherwise it ends
// at the first NUL.
std::string_view boundedName(const std::array<char, kFileNameSize>& name) {
    const void* nul = std::memchr(name.data(), 0, name.size());
    return std::string_view(name.data(),
                            nul == nullptr ? name.size() : static_cast<const char*>(nul) - name.data());
}

void storeName(std::array<char, kFileNameSize>& target, std::string_view name) {
    // The array is zero-filled first, so a shorter name ends in NULs. A longer name is cut at
    // kFileNameSize with no terminator.
    target.fill(0);
    if (!name.empty())
        std::memcpy(target.data(), name.data(), std::min(name.size(), target.size()));
}

}  // namespace

std::string_view FileValue::source() const {
    return boundedName(sourceName);
}
std::string_view FileValue::destination() const {
    return boundedName(destinationName);
}
void FileValue::setSource(std::string_view name) {
    storeName(sourceName, name);
}
void FileValue::setDestination(std::string_view name) {
    storeName(destinationName, name);
}

// Byte layout: source name at 0, destination name at 120, source kind, destination kind and file
// type at 240 to 242, then size at 243 and status at 247 as four bytes each in host order. The
// store ends at byte 251.
void packFileValue(const FileValue& value, std::uint8_t* out) {
    std::memcpy(out, value.sourceName.data(), kFileNameSize);
    std::memcpy(out + 120, value.destinationName.data(), kFileNameSize);
    out[240] = static_cast<std::uint8_t>(value.sourceKind);
    out[241] = static_cast<std::uint8_t>(value.destinationKind);
    out[242] = static_cast<std::uint8_t>(value.fileType);
    std::memcpy(out + 243, &value.size, 4);
    std::memcpy(out + 247, &value.status, 4);
}

// This is the exact inverse of packFileValue, with the same offsets and host byte order.
FileValue unpackFileValue(const std::uint8_t* in) {
    FileValue value;
    std::memcpy(value.sourceName.data(), in, kFileNameSize);
    std::memcpy(value.destinationName.data(), in + 120, kFileNameSize);
    value.sourceKind = static_cast<char>(in[240]);
    value.destinationKind = static_cast<char>(in[241]);
    value.fileType = static_cast<char>(in[242]);
    std::memcpy(&value.size, in + 243, 4);
    std::memcpy(&value.status, in + 247, 4);
    return value;
}

// ---------------------------------------------------------------------------------------------------------
// The record and its value area

Message::Message(detail::CreateKey, const MessageType& type) : type_(&type) {}

Message::~Message() = default;

namespace detail {

// Slots sit in the inline array when slotCount fits kInlineSlots and otherwise on the heap.
// make_unique throws on failure, and createMessage catches that. A type without fields gets no
// value area at all. False means malloc failed.
bool MessageAccess::allocate(Message& m) {
    const std::uint32_t slotCount = m.type_->slotCount();
    if (slotCount <= Message::kInlineSlots) {
        m.slots_ = m.inlineSlots_.data();
    } else {
        m.heapSlots_ = std::make_unique<std::uint32_t[]>(slotCount);
        m.slots_ = m.heapSlots_.get();
    }
    if (!m.type_->fields().empty()) {
        // Cleared where values are reserved, so the area itself need not be cleared here.
        m.area_.reset(static_cast<std::uint8_t*>(std::malloc(kInitialValueArea)));
        if (!m.area_)
            return false;
        m.capacity_ = kInitialValueArea;
    }
    return true;
}

// Reserves size bytes at the end of the used part and returns their offset, which is the old
// used_. Example: used 100, size 50, capacity 128 gives end 150, which exceeds 128, so the area
// grows to 150 + kInitialValueArea. An end past kMaxValueArea is refused with TEDAG004. If realloc
// fails, TEDAG003 is reported and the old area is left as it was.
std::int64_t MessageAccess::reserveSlow(Message& m, std::uint64_t size, bool zero) {
    const std::uint64_t end = static_cast<std::uint64_t>(m.used_) + size;
    if (end > kMaxValueArea) {
        reportMessage("TEDAG004");
        return -1;
    }
    if (end > m.capacity_) {
        const std::uint64_t capacity = end + kInitialValueArea;
        void* grown = std::realloc(m.area_.get(), capacity);
        if (grown == nullptr) {
            reportMessage("TEDAG003");
            return -1;
        }
        (void)m.area_.release();
        m.area_.reset(static_cast<std::uint8_t*>(grown));
        m.capacity_ = static_cast<std::uint32_t>(capacity);
    }
    const std::uint32_t offset = m.used_;
    // Zeroing happens only on request, because allocate leaves fresh area uncleared.
    if (zero)
        std::memset(m.area_.get() + offset, 0, size);
    m.used_ = static_cast<std::uint32_t>(end);
    return offset;
}

}  // namespace detail

namespace {

// Reserves `size` bytes for occurrence `index` (from 1) of the field and points its slot at them. Null after
// a report when the area cannot take them; the message is then unchanged.
std::uint8_t* place(Message& m, const FieldDescriptor& field, int index, std::uint64_t size, bool zero) {
    // The public index counts from 1, and placeValue counts from 0.
    return detail::placeValue(m, field, static_cast<std::uint32_t>(index - 1), size, zero);
}

int storeBytes(Message& m, const FieldDescriptor& field, int index, const void* bytes, std::uint32_t size) {
    // When no bytes are given, the new space is zeroed instead.
    std::uint8_t* p = place(m, field, index, size, bytes == nullptr);
    if (p == nullptr)
        return -1;
    if (bytes != nullptr)
        std::memcpy(p, bytes, size);
    return static_cast<int>(size);
}

int storeString(Message& m, const FieldDescriptor& field, int index, std::string_view text) {
    // The text is cut at its first NUL and stored with a terminator. Example: "ab\0cd" stores "ab"
    // plus the NUL and returns 3.
    text = text.substr(0, text.find('\0'));
    const std::uint64_t size = static_cast<std::uint64_t>(text.size()) + 1;
    std::uint8_t* p = place(m, field, index, size, false);
    if (p == nullptr)
        return -1;
    if (!text.empty())  // an empty view may have no data at all
        std::memcpy(p, text.data(), text.size());
    p[text.size()] = 0;
    return static_cast<int>(size);
}

// CHAR values have a fixed width of field.count(). Shorter text is padded with spaces and longer
// text is cut. Example: width 5 and "ab" store "ab   " and return 5.
int storeChars(Message& m, const FieldDescriptor& field, int index, std::string_view text) {
    const std::uint32_t count = field.count();
    std::uint8_t* p = place(m, field, index, count, false);
    if (p == nullptr)
        return -1;
    const std::size_t copied = std::min<std::size_t>(text.size(), count);
    if (copied > 0)
        std::memcpy(p, text.data(), copied);
    std::memset(p + copied, ' ', count - copied);
    return static_cast<int>(count);
}

int storeBuffer(Message& m, const FieldDescriptor& field, int index, std::uint32_t length, std::uint8_t kind,
                const char* data) {
    // Layout: a 4-byte length in host order, one kind byte, then the data. For example, length 3
    // takes 8 bytes. Null data with a nonzero length is stored as zeros.
    const std::uint64_t size = 5 + static_cast<std::uint64_t>(length);
    std::uint8_t* p = place(m, field, index, size, false);
    if (p == nullptr)
        return -1;
    std::memcpy(p, &length, 4);
    p[4] = kind;
    if (length > 0) {
        if (data != nullptr) {
            std::memcpy(p + 5, data, length);
        } else {
            std::memset(p + 5, 0, length);
        }
    }
    return static_cast<int>(size);
}

int storeFile(Message& m, const FieldDescriptor& field, int index, const FileValue* value) {
    std::uint8_t* p = place(m, field, index, kFileValueSize, false);
    if (p == nullptr)
        return -1;
    // A null value stores a default-constructed FileValue.
    FileValue stored = value != nullptr ? *value : FileValue{};
    // Size and status belong to the transfer; they are filled in when the message is encoded.
    stored.size = 0;
    stored.status = 0;
    packFileValue(stored, p);
    return static_cast<int>(kFileValueSize);
}

// Stores one value in its raw form (see setField). The index has been checked.
int storeRaw(Message& m, const FieldDescriptor& field, int index, const void* value) {
    // Fixed-size types copy fixedSize bytes from value, and a null value zeroes them. A null
    // STRING stores the empty string and a null BUFFER an empty buffer. Any other type is refused
    // with TEDAG015.
    switch (field.type()) {
        case FieldType::Short:
        case FieldType::Word:
        case FieldType::Long:
        case FieldType::Dword:
        case FieldType::Double:
        case FieldType::Byte:
        case FieldType::Char:
            return storeBytes(m, field, index, value, detail::fixedSize(field));
        case FieldType::String:
            return storeString(m, field, index, value == nullptr ? "" : static_cast<const char*>(value));
        case FieldType::File:
            return storeFile(m, field, index, static_cast<const FileValue*>(value));
        case FieldType::Buffer: {
            const auto* buffer = static_cast<const BufferValue*>(value);
            if (buffer == nullptr)
                return storeBuffer(m, field, index, 0, 0, nullptr);
            return storeBuffer(m, field, index, buffer->length, buffer->kind, buffer->data);
        }
        default:
            reportMessage("TEDAG015");
            return -1;
    }
}

// The preset of one occurrence at creation: what setField with the type's empty value stores.
bool preset(Message& m, const FieldDescriptor& field, int index) {
    // A BYTE presets to a space, CHAR to all spaces, and every other type to storeRaw's null
    // value: zeros, an empty string, an empty buffer or a default file.
    switch (field.type()) {
        case FieldType::Byte: {
            const char space = ' ';
            return storeBytes(m, field, index, &space, 1) > 0;
        }
        case FieldType::Char:
            return storeChars(m, field, index, {}) >= 0;
        default:
            return storeRaw(m, field, index, nullptr) >= 0;
    }
}

bool checkIndex(const FieldDescriptor& field, int index, const char* code) {
    // Valid occurrences run from 1 to count(), and index 0 is refused. The report carries the
    // given code and the bad index.
    if (index < 1 || index > field.count()) {
        reportMessage(code, " (%d)", index);
        return false;
    }
    return true;
}

// The field for a set by name with a valid index, or null after "TEDAG013"/"TEDAG014".
const FieldDescriptor* fieldToSet(const Message& m, std::string_view name, int index) {
    const FieldDescriptor* field = m.type().findField(name);
    if (field == nullptr) {
        const std::string shown(name);
        reportMessage("TEDAG013", " (%s)", shown.c_str());
        return nullptr;
    }
    return checkIndex(*field, index, "TEDAG014") ? field : nullptr;
}

// The field for a get by name with a valid index, or null after "TEDAG016"/"TEDAG017".
const FieldDescriptor* fieldToGet(const Message& m, std::string_view name, int index) {
    const FieldDescriptor* field = m.type().findField(name);
    // The index is checked before the type. A bad index on a known field reports TEDAG017, and an
    // unknown field or a non-value type reports TEDAG016.
    if (field != nullptr && !checkIndex(*field, index, "TEDAG017"))
        return nullptr;
    // A field declared with an unknown type was never stored, so it cannot be read either.
    if (field == nullptr || !isValueType(field->type())) {
        const std::string shown(name);
        reportMessage("TEDAG016", " (%s)", shown.c_str());
        return nullptr;
    }
    return field;
}

// A get by a wrong type reports TEDAG016 with the field name, while a set reports TEDAG015 without
// it.
void reportWrongType(std::string_view name, bool forGet) {
    if (forGet) {
        const std::string shown(name);
        reportMessage("TEDAG016", " (%s)", shown.c_str());
    } else {
        reportMessage("TEDAG015");
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Creation

namespace {

// Every field occurrence preset, in declaration order; false when a value could not be stored.
bool presetAll(Message& m) {
    for (const FieldDescriptor& field : m.type().fields()) {
        // Value types preset valuesOf(field) occurrences and other types count() occurrences. A
        // failed preset ends creation only for a value type, so the report from another type does
        // not stop creation.
        const std::uint32_t values = isValueType(field.type()) ? detail::valuesOf(field) : field.count();
        for (std::uint32_t i = 1; i <= values; ++i) {
            if (!preset(m, field, static_cast<int>(i)) && isValueType(field.type()))
                return false;
        }
    }
    return true;
}

}  // namespace

// A bad_alloc from the record or its slot array ends in the same TEDAG019 report as a failed area
// allocation.
MessagePtr createMessage(const MessageType& type) {
    try {
        MessagePtr m = MessageAccess::make(type);
        if (!MessageAccess::allocate(*m)) {
            reportMessage("TEDAG019");
            return nullptr;
        }
        m->stamps().created = now();
        if (!presetAll(*m))
            return nullptr;
        return m;
    } catch (const std::bad_alloc&) {
        reportMessage("TEDAG019");
        return nullptr;
    }
}

// Puts the record back to a fresh state. used_ = 0 reuses the existing area from its start,
// keeping its capacity, and presetAll writes every occurrence again.
bool detail::MessageAccess::reset(Message& m) {
    m.connection_ = nullptr;
    m.sequenceId_ = 0;
    m.fragmentCounter_ = 0;
    m.flags_ = 0;
    m.complete_ = false;
    m.acknowledged_ = false;
    m.stamps_ = MessageStamps{};
    m.stamps_.created = now();
    m.encodedSize_ = 0;
    m.transfer_ = TransferCursor{};
    m.sourceResolver_ = nullptr;
    m.used_ = 0;
    return presetAll(m);
}

MessagePtr createMessage(const Registry& registry, std::string_view className, std::string_view typeName) {
    // An unknown class reports TEDAG010 and an unknown type in a known class TEDAG011, each with
    // the name that was not found.
    const MessageClass* cls = registry.findClass(className);
    if (cls == nullptr) {
        const std::string shown(className);
        reportMessage("TEDAG010", " (%s)", shown.c_str());
        return nullptr;
    }
    const MessageType* type = cls->findType(typeName);
    if (type == nullptr) {
        const std::string shown(typeName);
        reportMessage("TEDAG011", " (%s)", shown.c_str());
        return nullptr;
    }
    return createMessage(*type);
}

MessagePtr createMessageByNumber(const Registry& registry, int classNumber, int typeNumber) {
    const MessageType* type = registry.findTypeByNumber(classNumber, typeNumber);
    if (type == nullptr) {
        reportMessage("TEDAG018", " (%d, %d)", classNumber, typeNumber);
        return nullptr;
    }
    return createMessage(*type);
}

void freeMessage(MessagePtr message) {
    // The message is taken by value, so resetting it frees the record and its area here.
    message.reset();
}

// ---------------------------------------------------------------------------------------------------------
// Set

int setField(Message& message, std::string_view field, int index, const void* value) {
    // value is read in the field's raw form, whose meaning storeRaw picks by field type.
    const FieldDescriptor* descriptor = fieldToSet(message, field, index);
    return descriptor == nullptr ? -1 : storeRaw(message, *descriptor, index, value);
}

int setFieldAt(Message& message, int position, int index, const void* value) {
    // A position of zero or less returns -1 with no report. Any other position that finds no field
    // reports TEDAG013 with that position.
    if (position <= 0)
        return -1;
    const FieldDescriptor* descriptor = message.type().fieldAt(position);
    if (descriptor == nullptr) {
        reportMessage("TEDAG013", " (%d)", position);
        return -1;
    }
    if (!checkIndex(*descriptor, index, "TEDAG014"))
        return -1;
    return storeRaw(message, *descriptor, index, value);
}

// The value is cut to the field's width. Example: 70000 into a WORD stores 4464 (70000 - 65536). A
// DOUBLE stores the converted value. STRING, CHAR, BUFFER and FILE fields are refused with
// TEDAG015.
int setNumber(Message& message, std::string_view field, int index, std::int64_t value) {
    const FieldDescriptor* descriptor = fieldToSet(message, field, index);
    if (descriptor == nullptr)
        return -1;
    switch (descriptor->type()) {
        case FieldType::Short:
        case FieldType::Word: {
            const auto v = static_cast<std::uint16_t>(value);
            return storeBytes(message, *descriptor, index, &v, 2);
        }
        case FieldType::Long:
        case FieldType::Dword: {
            const auto v = static_cast<std::uint32_t>(value);
            return storeBytes(message, *descriptor, index, &v, 4);
        }
        case FieldType::Byte: {
            const auto v = static_cast<std::uint8_t>(value);
            return storeBytes(message, *descriptor, index, &v, 1);
        }
        case FieldType::Double: {
            const auto v = static_cast<double>(value);
            return storeBytes(message, *descriptor, index, &v, 8);
        }
        default:
            reportWrongType(field, false);
            return -1;
    }
}

// Only DOUBLE fields take this call. setNumber would convert a whole number instead.
int setDouble(Message& message, std::string_view field, int index, double value) {
    const FieldDescriptor* descriptor = fieldToSet(message, field, index);
    if (descriptor == nullptr)
        return -1;
    if (descriptor->type() != FieldType::Double) {
        reportWrongType(field, false);
        return -1;
    }
    return storeBytes(message, *descriptor, index, &value, 8);
}

// STRING fields store the text up to its first NUL, plus a terminator. CHAR fields store it padded
// or cut to their fixed width.
int setText(Message& message, std::string_view field, int index, std::string_view text) {
    const FieldDescriptor* descriptor = fieldToSet(message, field, index);
    if (descriptor == nullptr)
        return -1;
    switch (descriptor->type()) {
        case FieldType::String:
            return storeString(message, *descriptor, index, text);
        case FieldType::Char:
            return storeChars(message, *descriptor, index, text);
        default:
            reportWrongType(field, false);
            return -1;
    }
}

int setBuffer(Message& message, std::string_view field, int index, const BufferValue& value) {
    const FieldDescriptor* descriptor = fieldToSet(message, field, index);
    if (descriptor == nullptr)
        return -1;
    if (descriptor->type() != FieldType::Buffer) {
        reportWrongType(field, false);
        return -1;
    }
    return storeBuffer(message, *descriptor, index, value.length, value.kind, value.data);
}

int setFile(Message& message, std::string_view field, int index, const FileValue& value) {
    const FieldDescriptor* descriptor = fieldToSet(message, field, index);
    if (descriptor == nullptr)
        return -1;
    if (descriptor->type() != FieldType::File) {
        reportWrongType(field, false);
        return -1;
    }
    // The given size and status are not kept: storeFile zeroes them.
    return storeFile(message, *descriptor, index, &value);
}

// ---------------------------------------------------------------------------------------------------------
// Get

namespace {

template <typename T>
T readAs(const std::uint8_t* p) {
    T value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

// The view points into the message's area and stays valid only until a later store makes the area
// grow.
BufferValue bufferView(const std::uint8_t* p) {
    BufferValue value;
    value.length = detail::readU32(p);
    value.kind = p[4];
    value.data = reinterpret_cast<const char*>(p + 5);
    return value;
}

const std::uint8_t* valueAt(const Message& m, const FieldDescriptor& field, int index) {
    return MessageAccess::area(m) + detail::valueOffset(m, field, static_cast<std::uint32_t>(index - 1));
}

}  // namespace

// The STRING and CHAR results are views into the area, while BUFFER results own a copy.
std::optional<FieldValue> getField(const Message& message, std::string_view field, int index) {
    const FieldDescriptor* descriptor = fieldToGet(message, field, index);
    if (descriptor == nullptr)
        return std::nullopt;
    const std::uint8_t* p = valueAt(message, *descriptor, index);
    switch (descriptor->type()) {
        case FieldType::Short:
            return std::optional<FieldValue>(std::in_place, readAs<std::int16_t>(p));
        case FieldType::Word:
            return std::optional<FieldValue>(std::in_place, readAs<std::uint16_t>(p));
        case FieldType::Long:
            return std::optional<FieldValue>(std::in_place, readAs<std::int32_t>(p));
        case FieldType::Dword:
            return std::optional<FieldValue>(std::in_place, readAs<std::uint32_t>(p));
        case FieldType::Byte:
            return std::optional<FieldValue>(std::in_place, p[0]);
        case FieldType::Double:
            return std::optional<FieldValue>(std::in_place, readAs<double>(p));
        case FieldType::String: {
            const std::uint32_t offset = static_cast<std::uint32_t>(p - MessageAccess::area(message));
            return std::optional<FieldValue>(std::in_place,
                                             std::string_view(reinterpret_cast<const char*>(p),
                                                              detail::storedStringLength(message, offset)));
        }
        case FieldType::Char:
            return std::optional<FieldValue>(
                std::in_place,
                Chars{std::string_view(reinterpret_cast<const char*>(p), descriptor->count())});
        case FieldType::File:
            return std::optional<FieldValue>(std::in_place, unpackFileValue(p));
        case FieldType::Buffer: {
            BufferValue copy = bufferView(p);
            // The copy is one byte longer and always NUL-terminated, so its data can be used as a
            // C string even when the length is 0.
            copy.storage = std::make_unique<char[]>(static_cast<std::size_t>(copy.length) + 1);
            if (copy.length > 0)
                std::memcpy(copy.storage.get(), copy.data, copy.length);
            copy.storage[copy.length] = 0;
            copy.data = copy.storage.get();
            return std::optional<FieldValue>(std::in_place, std::move(copy));
        }
        default:
            return std::nullopt;  // refused by fieldToGet
    }
}

std::optional<std::int64_t> getNumber(const Message& message, std::string_view field, int index) {
    const FieldDescriptor* descriptor = fieldToGet(message, field, index);
    if (descriptor == nullptr)
        return std::nullopt;
    const std::uint8_t* p = valueAt(message, *descriptor, index);
    switch (descriptor->type()) {
        case FieldType::Short:
            return readAs<std::int16_t>(p);
        case FieldType::Word:
            return readAs<std::uint16_t>(p);
        case FieldType::Long:
            return readAs<std::int32_t>(p);
        case FieldType::Dword:
            return readAs<std::uint32_t>(p);
        case FieldType::Byte:
            return p[0];
        default:
            reportWrongType(field, true);
            return std::nullopt;
    }
}

std::optional<double> getDouble(const Message& message, std::string_view field, int index) {
    const FieldDescriptor* descriptor = fieldToGet(message, field, index);
    if (descriptor == nullptr)
        return std::nullopt;
    if (descriptor->type() != FieldType::Double) {
        reportWrongType(field, true);
        return std::nullopt;
    }
    return readAs<double>(valueAt(message, *descriptor, index));
}

std::optional<std::string_view> getText(const Message& message, std::string_view field, int index) {
    const FieldDescriptor* descriptor = fieldToGet(message, field, index);
    if (descriptor == nullptr)
        return std::nullopt;
    const std::uint8_t* p = valueAt(message, *descriptor, index);
    switch (descriptor->type()) {
        case FieldType::String: {
            const std::uint32_t offset = static_cast<std::uint32_t>(p - MessageAccess::area(message));
            return std::string_view(reinterpret_cast<const char*>(p),
                                    detail::storedStringLength(message, offset));
        }
        case FieldType::Char:
            return std::string_view(reinterpret_cast<const char*>(p), descriptor->count());
        default:
            reportWrongType(field, true);
            return std::nullopt;
    }
}

std::optional<BufferValue> getBuffer(const Message& message, std::string_view field, int index) {
    // Views go stale when the area grows. The owned copy is NUL-terminated like getField's.
    std::optional<BufferValue> view = getBufferView(message, field, index);
    if (!view)
        return std::nullopt;
    BufferValue copy;
    copy.length = view->length;
    copy.kind = view->kind;
    copy.storage = std::make_unique<char[]>(static_cast<std::size_t>(copy.length) + 1);
    if (copy.length > 0)
        std::memcpy(copy.storage.get(), view->data, copy.length);
    copy.storage[copy.length] = 0;
    copy.data = copy.storage.get();
    return copy;
}

std::optional<BufferValue> getBufferView(const Message& message, std::string_view field, int index) {
    // Handlers read their buffer this way for every message: the common case goes straight to the value.
    const FieldDescriptor* found = message.type().findField(field);
    if (found != nullptr && found->type() == FieldType::Buffer && index >= 1 && index <= found->count())
        return bufferView(valueAt(message, *found, index));
    const FieldDescriptor* descriptor = fieldToGet(message, field, index);
    if (descriptor == nullptr)
        return std::nullopt;
    if (descriptor->type() != FieldType::Buffer) {
        reportWrongType(field, true);
        return std::nullopt;
    }
    return bufferView(valueAt(message, *descriptor, index));
}

std::optional<FileValue> getFile(const Message& message, std::string_view field, int index) {
    const FieldDescriptor* descriptor = fieldToGet(message, field, index);
    if (descriptor == nullptr)
        return std::nullopt;
    if (descriptor->type() != FieldType::File) {
        reportWrongType(field, true);
        return std::nullopt;
    }
    return unpackFileValue(valueAt(message, *descriptor, index));
}

// ---------------------------------------------------------------------------------------------------------
// Size on the wire

namespace {

char printable(char c) {
    // Only printable ASCII reaches the report; any other byte is shown as '?'.
    return (c >= 0x20 && c < 0x7f) ? c : '?';
}

// Measures the source of a stored FILE value and records its size and status in the value area.
std::uint32_t measureStoredFile(Message& m, std::uint32_t offset) {
    std::uint8_t* p = MessageAccess::area(m) + offset;
    const FileValue value = unpackFileValue(p);
    int error = 0;
    std::string source(value.source());
    if (const SourceResolver& resolve = m.sourceResolver()) {
        FileSource found = resolve(source);
        if (found.error != 0) {
            // Refused by the resolver: the status tells the peer, and nothing is opened.
            const std::uint32_t zero = 0;
            const auto status = static_cast<std::uint32_t>(found.error);
            std::memcpy(p + 243, &zero, 4);
            std::memcpy(p + 247, &status, 4);
            return 0;
        }
        source = std::move(found.path);
    }
    const std::optional<std::uint32_t> size = detail::measureSource(source, value.isTextMode(), error);
    const std::uint32_t stored = size.value_or(0);
    const std::uint32_t status = size ? 0 : static_cast<std::uint32_t>(error);
    std::memcpy(p + 243, &stored, 4);
    std::memcpy(p + 247, &status, 4);
    if (!size) {
        reportMessage("TEDAG030", " (%s, %c, %c)", source.c_str(), value.isTextMode() ? 't' : 'b',
                      printable(value.sourceKind));
    }
    return stored;
}

}  // namespace

// Example: a STRING "abc" and a BUFFER of length 10 add 4 + 15 = 19 bytes, and each FILE adds
// kFileValueSize. With withFileContent, each FILE also adds its measured source size and has size
// and status written into the message.
std::int64_t encodedSize(Message& message, bool withFileContent) {
    std::uint64_t total = 0;
    for (const FieldDescriptor& field : message.type().fields()) {
        const std::uint32_t values = detail::valuesOf(field);
        switch (field.type()) {
            case FieldType::Short:
            case FieldType::Word:
            case FieldType::Long:
            case FieldType::Dword:
            case FieldType::Double:
            case FieldType::Byte:
            case FieldType::Char:
                total += static_cast<std::uint64_t>(detail::fixedSize(field)) * values;
                break;
            case FieldType::String:
                for (std::uint32_t i = 0; i < values; ++i) {
                    total += detail::storedStringLength(message, detail::valueOffset(message, field, i)) + 1;
                }
                break;
            case FieldType::Buffer:
                for (std::uint32_t i = 0; i < values; ++i) {
                    total += 5 + static_cast<std::uint64_t>(detail::readU32(
                                     MessageAccess::area(message) + detail::valueOffset(message, field, i)));
                }
                break;
            case FieldType::File:
                for (std::uint32_t i = 0; i < values; ++i) {
                    total += kFileValueSize;
                    if (withFileContent) {
                        total += measureStoredFile(message, detail::valueOffset(message, field, i));
                    }
                }
                break;
            default:
                reportMessage("TEDAG006");
                return -1;
        }
    }
    // The sum is kept in 64 bits, so a total past the 32-bit range is refused with TEDAG006
    // instead of wrapping.
    if (total > std::numeric_limits<std::uint32_t>::max()) {
        reportMessage("TEDAG006");
        return -1;
    }
    // The expected size is recorded only on success, so a failed measure leaves any earlier value
    // in place.
    MessageAccess::setExpectedSize(message, static_cast<std::uint32_t>(total));
    return static_cast<std::int64_t>(total);
}

}  // namespace meridan::messaging
