/*
 * Encodes a message's values into FIOP bytes and decodes a byte stream back into messages of one
 * type. encodeFiop walks the type's fields in declaration order and appends each value in wire
 * form, with the converter giving number order and text translation. FiopDecoder::feed appends
 * incoming bytes; measure decides whether a whole message is buffered, build makes a message from
 * that prefix, and those bytes are erased. The loop repeats until the bytes run out, delivery
 * stops or a failure sets failed_. stringAt_ and searchedTo_ let measure resume a NUL search
 * across calls and are reset after every whole message.
 */
#include "codec/fiop.h"

#include <algorithm>
#include <cstring>

#include "core/message_access.h"

namespace meridan::messaging {

using detail::MessageAccess;

namespace {

// BUFFER kinds 'T' and 't' mark text, which is translated; any other kind is copied byte for byte.
bool isText(std::uint8_t kind) {
    return kind == 'T' || kind == 't';
}

// A size of 2 is read as a 16-bit number, 4 as 32-bit, anything else as an 8-byte double; memcpy
// keeps the value area's alignment out of it, and put writes the number in the peer's order.
void appendNumber(std::vector<std::uint8_t>& out, const DataConverter& converter, const std::uint8_t* value,
                  std::size_t size) {
    std::uint8_t wire[8];
    if (size == 2) {
        std::uint16_t v;
        std::memcpy(&v, value, 2);
        converter.put(wire, v);
    } else if (size == 4) {
        std::uint32_t v;
        std::memcpy(&v, value, 4);
        converter.put(wire, v);
    } else {
        double v;
        std::memcpy(&v, value, 8);
        converter.put(wire, v);
    }
    out.insert(out.end(), wire, wire + size);
}

void appendTranslated(std::vector<std::uint8_t>& out, const DataConverter& converter,
                      const std::uint8_t* text, std::size_t n) {
    // The output grows first, then the text is translated straight into the new bytes; n may be
    // zero.
    const std::size_t at = out.size();
    out.resize(at + n);
    converter.copyToPeer(out.data() + at, text, n);
}

}  // namespace

std::optional<std::vector<std::uint8_t>> encodeFiop(const Message& message, const DataConverter& converter) {
    std::vector<std::uint8_t> out;
    const std::uint8_t* area = MessageAccess::area(message);
    for (const FieldDescriptor& field : message.type().fields()) {
        // A field that is not a value type fails the whole encoding; no partial bytes are
        // returned.
        if (!isValueType(field.type()))
            return std::nullopt;
        for (std::uint32_t i = 0; i < detail::valuesOf(field); ++i) {
            const std::uint8_t* value = area + detail::valueOffset(message, field, i);
            switch (field.type()) {
                case FieldType::Short:
                case FieldType::Word:
                case FieldType::Long:
                case FieldType::Dword:
                case FieldType::Double:
                    appendNumber(out, converter, value, detail::fixedSize(field));
                    break;
                case FieldType::Byte:
                    out.push_back(value[0]);
                    break;
                case FieldType::Char:
                    // CHAR takes exactly its count bytes, with no terminator.
                    appendTranslated(out, converter, value, field.count());
                    break;
                case FieldType::String:
                    // The stored text, then one NUL that the decoder searches for: "abc" becomes 4
                    // bytes.
                    appendTranslated(
                        out, converter, value,
                        detail::storedStringLength(message, detail::valueOffset(message, field, i)));
                    out.push_back(0);
                    break;
                case FieldType::Buffer: {
                    // The length is read from the area to know how many data bytes follow the kind
                    // byte at offset 4.
                    const std::uint32_t length = detail::readU32(value);
                    appendNumber(out, converter, value, 4);
                    out.push_back(value[4]);
                    if (isText(value[4])) {
                        appendTranslated(out, converter, value + 5, length);
                    } else {
                        out.insert(out.end(), value + 5, value + 5 + length);
                    }
                    break;
                }
                case FieldType::File: {
                    // The two names are translated, the three bytes at 240..242 are copied as they
                    // are, and size and status at 243 and 247 go out as 4-byte numbers, ending at
                    // byte 251.
                    appendTranslated(out, converter, value, 2 * kFileNameSize);
                    out.insert(out.end(), value + 240, value + 243);
                    appendNumber(out, converter, value + 243, 4);
                    appendNumber(out, converter, value + 247, 4);
                    break;
                }
                default:
                    return std::nullopt;
            }
        }
    }
    return out;
}

void FiopDecoder::clear() {
    buffer_.clear();
    stringAt_ = 0;
    // failed_ is not reset here, so a failed decoder stays failed.
    searchedTo_ = 0;
}

// Walks the same layout as build over the buffer without storing anything, from the buffer's start
// on each call, and returns More as soon as a value is incomplete.
FiopDecoder::Step FiopDecoder::measure(std::size_t& size) {
    const std::size_t n = buffer_.size();
    std::size_t pos = 0;
    for (const FieldDescriptor& field : type_->fields()) {
        if (!isValueType(field.type())) {
            failure_ = "a field type FIOP cannot carry";
            return Step::Failed;
        }
        for (std::uint32_t i = 0; i < detail::valuesOf(field); ++i) {
            std::size_t next = 0;
            if (field.type() == FieldType::String) {
                // When the unfinished STRING is at the same place as last time, the search resumes
                // where it stopped: a string at 10 searched up to 50 is searched from 50 once the
                // buffer holds 80 bytes.
                const std::size_t from = stringAt_ == pos ? std::max(searchedTo_, pos) : pos;
                const void* nul = from < n ? std::memchr(buffer_.data() + from, 0, n - from) : nullptr;
                if (nul == nullptr) {
                    stringAt_ = pos;
                    searchedTo_ = n;
                    // Without a NUL, a buffer already beyond the value area can never hold the
                    // message.
                    if (n > kMaxValueArea) {
                        failure_ = "a text without its end beyond the value area";
                        return Step::Failed;
                    }
                    return Step::More;
                }
                next = static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - buffer_.data()) + 1;
            } else if (field.type() == FieldType::Buffer) {
                if (pos + 5 > n)
                    return Step::More;
                // Kept in 64 bits so pos + 5 + length cannot overflow before the check.
                const std::uint64_t length = converter_->get<std::uint32_t>(buffer_.data() + pos);
                if (pos + 5 + length > kMaxValueArea) {
                    failure_ = "a BUFFER length beyond the value area";
                    return Step::Failed;
                }
                next = pos + 5 + static_cast<std::size_t>(length);
            } else {
                next = pos + detail::fixedSize(field);
            }
            // Also bounds the fixed sizes and a STRING's end.
            if (next > kMaxValueArea) {
                failure_ = "a message beyond the value area";
                return Step::Failed;
            }
            if (next > n)
                return Step::More;
            pos = next;
        }
    }
    size = pos;
    return Step::Whole;
}

