/*
 * Tests the message layer: creating messages from the registry, the preset value of each field
 * type, and setting and reading values by name or position. It also checks refusals and their
 * trace reports, the bound on the value area, time stamps, the packed file value and encoded
 * sizes. The Messages fixture declares the built-in classes and a TEST class with "All" (one field
 * of each type) and "Bad" (fields of unknown types). Set calls return the bytes they appended, so
 * tests compare usedBytes before and after. newReports is read after each step to check exactly
 * which reports that step added.
 */
#include "messaging/message.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "messaging/context.h"
#include "test_support.h"

using namespace meridan::messaging;
using messaging_test::TraceDir;
namespace fs = std::filesystem;

namespace {

using messaging_test::PrintTo;

// A context with the built-in classes and one test type holding every field type.
class Messages : public TraceDir {
  protected:
    void SetUp() override {
        TraceDir::SetUp();
        // Built-in classes come first, so the TEST class with number 500 is added beside them.
        ASSERT_TRUE(context.registry().declareBuiltInClasses());
        MessageClass* cls = context.registry().declareClass("TEST", 500);
        // Each entry gives a type name, a count and a field name; STRING has two occurrences and
        // CHAR a width of 3. Positions count from 1 in this order, so position 2 is "l" and
        // position 11 is past the ten fields.
        all = cls->declareType("All", 1,
                               {{"SHORT", 1, "s"},
                                {"LONG", 1, "l"},
                                {"WORD", 1, "w"},
                                {"DWORD", 1, "d"},
                                {"BYTE", 1, "b"},
                                {"FILE", 1, "f"},
                                {"STRING", 2, "t"},
                                {"CHAR", 3, "c"},
                                {"BUFFER", 1, "u"},
                                {"DOUBLE", 1, "x"}});
        // "INT" and "STRING_T" are not accepted as field types, yet the type is declared and its
        // messages can still be created; only "ok" is usable.
        bad = cls->declareType("Bad", 2, {{"LONG", 1, "ok"}, {"INT", 2, "bogus"}, {"STRING_T", 1, "alias"}});
    }

    MessagePtr make(const char* cls, const char* type) {
        MessagePtr m = createMessage(context, cls, type);
        // A null result fails the test but is still returned, so the caller decides whether to
        // stop.
        EXPECT_NE(m, nullptr);
        return m;
    }

