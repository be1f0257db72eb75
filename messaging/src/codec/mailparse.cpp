/*
 * Turns the raw text of a retrieved mail into a RetrievedMail: header fields, decoded subject,
 * address lists, body and attachment names. parseMail reads the header block, with folded lines
 * joined. It then hands the top-level header and body to collectAttachments, which walks multipart
 * bodies recursively, reads each part's own header and takes file names from its parameters.
 * Header text is decoded from encoded words in B or Q form; the three Latin-1 charset names are
 * converted to UTF-8, and any other charset is passed through as bytes. No state is shared: every
 * helper works on string_views into the given text.
 */
#include "codec/mailparse.h"

#include <cstdint>
#include <optional>
#include <utility>

#include "codec/mime.h"

namespace meridan::messaging {

namespace {

// Parts nested deeper than this are not searched for attachments.
constexpr int kMaxPartDepth = 8;

using Header = std::vector<std::pair<std::string, std::string>>;

std::string_view trim(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    const std::size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// Only ASCII letters are lowered; other bytes are kept as they are.
std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// Takes the next line (without its line end) off the front of `text`; false at the end.
bool takeLine(std::string_view& text, std::string_view& line) {
    if (text.empty())
        return false;
    const std::size_t lf = text.find('\n');
    line = text.substr(0, lf);
    // A last line without an LF is still returned. A final LF leaves the text empty, so no extra
    // empty line follows it.
    text = lf == std::string_view::npos ? std::string_view() : text.substr(lf + 1);
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    return true;
}

// Reads the header block off the front of `text` (unfolding continued lines); `text` is left at the body.
Header readHeader(std::string_view& text) {
    Header header;
    std::string_view line;
    // Reading stops at the first empty line (the end of the header) or at the end of the text. The
    // blank line itself is used up, so `text` starts at the body.
    while (takeLine(text, line) && !line.empty()) {
        // A line beginning with a blank continues the previous field, joined by one space. Before
        // any field exists, such a line is treated like any other and needs a colon.
        if ((line.front() == ' ' || line.front() == '\t') && !header.empty()) {
            header.back().second.append(" ").append(trim(line));
            continue;
        }
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos)
            continue;
        // Names are lowered so that find() can match them in lower case. Repeated fields are all
        // kept, in order.
        header.emplace_back(lower(trim(line.substr(0, colon))), std::string(trim(line.substr(colon + 1))));
    }
    return header;
}

// Returns the first field of that name, or nullptr.
const std::string* find(const Header& header, std::string_view name) {
    for (const auto& [key, value] : header) {
        if (key == name)
            return &value;
    }
    return nullptr;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::string latin1ToUtf8(std::string_view text) {
    std::string out;
    for (const char c : text) {
        const auto b = static_cast<std::uint8_t>(c);
        if (b < 0x80) {
            out.push_back(c);
        } else {
            // Each byte from 0x80 up becomes two bytes. For example, 0xE9 becomes 0xC0|3 = 0xC3
            // and 0x80|0x29 = 0xA9.
            out.push_back(static_cast<char>(0xC0 | (b >> 6)));
            out.push_back(static_cast<char>(0x80 | (b & 0x3F)));
        }
    }
    return out;
}

std::string inCharset(std::string bytes, std::string_view charset) {
    const std::string name = lower(charset);
    // The charset name is compared without regard to case.
    if (name == "iso-8859-1" || name == "latin1" || name == "iso-8859-15")
        return latin1ToUtf8(bytes);
    return bytes;
}

std::optional<std::string> base64Decode(std::string_view text) {
    std::string out;
    std::uint32_t bits = 0;
    int held = 0;
    for (const char c : text) {
        int v;
        if (c >= 'A' && c <= 'Z')
            v = c - 'A';
        else if (c >= 'a' && c <= 'z')
            v = c - 'a' + 26;
        else if (c >= '0' && c <= '9')
            v = c - '0' + 52;
        else if (c == '+')
            v = 62;
        else if (c == '/')
            v = 63;
        else if (c == '=')
            break;
        else
            return std::nullopt;
        bits = bits << 6 | static_cast<std::uint32_t>(v);
        held += 6;
        // Each full byte is taken from the top of the held bits, and fewer than 8 leftover bits
        // are dropped. For example, "QQ==" gives 16 and 16: the second 'Q' brings the bits to 12,
        // leaving 4, and (1040 >> 4) & 0xFF is 65, 'A'.
        if (held >= 8) {
            held -= 8;
            out.push_back(static_cast<char>((bits >> held) & 0xFF));
        }
    }
    return out;
}

std::string quotedDecode(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '_') {
            out.push_back(' ');
        } else if (text[i] == '=' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 &&
                   hexValue(text[i + 2]) >= 0) {
            out.push_back(static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2])));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

// One encoded word at the front of `text` ("=?cs?E?data?="): its decoded text and its length.
std::optional<std::pair<std::string, std::size_t>> encodedWord(std::string_view text) {
    if (!text.starts_with("=?"))
        return std::nullopt;
    const std::size_t q1 = text.find('?', 2);
    // The encoding must be exactly one character between the second and third '?'. For example,
    // "=?utf-8?Q?a_b?=" gives q1 = 7, the data "a_b", and a length of end + 2 = 15.
    if (q1 == std::string_view::npos || q1 + 2 >= text.size() || text[q1 + 2] != '?')
        return std::nullopt;
    const std::size_t end = text.find("?=", q1 + 3);
    if (end == std::string_view::npos)
        return std::nullopt;
    const std::string_view charset = text.substr(2, q1 - 2);
    const char encoding = text[q1 + 1];
    const std::string_view data = text.substr(q1 + 3, end - q1 - 3);
    std::optional<std::string> bytes;
    if (encoding == 'B' || encoding == 'b')
        bytes = base64Decode(data);
    else if (encoding == 'Q' || encoding == 'q')
        bytes = quotedDecode(data);
    // An unknown encoding letter leaves `bytes` empty, so the word is not taken as encoded and its
    // text stays literal.
    if (!bytes)
        return std::nullopt;
    // A "*language" suffix of the charset is cut off before the charset is looked up.
    return std::make_pair(inCharset(std::move(*bytes), charset.substr(0, charset.find('*'))), end + 2);
}

// "%XX" escapes of an extended parameter value ("charset'language'text").
std::string extendedValue(std::string_view value) {
    const std::size_t first = value.find('\'');
    const std::size_t second = first == std::string_view::npos ? first : value.find('\'', first + 1);
    // With fewer than two quotes the value comes back unchanged, with no '%' decoding.
    if (second == std::string_view::npos)
        return std::string(value);
    const std::string_view charset = value.substr(0, first);
    std::string bytes;
    // For example, "iso-8859-1'en'%E9t" becomes the bytes E9 't', which are then converted to
    // UTF-8.
    for (std::size_t i = second + 1; i < value.size(); ++i) {
        if (value[i] == '%' && i + 2 < value.size() && hexValue(value[i + 1]) >= 0 &&
            hexValue(value[i + 2]) >= 0) {
            bytes.push_back(static_cast<char>(hexValue(value[i + 1]) * 16 + hexValue(value[i + 2])));
            i += 2;
        } else {
            bytes.push_back(value[i]);
        }
    }
    return inCharset(std::move(bytes), charset);
}

// The parameter `name` of a header value like "type/sub; a=b; c=\"d\"" (also its extended form "name*").
std::optional<std::string> parameter(std::string_view value, std::string_view name) {
    std::size_t i = value.find(';');
    // Parameters are read left to right, and the first match wins. A segment without '=' ends the
    // search with nullopt.
    while (i != std::string_view::npos && i < value.size()) {
        ++i;
        const std::size_t equals = value.find('=', i);
        if (equals == std::string_view::npos)
            return std::nullopt;
        const std::string key = lower(trim(value.substr(i, equals - i)));
        std::size_t at = value.find_first_not_of(" \t", equals + 1);
        std::string text;
        if (at != std::string_view::npos && value[at] == '"') {
            for (++at; at < value.size() && value[at] != '"'; ++at) {
                if (value[at] == '\\' && at + 1 < value.size())
                    ++at;
                text.push_back(value[at]);
            }
            // The search for the next ';' starts after the closing quote, so semicolons inside
            // quotes do not split the value.
            i = value.find(';', at);
        } else {
            i = value.find(';', equals);
            text =
                std::string(trim(value.substr(equals + 1, i == std::string_view::npos ? i : i - equals - 1)));
        }
        if (key == name)
            return decodeHeaderText(text);
        // Only the exact key "name*" is matched this way, so numbered forms such as "name*0" are
        // not recognized.
        if (key.size() == name.size() + 1 && key.starts_with(name) && key.back() == '*')
            return extendedValue(text);
    }
    return std::nullopt;
}

void collectAttachments(const Header& header, std::string_view body, int depth,
                        std::vector<std::string>& names) {
    const std::string* type = find(header, "content-type");
    const std::string* disposition = find(header, "content-disposition");
    std::optional<std::string> name;
    if (disposition != nullptr)
        name = parameter(*disposition, "filename");
    if (!name && type != nullptr) {
        name = parameter(*type, "name");
        if (!name)
            name = parameter(*type, "file");
    }
    // A part that names a file counts as one attachment and is not searched further, even if it is
    // multipart.
    if (name) {
        names.push_back(std::move(*name));
        return;
    }
    // Only multipart parts with a non-empty boundary are opened, down to kMaxPartDepth levels.
    if (type == nullptr || !lower(*type).starts_with("multipart/") || depth >= kMaxPartDepth)
        return;
    const std::optional<std::string> boundary = parameter(*type, "boundary");
    if (!boundary || boundary->empty())
        return;
    const std::string delimiter = "--" + *boundary;
    std::string_view rest = body;
    std::string_view line;
    // Each part runs from a delimiter line to the next; the preamble before the first is skipped.
    bool inPart = false;
    const char* partStart = nullptr;
    while (true) {
        const char* lineStart = rest.data();
        if (!takeLine(rest, line))
            break;
        // A line matches when it starts with the delimiter; anything after it on the line is
        // allowed.
        if (!line.starts_with(delimiter))
            continue;
        const std::string_view after = line.substr(delimiter.size());
        if (inPart) {
            // The part runs from the line after the previous delimiter up to the start of this
            // delimiter line, so the line end before the delimiter stays in the part.
            std::string_view part(partStart, static_cast<std::size_t>(lineStart - partStart));
            const Header partHeader = readHeader(part);
            collectAttachments(partHeader, part, depth + 1, names);
        }
        // The closing "--boundary--" ends the walk, and anything after it is ignored.
        if (after.starts_with("--"))
            return;
        inPart = true;
        partStart = rest.data();
    }
}

std::vector<std::string> addresses(const Header& header, std::string_view name) {
    std::vector<std::string> list;
    for (const auto& [key, value] : header) {
        if (key != name)
            continue;
        for (const MailAddress& address : parseAddressList(value)) {
            // Every field of this name adds its addresses, each as "display <address>" or as the
            // bare address.
            list.push_back(address.display.empty() ? address.address
                                                   : address.display + " <" + address.address + ">");
        }
    }
    return list;
}

}  // namespace

