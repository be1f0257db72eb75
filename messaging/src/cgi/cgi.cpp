/*
 * Captures one CGI request through a CgiSource, so the process environment and standard input can
 * be swapped out. captureCgi first checks GATEWAY_INTERFACE, then copies the listed variables and
 * cookies, and then takes parameters from the query string (GET, HEAD) or from a POST body. A body
 * is either URL-encoded or multipart/form-data, and in the multipart case parseMultipart splits it
 * into parts and addPart turns each part into a parameter or an upload. Lookups by name on a
 * captured request are case-sensitive; header names, parameter keys and methods are compared
 * ignoring ASCII case.
 */
#include "messaging/cgi.h"

#include <cstdlib>

#include "messaging/registry.h"
#include "platform/platform.h"

namespace meridan::messaging {

namespace {

// Gives -1 for a non-hex character, so decodeFormComponent can copy a malformed escape literally.
int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Only spaces and tabs are trimmed, not CR or LF.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && sameName(text.substr(0, prefix.size()), prefix);
}

// An exact, case-sensitive comparison where the first pair wins; the pointer points into the list
// and lasts as long as the list is left unchanged.
const std::string* firstOf(const NameValues& list, std::string_view name) {
    for (const auto& [n, v] : list) {
        if (n == name)
            return &v;
    }
    return nullptr;
}

// The value of `key` among the ';'-separated parameters of a header value (quoted or not), or nothing.
std::optional<std::string> headerParameter(std::string_view value, std::string_view key) {
    // Scanning starts after the first ';', so the leading value (such as "form-data") is never
    // taken for a parameter. For example, with key "filename" in `form-data; name="a";
    // filename="x.txt"`, the name parameter is passed over and "x.txt" is returned. A matching key
    // without '=' yields an empty string.
    std::size_t pos = value.find(';');
    while (pos != std::string_view::npos) {
        ++pos;
        while (pos < value.size() && (value[pos] == ' ' || value[pos] == '\t'))
            ++pos;
        // When neither '=' nor ';' follows, nameEnd is npos and substr takes the rest of the value
        // as the name.
        const std::size_t nameEnd = value.find_first_of("=;", pos);
        const std::string_view name = trim(value.substr(pos, nameEnd - pos));
        std::string text;
        pos = nameEnd;
        if (pos != std::string_view::npos && value[pos] == '=') {
            ++pos;
            while (pos < value.size() && (value[pos] == ' ' || value[pos] == '\t'))
                ++pos;
            if (pos < value.size() && value[pos] == '"') {
                for (++pos; pos < value.size() && value[pos] != '"'; ++pos) {
                    // Only a quote or a backslash is escaped: a client's Windows path keeps its backslashes.
                    if (value[pos] == '\\' && pos + 1 < value.size() &&
                        (value[pos + 1] == '"' || value[pos + 1] == '\\'))
                        ++pos;
                    text += value[pos];
                }
                // Anything between the closing quote and the next ';' is ignored; an unterminated
                // quote runs to the end, and find then gives npos, which ends the loop.
                pos = value.find(';', pos);
            } else {
                const std::size_t end = value.find(';', pos);
                text = std::string(trim(value.substr(pos, end - pos)));
                pos = end;
            }
        }
        if (sameName(name, key))
            return text;
    }
    return std::nullopt;
}

// Either separator cuts, so both "C:\dir\a.txt" and "dir/a.txt" give "a.txt".
std::string baseName(std::string_view clientName) {
    const std::size_t cut = clientName.find_last_of("/\\");
    return std::string(cut == std::string_view::npos ? clientName : clientName.substr(cut + 1));
}

// One part: its header lines and its content.
bool addPart(std::string_view part, NameValues& parameters, std::vector<CgiUpload>& uploads) {
    const std::size_t headerEnd = part.find("\r\n\r\n");
    if (headerEnd == std::string_view::npos)
        return false;
    // The headers keep the CRLF of their last line, so every header line, the last one included,
    // ends with a line end.
    std::string_view headers = part.substr(0, headerEnd + 2);
    const std::string_view content = part.substr(headerEnd + 4);
    std::optional<std::string> name;
    std::optional<std::string> fileName;
    std::string contentType;
    while (!headers.empty()) {
        const std::size_t end = headers.find("\r\n");
        const std::string_view line = headers.substr(0, end);
        headers = end == std::string_view::npos ? std::string_view() : headers.substr(end + 2);
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos)
            continue;
        const std::string_view header = trim(line.substr(0, colon));
        const std::string_view value = trim(line.substr(colon + 1));
        if (sameName(header, "Content-Disposition")) {
            // A disposition other than form-data makes the whole part fail, and with it the
            // multipart body.
            if (!startsWithNoCase(value, "form-data"))
                return false;
            name = headerParameter(value, "name");
            fileName = headerParameter(value, "filename");
        } else if (sameName(header, "Content-Type")) {
            contentType = std::string(value);
        }
    }
    if (!name)
        return false;
    // Even an empty filename parameter makes the part an upload rather than a parameter.
    if (fileName) {
        // The content is copied as is; the CRLF before the next delimiter is not part of it,
        // because nextDelimiter includes that CRLF.
        uploads.push_back({*name, baseName(*fileName), contentType, std::string(content)});
    } else {
        parameters.emplace_back(*name, std::string(content));
    }
    return true;
}

}  // namespace

