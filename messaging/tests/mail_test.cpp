/*
 * Tests the mail codecs: splitting address lists, formatting dates, base64 in lines, stuffing SMTP
 * data blocks, composing a whole message from a MailRequest, and parsing a message back. The
 * composition tests share simpleRequest and the fixed kDate, so the Date header can be compared as
 * text. IsReadBackWhole passes composeMail's output to parseMail, checking that subjects, address
 * lists and attachment names survive the trip. The table tests name each instance through labelOf.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codec/mailparse.h"
#include "codec/mime.h"

namespace {

using namespace meridan::messaging;

// gtest allows only letters, digits and underscores in test names, which is why every label uses
// underscores.
template <typename Case>
std::string labelOf(const testing::TestParamInfo<Case>& info) {
    return info.param.label;
}

struct AddressCase {
    const char* label;
    std::string list;
    std::vector<std::pair<std::string, std::string>> entries;  // display, address
};

class AddressLists : public testing::TestWithParam<AddressCase> {};

// Commas and semicolons both separate entries. A display name keeps its quotes, and a list of
// separators alone gives no entries.
TEST_P(AddressLists, SplitAtSeparatorsOutsideQuotesAndBrackets) {
    std::vector<std::pair<std::string, std::string>> entries;
    for (const MailAddress& a : parseAddressList(GetParam().list))
        entries.emplace_back(a.display, a.address);
    EXPECT_EQ(entries, GetParam().entries);
}

INSTANTIATE_TEST_SUITE_P(
    Lists, AddressLists,
    testing::Values(AddressCase{"plain", "a@x", {{"", "a@x"}}},
                    AddressCase{"mixed_separators",
                                "Anna <a@x>, b@y; <c@z>",
                                {{"Anna", "a@x"}, {"", "b@y"}, {"", "c@z"}}},
                    AddressCase{"comma_in_quotes", "\"Doe, John\" <j@x>", {{"\"Doe, John\"", "j@x"}}},
                    AddressCase{"comma_in_brackets", "<odd,box@x>", {{"", "odd,box@x"}}},
                    AddressCase{"only_separators", " , ;", {}}),
    labelOf<AddressCase>);

struct DateCase {
    const char* label;
    MailDate date;
    const char* text;
};

class MailDates : public testing::TestWithParam<DateCase> {};

TEST_P(MailDates, HaveAFourDigitYearAndANumericZone) {
    EXPECT_EQ(formatMailDate(GetParam().date), GetParam().text);
}

// The last field is the zone in minutes, so 60 prints +0100 and -330 prints -0530. The fourth
// field picks the weekday name: 1 gives Mon, 2 Tue and 5 Fri.
INSTANTIATE_TEST_SUITE_P(
    Dates, MailDates,
    testing::Values(
        DateCase{"east", {2024, 2, 5, 1, 14, 3, 9, 60}, "Mon, 05 Feb 2024 14:03:09 +0100"},
        DateCase{"west_half_hour", {1999, 12, 31, 5, 23, 59, 59, -330}, "Fri, 31 Dec 1999 23:59:59 -0530"},
        DateCase{"utc", {2030, 1, 1, 2, 0, 0, 0, 0}, "Tue, 01 Jan 2030 00:00:00 +0000"}),
    labelOf<DateCase>);

TEST(Base64Lines, EncodeKnownVectorsInLinesOf76) {
    const std::pair<std::string, std::string> vectors[] = {
        {"", ""},
        {"f", "Zg==\r\n"},
        {"fo", "Zm8=\r\n"},
        {"foo", "Zm9v\r\n"},
        {"foob", "Zm9vYg==\r\n"},
        {"fooba", "Zm9vYmE=\r\n"},
        {"foobar", "Zm9vYmFy\r\n"},
    };
    // One or two leftover bytes are padded with = to a group of four. Each non-empty output ends
    // in CRLF, while empty input gives an empty string with no CRLF.
    for (const auto& [bytes, encoded] : vectors)
        EXPECT_EQ(base64Lines(bytes), encoded) << bytes;

    // 256 bytes make 86 groups of four characters, 344 in all. Four lines of 76 use 304 of them,
    // leaving 40 for the last line.
    std::string bytes;
    for (int i = 0; i < 256; ++i)
        bytes.push_back(static_cast<char>(i));
    const std::string encoded = base64Lines(bytes);
    std::vector<std::size_t> lengths;
    // at is the start of a line and end is its CRLF. The loop stops when no CRLF is left, so the
    // lengths leave out the line breaks.
    for (std::size_t at = 0, end; (end = encoded.find("\r\n", at)) != std::string::npos; at = end + 2)
        lengths.push_back(end - at);
    EXPECT_EQ(lengths, (std::vector<std::size_t>{76, 76, 76, 76, 40}));
    EXPECT_TRUE(encoded.ends_with("\r\n"));
}

struct DataCase {
    const char* label;
    std::string text;
    std::string block;
};

class DataBlocks : public testing::TestWithParam<DataCase> {};

TEST_P(DataBlocks, EndEveryLineWithCrLfAndDoubleLeadingDots) {
    EXPECT_EQ(dataBlock(GetParam().text), GetParam().block);
}

// CRLF, a bare LF and a bare CR each become one CRLF: "a\nb\rc\n\nd" gives the lines a, b, c, an
// empty line, and d. A last line without an end gets CRLF, and a leading dot is doubled. The block
// always ends with ".\r\n", so even empty text gives just that terminator.
INSTANTIATE_TEST_SUITE_P(
    Texts, DataBlocks,
    testing::Values(DataCase{"empty", "", ".\r\n"}, DataCase{"no_line_end", "a", "a\r\n.\r\n"},
                    DataCase{"crlf_kept", "a\r\nb\r\n", "a\r\nb\r\n.\r\n"},
                    DataCase{"bare_cr_and_lf", "a\nb\rc\n\nd", "a\r\nb\r\nc\r\n\r\nd\r\n.\r\n"},
                    DataCase{"leading_dots", ".x\n..y\r.\r\nmid.dot",
                             "..x\r\n...y\r\n..\r\nmid.dot\r\n.\r\n"}),
    labelOf<DataCase>);

// A valid request whose To holds a quoted display name containing a comma. Each refusal case
// changes one part of it.
MailRequest simpleRequest() {
    MailRequest r;
    r.from = "Anna Smith <anna@example.org>";
    r.to = "bob@example.net, \"Doe, J\" <j@example.com>";
    r.cc = "carl@example.org";
    r.bcc = "secret@example.org";
    r.subject = "Report";
    r.object = "Hello\r\n";
    return r;
}

// The same values as the "east" date case, so the Date header expected below is known.
const MailDate kDate{2024, 2, 5, 1, 14, 3, 9, 60};

struct RefusalCase {
    const char* label;
    // A plain function pointer, which the captureless lambdas below convert to.
    void (*change)(MailRequest&);
    const char* refusal;
};

class MailRefusals : public testing::TestWithParam<RefusalCase> {};

TEST_P(MailRefusals, ComposeNothing) {
    MailRequest request = simpleRequest();
    GetParam().change(request);
    const Composition composition = composeMail(request, kDate);
    EXPECT_FALSE(composition.mail);
    // Only the start of the refusal is compared, so the text may go on after the expected prefix.
    EXPECT_EQ(composition.refusal.substr(0, std::string(GetParam().refusal).size()), GetParam().refusal);
}

// A CR or LF in From, To, Cc, Bcc or Subject is refused rather than written. A To made only of
// separators counts as no To, and a path that cannot be read is refused with the path named.
INSTANTIATE_TEST_SUITE_P(
    Requests, MailRefusals,
    testing::Values(
        RefusalCase{"no_from", [](MailRequest& r) { r.from.clear(); }, "no From"},
        RefusalCase{"no_to", [](MailRequest& r) { r.to = " ; "; }, "no To"},
        RefusalCase{"from_line_break", [](MailRequest& r) { r.from += "\r\nBcc: x@y"; },
                    "line break in From"},
        RefusalCase{"to_line_break", [](MailRequest& r) { r.to += "\n"; }, "line break in To"},
        RefusalCase{"cc_line_break", [](MailRequest& r) { r.cc = "a@b\rX: y"; }, "line break in Cc"},
        RefusalCase{"bcc_line_break", [](MailRequest& r) { r.bcc = "a@b\n"; }, "line break in Bcc"},
        RefusalCase{"subject_line_break", [](MailRequest& r) { r.subject = "Hi\r\nX-Evil: 1"; },
                    "line break in Subject"},
        RefusalCase{"attachment_unread", [](MailRequest& r) { r.attachmentPath = "/no/such/file"; },
                    "attachment cannot be read: /no/such/file"}),
    labelOf<RefusalCase>);

TEST(MailComposition, AddressesEveryRecipientButShowsNoBcc) {
    const Composition composition = composeMail(simpleRequest(), kDate);
    ASSERT_TRUE(composition.mail) << composition.refusal;
    const ComposedMail& mail = *composition.mail;
    EXPECT_EQ(mail.sender, "anna@example.org");
    // The sender is the bare address of From. The recipients are To, Cc and Bcc in that order, yet
    // the Bcc address appears nowhere in the text.
    EXPECT_EQ(mail.recipients, (std::vector<std::string>{"bob@example.net", "j@example.com",
                                                         "carl@example.org", "secret@example.org"}));
    EXPECT_EQ(mail.text.find("secret"), std::string::npos);
    const std::size_t headerEnd = mail.text.find("\r\n\r\n");
    ASSERT_NE(headerEnd, std::string::npos);
    // The header ends at the first empty line. Keeping its last CRLF lets every header be searched
    // with CRLF on both sides.
    const std::string header = mail.text.substr(0, headerEnd + 2);
    EXPECT_NE(header.find("\r\nDate: Mon, 05 Feb 2024 14:03:09 +0100\r\n"), std::string::npos) << header;
    // In To, a bare address is rewritten inside angle brackets while a display name keeps its
    // quotes.
    EXPECT_NE(header.find("\r\nTo: <bob@example.net>, \"Doe, J\" <j@example.com>\r\n"), std::string::npos)
        << header;
    // Even without an attachment the body opens with the MIME preamble, so the mail is sent as
    // multipart.
    EXPECT_EQ(mail.text.substr(headerEnd + 4, 44), "This is a multi-part message in MIME format.");
}

// What the composer writes, its reader reads back: a Subject outside ASCII in several encoded words, the
// address lists, and attachment names that need quoting or the extended form.
TEST(MailComposition, IsReadBackWhole) {
    const std::string subjects[] = {"Quarterly report",
                                    "Grüße aus Köln – Überblick über die Zahlen des Jahres €"};
    const std::string attachments[] = {"dir/report \"Q1\" final.bin", "/tmp/Übersicht 2024.txt"};
    for (const std::string& subject : subjects) {
        for (const std::string& path : attachments) {
            MailRequest request = simpleRequest();
            request.subject = subject;
            request.attachmentPath = path;
            // The explicit length of 10 keeps the NUL and the 0xFF bytes. Composition succeeds
            // with the data given for paths that are not read back as files.
            request.attachmentData = std::string("\x00\x01\xff binary", 10);
            const Composition composition = composeMail(request, kDate);
            ASSERT_TRUE(composition.mail) << composition.refusal;
            const RetrievedMail mail = parseMail(composition.mail->text);
            EXPECT_EQ(mail.subject, subject);
            EXPECT_EQ(mail.from, "Anna Smith <anna@example.org>");
            // Display names survive parsing, and Bcc comes back empty because the composer left it
            // out.
            EXPECT_EQ(mail.to, (std::vector<std::string>{"bob@example.net", "\"Doe, J\" <j@example.com>"}));
            EXPECT_EQ(mail.cc, std::vector<std::string>{"carl@example.org"});
            EXPECT_TRUE(mail.bcc.empty());
            EXPECT_EQ(mail.date, "Mon, 05 Feb 2024 14:03:09 +0100");
            // The name read back is the part after the last slash, or the whole path when there is
            // none, since npos + 1 wraps to 0.
            EXPECT_EQ(mail.attachments, std::vector<std::string>{path.substr(path.find_last_of('/') + 1)});
        }
    }
}

struct HeaderTextCase {
    const char* label;
    std::string raw;
    std::string text;
};

class HeaderTexts : public testing::TestWithParam<HeaderTextCase> {};

TEST_P(HeaderTexts, DecodeEncodedWords) {
    EXPECT_EQ(decodeHeaderText(GetParam().raw), GetParam().text);
}

// Both B and Q words are decoded, and in Q an underscore is a space. Charset names match in any
// case, and ISO-8859-1 text comes out as UTF-8. Blanks between two encoded words are dropped but
// kept beside plain text. A word with an unknown encoding letter is left as written.
INSTANTIATE_TEST_SUITE_P(
    Texts, HeaderTexts,
    testing::Values(HeaderTextCase{"plain", "Hello  world", "Hello  world"},
                    HeaderTextCase{"base64", "=?UTF-8?B?R3LDvMOfZQ==?=", "Grüße"},
                    HeaderTextCase{"quoted_with_underscores", "=?utf-8?q?a_b=3Dc?=", "a b=c"},
                    HeaderTextCase{"blanks_between_words_go", "=?UTF-8?Q?a?= \t =?UTF-8?Q?b?=", "ab"},
                    HeaderTextCase{"blanks_beside_text_stay", "x =?UTF-8?Q?a?= y", "x a y"},
                    HeaderTextCase{"latin1", "=?ISO-8859-1?Q?K=F6ln?=", "Köln"},
                    HeaderTextCase{"broken_word_kept", "=?UTF-8?X?abc?=", "=?UTF-8?X?abc?="}),
    labelOf<HeaderTextCase>);

TEST(RetrievedMails, UnfoldHeadersAndFindNestedAttachments) {
    const std::string text =
        "Received: from x\r\n"
        "SUBJECT: a long\r\n"
        "  subject\r\n"
        "to: one@x,\r\n"
        "\ttwo@y\r\n"
        "To: Three <three@z>\r\n"
        "Date: Tue, 06 Feb 2024 10:00:00 +0000\r\n"
        "Content-Type: multipart/mixed; boundary=\"outer\"\r\n"
        "\r\n"
        "preamble\r\n"
        "--outer\r\n"
        "Content-Type: multipart/alternative; boundary=inner\r\n"
        "\r\n"
        "--inner\r\n"
        "Content-Type: text/plain\r\n"
        "\r\n"
        "text\r\n"
        "--inner--\r\n"
        "--outer\r\n"
        "Content-Type: application/pdf; name=\"a.pdf\"\r\n"
        "\r\n"
        "JVBERi0=\r\n"
        "--outer\r\n"
        "Content-Disposition: attachment; filename*=UTF-8''K%C3%B6ln.txt\r\n"
        "\r\n"
        "x\r\n"
        "--outer--\r\n";
    // The header names here are matched in any case, such as SUBJECT and to, and a folded line's
    // break and leading blanks become one space. Several To headers are merged into one list.
    // Nested multiparts are walked, and names come from Content-Type name= or from the
    // percent-encoded filename* form. A missing From gives an empty string.
    const RetrievedMail mail = parseMail(text);
    EXPECT_EQ(mail.subject, "a long subject");
    EXPECT_EQ(mail.to, (std::vector<std::string>{"one@x", "two@y", "Three <three@z>"}));
    EXPECT_EQ(mail.date, "Tue, 06 Feb 2024 10:00:00 +0000");
    EXPECT_EQ(mail.attachments, (std::vector<std::string>{"a.pdf", "Köln.txt"}));
    // The body is everything after the header, preamble included.
    EXPECT_EQ(mail.body.substr(0, 10), "preamble\r\n");
    EXPECT_TRUE(mail.from.empty());
}

}  // namespace
