/*
 * Checks the message registry. It covers the built-in classes in declaration order with their
 * numbers, their types, and each type's fields and slot layout. It also checks lookups by name
 * (ignoring case) and by number, the first match winning when two share a number. Further tests
 * cover how declaring a class or a type again replaces or resets what exists, how field type names
 * map to codes, how column defaults are set, and the limit on name length. Each field takes count
 * consecutive slots starting at firstSlot, which equals the sum of the counts of the fields before
 * it; a type's slotCount is the total.
 */
#include "messaging/registry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "messaging/context.h"
#include "test_support.h"

using namespace meridan::messaging;

namespace {

using messaging_test::PrintTo;

// Each test gets a fresh context whose registry holds the built-in classes. Declarations made in
// one test therefore never reach another.
class BuiltIns : public testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(context.registry().declareBuiltInClasses()); }
    Registry& registry() { return context.registry(); }
    MessagingContext context;
};

TEST_F(BuiltIns, ClassesComeInDeclarationOrderWithTheirNumbersAndTypeCounts) {
    struct Expected {
        std::string name;
        int number;
        std::size_t types;
    };
    // FIOP is declared but has no types.
    const std::vector<Expected> expected = {
        {"DG", 30000, 19}, {"FTP", 21, 8},     {"SMTP", 25, 3}, {"POP", 110, 5}, {"TCP", 0, 1},
        {"MT", 2010, 1},   {"FIOP", 10000, 0}, {"HTTP", 80, 2}, {"DNS", 53, 2},  {"DB", 30001, 10}};
    const auto& classes = registry().classes();
    ASSERT_EQ(classes.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(classes[i]->name(), expected[i].name);
        EXPECT_EQ(classes[i]->number(), expected[i].number) << expected[i].name;
        EXPECT_EQ(classes[i]->types().size(), expected[i].types) << expected[i].name;
        // Every built-in class points back to the context that owns its registry.
        EXPECT_EQ(classes[i]->context(), &context);
    }
}

TEST_F(BuiltIns, TypeNumbersFollowTheirDeclarationOrder) {
    auto numbers = [&](const char* cls) {
        std::vector<int> out;
        for (const auto& type : registry().findClass(cls)->types())
            out.push_back(type->number());
        return out;
    };
    // Type numbers come from the declarations, not from positions. FTP's sixth type is number 7,
    // and both DNS types are number 1.
    EXPECT_EQ(numbers("FTP"), (std::vector<int>{1, 2, 3, 4, 5, 7, 6, 8}));
    EXPECT_EQ(numbers("DNS"), (std::vector<int>{1, 1}));
    EXPECT_EQ(numbers("DB"), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    std::vector<int> dg(19);
    for (int i = 0; i < 19; ++i)
        dg[i] = i + 1;
    EXPECT_EQ(numbers("DG"), dg);
}

// slots exceeds fields whenever a field repeats. For example, POP List_Reply has 9 fields but 127
// slots.
struct TypeShape {
    const char* cls;
    const char* type;
    int number;
    std::size_t fields;
    std::uint32_t slots;
};

// Gives each case a readable name in gtest's failure output.
void PrintTo(const TypeShape& c, std::ostream* out) {
    *out << c.cls << "/" << c.type;
}

class TypeShapes : public BuiltIns, public testing::WithParamInterface<TypeShape> {};

TEST_P(TypeShapes, HaveTheirFieldsAndSlots) {
    const auto& c = GetParam();
    const MessageType* type = registry().findClass(c.cls)->findType(c.type);
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->number(), c.number);
    EXPECT_EQ(type->fields().size(), c.fields);
    EXPECT_EQ(type->slotCount(), c.slots);
    // Running sum of the counts so far. Each field must start where the one before it ended, and
    // must point back to its own type.
    std::uint32_t running = 0;
    for (const FieldDescriptor& field : type->fields()) {
        EXPECT_EQ(field.firstSlot(), running) << field.name();
        EXPECT_TRUE(isValueType(field.type())) << field.name();
        EXPECT_EQ(field.owner(), type);
        running += field.count();
    }
}

