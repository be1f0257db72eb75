/*
 * Keeps the registry of message classes, each owning message types that are ordered lists of field
 * descriptors. A type name maps to a code by its position in a table, codes 11 to 19 being aliases
 * that fold to codes 1 to 9 by subtracting 10. Each field takes a run of offset-table slots
 * starting where the previous field's run ended, so a type's slot count is the sum of its field
 * counts. Name lookups go through sameName and number lookups return the first match. Redeclaring
 * a type resets it in place, while redeclaring a class replaces any class with the same name or
 * number.
 */
#include "messaging/registry.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>

#include "messaging/report.h"

namespace meridan::messaging {

namespace {

// Code is position plus one: 1 to 10 are the plain types and 11 to 19 their _T forms.
constexpr std::array<std::string_view, 19> kTypeNames = {
    "SHORT",   "LONG",   "WORD",   "DWORD",   "BYTE",   "FILE",   "STRING",   "CHAR",   "BUFFER",   "DOUBLE",
    "SHORT_T", "LONG_T", "WORD_T", "DWORD_T", "BYTE_T", "FILE_T", "STRING_T", "CHAR_T", "BUFFER_T",
};

// Names are cut to kMaxNameLength, so two names sharing that prefix end up equal.
std::string keepName(std::string_view name) {
    return std::string(name.substr(0, kMaxNameLength));
}

}  // namespace

// The comparison is exact and case-sensitive, so "CHAR" gives 8, "CHAR_T" gives 18 and an unknown
// name gives -1.
int fieldTypeCode(std::string_view name) {
    for (std::size_t i = 0; i < kTypeNames.size(); ++i) {
        if (kTypeNames[i] == name)
            return static_cast<int>(i) + 1;
    }
    return -1;
}

int defaultColumnType(FieldType type) {
    switch (type) {
        case FieldType::Short:
            return 21;
        case FieldType::Long:
            return 27;
        case FieldType::Word:
            return 22;
        case FieldType::Dword:
            return 28;
        case FieldType::Byte:
            return 23;
        case FieldType::File:
            return 26;
        case FieldType::String:
            return 24;
        case FieldType::Char:
            return 1;
        case FieldType::Buffer:
            return 25;
        case FieldType::Double:
            return 4;
        default:
            return 0;
    }
}

// type_ keeps the code as given, alias included, while the column type is computed from the folded
// code. columnLength_ starts as the count.
FieldDescriptor::FieldDescriptor(std::string_view name, int code, std::uint16_t count,
                                 std::uint32_t firstSlot, MessageType* owner)
    : name_(keepName(name)),
      type_(static_cast<FieldType>(code)),
      count_(count),
      firstSlot_(firstSlot),
      owner_(owner),
      // An alias kept in a declaration documents the same column as its plain type.
      columnType_(defaultColumnType(static_cast<FieldType>(code > 10 ? code - 10 : code))),
      columnLength_(count) {}

MessageType::MessageType(MessageClass* owner, std::string_view name, std::int16_t number)
    : owner_(owner), name_(keepName(name)), number_(number) {}

// Name and handler lists are kept, and slotCount_ returns to 0 so new fields start again at slot
// 0.
void MessageType::reset(std::int16_t number) {
    number_ = number;
    fields_.clear();
    slotCount_ = 0;
}

// firstSlot is the slot count before the append: a first field of count 3 takes slots 0 to 2, and
// a next field of count 1 takes slot 3. On bad_alloc the count is left unchanged.
FieldDescriptor* MessageType::appendField(int code, std::uint16_t count, std::string_view name) {
    try {
        FieldDescriptor& field = fields_.emplace_back(name, code, count, slotCount_, this);
        slotCount_ += count;
        return &field;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// Aliases are folded to plain codes here, whereas declareType passes the code unfolded.
FieldDescriptor* MessageType::addField(std::string_view typeName, std::uint16_t count,
                                       std::string_view name) {
    int code = fieldTypeCode(typeName);
    if (code > 10)
        code -= 10;
    return appendField(code, count, name);
}

// Lengths must match first, then memcmp is tried before the case-folding sameName.
const FieldDescriptor* MessageType::findField(std::string_view name) const {
    // Handlers read fields by name for every message: the exact spelling is tried before folding case.
    for (const FieldDescriptor& field : fields_) {
        const std::string& candidate = field.name();
        if (candidate.size() == name.size() &&
            (std::memcmp(candidate.data(), name.data(), name.size()) == 0 || sameName(candidate, name)))
            return &field;
    }
    return nullptr;
}

// Positions are 1-based: 1 gives fields_[0], while 0 or anything past the last field gives null.
const FieldDescriptor* MessageType::fieldAt(int position) const {
    if (position < 1 || static_cast<std::size_t>(position) > fields_.size())
        return nullptr;
    return &fields_[static_cast<std::size_t>(position) - 1];
}

// Any mode other than the three listed has no handler list.
std::vector<HandlerEntry>* MessageType::handlers(int mode) {
    switch (mode) {
        case ON_RECEIVE:
            return &receiveHandlers_;
        case ON_SEND:
            return &sendHandlers_;
        case kOnAcknowledge:
            return &acknowledgeHandlers_;
        default:
            return nullptr;
    }
}

const std::vector<HandlerEntry>* MessageType::handlers(int mode) const {
    return const_cast<MessageType*>(this)->handlers(mode);
}

MessageClass::MessageClass(Registry* owner, std::string_view name, std::int16_t number)
    : owner_(owner), name_(keepName(name)), number_(number) {}

MessagingContext* MessageClass::context() const {
    return owner_ == nullptr ? nullptr : owner_->context();
}

// An existing type of that name keeps its object and handlers but takes the new number and fields.
// If an append fails, null is returned and the type keeps only the fields added so far.
MessageType* MessageClass::declareType(std::string_view name, std::int16_t number,
                                       std::span<const FieldSpec> fields) {
    try {
        MessageType* type = findType(name);
        if (type != nullptr) {
            type->reset(number);
        } else {
            type = types_.emplace_back(std::make_unique<MessageType>(this, name, number)).get();
        }
        for (const FieldSpec& field : fields) {
            if (type->appendField(fieldTypeCode(field.typeName), field.count, field.name) == nullptr)
                return nullptr;
        }
        return type;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

MessageType* MessageClass::findType(std::string_view name) const {
    for (const auto& type : types_) {
        if (sameName(type->name(), name))
            return type.get();
    }
    return nullptr;
}

MessageType* MessageClass::findTypeByNumber(int number) const {
    for (const auto& type : types_) {
        if (type->number() == number)
            return type.get();
    }
    return nullptr;
}

// Every class matching by name or by number is erased first, together with its types, so a
// declaration can replace two classes.
MessageClass* Registry::declareClass(std::string_view name, std::int16_t number) {
    std::erase_if(classes_, [&](const std::unique_ptr<MessageClass>& existing) {
        return sameName(existing->name(), name) || existing->number() == number;
    });
    try {
        return classes_.emplace_back(std::make_unique<MessageClass>(this, name, number)).get();
    } catch (const std::bad_alloc&) {
        const std::string shown(name);
        reportMessage("TEDAG051", " (%s)", shown.c_str());
        return nullptr;
    }
}

MessageClass* Registry::findClass(std::string_view name) const {
    for (const auto& cls : classes_) {
        if (sameName(cls->name(), name))
            return cls.get();
    }
    return nullptr;
}

MessageClass* Registry::findClassByNumber(int number) const {
    for (const auto& cls : classes_) {
        if (cls->number() == number)
            return cls.get();
    }
    return nullptr;
}

// Null when either the class number or the type number is unknown.
MessageType* Registry::findTypeByNumber(int classNumber, int typeNumber) const {
    MessageClass* cls = findClassByNumber(classNumber);
    return cls == nullptr ? nullptr : cls->findTypeByNumber(typeNumber);
}

}  // namespace meridan::messaging
