#pragma once
// Messages: instances of a registered message type. A message holds a growable value area with the values of
// its fields and an offset table that says where the current value of each field occurrence lies. Setting a
// field appends its value to the area (earlier values stay, unreferenced); the area starts at 4096 bytes and
// never grows beyond kMaxValueArea.
//
// Ownership: a Message is owned through MessagePtr; freeMessage (or letting the pointer go) releases it with
// its value area and any transfer state (an open FILE being sent or received). A message refers to its type,
// which must outlive it.
//
// Failures return -1 or an empty result and are reported by catalog code (see report.h): "TEDAG013" to
// "TEDAG019" and "TEDAG003"/"TEDAG004" as listed with each function.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "messaging/registry.h"

namespace meridan::messaging {

inline constexpr std::uint32_t kInitialValueArea = 4096;
inline constexpr std::uint32_t kMaxValueArea = 2 * 1024 * 1024;
inline constexpr std::size_t kFileValueSize = 251;
inline constexpr std::size_t kFileNameSize = 120;

// A date is (year - 1990) * 1000 + day of the year (1..366); a time is hours * 10000 + minutes * 100 +
// seconds. Both are local time. (0, 0) means "not set" (for not-before: at once).
struct TimeStamp {
    std::uint32_t date = 0;
    std::uint32_t time = 0;
    bool operator==(const TimeStamp&) const = default;
};
TimeStamp makeTimeStamp(int year, int yearDay, int hour, int minute, int second);
// The current local time in this form.
TimeStamp now();

// The value form of a BUFFER field: a length, a kind byte ('T' or 't' = text, anything else binary) and the
// data. As a value to set it only borrows `data`. A value returned by getField owns a copy of the data in
// `storage` (followed by one NUL that the length does not count) and `data` points into it.
struct BufferValue {
    BufferValue() = default;
    BufferValue(std::uint32_t length, std::uint8_t kind, const char* data)
        : length(length), kind(kind), data(data) {}
    // Borrows the bytes of `bytes` (at most 4 GiB).
    BufferValue(std::string_view bytes, std::uint8_t kind)
        : length(static_cast<std::uint32_t>(bytes.size())), kind(kind), data(bytes.data()) {}

    std::uint32_t length = 0;
    std::uint8_t kind = 0;
    const char* data = nullptr;
    std::unique_ptr<char[]> storage;

    std::string_view bytes() const {
        return data == nullptr ? std::string_view() : std::string_view(data, length);
    }
    bool isText() const { return kind == 'T' || kind == 't'; }
};

// The value form of a FILE field. Names are NUL-padded texts of 120 bytes.
struct FileValue {
    std::array<char, kFileNameSize> sourceName{};
    std::array<char, kFileNameSize> destinationName{};
    char sourceKind = 0;       // file-system kind of the sending side
    char destinationKind = 0;  // file-system kind of the receiving side
    char fileType = 0;         // 'T'/'t' text, 'G'/'g' binary access but translated, anything else binary
    std::uint32_t size = 0;    // content size in bytes
    std::uint32_t status = 0;  // status of the last file operation, 0 = none