// Cases named by class and type. DB CancelStatement shows that a type may have no fields and no
// slots.
INSTANTIATE_TEST_SUITE_P(
    Registry, TypeShapes,
    testing::Values(TypeShape{"DG", "SendFile", 1, 5, 5}, TypeShape{"DG", "ListReply", 17, 9, 9},
                    TypeShape{"DG", "GDirReply", 19, 3, 3}, TypeShape{"FTP", "get_reply", 7, 6, 6},
                    TypeShape{"SMTP", "Send", 3, 8, 8}, TypeShape{"POP", "List_Reply", 3, 9, 127},
                    TypeShape{"POP", "Retr_Reply", 5, 14, 611}, TypeShape{"MT", "Stream", 1, 1, 1},
                    TypeShape{"TCP", "Stream", 1, 1, 1}, TypeShape{"HTTP", "Request", 1, 42, 42},
                    TypeShape{"HTTP", "Response", 2, 31, 31}, TypeShape{"DNS", "Query", 1, 6, 6},
                    TypeShape{"DNS", "Reply", 1, 13, 249}, TypeShape{"DB", "CancelStatement", 8, 0, 0},
                    TypeShape{"DB", "ResultSet", 4, 3, 3}),
    [](const auto& info) { return std::string(info.param.cls) + "_" + info.param.type; });

// label names the case, because class, type and field together are not always valid in a test
// name.
struct FieldSlot {
    const char* label;
    const char* cls;
    const char* type;
    const char* field;
    FieldType fieldType;
    int count;
    std::uint32_t firstSlot;
};

class FieldSlots : public BuiltIns, public testing::WithParamInterface<FieldSlot> {};

TEST_P(FieldSlots, AreNumberedByTheCountsBeforeThem) {
    const auto& c = GetParam();
    const FieldDescriptor* field = registry().findClass(c.cls)->findType(c.type)->findField(c.field);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->name(), c.field);
    EXPECT_EQ(field->type(), c.fieldType);
    EXPECT_EQ(field->count(), c.count);
    EXPECT_EQ(field->firstSlot(), c.firstSlot);
}

// Worked example for POP List_Reply: Number's 60 slots start at 5, so Size starts at 65 = 5 + 60.
// TotalSize at 126 is the last of its 127 slots.
INSTANTIATE_TEST_SUITE_P(
    Registry, FieldSlots,
    testing::Values(FieldSlot{"pop_number", "POP", "List_Reply", "Number", FieldType::Long, 60, 5},
                    FieldSlot{"pop_size", "POP", "List_Reply", "Size", FieldType::Long, 60, 65},
                    FieldSlot{"pop_total_size", "POP", "List_Reply", "TotalSize", FieldType::Long, 1, 126},
                    FieldSlot{"pop_bcc", "POP", "Retr_Reply", "Bcc", FieldType::String, 200, 408},
                    FieldSlot{"http_cookie", "HTTP", "Request", "Cookie", FieldType::String, 1, 40},
                    FieldSlot{"http_content", "HTTP", "Request", "Content", FieldType::Buffer, 1, 41},
                    FieldSlot{"http_misspelt", "HTTP", "Request", "Proxy-Authorzation", FieldType::String, 1,
                              24},
                    FieldSlot{"http_p3p", "HTTP", "Response", "P3P", FieldType::String, 1, 29},
                    FieldSlot{"dns_value", "DNS", "Reply", "Value", FieldType::String, 60, 189},
                    FieldSlot{"dg_char", "DG", "GetFiles", "DistantFileLoc", FieldType::Char, 1, 6},
                    FieldSlot{"dg_word", "DG", "SendClassConnection", "Port", FieldType::Word, 1, 1},
                    FieldSlot{"dg_byte", "DG", "SendClassConnection", "FromTo", FieldType::Byte, 1, 4},
                    FieldSlot{"dg_dword", "DG", "AckMessage", "Hour", FieldType::Dword, 1, 2},
                    FieldSlot{"dg_file", "DG", "SendFile", "File", FieldType::File, 1, 4},
                    FieldSlot{"db_short", "DB", "AckStatement", "Stop", FieldType::Short, 1, 6}),
    [](const auto& info) { return std::string(info.param.label); });

