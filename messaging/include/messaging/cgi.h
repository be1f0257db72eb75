#pragma once
// Capture of a CGI request for a program that a web server runs as a CGI script. It is an explicit call,
// never part of initialize, and does nothing unless GATEWAY_INTERFACE says CGI. It keeps the standard CGI
// variables that are set, the cookies of HTTP_COOKIE and the request's parameters: from QUERY_STRING for
// GET (and HEAD), from standard input for POST with "application/x-www-form-urlencoded" or
// "multipart/form-data" bodies (methods and types compared without regard to case). A body is read to
// exactly CONTENT_LENGTH bytes, and only when that is within a cap.
//
// Values are decoded from '+' and %XX; an escape that is not two hexadecimal digits is kept as it is. An
// uploaded file's client name is data: only its last part (after the last '/' or '\\') is kept, and
// nothing here ever uses it as a path.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace meridan::messaging {

inline constexpr std::size_t kDefaultCgiBodyLimit = 1024 * 1024;

// The standard variables a capture keeps (those that are set).
inline constexpr const char* kCgiVariables[] = {
    "SERVER_SOFTWARE", "SERVER_NAME",    "SERVER_PROTOCOL", "SERVER_PORT",     "REQUEST_METHOD",
    "QUERY_STRING",    "PATH_INFO",      "PATH_TRANSLATED", "SCRIPT_NAME",     "GATEWAY_INTERFACE",
    "AUTH_TYPE",       "REMOTE_HOST",    "REMOTE_ADDR",     "REMOTE_USER",     "REMOTE_IDENT",
    "CONTENT_TYPE",    "CONTENT_LENGTH", "HTTP_ACCEPT",     "HTTP_USER_AGENT", "HTTP_REFERER",
    "HTTP_COOKIE"};

using NameValues = std::vector<std::pair<std::string, std::string>>;

struct CgiUpload {
    std::string field;        // the form field's name
    std::string fileName;     // the client's file name, last part only; never a path here
    std::string contentType;  // as the client gave it, possibly empty
    std::string data;
};

struct CgiRequest {
    NameValues variables;   // in the order of kCgiVariables
    NameValues cookies;     // in the order of HTTP_COOKIE
    NameValues parameters;  // in the order they came; a name may repeat
    std::vector<CgiUpload> uploads;

    // The first value of that name (exact comparison), or null.
    const std::string* variable(std::string_view name) const;
    const std::string* cookie(std::string_view name) const;
    const std::string* parameter(std::string_view name) const;
    std::vector<std::string> parameterValues(std::string_view name) const;
};

enum class CgiStatus {
    NotCgi,        // GATEWAY_INTERFACE does not say CGI: nothing was read
    Captured,      // everything there was is in the request
    BodyTooLarge,  // CONTENT_LENGTH beyond the cap: the body was not read
    BodyShort,     // standard input ended before CONTENT_LENGTH bytes: the body was not used
    BadLength,     // a POST without a usable CONTENT_LENGTH
    BadBody,       // a body that is not the form its type says (or a type this capture does not read)
};

struct CgiCapture {
    CgiStatus status = CgiStatus::NotCgi;
    CgiRequest request;  // variables and cookies are there whatever the body's fate
};

struct CgiSettings {
    std::size_t maxBody = kDefaultCgiBodyLimit;
};

// Where a capture reads from; the process's environment and standard input unless a test gives others.
struct CgiSource {
    std::function<std::optional<std::string>(const char* name)> variable;
    // Reads up to n bytes into the buffer; 0 at the end of the input.
    std::function<std::size_t(char* buffer, std::size_t n)> read;
};
CgiSource processCgiSource();

CgiCapture captureCgi(const CgiSettings& settings = {}, const CgiSource& source = processCgiSource());

// The pieces, pure functions over text.
// '+' as a space and %XX as its byte; an escape that is not two hexadecimal digits stays as it is.
std::string decodeFormComponent(std::string_view text);
// "a=1&b=2&c" (names and values decoded; empty pieces skipped; a name without '=' has an empty value).
NameValues parseFormEncoded(std::string_view text);
// "a=1; b=2" as HTTP_COOKIE gives it; names and values trimmed of spaces, not decoded.
NameValues parseCookies(std::string_view header);
// The boundary of a "multipart/form-data; boundary=..." type (quoted or not), or nothing.
std::optional<std::string> multipartBoundary(std::string_view contentType);
// The parts of a multipart body: plain fields into `parameters`, files into `uploads`. False for a body
// that is not well formed (what was parsed before the fault stays).
bool parseMultipart(std::string_view body, std::string_view boundary, NameValues& parameters,
                    std::vector<CgiUpload>& uploads);

}  // namespace meridan::messaging