// Blanks between two adjacent encoded words are dropped, and blanks before ordinary text are kept.
// For example, "=?x?Q?a?= =?x?Q?b?=" gives "ab", and "=?x?Q?a?= c" gives "a c".
std::string decodeHeaderText(std::string_view text) {
    std::string out;
    bool lastWasEncoded = false;
    std::size_t blanks = 0;  // blanks held back after an encoded word
    while (!text.empty()) {
        if (auto word = encodedWord(text)) {
            if (!lastWasEncoded)
                out.append(blanks, ' ');
            out.append(word->first);
            text.remove_prefix(word->second);
            lastWasEncoded = true;
            blanks = 0;
            continue;
        }
        const char c = text.front();
        text.remove_prefix(1);
        if (c == ' ' || c == '\t') {
            // Blanks after an encoded word are held back until it is known whether another encoded
            // word follows.
            if (lastWasEncoded)
                ++blanks;
            else
                out.push_back(c);
            continue;
        }
        if (lastWasEncoded)
            out.append(blanks, ' ');
        lastWasEncoded = false;
        blanks = 0;
        out.push_back(c);
    }
    // Blanks after the last encoded word at the end of the text are kept.
    if (lastWasEncoded)
        out.append(blanks, ' ');
    return out;
}

RetrievedMail parseMail(std::string_view text) {
    RetrievedMail mail;
    const Header header = readHeader(text);
    // Date and From are copied as they stand; only Subject is decoded.
    if (const std::string* v = find(header, "date"))
        mail.date = *v;
    if (const std::string* v = find(header, "from"))
        mail.from = *v;
    if (const std::string* v = find(header, "subject"))
        mail.subject = decodeHeaderText(*v);
    mail.to = addresses(header, "to");
    mail.cc = addresses(header, "cc");
    mail.bcc = addresses(header, "bcc");
    // The body is everything after the blank line that ends the header.
    mail.body = std::string(text);
    collectAttachments(header, text, 0, mail.attachments);
    return mail;
}

}  // namespace meridan::messaging