// Relies on measure: size covers the whole message and each STRING's NUL lies before size, so the
// memchr below finds one. A value that placeValue cannot fit makes the whole build fail.
MessagePtr FiopDecoder::build(std::size_t size) {
    MessagePtr m = createMessage(*type_);
    if (!m)
        return nullptr;
    const DataConverter& converter = *converter_;
    const std::uint8_t* in = buffer_.data();
    std::size_t pos = 0;
    for (const FieldDescriptor& field : type_->fields()) {
        for (std::uint32_t i = 0; i < detail::valuesOf(field); ++i) {
            const std::uint8_t* at = in + pos;
            std::uint8_t* p = nullptr;
            std::size_t taken = 0;
            switch (field.type()) {
                case FieldType::Short:
                case FieldType::Word:
                case FieldType::Long:
                case FieldType::Dword:
                case FieldType::Double: {
                    taken = detail::fixedSize(field);
                    if ((p = detail::placeValue(*m, field, i, taken, false)) == nullptr)
                        return nullptr;
                    std::uint8_t host[8];
                    // Copied to a local first and reversed when the converter swaps, so the stored
                    // number is in host order: wire bytes 01 02 become 02 01.
                    std::memcpy(host, at, taken);
                    if (converter.swapsNumbers())
                        std::reverse(host, host + taken);
                    std::memcpy(p, host, taken);
                    break;
                }
                case FieldType::Byte:
                    taken = 1;
                    if ((p = detail::placeValue(*m, field, i, 1, false)) == nullptr)
                        return nullptr;
                    p[0] = at[0];
                    break;
                case FieldType::Char:
                    taken = field.count();
                    if ((p = detail::placeValue(*m, field, i, taken, false)) == nullptr)
                        return nullptr;
                    converter.copyFromPeer(p, at, taken);
                    break;
                case FieldType::String: {
                    // taken includes the NUL; the text is translated without it and then
                    // terminated.
                    taken = static_cast<const std::uint8_t*>(std::memchr(at, 0, size - pos)) - at + 1;
                    if ((p = detail::placeValue(*m, field, i, taken, false)) == nullptr)
                        return nullptr;
                    converter.copyFromPeer(p, at, taken - 1);
                    p[taken - 1] = 0;
                    break;
                }
                case FieldType::Buffer: {
                    const std::uint32_t length = converter.get<std::uint32_t>(at);
                    taken = 5 + static_cast<std::size_t>(length);
                    if ((p = detail::placeValue(*m, field, i, taken, false)) == nullptr)
                        return nullptr;
                    std::memcpy(p, &length, 4);
                    p[4] = at[4];
                    if (isText(at[4])) {
                        converter.copyFromPeer(p + 5, at + 5, length);
                    } else {
                        std::memcpy(p + 5, at + 5, length);
                    }
                    break;
                }
                case FieldType::File: {
                    taken = kFileValueSize;
                    // The descriptor is unpacked into a FileValue and stored through
                    // packFileValue; the file's content is not part of these bytes.
                    FileValue file;
                    converter.copyFromPeer(reinterpret_cast<std::uint8_t*>(file.sourceName.data()), at,
                                           kFileNameSize);
                    converter.copyFromPeer(reinterpret_cast<std::uint8_t*>(file.destinationName.data()),
                                           at + kFileNameSize, kFileNameSize);
                    file.sourceKind = static_cast<char>(at[240]);
                    file.destinationKind = static_cast<char>(at[241]);
                    file.fileType = static_cast<char>(at[242]);
                    file.size = converter.get<std::uint32_t>(at + 243);
                    file.status = converter.get<std::uint32_t>(at + 247);
                    if ((p = detail::placeValue(*m, field, i, kFileValueSize, false)) == nullptr)
                        return nullptr;
                    packFileValue(file, p);
                    break;
                }
                default:
                    return nullptr;
            }
            pos += taken;
        }
    }
    m->setComplete(true);
    m->stamps().completed = now();
    return m;
}

FiopDecoder::Result FiopDecoder::feed(std::span<const std::uint8_t> bytes,
                                      const std::function<bool(MessagePtr&)>& deliver) {
    // Once failed, every later feed returns Failed without taking the bytes.
    if (failed_)
        return Result::Failed;
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
    for (;;) {
        std::size_t size = 0;
        const Step step = measure(size);
        if (step == Step::More)
            return Result::More;
        if (step == Step::Failed) {
            failed_ = true;
            return Result::Failed;
        }
        MessagePtr m = build(size);
        // The measured bytes are dropped even when build failed, and the search offsets, which
        // counted from the old buffer start, are reset.
        buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(size));
        stringAt_ = 0;
        searchedTo_ = 0;
        if (!m) {
            failure_ = "a message that does not fit its value area";
            failed_ = true;
            return Result::Failed;
        }
        // When delivery stops, the remaining bytes stay buffered and the next feed decodes them
        // first.
        if (!deliver(m))
            return Result::More;
    }
}

}  // namespace meridan::messaging
