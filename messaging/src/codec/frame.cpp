/*
 * Splits a message into length-prefixed frames and rebuilds messages from received frames. On the
 * sending side, encodeFrame and encodeChunk run a ChunkEncoder over the fields from the message's
 * TransferCursor, so each call continues where the last frame stopped and the first call measures
 * the total size that every header promises. On the receiving side, FrameDecoder::feed matches
 * each frame to a message under way by its sequence id, and PayloadDecoder stores heads and bodies
 * until the promised size or the values run out. Both directions keep their progress only in the
 * message's cursor, so frames of one message must be encoded and fed in order.
 */
#include "messaging/frame.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "codec/file_transfer.h"
#include "core/message_access.h"
#include "messaging/report.h"

namespace meridan::messaging {

using detail::MessageAccess;
using detail::TransferCursor;

namespace {

// Adds the message type's name to the report so a failure can be traced to its type.
void reportWithType(const char* code, const MessageType& type) {
    reportMessage(code, " (%s)", type.name().c_str());
}

// Keeps a report readable when the kind byte of a file descriptor holds a control or non-ASCII
// character.
char printable(char c) {
    return (c >= 0x20 && c < 0x7f) ? c : '?';
}

// Bytes of a value that are never split between frames: the whole value, or the head of BUFFER and FILE.
std::size_t headSize(const Message& m, const FieldDescriptor& field, std::uint32_t occurrence) {
    switch (field.type()) {
        case FieldType::String:
            return detail::storedStringLength(m, detail::valueOffset(m, field, occurrence)) + 1;
        case FieldType::Buffer:
            return 5;
        default:
            return detail::fixedSize(field);
    }
}

// Moves to the next value of the same field and drops any open file, so body state never leaks
// from one value into the next.
void nextOccurrence(TransferCursor& cursor) {
    cursor.inBody = false;
    cursor.bodyLength = 0;
    cursor.bodyDone = 0;
    cursor.file.reset();
    ++cursor.occurrence;
}

// Resets the cursor to its default state, so the next encodeChunk sees the cursor as inactive and
// starts a new transfer.
void endTransfer(Message& m) {
    MessageAccess::cursor(m) = TransferCursor{};
    MessageAccess::setFragmentCounter(m, 0);
}

// The cursor is reset before the message is marked complete, so a finished message carries no
// transfer state.
void finishMessage(Message& m) {
    endTransfer(m);
    m.setComplete(true);
}

// Writes the head of a value (see headSize) in wire form. For FILE it returns the descriptor it wrote.
void writeHead(const Message& m, const FieldDescriptor& field, std::uint32_t occurrence,
               const DataConverter& converter, std::uint8_t* out, std::size_t size) {
    // Values are read from the message area at the slot of this occurrence, and integers and
    // doubles are copied out with memcpy because the area gives no alignment for them.
    const std::uint8_t* value = MessageAccess::area(m) + detail::valueOffset(m, field, occurrence);
    switch (field.type()) {
        case FieldType::Short:
        case FieldType::Word: {
            std::uint16_t v;
            std::memcpy(&v, value, 2);
            converter.put(out, v);
            break;
        }
        case FieldType::Long:
        case FieldType::Dword: {
            std::uint32_t v;
            std::memcpy(&v, value, 4);
            converter.put(out, v);
            break;
        }
        case FieldType::Double: {
            double v;
            std::memcpy(&v, value, 8);
            converter.put(out, v);
            break;
        }
        case FieldType::Byte:
            out[0] = value[0];
            break;
        case FieldType::Char:
            converter.copyToPeer(out, value, size);
            break;
        case FieldType::String:
            converter.copyToPeer(out, value, size - 1);
            out[size - 1] = 0;
            break;
        // A BUFFER head is its 4-byte length, converted for the peer, then its kind byte
        // unchanged.
        case FieldType::Buffer:
            converter.put(out, detail::readU32(value));
            out[4] = value[4];
            break;
        // Both names are converted as one block, and the three kind and type bytes at 240 to 242
        // go unchanged. The size and status come from the unpacked descriptor and are converted
        // for the peer at 243 and 247.
        case FieldType::File: {
            const FileValue file = unpackFileValue(value);
            converter.copyToPeer(out, value, 2 * kFileNameSize);
            out[240] = value[240];
            out[241] = value[241];
            out[242] = value[242];
            converter.put(out + 243, file.size);
            converter.put(out + 247, file.status);
            break;
        }
        default:
            break;
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Encoding

bool fitsInFrames(const Message& message, std::size_t chunkSpace) {
    // Every continuation frame can hold kNextHeaderSize bytes fewer than the chunk. If the chunk
    // is no larger than that header, the capacity is 0 and any head is refused.
    const std::size_t capacity = chunkSpace > kNextHeaderSize ? chunkSpace - kNextHeaderSize : 0;
    for (const FieldDescriptor& field : message.type().fields()) {
        if (!isValueType(field.type()))
            continue;  // refused by the size computation
        const std::uint32_t values = detail::valuesOf(field);
        for (std::uint32_t i = 0; i < values; ++i) {
            // A head is never split, so any single value whose head is larger than a continuation
            // frame makes the whole message unsendable.
            if (headSize(message, field, i) > capacity) {
                reportWithType("TEDAG034", message.type());
                return false;
            }
        }
    }
    // The first frame also needs room for the flags and stamps, checked after the values so that
    // either failure gives the same report.
    if (chunkSpace < kFirstHeaderSize) {
        reportWithType("TEDAG034", message.type());
        return false;
    }
    return true;
}

namespace {

// What one step of a chunk's encoding left to do.
enum class EncodeStep { Next, FrameFull, Ended, Failed };

// Starts a transfer: the whole size is measured once and promised in every frame's header.
bool startTransfer(Message& message, FileContent content) {
    // A negative size means the measurement refused the message, and nothing in the cursor has
    // changed yet.
    const std::int64_t size = encodedSize(message, content == FileContent::Included);
    if (size < 0)
        return false;
    TransferCursor& cursor = MessageAccess::cursor(message);
    cursor = TransferCursor{};
    cursor.active = true;
    cursor.remaining = static_cast<std::uint64_t>(size);
    message.setComplete(false);
    // The sent stamp is taken here, before the first header is written, so the first frame carries
    // it.
    message.stamps().sent = now();
    MessageAccess::setFragmentCounter(message, 0);
    return true;
}

// The frame header; the first frame adds the flags and the three stamps.
void writeFrameHeader(const Message& message, const DataConverter& converter, std::uint8_t* out, bool first) {
    // Header layout: sequence id at 0, promised size at 2, class number at 6, type number at 8 and
    // fragment counter at 10, all converted for the peer.
    converter.put(out, message.sequenceId());
    converter.put(out + 2, message.expectedSize());
    converter.put(out + 6, message.type().messageClass()->number());
    converter.put(out + 8, message.type().number());
    converter.put(out + 10, message.fragmentCounter());
    if (!first)
        return;
    out[12] = message.flags();
    const MessageStamps& stamps = message.stamps();
    // Each stamp takes 8 bytes from offset 13, date first. For example, the sent stamp (i = 2) has
    // its date at 29 and its time at 33.
    const TimeStamp order[3] = {stamps.notBefore, stamps.created, stamps.sent};
    for (int i = 0; i < 3; ++i) {
        converter.put(out + 13 + 8 * i, order[i].date);
        converter.put(out + 17 + 8 * i, order[i].time);
    }
}

// The body that follows a head just written: BUFFER data, or FILE content when it is included. The body is
// read from this value even if the field is set again meanwhile: values stay in the area, and the sizes
// already promised in the header must hold.
void openSourceBody(Message& message, const FieldDescriptor& field, FileContent content) {
    TransferCursor& cursor = MessageAccess::cursor(message);
    // bodyOffset marks the value itself, not its data, and copyBody adds the 5-byte BUFFER head
    // when it reads.
    cursor.bodyOffset = detail::valueOffset(message, field, cursor.occurrence);
    const std::uint8_t* value = MessageAccess::area(message) + cursor.bodyOffset;
    if (field.type() == FieldType::Buffer) {
        cursor.bodyLength = detail::readU32(value);
    } else if (field.type() == FieldType::File && content == FileContent::Included) {
        const FileValue file = unpackFileValue(value);
        cursor.bodyLength = file.size;
        if (file.size > 0) {
            int error = 0;
            std::string source(file.source());
            // A resolver, when set, maps the stored source name to the path that is opened.
            if (const SourceResolver& resolve = message.sourceResolver())
                source = resolve(source).path;
            cursor.file = detail::FileTransfer::openSource(source, file.isTextMode(), error);
            // On open failure only a report is made. bodyLength stays at the file size, so
            // copyBody sends zeros for the promised length and the frames stay consistent.
            if (!cursor.file) {
                reportMessage("TEDAG030", " (%s, %c, %c)", source.c_str(), file.isTextMode() ? 't' : 'b',
                              printable(file.sourceKind));
            }
        }
    }
    // A body of length 0 (an empty buffer, an empty file or excluded file content) moves straight
    // to the next value.
    if (cursor.bodyLength > 0) {
        cursor.inBody = true;
        cursor.bodyDone = 0;
    } else {
        nextOccurrence(cursor);
    }
}

// Copies the next `take` bytes of the body being sent to `out`.
void copyBody(Message& message, const FieldDescriptor& field, const DataConverter& converter,
              std::uint8_t* out, std::size_t take) {
    TransferCursor& cursor = MessageAccess::cursor(message);
    const std::uint8_t* value = MessageAccess::area(message) + cursor.bodyOffset;
    if (field.type() == FieldType::Buffer) {
        const std::uint8_t* data = value + 5 + cursor.bodyDone;
        const std::uint8_t kind = value[4];
        // Only text-kind buffers ('T' or 't') go through the converter. Any other kind is sent
        // byte for byte.
        if (kind == 'T' || kind == 't') {
            converter.copyToPeer(out, data, take);
        } else {
            std::memcpy(out, data, take);
        }
        return;
    }
    std::size_t got = 0;
    if (cursor.file)
        got = cursor.file->read(reinterpret_cast<char*>(out), take);
    // A source that shrank since it was measured: the promised size is kept so the stream stays framed.
    if (got < take)
        std::memset(out + got, 0, take - got);
    // Only the bytes actually read are translated. The zero padding is left as it is.
    if (unpackFileValue(value).isTranslated())
        converter.copyToPeer(out, out, got);
}

// Fills one chunk, value by value, from where the message's cursor stands.
class ChunkEncoder {
  public:
    // pos_ starts after the frame header, so written() returns header and payload bytes together.
    // end_ is the usable end of the chunk.
    ChunkEncoder(Message& message, const DataConverter& converter, FileContent content, std::uint8_t* out,
                 std::size_t header, std::size_t end)
        : message_(message), converter_(converter), content_(content), out_(out), pos_(header), end_(end) {}

    std::size_t written() const { return pos_; }

    // One step on the value under the cursor.
    EncodeStep step(const FieldDescriptor& field) {
        TransferCursor& cursor = MessageAccess::cursor(message_);
        // Checked on every step, because a non-value field cannot be framed. The transfer is
        // ended, so a later call starts again from the first field.
        if (!isValueType(field.type())) {
            reportWithType("TEDAG035", message_.type());
            endTransfer(message_);
            return EncodeStep::Failed;
        }
        if (cursor.occurrence >= detail::valuesOf(field)) {
            ++cursor.field;
            cursor.occurrence = 0;
            return EncodeStep::Next;
        }
        // The promised size is used up while values remain. The message ends as complete with what
        // was sent, and the receiver reports the same shortfall.
        if (cursor.remaining == 0) {
            reportWithType("TEDAG036", message_.type());
            finishMessage(message_);
            return EncodeStep::Ended;
        }
        return cursor.inBody ? body(field) : head(field);
    }

  private:
    EncodeStep head(const FieldDescriptor& field) {
        TransferCursor& cursor = MessageAccess::cursor(message_);
        const std::size_t size = headSize(message_, field, cursor.occurrence);
        // A value that does not fit a continuation frame would never be written: refuse it rather than
        // write frames that carry nothing but their header.
        if (size > end_ - kNextHeaderSize) {
            reportWithType("TEDAG034", message_.type());
            endTransfer(message_);
            return EncodeStep::Failed;
        }
        if (size > end_ - pos_)
            return EncodeStep::FrameFull;  // starts the next frame
        // A head that would go past the promised size ends the message instead of overrunning the
        // size the receiver expects.
        if (size > cursor.remaining) {
            reportWithType("TEDAG036", message_.type());
            finishMessage(message_);
            return EncodeStep::Ended;
        }
        writeHead(message_, field, cursor.occurrence, converter_, out_ + pos_, size);
        pos_ += size;
        cursor.remaining -= size;
        // The body state is set up right after the head, so the next step either continues the
        // body or moves to the next value.
        openSourceBody(message_, field, content_);
        return EncodeStep::Next;
    }

    // BUFFER data or FILE content, continued over as many frames as it takes.
    EncodeStep body(const FieldDescriptor& field) {
        TransferCursor& cursor = MessageAccess::cursor(message_);
        // The amount taken is the least of the frame space left, the body left and the promised
        // size left. For example, with 100 bytes of space, 250 bytes of body left and 1000
        // remaining, 100 bytes go into this frame and 150 into later frames.
        const std::size_t take = static_cast<std::size_t>(
            std::min<std::uint64_t>({end_ - pos_, cursor.bodyLength - cursor.bodyDone, cursor.remaining}));
        // The body left is nonzero while inBody holds, and step checks remaining first, so 0 here
        // means the frame is full.
        if (take == 0)
            return EncodeStep::FrameFull;
        copyBody(message_, field, converter_, out_ + pos_, take);
        pos_ += take;
        cursor.bodyDone += take;
        cursor.remaining -= take;
        if (cursor.bodyDone == cursor.bodyLength)
            nextOccurrence(cursor);
        return EncodeStep::Next;
    }

    // The encoder keeps no progress of its own: everything that survives between chunks is in the
    // message's cursor.
    Message& message_;
    const DataConverter& converter_;
    FileContent content_;
    std::uint8_t* out_;
    std::size_t pos_;
    std::size_t end_;
};

}  // namespace

int encodeChunk(Message& message, const DataConverter& converter, std::span<std::uint8_t> chunk,
                FileContent content) {
    TransferCursor& cursor = MessageAccess::cursor(message);
    // A message whose cursor is inactive starts a new transfer. Otherwise this chunk continues the
    // one under way.
    const bool first = !cursor.active;
    const std::size_t header = first ? kFirstHeaderSize : kNextHeaderSize;
    // Chunks larger than kMaxChunk are used only up to kMaxChunk.
    const std::size_t end = std::min(chunk.size(), kMaxChunk);
    if (end < header) {
        reportWithType("TEDAG034", message.type());
        return -1;
    }
    if (first && !startTransfer(message, content))
        return -1;
    // The counter is raised before the header is written, so the first frame carries 1. This is
    // the value FrameDecoder::feed requires to open a new message.
    MessageAccess::setFragmentCounter(message, static_cast<std::uint16_t>(message.fragmentCounter() + 1));
    writeFrameHeader(message, converter, chunk.data(), first);

    ChunkEncoder encoder(message, converter, content, chunk.data(), header, end);
    const auto& fields = message.type().fields();
    EncodeStep step = EncodeStep::Next;
    // The loop stops at the first step other than Next. FrameFull leaves the cursor where it
    // stands for the next chunk.
    while (step == EncodeStep::Next && cursor.field < fields.size())
        step = encoder.step(fields[cursor.field]);
    if (step == EncodeStep::Failed)
        return -1;
    // Finishing here covers a message whose last value just fit. Ended has already finished the
    // message in the encoder.
    if (step != EncodeStep::Ended && cursor.field >= fields.size())
        finishMessage(message);
    return static_cast<int>(encoder.written());
}

int encodeFrame(Message& message, const DataConverter& converter, std::span<std::uint8_t> frame,
                FileContent content) {
    if (frame.size() < kFrameLengthSize) {
        reportWithType("TEDAG034", message.type());
        return -1;
    }
    // The first kFrameLengthSize bytes are kept for the length prefix, and the rest, up to
    // kMaxChunk, goes to the chunk.
    const std::size_t space = std::min(frame.size() - kFrameLengthSize, kMaxChunk);
    const int written = encodeChunk(message, converter, frame.subspan(kFrameLengthSize, space), content);
    if (written < 0)
        return -1;
    // The prefix counts itself and is stored in native byte order, not through the converter.
    // completeFrameSize reads it the same way.
    const auto length = static_cast<std::uint16_t>(written + kFrameLengthSize);
    std::memcpy(frame.data(), &length, kFrameLengthSize);
    return length;
}

std::size_t completeFrameSize(std::span<const std::uint8_t> buffered) {
    if (buffered.size() < kFrameLengthSize)
        return 0;
    std::uint16_t length;
    std::memcpy(&length, buffered.data(), kFrameLengthSize);
    // A stored length smaller than the prefix is taken as the prefix alone. A length of 0 still
    // uses up kFrameLengthSize bytes, so the reader always moves forward.
    const std::size_t size = std::max<std::size_t>(length, kFrameLengthSize);
    return buffered.size() >= size ? size : 0;
}

// ---------------------------------------------------------------------------------------------------------
// Decoding

namespace {

enum class Outcome { NeedMore, Complete, Drop };

// Decodes the head of one value from `in` (which holds at least its size) into the message.
// False after a report when the area cannot take it.
bool storeHead(Message& m, const FieldDescriptor& field, std::uint32_t occurrence,
               const DataConverter& converter, const std::uint8_t* in, std::size_t size) {
    // Each head is decoded before its place is taken, and placeValue gets the decoded size, so a
    // refused value leaves the area unchanged.
    std::uint8_t* p;
    switch (field.type()) {
        case FieldType::Short:
        case FieldType::Word: {
            const auto v = converter.get<std::uint16_t>(in);
            if ((p = detail::placeValue(m, field, occurrence, 2, false)) == nullptr)
                return false;
            std::memcpy(p, &v, 2);
            return true;
        }
        case FieldType::Long:
        case FieldType::Dword: {
            const auto v = converter.get<std::uint32_t>(in);
            if ((p = detail::placeValue(m, field, occurrence, 4, false)) == nullptr)
                return false;
            std::memcpy(p, &v, 4);
            return true;
        }
        case FieldType::Double: {
            const auto v = converter.get<double>(in);
            if ((p = detail::placeValue(m, field, occurrence, 8, false)) == nullptr)
                return false;
            std::memcpy(p, &v, 8);
            return true;
        }
        case FieldType::Byte:
            if ((p = detail::placeValue(m, field, occurrence, 1, false)) == nullptr)
                return false;
            p[0] = in[0];
            return true;
        case FieldType::Char:
            if ((p = detail::placeValue(m, field, occurrence, size, false)) == nullptr)
                return false;
            converter.copyFromPeer(p, in, size);
            return true;
        case FieldType::String:
            if ((p = detail::placeValue(m, field, occurrence, size, false)) == nullptr)
                return false;
            // The trailing NUL is written directly rather than converted. It is part of the size
            // that receivedHeadSize counted.
            converter.copyFromPeer(p, in, size - 1);
            p[size - 1] = 0;
            return true;
        case FieldType::File: {
            // The wire descriptor has the source name at 0 and the destination name at 120, each
            // converted from the peer. The three kind and type bytes follow at 240 to 242, then
            // size and status at 243 and 247.
            FileValue file;
            converter.copyFromPeer(reinterpret_cast<std::uint8_t*>(file.sourceName.data()), in,
                                   kFileNameSize);
            converter.copyFromPeer(reinterpret_cast<std::uint8_t*>(file.destinationName.data()), in + 120,
                                   kFileNameSize);
            file.sourceKind = static_cast<char>(in[240]);
            file.destinationKind = static_cast<char>(in[241]);
            file.fileType = static_cast<char>(in[242]);
            file.size = converter.get<std::uint32_t>(in + 243);
            file.status = converter.get<std::uint32_t>(in + 247);
            if ((p = detail::placeValue(m, field, occurrence, kFileValueSize, false)) == nullptr)
                return false;
            packFileValue(file, p);
            return true;
        }
        default:
            return false;
    }
}

void setStoredStatus(Message& m, std::uint32_t fileOffset, int error) {
    const auto status = static_cast<std::uint32_t>(error);
    // The status is written straight into the stored value, so the receiver of the message sees
    // why its file content was not kept.
    std::memcpy(MessageAccess::area(m) + fileOffset + 247, &status, 4);
}

// The whole content of a received FILE value has been written: it replaces its destination now.
void finishFile(Message& m, std::uint32_t fileOffset) {
    TransferCursor& cursor = MessageAccess::cursor(m);
    if (!cursor.file)
        return;
    // commit is where the destination is replaced. If it fails, the file's own error becomes the
    // stored status.
    if (!cursor.file->commit()) {
        const FileValue file = unpackFileValue(MessageAccess::area(m) + fileOffset);
        reportMessage("TEDAG028", " (%s)", std::string(file.destination()).c_str());
        setStoredStatus(m, fileOffset, cursor.file->error);
    }
    // The file is closed whether or not the commit succeeded.
    cursor.file.reset();
}

// Received FILE content goes to the destination the options choose; the descriptor is at `fileOffset`.
void openDestination(Message& m, std::uint32_t fileOffset, const FrameDecoder::Options& options) {
    TransferCursor& cursor = MessageAccess::cursor(m);
    // Without a destination callback, no file is opened. PayloadDecoder::body still uses up the
    // content but writes it nowhere.
    if (!options.fileDestination)
        return;
    const FileValue file = unpackFileValue(MessageAccess::area(m) + fileOffset);
    // A transfer that failed on the sending side leaves the destination as it is.
    if (file.status != 0)
        return;
    const FileTarget target = options.fileDestination(file);
    if (target.error != 0) {
        setStoredStatus(m, fileOffset, target.error);
        return;
    }
    // An empty path with no error means the callback chose to skip this content.
    if (target.path.empty())
        return;
    int error = 0;
    cursor.file = detail::FileTransfer::openDestination(target.path, file.isTextMode(), error);
    if (!cursor.file) {
        reportMessage("TEDAG027", " (%s, %c, %c)", target.path.c_str(), file.isTextMode() ? 't' : 'b',
                      printable(file.destinationKind));
        setStoredStatus(m, fileOffset, error);
        return;
    }
    // An empty file gets no body frames, so it is committed here. The head's nextOccurrence then
    // finds no file left to drop.
    if (file.size == 0)
        finishFile(m, fileOffset);
}

// Bytes of the head that starts at `in`: a STRING runs to its NUL (one more than what is left when the
// NUL is missing, which the caller refuses).
std::size_t receivedHeadSize(const FieldDescriptor& field, const std::uint8_t* in, std::size_t left) {
    switch (field.type()) {
        case FieldType::String: {
            // The NUL is searched for only within this payload. For example, the bytes "ab\0" give
            // 3.
            const void* nul = std::memchr(in, 0, left);
            return nul == nullptr ? left + 1
                                  : static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - in) + 1;
        }
        case FieldType::Buffer:
            return 5;
        default:
            return detail::fixedSize(field);
    }
}

// A BUFFER's head: its area is reserved for the whole length announced, the data follows as the body.
bool storeBufferHead(Message& m, const FieldDescriptor& field, const DataConverter& converter,
                     const std::uint8_t* in) {
    TransferCursor& cursor = MessageAccess::cursor(m);
    const auto length = converter.get<std::uint32_t>(in);
    // The 64-bit sum keeps a length near the 32-bit limit from wrapping the reserved size.
    const std::int64_t offset = MessageAccess::reserve(m, 5 + static_cast<std::uint64_t>(length), false);
    if (offset < 0)
        return false;
    std::uint8_t* p = MessageAccess::area(m) + offset;
    // The stored length is in native order and the kind byte is kept as sent, the same 5-byte head
    // that copyBody reads on the sending side.
    std::memcpy(p, &length, 4);
    p[4] = in[4];
    MessageAccess::slots(m)[detail::slotOf(field, cursor.occurrence)] = static_cast<std::uint32_t>(offset);
    cursor.bodyLength = length;
    // bodyOffset points at the data, so storeBufferBody finds the kind byte at data[-1].
    cursor.bodyOffset = static_cast<std::uint32_t>(offset) + 5;
    return true;
}

// Received BUFFER data goes straight into the area reserved for it.
void storeBufferBody(Message& m, const DataConverter& converter, const std::uint8_t* in, std::size_t take) {
    const TransferCursor& cursor = MessageAccess::cursor(m);
    std::uint8_t* data = MessageAccess::area(m) + cursor.bodyOffset;
    const std::uint8_t kind = data[-1];
    if (kind == 'T' || kind == 't') {
        // Text-kind data is converted from the peer. Any other kind is copied unchanged.
        converter.copyFromPeer(data + cursor.bodyDone, in, take);
    } else {
        std::memcpy(data + cursor.bodyDone, in, take);
    }
}

// Decodes one frame's payload, value by value, from where the message's cursor stands.
class PayloadDecoder {
  public:
    PayloadDecoder(Message& m, std::span<const std::uint8_t> payload, const DataConverter& converter,
                   const FrameDecoder::Options& options)
        : m_(m), payload_(payload), converter_(converter), options_(options) {}

    // The loop first skips fields whose values are all used up, even when the payload is
    // exhausted, so a message whose last value ended exactly at the end of a frame is seen as
    // complete.
    Outcome decode() {
        TransferCursor& cursor = MessageAccess::cursor(m_);
        const auto& fields = m_.type().fields();
        while (cursor.field < fields.size()) {
            const FieldDescriptor& field = fields[cursor.field];
            if (!isValueType(field.type())) {
                reportWithType("TEDAG032", m_.type());
                return Outcome::Drop;
            }
            if (cursor.occurrence >= detail::valuesOf(field)) {
                ++cursor.field;
                cursor.occurrence = 0;
                continue;
            }
            if (pos_ == payload_.size())
                break;  // the next value is in the next frame
            if (cursor.inBody)
                body(field);
            else if (!head(field))
                return Outcome::Drop;
        }
        return endOfPayload();
    }

  private:
    bool head(const FieldDescriptor& field) {
        TransferCursor& cursor = MessageAccess::cursor(m_);
        const std::uint8_t* in = payload_.data() + pos_;
        const std::size_t size = receivedHeadSize(field, in, payload_.size() - pos_);
        // Only a STRING with no NUL, or a fixed head cut short, can exceed what is left.
        if (size > payload_.size() - pos_) {  // a value is never split: the frame and its values disagree
            reportWithType("TEDAG033", m_.type());
            return false;
        }
        if (field.type() == FieldType::Buffer) {
            if (!storeBufferHead(m_, field, converter_, in))
                return false;
        } else {
            if (!storeHead(m_, field, cursor.occurrence, converter_, in, size))
                return false;
            // FILE content is expected only when the decoder's options include it. Otherwise
            // bodyLength stays 0 from the reset cursor, and the value ends at its head.
            if (field.type() == FieldType::File && options_.content == FileContent::Included)
                openFileBody(field);
        }
        pos_ += size;
        // For BUFFER this uses the length set by storeBufferHead, and for FILE the size set by
        // openFileBody.
        if (cursor.bodyLength > 0) {
            cursor.inBody = true;
            cursor.bodyDone = 0;
        } else {
            nextOccurrence(cursor);
        }
        return true;
    }

    void openFileBody(const FieldDescriptor& field) {
        TransferCursor& cursor = MessageAccess::cursor(m_);
        const std::uint32_t offset = detail::valueOffset(m_, field, cursor.occurrence);
        cursor.bodyLength = unpackFileValue(MessageAccess::area(m_) + offset).size;
        cursor.bodyOffset = offset;
        openDestination(m_, offset, options_);
    }

    // BUFFER data or FILE content, as much of it as this frame carries.
    void body(const FieldDescriptor& field) {
        TransferCursor& cursor = MessageAccess::cursor(m_);
        const std::uint8_t* in = payload_.data() + pos_;
        // A body may run over several frames. Each call takes what this payload carries, up to the
        // end of the body.
        const std::size_t take = static_cast<std::size_t>(
            std::min<std::uint64_t>(payload_.size() - pos_, cursor.bodyLength - cursor.bodyDone));
        if (field.type() == FieldType::Buffer)
            storeBufferBody(m_, converter_, in, take);
        else if (cursor.file)
            writeFileBody(in, take);
        pos_ += take;
        cursor.bodyDone += take;
        if (cursor.bodyDone == cursor.bodyLength) {
            if (field.type() == FieldType::File)
                finishFile(m_, cursor.bodyOffset);
            nextOccurrence(cursor);
        }
    }

    void writeFileBody(const std::uint8_t* in, std::size_t take) {
        TransferCursor& cursor = MessageAccess::cursor(m_);
        const FileValue file = unpackFileValue(MessageAccess::area(m_) + cursor.bodyOffset);
        const std::uint8_t* bytes = in;
        // Translation happens only when the converter has a table from the peer. translated_ is
        // reused scratch space, so the payload itself is never changed.
        if (file.isTranslated() && converter_.tables().fromPeer != nullptr) {
            translated_.resize(take);
            converter_.copyFromPeer(translated_.data(), in, take);
            bytes = translated_.data();
        }
        if (!cursor.file->write(reinterpret_cast<const char*>(bytes), take)) {
            reportMessage("TEDAG028", " (%s)", std::string(file.destination()).c_str());
            setStoredStatus(m_, cursor.bodyOffset, cursor.file->error);
            // Dropping the file makes body() skip the rest of this value's content while still
            // counting it.
            cursor.file.reset();  // the rest of the content is skipped
        }
    }

    // The payload is used up: the message is whole when its values or the sender's size have ended.
    Outcome endOfPayload() {
        TransferCursor& cursor = MessageAccess::cursor(m_);
        const auto& fields = m_.type().fields();
        // payloadLength was clamped to remaining in feed, so this never wraps.
        cursor.remaining -= payload_.size();
        if (cursor.field >= fields.size()) {
            // Bytes left over after the last value, or a promised size not used up, are reported,
            // but the message is still delivered.
            if (pos_ < payload_.size() || cursor.remaining > 0)
                reportWithType("TEDAG033", m_.type());
            return Outcome::Complete;
        }
        if (cursor.remaining == 0) {
            // The sender's size ran out before its values: keep what came, clear a partly received buffer.
            reportWithType("TEDAG033", m_.type());
            // The unfilled tail of a reserved buffer is zeroed so it holds no stale area contents.
            if (cursor.inBody && fields[cursor.field].type() == FieldType::Buffer) {
                std::memset(MessageAccess::area(m_) + cursor.bodyOffset + cursor.bodyDone, 0,
                            cursor.bodyLength - cursor.bodyDone);
            }
            return Outcome::Complete;
        }
        return Outcome::NeedMore;
    }

    Message& m_;
    std::span<const std::uint8_t> payload_;
    const DataConverter& converter_;
    const FrameDecoder::Options& options_;
    // pos_ is the read position within this frame's payload only. Progress across frames is in the
    // cursor.
    std::size_t pos_ = 0;
    std::vector<std::uint8_t> translated_;
};

Outcome decodeValues(Message& m, std::span<const std::uint8_t> payload, const DataConverter& converter,
                     const FrameDecoder::Options& options) {
    return PayloadDecoder(m, payload, converter, options).decode();
}

}  // namespace

FrameDecoder::FrameDecoder(const Registry& registry, const DataConverter& converter, Options options)
    : registry_(&registry), converter_(&converter), options_(std::move(options)) {}

FrameDecoder::~FrameDecoder() = default;

void FrameDecoder::clear() {
    receiving_.clear();
}

void FrameDecoder::recycle(MessagePtr message) {
    // Kept only when it is plainly reusable: not under way anywhere, and not holding a large area.
    if (message && !message->inTransfer() && message->capacity() <= 64 * 1024)
        spare_ = std::move(message);
}

MessagePtr FrameDecoder::feed(std::span<const std::uint8_t> frame) {
    const std::size_t length = frame.size();
    // Even a continuation frame needs the length prefix plus a full short header.
    if (length <= kFrameLengthSize + kNextHeaderSize - 1) {
        reportMessage("TEDAG020", " (%d)", static_cast<int>(length));
        return nullptr;
    }
    const DataConverter& converter = *converter_;
    const std::uint8_t* h = frame.data() + kFrameLengthSize;
    const auto id = converter.get<std::uint16_t>(h);
    const auto size = converter.get<std::uint32_t>(h + 2);
    const auto classNumber = converter.get<std::int16_t>(h + 6);
    const auto typeNumber = converter.get<std::int16_t>(h + 8);
    const auto counter = converter.get<std::uint16_t>(h + 10);

    // Frames are matched to a message under way by sequence id alone.
    auto it = std::find_if(receiving_.begin(), receiving_.end(),
                           [id](const MessagePtr& m) { return m->sequenceId() == id; });
    std::size_t header = kNextHeaderSize;
    if (it == receiving_.end()) {
        // A frame other than the first, for an id not under way, is dropped without a report.
        if (counter != 1)
            return nullptr;  // the rest of a message we do not know
        if (length < kFrameLengthSize + kFirstHeaderSize) {
            reportMessage("TEDAG020", " (%d)", static_cast<int>(length));
            return nullptr;
        }
        const MessageType* type = registry_->findTypeByNumber(classNumber, typeNumber);
        if (type == nullptr) {
            reportMessage("TEDAG018", " (%d, %d)", classNumber, typeNumber);
            return nullptr;
        }
        MessagePtr created;
        // The spare is reused only for the same type and only if it resets. In every case it is
        // dropped, so a stale spare never survives a new message.
        if (spare_ && &spare_->type() == type && MessageAccess::reset(*spare_))
            created = std::move(spare_);
        else
            created = createMessage(*type);
        spare_.reset();
        if (!created)
            return nullptr;
        created->setFlags(h[12]);
        MessageStamps& stamps = created->stamps();
        TimeStamp* order[3] = {&stamps.notBefore, &stamps.created, &stamps.sent};
        for (int i = 0; i < 3; ++i) {
            order[i]->date = converter.get<std::uint32_t>(h + 13 + 8 * i);
            order[i]->time = converter.get<std::uint32_t>(h + 17 + 8 * i);
        }
        created->setSequenceId(id);
        MessageAccess::setExpectedSize(*created, size);
        TransferCursor& cursor = MessageAccess::cursor(*created);
        cursor.active = true;
        // The expected size comes from the first frame's header. The counter in later headers is
        // stored but not checked.
        cursor.remaining = size;
        receiving_.push_back(std::move(created));
        it = receiving_.end() - 1;
        header = kFirstHeaderSize;
    }
    Message& message = **it;
    MessageAccess::setFragmentCounter(message, counter);

    const std::size_t available = length - kFrameLengthSize - header;
    // Bytes beyond the promised size are ignored, so padding after the last value is never
    // decoded.
    const std::size_t payloadLength = static_cast<std::size_t>(
        std::min<std::uint64_t>(available, MessageAccess::cursor(message).remaining));
    const Outcome outcome =
        decodeValues(message, frame.subspan(kFrameLengthSize + header, payloadLength), converter, options_);
    if (outcome == Outcome::NeedMore)
        return nullptr;

    // Complete and Drop both remove the message from receiving_. Only Complete returns it,
    // finished and stamped.
    MessagePtr done = std::move(*it);
    receiving_.erase(it);
    if (outcome == Outcome::Drop)
        return nullptr;
    finishMessage(*done);
    done->stamps().completed = now();
    return done;
}

}  // namespace meridan::messaging
