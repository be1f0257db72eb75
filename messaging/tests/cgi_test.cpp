/*
 * Tests captureCgi without a web server. FakeRequest hands it CGI variables and a standard input
 * read a few bytes at a time, and counts the bytes taken so each test can check how far the body
 * was read. The tests cover refusal outside CGI, query strings and cookies on a GET, exact body
 * lengths, a table of body limits and faults, and multipart parsing. Multipart parsing is tested
 * both through captureCgi and through parseMultipart and multipartBoundary directly.
 */
#include "messaging/cgi.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

using namespace meridan::messaging;

namespace {

// A request as a web server would hand it over: its variables and its standard input.
struct FakeRequest {
    std::map<std::string, std::string> variables;
    std::string input;
    // Bytes handed out so far; the tests compare this with what captureCgi should have consumed.
    std::size_t read = 0;

    // Both lambdas capture this, so the FakeRequest must outlive every use of the returned source.
    CgiSource source() {
        CgiSource s;
        // An absent name gives nullopt, which is how a test drops CONTENT_LENGTH.
        s.variable = [this](const char* name) -> std::optional<std::string> {
            const auto it = variables.find(name);
            return it == variables.end() ? std::nullopt : std::optional<std::string>(it->second);
        };
        s.read = [this](char* buffer, std::size_t n) {
            // A few bytes at a time, as a pipe may give them.
            const std::size_t take = std::min({n, input.size() - read, std::size_t{7}});
            input.copy(buffer, take, read);
            read += take;
            return take;
        };
        return s;
    }
};

// The length is given apart from the body so a test can claim fewer or more bytes than the input
// holds.
FakeRequest post(const std::string& type, const std::string& body, std::size_t length) {
    FakeRequest r;
    r.variables = {{"GATEWAY_INTERFACE", "CGI/1.1"},
                   {"REQUEST_METHOD", "POST"},
                   {"CONTENT_TYPE", type},
                   {"CONTENT_LENGTH", std::to_string(length)}};
    r.input = body;
    return r;
}

const std::string kBoundary = "----Boundary7MA4YWxk";

std::string multipart(const std::string& parts) {
    return parts + "--" + kBoundary + "--\r\n";
}

// Builds one part: delimiter, disposition header, optional Content-Type, a blank line, then the
// content and its CRLF. multipart adds the close delimiter after the parts.
std::string part(const std::string& disposition, const std::string& content, const std::string& type = "") {
    return "--" + kBoundary + "\r\nContent-Disposition: " + disposition + "\r\n" +
           (type.empty() ? "" : "Content-Type: " + type + "\r\n") + "\r\n" + content + "\r\n";
}

// A GATEWAY_INTERFACE other than CGI/1.1 must stop the capture before any input is read or any
// variable copied.
TEST(CgiCapture, OutsideACgiRunNothingIsRead) {
    FakeRequest r;
    r.variables = {{"REQUEST_METHOD", "POST"}, {"CONTENT_LENGTH", "3"}, {"GATEWAY_INTERFACE", "FastCGI/1"}};
    r.input = "a=1";
    const CgiCapture c = captureCgi({}, r.source());
    EXPECT_EQ(c.status, CgiStatus::NotCgi);
    EXPECT_EQ(r.read, 0u);
    EXPECT_TRUE(c.request.variables.empty());
}

TEST(CgiCapture, GetTakesTheQueryStringVariablesAndCookies) {
    FakeRequest r;
    r.variables = {{"GATEWAY_INTERFACE", "CGI/1.1"},
                   {"REQUEST_METHOD", "get"},
                   {"QUERY_STRING", "name=J%C3%BCrgen+M&bad=100%&odd=%zz%4&flag&&name=second"},
                   {"HTTP_COOKIE", "session=abc%3D; theme = dark ;empty="},
                   {"REMOTE_ADDR", "127.0.0.1"},
                   {"UNRELATED", "x"}};
    r.input = "ignored";
    const CgiCapture c = captureCgi({}, r.source());
    EXPECT_EQ(c.status, CgiStatus::Captured);
    EXPECT_EQ(r.read, 0u) << "a GET reads no body";
    // Query items keep their order and their duplicates. Malformed escapes such as "100%" and
    // "%zz%4" stay literal, a name without '=' gets an empty value, and the empty item between
    // "&&" is dropped. The lowercase "get" is still taken as a GET.
    EXPECT_EQ(c.request.parameters, (NameValues{{"name", "J\xC3\xBCrgen M"},
                                                {"bad", "100%"},
                                                {"odd", "%zz%4"},
                                                {"flag", ""},
                                                {"name", "second"}}));
    EXPECT_EQ(c.request.parameterValues("name"), (std::vector<std::string>{"J\xC3\xBCrgen M", "second"}));
    // Cookie values are not percent-decoded, blanks around names and values are trimmed, and an
    // empty value is kept.
    EXPECT_EQ(c.request.cookies, (NameValues{{"session", "abc%3D"}, {"theme", "dark"}, {"empty", ""}}));
    ASSERT_NE(c.request.variable("REMOTE_ADDR"), nullptr);
    EXPECT_EQ(*c.request.variable("REMOTE_ADDR"), "127.0.0.1");
    EXPECT_EQ(c.request.variable("UNRELATED"), nullptr) << "only the standard variables";
    EXPECT_EQ(c.request.variables.front().first, "REQUEST_METHOD") << "in the standard order";
}

TEST(CgiCapture, PostReadsExactlyItsLengthAndNotBeyond) {
    // CONTENT_LENGTH is 7 while the input holds 11 bytes, so exactly "a=1&b=2" is read; the
    // charset parameter does not stop form decoding.
    FakeRequest r = post("application/x-www-form-urlencoded; charset=UTF-8", "a=1&b=2&c=3", 7);
    const CgiCapture c = captureCgi({}, r.source());
    EXPECT_EQ(c.status, CgiStatus::Captured);
    EXPECT_EQ(c.request.parameters, (NameValues{{"a", "1"}, {"b", "2"}}));
    EXPECT_EQ(r.read, 7u);
}

// A part whose body never ends with the close delimiter.
const std::string kOpenPart = part("form-data; name=\"a\"", "1");

// One row of the limits table: the body, its claimed length and the cap, with the status and the
// byte count that captureCgi must end with.
struct BodyCase {
    const char* label;
    std::string type;
    std::string body;
    std::string length;  // CONTENT_LENGTH as given
    std::size_t cap;
    CgiStatus status;
    std::size_t read;  // bytes taken from standard input
};

class CgiBodies : public testing::TestWithParam<BodyCase> {};

TEST_P(CgiBodies, EndWithTheirStatus) {
    const BodyCase& c = GetParam();
    // The length 0 is replaced at once; an empty length field removes CONTENT_LENGTH to test a
    // missing one.
    FakeRequest r = post(c.type, c.body, 0);
    if (c.length.empty())
        r.variables.erase("CONTENT_LENGTH");
    else
        r.variables["CONTENT_LENGTH"] = c.length;
    r.variables["HTTP_COOKIE"] = "kept=1";
    // The case's cap is passed in place of the {} that the other tests use for the default.
    const CgiCapture capture = captureCgi({c.cap}, r.source());
    EXPECT_EQ(capture.status, c.status);
    EXPECT_EQ(r.read, c.read);
    EXPECT_EQ(capture.request.cookies.size(), 1u) << "variables and cookies whatever the body";
}

// A length over the cap or a bad length field reads nothing, and a short input reads what there
// is. A body of an unread type or a bad multipart is read in full before BadBody. Each label
// becomes its test's name.
INSTANTIATE_TEST_SUITE_P(
    Limits, CgiBodies,
    testing::Values(
        BodyCase{"within_cap", "application/x-www-form-urlencoded", std::string(100, 'a'), "100", 100,
                 CgiStatus::Captured, 100},
        BodyCase{"beyond_cap", "application/x-www-form-urlencoded", std::string(101, 'a'), "101", 100,
                 CgiStatus::BodyTooLarge, 0},
        BodyCase{"default_cap", "application/x-www-form-urlencoded", "",
                 std::to_string(kDefaultCgiBodyLimit + 1), kDefaultCgiBodyLimit, CgiStatus::BodyTooLarge, 0},
        BodyCase{"input_ends_early", "application/x-www-form-urlencoded", "a=1", "10", 100,
                 CgiStatus::BodyShort, 3},
        BodyCase{"no_length", "application/x-www-form-urlencoded", "a=1", "", 100, CgiStatus::BadLength, 0},
        BodyCase{"negative_length", "application/x-www-form-urlencoded", "a=1", "-3", 100,
                 CgiStatus::BadLength, 0},
        BodyCase{"length_with_junk", "application/x-www-form-urlencoded", "a=1", "3x", 100,
                 CgiStatus::BadLength, 0},
        BodyCase{"huge_length", "application/x-www-form-urlencoded", "a=1", "99999999999999999999999", 100,
                 CgiStatus::BadLength, 0},
        BodyCase{"type_not_read", "text/plain", "a=1", "3", 100, CgiStatus::BadBody, 3},
        BodyCase{"multipart_without_boundary", "multipart/form-data", "x", "1", 100, CgiStatus::BadBody, 1},
        BodyCase{"multipart_without_end", "multipart/form-data; boundary=" + kBoundary, kOpenPart,
                 std::to_string(kOpenPart.size()), 100, CgiStatus::BadBody, kOpenPart.size()}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(CgiMultipart, FieldsAndUploadsWithTheClientNameAsDataOnly) {
    const std::string body =
        "preamble to skip\r\n" +
        multipart(part("form-data; name=\"title\"", "Quarterly report") +
                  part("form-data; name=\"doc\"; filename=\"C:\\\\Users\\\\me\\\\..\\\\q3.txt\"",
                       "line 1\r\nline 2", "text/plain") +
                  part("form-data; name=\"bin\"; filename=\"../../etc/passwd\"",
                       std::string("\0\r\n--x\xff", 7), "application/octet-stream") +
                  part("form-data; name=\"quoted \\\"name\\\"\"", "v"));
    // The type is matched whatever its case and the boundary may be quoted, while the preamble
    // before the first delimiter is skipped.
    FakeRequest r = post("Multipart/Form-Data; boundary=\"" + kBoundary + "\"", body, body.size());
    const CgiCapture c = captureCgi({}, r.source());
    ASSERT_EQ(c.status, CgiStatus::Captured);
    EXPECT_EQ(c.request.parameters, (NameValues{{"title", "Quarterly report"}, {"quoted \"name\"", "v"}}));
    // Parts with a filename become uploads, not parameters, and only the last path component of
    // the client's name is kept, after '\\' or '/'.
    ASSERT_EQ(c.request.uploads.size(), 2u);
    EXPECT_EQ(c.request.uploads[0].field, "doc");
    EXPECT_EQ(c.request.uploads[0].fileName, "q3.txt");
    EXPECT_EQ(c.request.uploads[0].contentType, "text/plain");
    EXPECT_EQ(c.request.uploads[0].data, "line 1\r\nline 2");
    EXPECT_EQ(c.request.uploads[1].fileName, "passwd");
    // Binary data holding CRLF, "--" and NUL stays whole, because only the full delimiter ends a
    // part.
    EXPECT_EQ(c.request.uploads[1].data, std::string("\0\r\n--x\xff", 7));
}

TEST(CgiMultipart, AMalformedBodyKeepsWhatCameBefore) {
    NameValues parameters;
    std::vector<CgiUpload> uploads;
    const std::string body = part("form-data; name=\"a\"", "1") + part("attachment; name=\"b\"", "2") + "--" +
                             kBoundary + "--\r\n";
    // The second part's disposition is not form-data, so parsing fails there, but the field of the
    // first part is already stored.
    EXPECT_FALSE(parseMultipart(body, kBoundary, parameters, uploads));
    EXPECT_EQ(parameters, (NameValues{{"a", "1"}}));
    EXPECT_FALSE(parseMultipart("no delimiter at all", kBoundary, parameters, uploads));
    // A delimiter with no blank line ending the headers after it also fails.
    EXPECT_FALSE(parseMultipart("--" + kBoundary + "\r\nno header end", kBoundary, parameters, uploads));
    // A 71-character boundary is refused, one more than the 70 the MIME standard allows, and the
    // boundary is still found after other type parameters.
    EXPECT_FALSE(multipartBoundary("multipart/form-data; boundary=" + std::string(71, 'b')));
    EXPECT_EQ(multipartBoundary("multipart/form-data; charset=x; boundary=abc"), "abc");
}

}  // namespace