// findClass ignores case but wants the whole name: "M" and "MTX" both fail.
TEST_F(BuiltIns, LookupsIgnoreCaseAndTakeTheFirstMatch) {
    EXPECT_EQ(registry().findClass("mt"), registry().findClass("MT"));
    EXPECT_EQ(registry().findClass("M"), nullptr);
    EXPECT_EQ(registry().findClass("MTX"), nullptr);
    EXPECT_EQ(registry().findClassByNumber(2010)->name(), "MT");
    EXPECT_EQ(registry().findClassByNumber(6), nullptr);
    // Class 53 has two types numbered 1, and the first declared one, Query, is returned. Type 7 of
    // class 21 is found even though it is declared sixth.
    EXPECT_EQ(registry().findTypeByNumber(53, 1)->name(), "Query");
    EXPECT_EQ(registry().findTypeByNumber(21, 7)->name(), "get_reply");
    EXPECT_EQ(registry().findTypeByNumber(21, 9), nullptr);
    EXPECT_EQ(registry().findTypeByNumber(99, 1), nullptr);

    MessageClass* http = registry().findClass("http");
    // A field name is not found as a type; findType searches only the class's types.
    EXPECT_EQ(http->findType("Content-Length"), nullptr);
    EXPECT_EQ(http->findType("request")->findField("content-length")->name(), "Content-Length");
    EXPECT_EQ(registry().findClass("FTP")->findType("DIR")->name(), "dir");
    EXPECT_EQ(registry().findClass("FTP")->findType("DIR_"), nullptr);
}

TEST_F(BuiltIns, DeclaringAClassReplacesTheOneOfTheSameNameOrNumber) {
    const std::size_t before = registry().classes().size();

    // Redeclaring MT by name under a new number removes the old class and adds an empty one at the
    // back. The class count does not change, and 2010 is no longer found.
    MessageClass* lower = registry().declareClass("mt", 2011);
    EXPECT_EQ(registry().classes().size(), before);
    EXPECT_EQ(registry().classes().back().get(), lower);
    EXPECT_EQ(registry().findClassByNumber(2010), nullptr);
    EXPECT_EQ(registry().findClass("MT"), lower);
    EXPECT_TRUE(lower->types().empty());

    // This matches the new class by its number 2011, so the name "mt" goes away with it.
    registry().declareClass("Stream", 2011);  // same number, new name
    EXPECT_EQ(registry().findClass("mt"), nullptr);

    // This matches HTTP by name and DNS by number. Both are removed and one class is added,
    // leaving one class fewer.
    registry().declareClass("HTTP", 53);  // one class by name, another by number
    EXPECT_EQ(registry().classes().size(), before - 1);
    EXPECT_EQ(registry().findClass("DNS"), nullptr);
    EXPECT_EQ(registry().findClass("HTTP")->number(), 53);
}

TEST_F(BuiltIns, RedefiningATypeKeepsItsPlaceAndResetsItsSlots) {
    MessageClass* dg = registry().findClass("DG");
    MessageType* original = dg->findType("FileReply");
    const std::size_t position = 5;
    ASSERT_EQ(dg->types()[position].get(), original);
    // Unary + turns the captureless lambda into a plain function pointer for the handler entry.
    auto handler = +[](Message*, Connection*, void*) {};
    original->handlers(ON_RECEIVE)->push_back({handler, nullptr});

    // The same object is kept at position 5 with the new number and fields. Slots are recounted (2
    // + 1 = 3), the old fields such as Error are gone, and the handler added above stays.
    MessageType* redefined = dg->declareType("filereply", 60, {{"LONG", 2, "A"}, {"STRING", 1, "B"}});
    EXPECT_EQ(redefined, original);
    EXPECT_EQ(dg->types().size(), 19u);
    EXPECT_EQ(dg->types()[position].get(), redefined);
    EXPECT_EQ(redefined->number(), 60);
    EXPECT_EQ(redefined->slotCount(), 3u);
    EXPECT_EQ(redefined->fields().size(), 2u);
    EXPECT_EQ(redefined->findField("B")->firstSlot(), 2u);
    EXPECT_EQ(redefined->findField("Error"), nullptr);
    EXPECT_EQ(redefined->handlers(ON_RECEIVE)->size(), 1u);
}

TEST(RegistryDeclarations, AddFieldMapsAliasesWhileDeclareTypeKeepsThem) {
    Registry registry;
    MessageClass* cls = registry.declareClass("FIXED", 10000);
    // declareType keeps the alias STRING_T as the field's code 17. The unknown INT gets code -1
    // but still takes its 3 slots, giving 1 + 3 = 4.
    MessageType* type = cls->declareType("Row", 1, {{"STRING_T", 1, "Kept"}, {"INT", 3, "Unknown"}});
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->findField("Kept")->code(), 17);
    EXPECT_EQ(type->findField("Unknown")->code(), -1);
    EXPECT_EQ(type->slotCount(), 4u);

    // addField maps the alias to the String type and continues the slots at 4.
    FieldDescriptor* added = type->addField("STRING_T", 2, "Mapped");
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->type(), FieldType::String);
    EXPECT_EQ(added->firstSlot(), 4u);
    EXPECT_EQ(type->slotCount(), 6u);
    EXPECT_EQ(type->addField("DOUBLE", 1, "D")->firstSlot(), 6u);
    EXPECT_EQ(type->addField("NUMBER", 1, "N")->code(), -1);
    // fieldAt is 1-based over the five fields: Kept, Unknown, Mapped, D, N. So 0 and 6 give
    // nullptr.
    EXPECT_EQ(type->fieldAt(1)->name(), "Kept");
    EXPECT_EQ(type->fieldAt(5)->name(), "N");
    EXPECT_EQ(type->fieldAt(0), nullptr);
    EXPECT_EQ(type->fieldAt(6), nullptr);
}

