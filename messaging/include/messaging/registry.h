#pragma once
// The class and message-type registry of one messaging context: which message classes exist, which numbered
// types each class has, and which typed fields each type has, in which order and with how many occurrences.
// A class's number is also the protocol number of the connections that carry it.
//
// Ownership: the registry owns its classes, a class its types, a type its fields. Pointers returned by the
// declare and find functions stay valid until that entry is removed or redefined (declareClass of the same
// name or number, declareType of the same name) or the registry is destroyed. Messages keep a reference to
// their type, so a type must not be redefined or removed while messages of it exist.
//
// Name comparisons of the find functions ignore ASCII case; fieldTypeCode is case-sensitive. Names are kept
// to kMaxNameLength characters.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace meridan::messaging {

class MessagingContext;
class MessageClass;
class MessageType;
class Message;
class Connection;
class Registry;

inline constexpr std::size_t kMaxNameLength = 99;

// Field type codes. A descriptor may also carry -1 (unknown name) or, when declared through declareType with
// an alias name, 11..19; such fields are refused when a message sets, sizes or encodes them.
enum class FieldType : std::int8_t {
    Invalid = -1,
    Short = 1,
    Long = 2,
    Word = 3,
    Dword = 4,
    Byte = 5,
    File = 6,
    String = 7,
    Char = 8,
    Buffer = 9,
    Double = 10,
};

// "SHORT" 1 ... "DOUBLE" 10, "SHORT_T" 11 ... "BUFFER_T" 19, anything else -1. Case-sensitive.
int fieldTypeCode(std::string_view name);

// True for the codes 1..10, the ones a message can hold.
constexpr bool isValueType(FieldType type) {
    return static_cast<int>(type) >= 1 && static_cast<int>(type) <= 10;
}

// Column type a database gateway reports for a field of this type when none is given.
int defaultColumnType(FieldType type);

// Case-insensitive equality of two names (ASCII letters). Inline: every lookup by name runs it.
inline bool sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const char x = a[i];
        const char y = b[i];
        if (x == y)
            continue;
        const char lx = (x >= 'A' && x <= 'Z') ? static_cast<char>(x - 'A' + 'a') : x;
        const char ly = (y >= 'A' && y <= 'Z') ? static_cast<char>(y - 'A' + 'a') : y;
        if (lx != ly)
            return false;
    }
    return true;
}

// Handler modes of the per-type handler lists.
inline constexpr int ON_RECEIVE = 1;
inline constexpr int ON_SEND = 2;
inline constexpr int kOnAcknowledge = 3;

// A message handler: called with the message, the connection it travels on (may be null) and the value given
// at registration. The message belongs to the caller of the handler for the duration of the call.
using MessageHandler = void (*)(Message* message, Connection* connection, void* user);

struct HandlerEntry {
    MessageHandler fn = nullptr;
    void* user = nullptr;
    bool operator==(const HandlerEntry&) const = default;
};

// One typed field of a message type. Created only through declareType / addField.
class FieldDescriptor {
  public:
    const std::string& name() const { return name_; }
    FieldType type() const { return type_; }
    // The raw code as declared (1..10, or -1 / 11..19 for declarations the messages will refuse).
    int code() const { return static_cast<int>(type_); }
    // Number of occurrences; for CHAR the fixed length in bytes of its single value.
    std::uint16_t count() const { return count_; }
    // Index of the first occurrence in a message's offset table: the sum of the counts declared before it.
    std::uint32_t firstSlot() const { return firstSlot_; }
    MessageType* owner() const { return owner_; }

    // Column metadata used by a database gateway that rebuilds a type from a query result.
    int columnType() const { return columnType_; }
    int columnLength() const { return columnLength_; }
    int columnScale() const { return columnScale_; }
    void setColumn(int type, int length, int scale) {
        columnType_ = type;
        columnLength_ = length;
        columnScale_ = scale;
    }

    FieldDescriptor(std::string_view name, int code, std::uint16_t count, std::uint32_t firstSlot,
                    MessageType* owner);

  private:
    std::string name_;
    FieldType type_;
    std::uint16_t count_;
    std::uint32_t firstSlot_;
    MessageType* owner_;
    int columnType_;
    int columnLength_;
    int columnScale_ = -1;
};

// A field of a declaration: type name ("LONG", "STRING", ...), count, field name.
struct FieldSpec {
    std::string_view typeName;
    std::uint16_t count;
    std::string_view name;
};

// A numbered message type inside a class.
class MessageType {
  public:
    MessageType(MessageClass* owner, std::string_view name, std::int16_t number);
    MessageType(const MessageType&) = delete;
    MessageType& operator=(const MessageType&) = delete;