    MessagingContext context;
    MessageType* all = nullptr;
    MessageType* bad = nullptr;
};

void expectPreset(const Message& m, const FieldDescriptor& field, int index) {
    SCOPED_TRACE(m.type().name() + "." + field.name() + "[" + std::to_string(index) + "]");
    std::optional<FieldValue> value = getField(m, field.name(), index);
    ASSERT_TRUE(value.has_value());
    // Numbers start at 0, a BYTE at 0x20 (a space), a STRING empty, and a CHAR as one value of
    // count spaces. Buffers and files start empty with every kind and number at 0.
    switch (field.type()) {
        case FieldType::Short:
            EXPECT_EQ(std::get<std::int16_t>(*value), 0);
            break;
        case FieldType::Word:
            EXPECT_EQ(std::get<std::uint16_t>(*value), 0);
            break;
        case FieldType::Long:
            EXPECT_EQ(std::get<std::int32_t>(*value), 0);
            break;
        case FieldType::Dword:
            EXPECT_EQ(std::get<std::uint32_t>(*value), 0u);
            break;
        case FieldType::Byte:
            EXPECT_EQ(std::get<std::uint8_t>(*value), 0x20);
            break;
        case FieldType::Double:
            EXPECT_EQ(std::get<double>(*value), 0.0);
            break;
        case FieldType::String:
            EXPECT_EQ(std::get<std::string_view>(*value), "");
            break;
        case FieldType::Char:
            EXPECT_EQ(std::get<Chars>(*value).bytes, std::string(field.count(), ' '));
            break;
        case FieldType::Buffer: {
            const auto& buffer = std::get<BufferValue>(*value);
            EXPECT_EQ(buffer.length, 0u);
            EXPECT_EQ(buffer.kind, 0);
            break;
        }
        case FieldType::File: {
            const auto& file = std::get<FileValue>(*value);
            EXPECT_EQ(file.source(), "");
            EXPECT_EQ(file.destination(), "");
            EXPECT_EQ(file.sourceKind | file.destinationKind | file.fileType, 0);
            EXPECT_EQ(file.size | file.status, 0u);
            break;
        }
        default:
            ADD_FAILURE() << "unexpected type";
    }
}

TEST_F(Messages, EveryBuiltInTypeIsCreatedWithItsPresets) {
    int types = 0;
    // Every class except TEST is built in, so the count of 51 covers the registry's built-in types
    // only.
    for (const auto& cls : context.registry().classes()) {
        if (cls->name() == "TEST")
            continue;
        for (const auto& type : cls->types()) {
            MessagePtr m = createMessage(*type);
            ASSERT_NE(m, nullptr) << type->name();
            // A type without fields gets no value area, and every other type starts with
            // kInitialValueArea.
            EXPECT_EQ(m->capacity(), type->fields().empty() ? 0u : kInitialValueArea);
            for (const FieldDescriptor& field : type->fields()) {
                // A CHAR's count is its width, so it is read once; a STRING with count 2 is read
                // at indexes 1 and 2.
                const int values = field.type() == FieldType::Char ? 1 : field.count();
                for (int i = 1; i <= values; ++i)
                    expectPreset(*m, field, i);
            }
            ++types;
        }
    }
    EXPECT_EQ(types, 51);
    EXPECT_TRUE(newReports().empty());
}

struct SetCase {
    const char* label;
    std::function<int(Message&)> set;
    // The bytes the set call must return, which is also how much usedBytes must grow.
    int appended;
    std::function<void(const Message&)> check;
};

class SetValues : public Messages, public testing::WithParamInterface<SetCase> {};

TEST_P(SetValues, AppendTheirBytesAndReadBack) {
    MessagePtr m = createMessage(*all);
    // Setting appends to the value area and never reuses old bytes, so usedBytes grows by exactly
    // the returned count.
    const std::uint32_t before = m->usedBytes();
    EXPECT_EQ(GetParam().set(*m), GetParam().appended);
    EXPECT_EQ(m->usedBytes(), before + static_cast<std::uint32_t>(GetParam().appended));
    GetParam().check(*m);
    EXPECT_TRUE(newReports().empty());
}

template <typename T>
T valueOf(const Message& m, const char* field, int index = 1) {
    auto value = getField(m, field, index);
    EXPECT_TRUE(value.has_value());
    // A missing value gives T{} instead of dereferencing, though std::get still throws if the
    // variant holds another type.
    return value ? std::get<T>(*value) : T{};
}

INSTANTIATE_TEST_SUITE_P(
    Messages, SetValues,
    testing::Values(
        SetCase{"short",
                [](Message& m) {
                    std::int16_t v = -2;
                    // "S" reaches the field "s", so field names match in any case.
                    return setField(m, "S", 1, &v);
                },
                2, [](const Message& m) { EXPECT_EQ(valueOf<std::int16_t>(m, "s"), -2); }},
        SetCase{"word",
                [](Message& m) {
                    std::uint16_t v = 65535;
                    return setField(m, "w", 1, &v);
                },
                2, [](const Message& m) { EXPECT_EQ(valueOf<std::uint16_t>(m, "w"), 65535); }},
        SetCase{"long",
                [](Message& m) {
                    std::int32_t v = -100000;
                    return setField(m, "l", 1, &v);
                },
                4, [](const Message& m) { EXPECT_EQ(valueOf<std::int32_t>(m, "l"), -100000); }},
        SetCase{"dword",
                [](Message& m) {
                    std::uint32_t v = 4000000000u;
                    return setField(m, "d", 1, &v);
                },
                4, [](const Message& m) { EXPECT_EQ(valueOf<std::uint32_t>(m, "d"), 4000000000u); }},
        SetCase{"byte",
                [](Message& m) {
                    std::uint8_t v = 'Z';
                    return setField(m, "b", 1, &v);
                },
                1, [](const Message& m) { EXPECT_EQ(valueOf<std::uint8_t>(m, "b"), 'Z'); }},
        SetCase{"double",
                [](Message& m) {
                    double v = 2.5;
                    return setField(m, "x", 1, &v);
                },
                8, [](const Message& m) { EXPECT_EQ(valueOf<double>(m, "x"), 2.5); }},
        SetCase{"string", [](Message& m) { return setField(m, "t", 1, "abc"); }, 4,
                [](const Message& m) {
                    EXPECT_EQ(valueOf<std::string_view>(m, "t"), "abc");
                    // Setting one occurrence leaves the other one empty.
                    EXPECT_EQ(valueOf<std::string_view>(m, "t", 2), "");
                }},
        SetCase{"string_second_occurrence", [](Message& m) { return setField(m, "t", 2, "xyz"); }, 4,
                [](const Message& m) {
                    EXPECT_EQ(valueOf<std::string_view>(m, "t", 1), "");
                    EXPECT_EQ(valueOf<std::string_view>(m, "t", 2), "xyz");
                }},
        SetCase{"char_any_index_fills_the_one_slot", [](Message& m) { return setField(m, "c", 2, "ABC"); }, 3,
                [](const Message& m) {
                    EXPECT_EQ(valueOf<Chars>(m, "c", 1).bytes, "ABC");
                    EXPECT_EQ(valueOf<Chars>(m, "c", 3).bytes, "ABC");
                }},
        SetCase{"file_size_and_status_wait_for_encoding",
                [](Message& m) {
                    FileValue f;
                    f.setSource("in/a.bin");
                    f.setDestination("out/a.bin");
                    f.sourceKind = 'W';
                    f.destinationKind = 'L';
                    f.fileType = 'B';
                    f.size = 99;
                    f.status = 7;
                    return setField(m, "f", 1, &f);
                },
                251,
                [](const Message& m) {
                    const FileValue f = *getFile(m, "f", 1);
                    EXPECT_EQ(f.source(), "in/a.bin");
                    EXPECT_EQ(f.destination(), "out/a.bin");
                    EXPECT_EQ(f.sourceKind, 'W');
                    EXPECT_EQ(f.destinationKind, 'L');
                    EXPECT_EQ(f.fileType, 'B');
                    EXPECT_EQ(f.size, 0u);
                    EXPECT_EQ(f.status, 0u);
                }},
        SetCase{"buffer",
                [](Message& m) {
                    BufferValue v{10, 'T', "0123456789"};
                    return setField(m, "u", 1, &v);
                },
                15,
                [](const Message& m) {
                    const BufferValue copy = *getBuffer(m, "u", 1);
                    EXPECT_EQ(copy.bytes(), "0123456789");
                    EXPECT_EQ(copy.kind, 'T');
                    EXPECT_EQ(copy.data[10], '\0');  // copies carry a NUL past their length
                    EXPECT_EQ(getBufferView(m, "u", 1)->bytes(), "0123456789");
                }},
        SetCase{"absent_fixed_value_reserves_zeros", [](Message& m) { return setField(m, "l", 1, nullptr); },
                4, [](const Message& m) { EXPECT_EQ(valueOf<std::int32_t>(m, "l"), 0); }},
        SetCase{"absent_text_is_empty", [](Message& m) { return setField(m, "t", 1, nullptr); }, 1,
                [](const Message& m) { EXPECT_EQ(valueOf<std::string_view>(m, "t"), ""); }},
        SetCase{"by_position",
                [](Message& m) {
                    std::int32_t v = 77;
                    return setFieldAt(m, 2, 1, &v);
                },
                4, [](const Message& m) { EXPECT_EQ(getNumber(m, "l", 1), 77); }},
        SetCase{"number_is_cut_to_the_field", [](Message& m) { return setNumber(m, "s", 1, 70000); }, 2,
                [](const Message& m) { EXPECT_EQ(getNumber(m, "s", 1), 70000 - 65536); }},
        SetCase{"number_into_double", [](Message& m) { return setNumber(m, "x", 1, -3); }, 8,
                [](const Message& m) { EXPECT_EQ(getDouble(m, "x", 1), -3.0); }},
        SetCase{"text_into_char_is_padded", [](Message& m) { return setText(m, "c", 1, "A"); }, 3,
                [](const Message& m) { EXPECT_EQ(getText(m, "c", 1), "A  "); }},
        SetCase{"text_into_char_is_cut", [](Message& m) { return setText(m, "c", 1, "ABCDE"); }, 3,
                [](const Message& m) { EXPECT_EQ(getText(m, "c", 1), "ABC"); }},
        SetCase{"text_into_string_stops_at_nul",
                [](Message& m) { return setText(m, "t", 1, std::string_view("ab\0cd", 5)); }, 3,
                [](const Message& m) { EXPECT_EQ(getText(m, "t", 1), "ab"); }}),
    [](const auto& info) { return std::string(info.param.label); });

struct ErrorCase {
    const char* label;
    // True when the call returned its failure value (-1 or no value).
    std::function<bool(Message&)> failsAsExpected;
    std::vector<std::string> reports;
};

class SetGetErrors : public Messages, public testing::WithParamInterface<ErrorCase> {};

TEST_P(SetGetErrors, AreReportedAndLeaveTheMessageAsItWas) {
    MessagePtr m = createMessage(*all);
    const std::uint32_t before = m->usedBytes();
    EXPECT_TRUE(GetParam().failsAsExpected(*m));
    EXPECT_EQ(newReports(), GetParam().reports);
    // A failed call appends nothing.
    EXPECT_EQ(m->usedBytes(), before);
}

// A namespace constant, so the lambdas below can pass its address without capturing. setField only
// reads through the pointer.
const std::int32_t kSeven = 7;

// Setters and getters report unknown fields and bad indexes under different codes, and a wrong
// type gets one code without a name. A CHAR of width 3 refuses index 4, while position 0 fails
// without any report. getText refuses a LONG, and getNumber refuses a DOUBLE even though setNumber
// writes one. Values that would pass kMaxValueArea are refused, including a length of 0xFFFFFFFF,
// which in 32-bit unsigned arithmetic would wrap to a small total once added to the used bytes.
INSTANTIATE_TEST_SUITE_P(
    Messages, SetGetErrors,
    testing::Values(ErrorCase{"set_unknown_field",
                              [](Message& m) { return setField(m, "Nope", 1, &kSeven) == -1; },
                              {"    TEDAG013  (Nope) $"}},
                    ErrorCase{"set_index_zero",
                              [](Message& m) { return setField(m, "l", 0, &kSeven) == -1; },
                              {"    TEDAG014  (0) $"}},
                    ErrorCase{"set_index_past_count",
                              [](Message& m) { return setField(m, "t", 3, "x") == -1; },
                              {"    TEDAG014  (3) $"}},
                    ErrorCase{"set_char_index_past_count",
                              [](Message& m) { return setField(m, "c", 4, "xyz") == -1; },
                              {"    TEDAG014  (4) $"}},
                    ErrorCase{"set_at_position_zero_is_silent",
                              [](Message& m) { return setFieldAt(m, 0, 1, &kSeven) == -1; },
                              {}},
                    ErrorCase{"set_at_position_past_fields",
                              [](Message& m) { return setFieldAt(m, 11, 1, &kSeven) == -1; },
                              {"    TEDAG013  (11) $"}},
                    ErrorCase{"set_at_bad_index",
                              [](Message& m) { return setFieldAt(m, 2, 2, &kSeven) == -1; },
                              {"    TEDAG014  (2) $"}},
                    ErrorCase{"set_number_into_string",
                              [](Message& m) { return setNumber(m, "t", 1, 5) == -1; },
                              {"    TEDAG015 $"}},
                    ErrorCase{"set_text_into_long",
                              [](Message& m) { return setText(m, "l", 1, "5") == -1; },
                              {"    TEDAG015 $"}},
                    ErrorCase{"set_buffer_into_file",
                              [](Message& m) { return setBuffer(m, "f", 1, BufferValue{}) == -1; },
                              {"    TEDAG015 $"}},
                    ErrorCase{"get_unknown_field",
                              [](Message& m) { return !getField(m, "Nope", 1).has_value(); },
                              {"    TEDAG016  (Nope) $"}},
                    ErrorCase{"get_index_zero",
                              [](Message& m) { return !getField(m, "s", 0).has_value(); },
                              {"    TEDAG017  (0) $"}},
                    ErrorCase{"get_index_past_count",
                              [](Message& m) { return !getField(m, "c", 4).has_value(); },
                              {"    TEDAG017  (4) $"}},
                    ErrorCase{"get_text_of_long",
                              [](Message& m) { return !getText(m, "l", 1).has_value(); },
                              {"    TEDAG016  (l) $"}},
                    ErrorCase{"get_buffer_of_string",
                              [](Message& m) { return !getBuffer(m, "t", 1).has_value(); },
                              {"    TEDAG016  (t) $"}},
                    ErrorCase{"get_number_of_double",
                              [](Message& m) { return !getNumber(m, "x", 1).has_value(); },
                              {"    TEDAG016  (x) $"}},
                    ErrorCase{
                        "string_beyond_two_mib",
                        [](Message& m) { return setText(m, "t", 1, std::string(kMaxValueArea, 'a')) == -1; },
                        {"    TEDAG004 $"}},
                    ErrorCase{"buffer_beyond_two_mib",
                              [](Message& m) {
                                  BufferValue v{kMaxValueArea, 'B', nullptr};
                                  return setField(m, "u", 1, &v) == -1;
                              },
                              {"    TEDAG004 $"}},
                    ErrorCase{"buffer_of_four_gib_does_not_wrap",
                              [](Message& m) {
                                  BufferValue v{0xFFFFFFFFu, 'B', nullptr};
                                  return setField(m, "u", 1, &v) == -1;
                              },
                              {"    TEDAG004 $"}}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(Messages, FieldsOfUnknownTypeAreRefusedEverywhere) {
    MessagePtr m = createMessage(*bad);
    ASSERT_NE(m, nullptr);
    // Presetting goes through the set path: one refusal per occurrence of each refused field; the trace
    // writes the first and counts the repeats.
    EXPECT_EQ(newReports(), (std::vector<std::string>{"    TEDAG015 $"}));
    // Presetting left two repeats, from bogus (two occurrences) and alias (one), and these two
    // refusals add two more. So a different report arrives as "4 more times" first.
    EXPECT_EQ(setField(*m, "bogus", 1, &kSeven), -1);
    EXPECT_EQ(setField(*m, "alias", 1, "x"), -1);
    EXPECT_FALSE(getField(*m, "bogus", 2).has_value());
    EXPECT_EQ(encodedSize(*m, true), -1);
    EXPECT_EQ(newReports(), (std::vector<std::string>{"    the same report 4 more times",
                                                      "    TEDAG016  (bogus) $", "    TEDAG006 $"}));
    // The valid field of the same type still reads its preset 0.
    EXPECT_EQ(getNumber(*m, "ok", 1), 0);
}

TEST_F(Messages, SettingABufferTwiceKeepsBothAndReadsTheSecond) {
    MessagePtr m = make("MT", "Stream");
    const std::uint32_t before = m->usedBytes();
    BufferValue first{3, 'T', "one"};
    BufferValue second{5, 'T', "three"};
    // A buffer costs its length plus 5: 3 + 5 = 8 and 5 + 5 = 10, so both stay in the area for 18
    // bytes. Reads and the encoded size see only the second.
    EXPECT_EQ(setField(*m, "buffer", 1, &first), 8);
    EXPECT_EQ(setField(*m, "Buffer", 1, &second), 10);
    EXPECT_EQ(m->usedBytes(), before + 18);
    EXPECT_EQ(getBuffer(*m, "Buffer", 1)->bytes(), "three");
    EXPECT_EQ(encodedSize(*m, true), 10);
}

TEST_F(Messages, TheAreaEndsAtExactlyTwoMebibytes) {
    MessagePtr m = createMessage(*all);
    const std::uint32_t used = m->usedBytes();
    // With the NUL, the text takes the area to exactly kMaxValueArea.
    const std::string fits(kMaxValueArea - used - 1, 'a');
    EXPECT_EQ(setText(*m, "t", 2, fits), static_cast<int>(fits.size() + 1));
    EXPECT_EQ(m->usedBytes(), kMaxValueArea);
    // It grew by the shortfall plus 4096 bytes in one step.
    EXPECT_EQ(m->capacity(), kMaxValueArea + kInitialValueArea);
    EXPECT_EQ(getText(*m, "t", 2)->size(), fits.size());
    // A BYTE needs one more byte, which no longer fits, and the text already written stays whole.
    EXPECT_EQ(setNumber(*m, "b", 1, 1), -1);
    EXPECT_EQ(newReports(), std::vector<std::string>{"    TEDAG004 $"});
    EXPECT_EQ(getText(*m, "t", 2)->size(), fits.size());
}

TEST_F(Messages, CreationByUnknownNamesOrNumbersIsReported) {
    EXPECT_EQ(createMessage(context, "NOPE", "Stream"), nullptr);
    // "mt" finds the class because class names match in any case, so the failure reported is for
    // the type.
    EXPECT_EQ(createMessage(context, "mt", "Nope"), nullptr);
    EXPECT_EQ(createMessageByNumber(context, 30000, 99), nullptr);
    EXPECT_EQ(createMessageByNumber(context, -30000, 1), nullptr);
    EXPECT_EQ(newReports(),
              (std::vector<std::string>{"    TEDAG010  (NOPE) $", "    TEDAG011  (Nope) $",
                                        "    TEDAG018  (30000, 99) $", "    TEDAG018  (-30000, 1) $"}));
    // Class 53, type 1 is the DNS Query. A new message has no connection and sequence 0, and
    // freeMessage takes its ownership.
    MessagePtr query = createMessageByNumber(context, 53, 1);
    ASSERT_NE(query, nullptr);
    EXPECT_EQ(query->type().name(), "Query");
    EXPECT_EQ(query->messageClass().name(), "DNS");
    EXPECT_EQ(query->connection(), nullptr);
    EXPECT_EQ(query->sequenceId(), 0);
    freeMessage(std::move(query));
}

TEST_F(Messages, CreationStampsTheLocalTime) {
    const std::time_t before = std::time(nullptr);
    MessagePtr m = make("DG", "GetDir");
    std::tm local{};
    // The local time is taken just before creation. tm_year counts from 1900 and tm_yday from 0,
    // hence +1900 and +1.
    localtime_r(&before, &local);
    const TimeStamp expected =
        makeTimeStamp(local.tm_year + 1900, local.tm_yday + 1, local.tm_hour, local.tm_min, local.tm_sec);
    EXPECT_EQ(m->stamps().created.date, expected.date);
    EXPECT_LE(m->stamps().created.time - expected.time, 100u);  // the same second, or a few later
    EXPECT_EQ(m->stamps().notBefore, TimeStamp{});
}

struct StampCase {
    int year, yearDay, hour, minute, second;
    TimeStamp expected;
};

// Lets gtest print a case as year-day in failure messages.
void PrintTo(const StampCase& c, std::ostream* out) {
    *out << c.year << "-" << c.yearDay;
}

class TimeStamps : public testing::TestWithParam<StampCase> {};

TEST_P(TimeStamps, CountYearsFrom1990AndDaysFromOne) {
    const auto& c = GetParam();
    EXPECT_EQ(makeTimeStamp(c.year, c.yearDay, c.hour, c.minute, c.second), c.expected);
}

// The date is (year - 1990) * 1000 + day of year, so 2024 day 366 gives 34 * 1000 + 366 = 34366.
// The time is hhmmss as a number, so 9:05:07 gives 90507.
INSTANTIATE_TEST_SUITE_P(Messages, TimeStamps,
                         testing::Values(StampCase{1990, 1, 0, 0, 0, {1, 0}},
                                         StampCase{2024, 366, 23, 59, 59, {34366, 235959}},
                                         StampCase{2000, 45, 9, 5, 7, {10045, 90507}}));

TEST(FileValues, PackIntoTwoHundredFiftyOneBytes) {
    FileValue f;
    f.setSource(std::string(130, 's'));  // cut to its 120 bytes
    f.setDestination("dest");
    f.sourceKind = 'A';
    f.destinationKind = 'B';
    f.fileType = 'T';
    f.size = 0x01020304;
    f.status = 0x0A0B0C0D;
    // The extra byte set to 0xEE shows that packing writes no more than kFileValueSize bytes.
    std::uint8_t packed[kFileValueSize + 1];
    packed[kFileValueSize] = 0xEE;
    packFileValue(f, packed);
    // Source at 0 and destination at 120, each 120 bytes padded with NUL, then three kind bytes at
    // 240 to 242. Size is at 243 and status at 247, ending at 251.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(packed), 120), std::string(120, 's'));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(packed + 120), 5), std::string("dest\0", 5));
    EXPECT_EQ(packed[240], 'A');
    EXPECT_EQ(packed[241], 'B');
    EXPECT_EQ(packed[242], 'T');
    std::uint32_t size, status;
    // memcpy into native integers matches, so both numbers are stored in host byte order.
    std::memcpy(&size, packed + 243, 4);
    std::memcpy(&status, packed + 247, 4);
    EXPECT_EQ(size, 0x01020304u);
    EXPECT_EQ(status, 0x0A0B0C0Du);
    EXPECT_EQ(packed[kFileValueSize], 0xEE);

    const FileValue back = unpackFileValue(packed);
    EXPECT_EQ(back.source(), std::string(120, 's'));  // no NUL inside the 120 bytes: bounded anyway
    EXPECT_EQ(back.destination(), "dest");
    EXPECT_EQ(back.size, f.size);
    // A file type of 'T' counts as both text mode and translated.
    EXPECT_TRUE(back.isTextMode());
    EXPECT_TRUE(back.isTranslated());
}

struct SizeCase {
    const char* label;
    const char* cls;
    const char* type;
    std::function<void(Message&)> fill;
    std::int64_t size;
};

class EncodedSizes : public Messages, public testing::WithParamInterface<SizeCase> {};

TEST_P(EncodedSizes, CountEveryValueOnTheWire) {
    MessagePtr m = make(GetParam().cls, GetParam().type);
    GetParam().fill(*m);
    // Without file content the result is the same number that the message's expectedSize then
    // holds.
    EXPECT_EQ(encodedSize(*m, false), GetParam().size);
    EXPECT_EQ(m->expectedSize(), static_cast<std::uint32_t>(GetParam().size));
}

// Each size is written as a sum of field terms, so a change to one field's wire size shows in one
// term. The HTTP body counts its length of 100 though its data pointer is null, and the file value
// counts its 251 packed bytes.
INSTANTIATE_TEST_SUITE_P(Messages, EncodedSizes,
                         testing::Values(SizeCase{"no_fields", "DB", "CancelStatement", [](Message&) {}, 0},
                                         SizeCase{"file_reply", "DG", "FileReply",
                                                  [](Message& m) {
                                                      setText(m, "Command", 1, "GET");
                                                      setText(m, "FileName", 1, "a.txt");
                                                  },
                                                  4 + 4 + 6 + 2 + 2 + 4},
                                         SizeCase{"list_reply_presets", "POP", "List_Reply", [](Message&) {},
                                                  4 + 1 + 1 + 1 + 4 + 240 + 240 + 4 + 4},
                                         SizeCase{"http_request", "HTTP", "Request",
                                                  [](Message& m) {
                                                      setText(m, "Host", 1, "example.org");
                                                      BufferValue body{100, 't', nullptr};
                                                      setBuffer(m, "Content", 1, body);
                                                  },
                                                  41 + 11 + 5 + 100},
                                         SizeCase{"char_counts_once", "DG", "GetFiles", [](Message&) {},
                                                  1 + 4 + 1 + 1 + 1 + 1 + 1},
                                         SizeCase{"file_without_content", "DG", "SendFile", [](Message&) {},
                                                  1 + 4 + 2 + 2 + 251}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(Messages, SizeWithFileContentMeasuresTheSource) {
    // The source names below are relative, and only files in dir() are created.
    meridan::textfile::replaceBytes(dir() / "bin.dat", std::string(1000, '\n'));
    meridan::textfile::replaceBytes(dir() / "text.txt", "a\r\nb\r\nc");

    auto sizeOf = [&](const char* source, char type) {
        MessagePtr m = make("DG", "SendFile");
        FileValue f;
        f.setSource(source);
        f.fileType = type;
        f.sourceKind = 'L';
        // With content, the file's measured size is added to the fixed part and written into the
        // value's size.
        setFile(*m, "File", 1, f);
        const std::int64_t size = encodedSize(*m, true);
        return std::make_pair(size, *getFile(*m, "File", 1));
    };
    // The SendFile sum from the file_without_content case.
    const std::int64_t fixed = 1 + 4 + 2 + 2 + 251;

    auto [binary, binaryFile] = sizeOf("bin.dat", 'B');
    EXPECT_EQ(binary, fixed + 1000);
    EXPECT_EQ(binaryFile.size, 1000u);
    // Text mode: CR LF counts as one byte.
    auto [text, textFile] = sizeOf("text.txt", 't');
    // "a\r\nb\r\nc" is 7 bytes, and each of its two CRLF counts as one, giving 5.
    EXPECT_EQ(text, fixed + 5);
    EXPECT_EQ(textFile.size, 5u);
    // Translated binary access ('G') is measured as bytes.
    EXPECT_EQ(sizeOf("text.txt", 'G').first, fixed + 7);
    EXPECT_TRUE(newReports().empty());

    // A missing source adds nothing, sets size 0 and stores ENOENT as the status, and reports the
    // name together with both kinds.
    auto [missing, missingFile] = sizeOf("absent.bin", 'B');
    EXPECT_EQ(missing, fixed);
    EXPECT_EQ(missingFile.size, 0u);
    EXPECT_EQ(missingFile.status, static_cast<std::uint32_t>(ENOENT));
    EXPECT_EQ(newReports(), std::vector<std::string>{"    TEDAG030  (absent.bin, b, L) $"});
}

}  // namespace