TEST(RegistryDeclarations, FieldsCarryColumnDefaults) {
    Registry registry;
    MessageType* type =
        registry.declareClass("DB", 30001)
            ->declareType("Query1", 1, {{"LONG", 1, "Id"}, {"CHAR", 12, "Code"}, {"DOUBLE_T", 1, "Bad"}});
    const FieldDescriptor* id = type->findField("Id");
    // Column defaults depend on the field type: LONG gets column type 27, length 1 and scale -1.
    // CHAR takes its count as the column length.
    EXPECT_EQ(id->columnType(), 27);
    EXPECT_EQ(id->columnLength(), 1);
    EXPECT_EQ(id->columnScale(), -1);
    EXPECT_EQ(type->findField("Code")->columnType(), 1);
    EXPECT_EQ(type->findField("Code")->columnLength(), 12);
    EXPECT_EQ(type->findField("Bad")->code(), -1);  // there is no DOUBLE alias
}

// Names longer than kMaxNameLength are cut to it, for classes, types and fields. The cut class
// name is still found case-insensitively.
TEST(RegistryDeclarations, NamesAreKeptToTheirLimit) {
    Registry registry;
    const std::string longName(150, 'x');
    MessageClass* cls = registry.declareClass(longName, 1);
    EXPECT_EQ(cls->name().size(), kMaxNameLength);
    EXPECT_EQ(registry.findClass(std::string(kMaxNameLength, 'X')), cls);
    EXPECT_EQ(cls->declareType(longName, 1, {{"LONG", 1, longName}})->fields()[0].name().size(),
              kMaxNameLength);
}

struct CodeCase {
    const char* name;
    int code;
};

void PrintTo(const CodeCase& c, std::ostream* out) {
    *out << '"' << c.name << '"';
}

class FieldTypeCodes : public testing::TestWithParam<CodeCase> {};

// fieldTypeCode matches exactly. Base names map to 1 to 10 and _T aliases to 11 to 19, with no
// DOUBLE_T. Lower case, a trailing space or an empty name gives -1.
TEST_P(FieldTypeCodes, AreCaseSensitive) {
    EXPECT_EQ(fieldTypeCode(GetParam().name), GetParam().code);
}

INSTANTIATE_TEST_SUITE_P(
    Registry, FieldTypeCodes,
    testing::Values(CodeCase{"SHORT", 1}, CodeCase{"LONG", 2}, CodeCase{"WORD", 3}, CodeCase{"DWORD", 4},
                    CodeCase{"BYTE", 5}, CodeCase{"FILE", 6}, CodeCase{"STRING", 7}, CodeCase{"CHAR", 8},
                    CodeCase{"BUFFER", 9}, CodeCase{"DOUBLE", 10}, CodeCase{"SHORT_T", 11},
                    CodeCase{"LONG_T", 12}, CodeCase{"WORD_T", 13}, CodeCase{"DWORD_T", 14},
                    CodeCase{"BYTE_T", 15}, CodeCase{"FILE_T", 16}, CodeCase{"STRING_T", 17},
                    CodeCase{"CHAR_T", 18}, CodeCase{"BUFFER_T", 19}, CodeCase{"string", -1},
                    CodeCase{"DOUBLE_T", -1}, CodeCase{"STRING ", -1}, CodeCase{"", -1}),
    [](const auto& info) {
        // gtest names cannot hold spaces, so spaces become underscores, and unknown names get a
        // suffix. For example, "STRING " becomes "STRING__unknown" and does not clash with
        // "STRING". The empty name becomes "empty".
        std::string label = info.param.name;
        for (char& ch : label) {
            if (ch == ' ')
                ch = '_';
        }
        return label.empty() ? std::string("empty") : label + (info.param.code < 0 ? "_unknown" : "");
    });

}  // namespace