    const std::string& name() const { return name_; }
    std::int16_t number() const { return number_; }
    MessageClass* messageClass() const { return owner_; }

    // Fields in declaration order; references stay valid as fields are added.
    const std::deque<FieldDescriptor>& fields() const { return fields_; }
    // Sum of the counts of all fields: the size of a message's offset table.
    std::uint32_t slotCount() const { return slotCount_; }

    // Appends one field; aliases ("STRING_T", ...) are taken as their plain type. Returns the new field, or
    // null when memory runs out.
    FieldDescriptor* addField(std::string_view typeName, std::uint16_t count, std::string_view name);

    // First field of that name (case-insensitive), or null.
    const FieldDescriptor* findField(std::string_view name) const;
    // Field by its position in the type, counting from 1; null when out of range.
    const FieldDescriptor* fieldAt(int position) const;

    // Handler lists by mode (ON_RECEIVE, ON_SEND, kOnAcknowledge); null for any other mode.
    std::vector<HandlerEntry>* handlers(int mode);
    const std::vector<HandlerEntry>* handlers(int mode) const;
    const std::vector<HandlerEntry>& receiveHandlers() const { return receiveHandlers_; }
    const std::vector<HandlerEntry>& sendHandlers() const { return sendHandlers_; }

    // When set, the connection's socket stays blocking while a message of this type is encoded or decoded.
    bool sendBlocking = false;
    bool receiveBlocking = false;

  private:
    friend class MessageClass;
    void reset(std::int16_t number);
    FieldDescriptor* appendField(int code, std::uint16_t count, std::string_view name);

    MessageClass* owner_;
    std::string name_;
    std::int16_t number_;
    std::deque<FieldDescriptor> fields_;
    std::uint32_t slotCount_ = 0;
    std::vector<HandlerEntry> receiveHandlers_;
    std::vector<HandlerEntry> sendHandlers_;
    std::vector<HandlerEntry> acknowledgeHandlers_;
};

// A named message class; its number is also the protocol number.
class MessageClass {
  public:
    MessageClass(Registry* owner, std::string_view name, std::int16_t number);
    MessageClass(const MessageClass&) = delete;
    MessageClass& operator=(const MessageClass&) = delete;

    const std::string& name() const { return name_; }
    std::int16_t number() const { return number_; }
    Registry* registry() const { return owner_; }
    MessagingContext* context() const;

    // Types in declaration order.
    const std::vector<std::unique_ptr<MessageType>>& types() const { return types_; }

    // Declares a type with its fields (codes as fieldTypeCode gives them, aliases kept as 11..19). A type of
    // the same name is emptied and redefined in place, keeping its position and its handlers; otherwise the
    // type is appended. Returns the type, or null when memory runs out.
    MessageType* declareType(std::string_view name, std::int16_t number, std::span<const FieldSpec> fields);
    MessageType* declareType(std::string_view name, std::int16_t number,
                             std::initializer_list<FieldSpec> fields) {
        return declareType(name, number, std::span<const FieldSpec>(fields.begin(), fields.size()));
    }

    // Linear searches in declaration order; the first match wins.
    MessageType* findType(std::string_view name) const;
    MessageType* findTypeByNumber(int number) const;

  private:
    Registry* owner_;
    std::string name_;
    std::int16_t number_;
    std::vector<std::unique_ptr<MessageType>> types_;
};

// The classes of one context, in declaration order.
class Registry {
  public:
    explicit Registry(MessagingContext* context = nullptr) : context_(context) {}
    Registry(const Registry&) = delete;
    Registry& operator=(const Registry&) = delete;

    MessagingContext* context() const { return context_; }
    const std::vector<std::unique_ptr<MessageClass>>& classes() const { return classes_; }

    // Removes every class whose name (ignoring case) or number equals the given one, with all its types, and
    // appends a new empty class. Returns it, or null after reporting "TEDAG051" when memory runs out.
    MessageClass* declareClass(std::string_view name, std::int16_t number);

    // Linear searches in declaration order; the first match wins.
    MessageClass* findClass(std::string_view name) const;
    MessageClass* findClassByNumber(int number) const;
    MessageType* findTypeByNumber(int classNumber, int typeNumber) const;

    // Declares the built-in classes in their fixed order: DG, FTP, SMTP, POP, TCP, MT, FIOP, HTTP, DNS, DB.
    // Returns false when a declaration ran out of memory.
    bool declareBuiltInClasses();

  private:
    MessagingContext* context_;
    std::vector<std::unique_ptr<MessageClass>> classes_;
};

}  // namespace meridan::messaging