    // The names up to their first NUL (at most 120 bytes).
    std::string_view source() const;
    std::string_view destination() const;
    // Store a name, cut to 120 bytes.
    void setSource(std::string_view name);
    void setDestination(std::string_view name);
    // Text-mode file access ('T', 't').
    bool isTextMode() const { return fileType == 'T' || fileType == 't'; }
    // Content passes the character table ('T', 't', 'G', 'g').
    bool isTranslated() const { return isTextMode() || fileType == 'G' || fileType == 'g'; }
};

// The 251-byte form of a FILE value inside a message: names at 0 and 120, kinds at 240 and 241, file type at
// 242, size at 243 and status at 247 (host order).
void packFileValue(const FileValue& value, std::uint8_t* out);
FileValue unpackFileValue(const std::uint8_t* in);

// The value form of a CHAR field: exactly count bytes, not NUL-terminated.
struct Chars {
    std::string_view bytes;
};

// A value read by getField, by the field's type: SHORT int16_t, WORD uint16_t, LONG int32_t, DWORD uint32_t,
// BYTE uint8_t, DOUBLE double, STRING std::string_view (NUL-terminated in the area), CHAR Chars, FILE
// FileValue, BUFFER BufferValue (an owned copy). Views point into the value area: valid until the message
// changes or is freed.
using FieldValue = std::variant<std::int16_t, std::uint16_t, std::int32_t, std::uint32_t, std::uint8_t,
                                double, std::string_view, Chars, FileValue, BufferValue>;

// Where the content of a FILE value is read from when its message is sent: a path, or a refusal (an error
// number that travels as the value's status, with no content).
struct FileSource {
    std::string path;
    int error = 0;
};
// Maps the source names of a message's FILE values to the files read; without one, a source name is the
// path itself (relative to the working directory).
using SourceResolver = std::function<FileSource(std::string_view sourceName)>;

struct MessageStamps {
    TimeStamp notBefore;  // a queued message is not written before this moment
    TimeStamp created;
    TimeStamp sent;
    TimeStamp completed;  // when an acknowledgement arrived, or when a received message was completed
};

namespace detail {
struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
struct FileTransfer;
struct FileTransferDeleter {
    void operator()(FileTransfer* p) const;
};
// Where piecewise encoding or decoding resumes.
struct TransferCursor {
    bool active = false;
    std::uint32_t field = 0;       // index into the type's fields
    std::uint32_t occurrence = 0;  // 0-based occurrence within the field
    bool inBody = false;           // inside the data of a BUFFER or the content of a FILE
    std::uint64_t bodyLength = 0;  // length of that data or content
    std::uint64_t bodyDone = 0;    // bytes of it already copied
    std::uint32_t bodyOffset = 0;  // the value whose body is under way (decoding BUFFER: its data)
    std::uint64_t remaining = 0;   // bytes of the whole message still expected
    std::unique_ptr<FileTransfer, FileTransferDeleter> file;
};
struct MessageAccess;
class CreateKey {
    CreateKey() = default;
    friend struct MessageAccess;
};
}  // namespace detail

class Message {
  public:
    Message(detail::CreateKey, const MessageType& type);
    ~Message();
    Message(const Message&) = delete;
    Message& operator=(const Message&) = delete;

    const MessageType& type() const { return *type_; }
    const MessageClass& messageClass() const { return *type_->messageClass(); }

    // The connection it was created on, received from or is being sent on; may be null.
    Connection* connection() const { return connection_; }
    void setConnection(Connection* connection) { connection_ = connection; }

    std::uint16_t sequenceId() const { return sequenceId_; }
    void setSequenceId(std::uint16_t id) { sequenceId_ = id; }
    // Frames written or read so far for the transfer under way.
    std::uint16_t fragmentCounter() const { return fragmentCounter_; }
    // Bit 0: keep in the sent list until acknowledged; the other bits are carried.
    std::uint8_t flags() const { return flags_; }
    void setFlags(std::uint8_t flags) { flags_ = flags; }
    bool isComplete() const { return complete_; }
    void setComplete(bool complete) { complete_ = complete; }
    bool isAcknowledged() const { return acknowledged_; }
    void setAcknowledged(bool acknowledged) { acknowledged_ = acknowledged; }
    MessageStamps& stamps() { return stamps_; }
    const MessageStamps& stamps() const { return stamps_; }
    // Byte count of all field values on the wire, as last computed (encodedSize) or received.
    std::uint32_t expectedSize() const { return encodedSize_; }
    // True while the message is being encoded or decoded piecewise.
    bool inTransfer() const { return transfer_.active; }

    // How the sources of its FILE values are found when it is sent (see SourceResolver).
    const SourceResolver& sourceResolver() const { return sourceResolver_; }
    void setSourceResolver(SourceResolver resolver) { sourceResolver_ = std::move(resolver); }

    // The value area: bytes in use and allocated.
    std::uint32_t usedBytes() const { return used_; }
    std::uint32_t capacity() const { return capacity_; }

  private:
    friend struct detail::MessageAccess;

    const MessageType* type_;
    Connection* connection_ = nullptr;
    std::uint16_t sequenceId_ = 0;
    std::uint16_t fragmentCounter_ = 0;
    std::uint8_t flags_ = 0;
    bool complete_ = false;
    bool acknowledged_ = false;
    MessageStamps stamps_;
    std::uint32_t encodedSize_ = 0;

    std::unique_ptr<std::uint8_t, detail::FreeDeleter> area_;
    std::uint32_t capacity_ = 0;
    std::uint32_t used_ = 0;

    // Most types have a handful of slots; those need no second allocation.
    static constexpr std::size_t kInlineSlots = 8;
    std::array<std::uint32_t, kInlineSlots> inlineSlots_{};
    std::unique_ptr<std::uint32_t[]> heapSlots_;
    std::uint32_t* slots_ = nullptr;