const std::string* CgiRequest::variable(std::string_view name) const {
    return firstOf(variables, name);
}

const std::string* CgiRequest::cookie(std::string_view name) const {
    return firstOf(cookies, name);
}

const std::string* CgiRequest::parameter(std::string_view name) const {
    return firstOf(parameters, name);
}

// Every value of the name, in the order it arrived.
std::vector<std::string> CgiRequest::parameterValues(std::string_view name) const {
    std::vector<std::string> values;
    for (const auto& [n, v] : parameters) {
        if (n == name)
            values.push_back(v);
    }
    return values;
}

// '+' becomes a space. A '%' is decoded only when two hex digits follow, so "%41" gives "A" while
// "%4" or "%zz" stay as written.
std::string decodeFormComponent(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 &&
                   hexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

// Splits on '&' and skips empty pieces. A piece without '=' gets an empty value, and duplicates
// are kept in order, so "a=1&&b&a=2" gives (a,1), (b,""), (a,2).
NameValues parseFormEncoded(std::string_view text) {
    NameValues values;
    while (!text.empty()) {
        const std::size_t amp = text.find('&');
        const std::string_view piece = text.substr(0, amp);
        text = amp == std::string_view::npos ? std::string_view() : text.substr(amp + 1);
        if (piece.empty())
            continue;
        const std::size_t eq = piece.find('=');
        values.emplace_back(
            decodeFormComponent(piece.substr(0, eq)),
            eq == std::string_view::npos ? std::string() : decodeFormComponent(piece.substr(eq + 1)));
    }
    return values;
}

// Names and values are only trimmed, never percent-decoded, and a cookie without '=' gets an empty
// value.
NameValues parseCookies(std::string_view header) {
    NameValues cookies;
    while (!header.empty()) {
        const std::size_t semicolon = header.find(';');
        const std::string_view piece = trim(header.substr(0, semicolon));
        header = semicolon == std::string_view::npos ? std::string_view() : header.substr(semicolon + 1);
        if (piece.empty())
            continue;
        const std::size_t eq = piece.find('=');
        cookies.emplace_back(
            std::string(trim(piece.substr(0, eq))),
            eq == std::string_view::npos ? std::string() : std::string(trim(piece.substr(eq + 1))));
    }
    return cookies;
}

std::optional<std::string> multipartBoundary(std::string_view contentType) {
    if (!startsWithNoCase(trim(contentType), "multipart/form-data"))
        return std::nullopt;
    // The boundary is looked up in the untrimmed header value; headerParameter starts after the
    // first ';' either way.
    std::optional<std::string> boundary = headerParameter(contentType, "boundary");
    // A boundary is 1 to 70 characters.
    if (!boundary || boundary->empty() || boundary->size() > 70)
        return std::nullopt;
    return boundary;
}

bool parseMultipart(std::string_view body, std::string_view boundary, NameValues& parameters,
                    std::vector<CgiUpload>& uploads) {
    // Because the CRLF before a delimiter belongs to the delimiter, it is excluded from the part
    // content found before it.
    const std::string delimiter = "--" + std::string(boundary);
    const std::string nextDelimiter = "\r\n" + delimiter;
    // A preamble may come before the first delimiter, which starts a line.
    std::size_t pos;
    // A delimiter is accepted at the very start of the body, where no CRLF precedes it.
    if (body.substr(0, delimiter.size()) == delimiter) {
        pos = delimiter.size();
    } else {
        const std::size_t found = body.find(nextDelimiter);
        if (found == std::string_view::npos)
            return false;
        pos = found + nextDelimiter.size();
    }
    for (;;) {
        // "--" right after a delimiter ends the body successfully, and the epilogue is ignored;
        // "--b--" alone yields no parts and true.
        if (body.substr(pos, 2) == "--")
            return true;  // the close delimiter
        // Whitespace may follow a delimiter before its line end.
        while (pos < body.size() && (body[pos] == ' ' || body[pos] == '\t'))
            ++pos;
        if (body.substr(pos, 2) != "\r\n")
            return false;
        pos += 2;
        // Each part must be closed by another delimiter; when one is missing the result is false,
        // but the parts already added stay in the lists.
        const std::size_t end = body.find(nextDelimiter, pos);
        if (end == std::string_view::npos)
            return false;
        if (!addPart(body.substr(pos, end - pos), parameters, uploads))
            return false;
        pos = end + nextDelimiter.size();
    }
}

// Binds the source to the process environment and standard input through the platform layer.
CgiSource processCgiSource() {
    CgiSource source;
    source.variable = [](const char* name) { return platform::environmentVariable(name); };
    source.read = [](char* buffer, std::size_t n) { return platform::readStandardInput(buffer, n); };
    return source;
}

CgiCapture captureCgi(const CgiSettings& settings, const CgiSource& source) {
    CgiCapture capture;
    const std::optional<std::string> gateway = source.variable("GATEWAY_INTERFACE");
    // When this is not a CGI gateway, the capture comes back with its default status and an empty
    // request.
    if (!gateway || !startsWithNoCase(*gateway, "CGI/"))
        return capture;
    CgiRequest& request = capture.request;
    for (const char* name : kCgiVariables) {
        if (std::optional<std::string> value = source.variable(name))
            request.variables.emplace_back(name, std::move(*value));
    }
    if (const std::string* cookies = request.variable("HTTP_COOKIE"))
        request.cookies = parseCookies(*cookies);

    // From here the status is Captured. A missing method, or one other than GET, HEAD or POST,
    // returns with no parameters.
    capture.status = CgiStatus::Captured;
    const std::string* method = request.variable("REQUEST_METHOD");
    if (method == nullptr)
        return capture;
    if (sameName(*method, "GET") || sameName(*method, "HEAD")) {
        if (const std::string* query = request.variable("QUERY_STRING"))
            request.parameters = parseFormEncoded(*query);
        return capture;
    }
    if (!sameName(*method, "POST"))
        return capture;

    const std::string* lengthText = request.variable("CONTENT_LENGTH");
    // Requires 1 to 18 decimal digits, which keeps the value below 10^18, so strtoull cannot
    // overflow. "0" is valid and gives an empty body.
    if (lengthText == nullptr || lengthText->empty() || lengthText->size() > 18 ||
        lengthText->find_first_not_of("0123456789") != std::string::npos) {
        capture.status = CgiStatus::BadLength;
        return capture;
    }
    const std::size_t length = static_cast<std::size_t>(std::strtoull(lengthText->c_str(), nullptr, 10));
    // The limit is checked before the body is allocated.
    if (length > settings.maxBody) {
        capture.status = CgiStatus::BodyTooLarge;
        return capture;
    }
    std::string body(length, '\0');
    std::size_t got = 0;
    // Reads until the length is reached or read returns 0; a body that ends early gives BodyShort.
    while (got < length) {
        const std::size_t n = source.read(body.data() + got, length - got);
        if (n == 0)
            break;
        got += n;
    }
    if (got < length) {
        capture.status = CgiStatus::BodyShort;
        return capture;
    }
    const std::string* typeText = request.variable("CONTENT_TYPE");
    const std::string_view type = typeText != nullptr ? trim(*typeText) : std::string_view();
    // For POST only the body supplies parameters; QUERY_STRING is not parsed.
    if (startsWithNoCase(type, "application/x-www-form-urlencoded")) {
        request.parameters = parseFormEncoded(body);
    } else if (const std::optional<std::string> boundary = multipartBoundary(type)) {
        // A multipart failure sets BadBody, but the parameters and uploads of the parts parsed
        // before it are kept. Any other content type also gives BadBody, and its body is
        // discarded.
        if (!parseMultipart(body, *boundary, request.parameters, request.uploads))
            capture.status = CgiStatus::BadBody;
    } else {
        capture.status = CgiStatus::BadBody;
    }
    return capture;
}

}  // namespace meridan::messaging