    detail::TransferCursor transfer_;
    SourceResolver sourceResolver_;
};

using MessagePtr = std::unique_ptr<Message>;

// Creates a message of the type, not bound to a connection: a zeroed record, the offset table, a 4096-byte
// value area (none for a type without fields) and the creation stamp; then every field occurrence is preset
// through the setField path (numbers 0, STRING empty, BYTE a space, CHAR count spaces, BUFFER length 0 kind
// 0, FILE all zero). Null after "TEDAG019" when memory runs out.
MessagePtr createMessage(const MessageType& type);
// The same, by class and type name: "TEDAG010" (class) or "TEDAG011" (type) with the name when unknown.
MessagePtr createMessage(const Registry& registry, std::string_view className, std::string_view typeName);
// The same, by class and type number: "TEDAG018" with " (class, type)" when unknown.
MessagePtr createMessageByNumber(const Registry& registry, int classNumber, int typeNumber);
// Releases the message, its value area, offset table and transfer state.
void freeMessage(MessagePtr message);

// Sets occurrence `index` (1..count) of the named field (case-insensitive) and returns the bytes appended, or
// -1. `value` points to the field type's value form: a 2-byte number (SHORT, WORD), a 4-byte number (LONG,
// DWORD), 1 byte (BYTE), 8 bytes (DOUBLE), count bytes (CHAR, whose single value always takes the first
// slot), a NUL-terminated text (STRING), a FileValue (FILE; size and status are stored as 0) or a BufferValue
// (BUFFER). Null reserves zeroed bytes for the fixed-size types and stores an empty text or buffer otherwise.
// Errors: "TEDAG013" unknown field, "TEDAG014" index out of range, "TEDAG015" field code outside 1..10,
// "TEDAG004" the area would exceed kMaxValueArea, "TEDAG003" the area cannot grow.
int setField(Message& message, std::string_view field, int index, const void* value);
// The same with the field chosen by its position in the type (from 1). A position of 0 or less gives -1
// without a report; one beyond the last field reports "TEDAG013" with the position.
int setFieldAt(Message& message, int position, int index, const void* value);

// Typed forms of setField. Each accepts only the field types named and otherwise reports "TEDAG015".
// SHORT, WORD, LONG, DWORD, BYTE (the low bytes of the value) and DOUBLE (converted).
int setNumber(Message& message, std::string_view field, int index, std::int64_t value);
int setDouble(Message& message, std::string_view field, int index, double value);
// STRING (the text up to a NUL, then a NUL) and CHAR (count bytes: the text cut or padded with spaces).
int setText(Message& message, std::string_view field, int index, std::string_view text);
int setBuffer(Message& message, std::string_view field, int index, const BufferValue& value);
int setFile(Message& message, std::string_view field, int index, const FileValue& value);

// Reads occurrence `index` of the named field. Errors: "TEDAG016" unknown field (also for a field whose code
// is outside 1..10), "TEDAG017" index out of range.
std::optional<FieldValue> getField(const Message& message, std::string_view field, int index);

// Typed forms of getField; a field of another type reports "TEDAG016" and gives nothing.
// SHORT, WORD, LONG, DWORD, BYTE.
std::optional<std::int64_t> getNumber(const Message& message, std::string_view field, int index);
std::optional<double> getDouble(const Message& message, std::string_view field, int index);
// STRING (without its NUL) and CHAR. The view points into the value area.
std::optional<std::string_view> getText(const Message& message, std::string_view field, int index);
// An owned copy of a BUFFER value.
std::optional<BufferValue> getBuffer(const Message& message, std::string_view field, int index);
// A BUFFER value whose data points into the value area (no copy; valid until the message changes).
std::optional<BufferValue> getBufferView(const Message& message, std::string_view field, int index);
std::optional<FileValue> getFile(const Message& message, std::string_view field, int index);

// Byte count of all field values on the generic wire: SHORT/WORD 2, LONG/DWORD 4, DOUBLE 8, BYTE 1 per
// occurrence, CHAR count, STRING length + 1, BUFFER 5 + length, FILE 251 per occurrence plus, with content,
// the size of its source file. Counting content measures each source file (binary files by their size, text
// files as read in text mode) and stores the size, or 0 and the failure status, in the message's descriptor
// ("TEDAG030" when a source cannot be opened). -1 with "TEDAG006" for a field code outside 1..10 or a total
// beyond 32 bits.
std::int64_t encodedSize(Message& message, bool withFileContent);

}  // namespace meridan::messaging
