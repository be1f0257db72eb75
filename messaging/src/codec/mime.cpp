/*
 * Builds outgoing mail for SMTP and splits address lists. composeMail checks the request and
 * parses From, To, Cc and Bcc with parseAddressList. It then appends the header lines, a text part
 * and an optional Base64 attachment part to one string, and dataBlock prepares such a text for the
 * DATA command. Helpers in the anonymous namespace do the byte-level work: Base64, encoded words
 * for a non-ASCII subject, quoting of display names and RFC 2231-style file name parameters. Every
 * function builds fresh strings from its arguments and keeps no state between calls.
 */
#include "codec/mime.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "codec/linereply.h"

namespace meridan::messaging {

namespace {

// The standard Base64 alphabet: a 6-bit value from 0 to 63 indexes its character.
constexpr std::string_view kBase64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::size_t kBase64LineLength = 76;
// Bytes of UTF-8 text per encoded word: 60 Base64 characters, within the 75 an encoded word may have.
constexpr std::size_t kEncodedWordBytes = 45;

// Strips only spaces and tabs from both ends; an empty or all-blank text gives an empty view,
// because find_first_not_of then returns npos.
std::string_view trim(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    const std::size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// True for an empty text; any byte of 0x80 or above makes it false, so every UTF-8 multibyte
// character counts as non-ASCII.
bool isAscii(std::string_view text) {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

// Packs each three bytes into 24 bits and emits four 6-bit indexes, highest first. A trailing one
// or two bytes are zero-filled and padded with "=": "Ma" (0x4D 0x61) gives v = 0x4D6100, indexes
// 19, 22 and 4, then "=", so "TWE=". No line breaks are added here; base64Lines adds them.
std::string base64(std::string_view bytes) {
    std::string out;
    // Four output characters per started group of three bytes: 5 input bytes reserve 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    // Written as i + 3 <= size so that no unsigned subtraction can wrap when fewer than three
    // bytes are given.
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t v = static_cast<std::uint8_t>(bytes[i]) << 16 |
                                static_cast<std::uint8_t>(bytes[i + 1]) << 8 |
                                static_cast<std::uint8_t>(bytes[i + 2]);
        out.push_back(kBase64[v >> 18]);
        out.push_back(kBase64[(v >> 12) & 63]);
        out.push_back(kBase64[(v >> 6) & 63]);
        out.push_back(kBase64[v & 63]);
    }
    if (i < bytes.size()) {
        const bool two = i + 1 < bytes.size();
        const std::uint32_t v = static_cast<std::uint8_t>(bytes[i]) << 16 |
                                (two ? static_cast<std::uint8_t>(bytes[i + 1]) << 8 : 0);
        out.push_back(kBase64[v >> 18]);
        out.push_back(kBase64[(v >> 12) & 63]);
        out.push_back(two ? kBase64[(v >> 6) & 63] : '=');
        out.push_back('=');
    }
    return out;
}

// A header text outside ASCII as UTF-8 encoded words, folded between them.
std::string headerText(std::string_view text) {
    // ASCII text is returned untouched. Otherwise each piece of at most 45 bytes becomes
    // "=?UTF-8?B?...?=", 72 characters at most, and each piece after the first starts on a folded
    // line (CR LF, space).
    if (isAscii(text))
        return std::string(text);
    std::string out;
    while (!text.empty()) {
        // For example, 44 ASCII bytes followed by "é" (C3 A9): take starts at 45, text[45] is the
        // continuation byte A9, so take drops to 44 and "é" opens the next word. The take > 1
        // bound keeps every word at least one byte long, so the outer loop always advances.
        std::size_t take = std::min(text.size(), kEncodedWordBytes);
        // Never cut a character: back off over continuation bytes.
        while (take < text.size() && take > 1 && (static_cast<std::uint8_t>(text[take]) & 0xC0) == 0x80)
            --take;
        // Folding happens only between words, so no line break falls inside an encoded word.
        if (!out.empty())
            out.append("\r\n ");
        out.append("=?UTF-8?B?").append(base64(text.substr(0, take))).append("?=");
        text.remove_prefix(take);
    }
    return out;
}

// A display name as a phrase: quoted when it holds characters a phrase cannot.
std::string phrase(std::string_view display) {
    // A name is returned as is when it is empty, already starts with a quote, or holds non-ASCII
    // bytes. Only an ASCII name containing one of the listed specials is quoted, with quotes and
    // backslashes escaped: Doe, J. becomes "Doe, J.".
    if (display.empty() || display.front() == '"' || !isAscii(display))
        return std::string(display);
    if (display.find_first_of("()<>[]:;@\\,.\"") == std::string_view::npos)
        return std::string(display);
    std::string quoted = "\"";
    for (const char c : display) {
        if (c == '"' || c == '\\')
            quoted.push_back('\\');
        quoted.push_back(c);
    }
    quoted.push_back('"');
    return quoted;
}

// Writes "Name: ", then each entry as "phrase <address>", or "<address>" when it has no display
// name, separated by ", " and ended by CR LF; the whole list stays on one line.
std::string addressHeader(std::string_view name, const std::vector<MailAddress>& list) {
    std::string line(name);
    line.append(": ");
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i > 0)
            line.append(", ");
        if (!list[i].display.empty())
            line.append(phrase(list[i].display)).push_back(' ');
        line.append("<").append(list[i].address).append(">");
    }
    line.append("\r\n");
    return line;
}

// name="value" for an ASCII file name, name*=UTF-8''%XX... otherwise.
std::string fileParameter(std::string_view name, std::string_view value) {
    // For an ASCII value, file name a.txt gives file="a.txt". Otherwise every byte other than a
    // letter, digit, '.', '-' or '_' is percent-encoded, so "é.txt" gives
    // filename*=UTF-8''%C3%A9.txt.
    std::string out(name);
    if (isAscii(value)) {
        out.append("=\"");
        for (const char c : value) {
            if (c == '"' || c == '\\')
                out.push_back('\\');
            out.push_back(c);
        }
        out.push_back('"');
        return out;
    }
    out.append("*=UTF-8''");
    for (const char c : value) {
        const auto b = static_cast<std::uint8_t>(c);
        const bool plain = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') ||
                           b == '.' || b == '-' || b == '_';
        if (plain) {
            out.push_back(c);
        } else {
            // Four chars hold the '%', two hex digits and the NUL that snprintf writes.
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", b);
            out.append(hex);
        }
    }
    return out;
}

// Splits at the last slash or backslash, so both path styles work; a path ending in a separator
// gives an empty name, which composeMail refuses.
std::string_view baseName(std::string_view path) {
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

// Scans once, tracking whether it is inside quotes or angle brackets, and cuts an entry at each
// comma or semicolon outside both. '"Doe, J" <j@x>, k@y' yields two entries: display '"Doe, J"'
// (quotes kept) with address j@x, then k@y with no display name.
std::vector<MailAddress> parseAddressList(std::string_view text) {
    std::vector<MailAddress> list;
    bool quoted = false;
    bool angle = false;
    std::size_t start = 0;
    // Moves start past the separator before any early return, so a skipped empty entry still
    // advances the scan.
    auto finish = [&](std::size_t end) {
        const std::string_view entry = trim(text.substr(start, end - start));
        start = end + 1;
        if (entry.empty())
            return;
        MailAddress address;
        // The last '<' and the last '>' are used; unless '>' follows '<', the whole trimmed entry
        // becomes the address.
        const std::size_t open = entry.rfind('<');
        const std::size_t close = entry.rfind('>');
        if (open != std::string_view::npos && close != std::string_view::npos && close > open) {
            address.display = std::string(trim(entry.substr(0, open)));
            address.address = std::string(trim(entry.substr(open + 1, close - open - 1)));
        } else {
            address.address = std::string(entry);
        }
        // An entry such as "Name <>" has an empty address and is dropped.
        if (!address.address.empty())
            list.push_back(std::move(address));
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Inside quotes a backslash skips the next character, so an escaped quote does not end the
        // quoted part.
        if (c == '\\' && quoted) {
            ++i;
        } else if (c == '"') {
            quoted = !quoted;
        } else if (!quoted && c == '<') {
            angle = true;
        } else if (!quoted && c == '>') {
            angle = false;
        } else if (!quoted && !angle && (c == ',' || c == ';')) {
            finish(i);
        }
    }
    // The last entry has no separator after it.
    finish(text.size());
    return list;
}

std::string formatMailDate(const MailDate& date) {
    static constexpr std::array<const char*, 7> kDays = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr std::array<const char*, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // The sign is printed apart from the magnitude: -90 minutes gives "-0130".
    const int offset = std::abs(date.utcOffsetMinutes);
    char text[64];
    // Month 1..12 maps to 0..11 through (month + 11) % 12, so 1 gives "Jan" and 12 gives "Dec".
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d %c%02d%02d",
                  kDays[static_cast<std::size_t>(date.weekDay % 7)], date.day,
                  kMonths[static_cast<std::size_t>((date.month + 11) % 12)], date.year, date.hour,
                  date.minute, date.second, date.utcOffsetMinutes < 0 ? '-' : '+', offset / 60, offset % 60);
    return text;
}

// Refusals are checked in this order: a line break or NUL in any of the five header fields, then
// no From, then no To, then an unreadable attachment. Only the first one found is reported, and
// nothing is composed.
Composition composeMail(const MailRequest& request, const MailDate& date) {
    Composition result;
    const std::pair<const char*, const std::string*> headerFields[] = {
        {"From", &request.from}, {"To", &request.to},           {"Cc", &request.cc},
        {"Bcc", &request.bcc},   {"Subject", &request.subject},
    };
    for (const auto& [name, value] : headerFields) {
        // Checked on the raw request text before any parsing, so no header line written below can
        // be split.
        if (hasLineBreakOrNul(*value)) {
            result.refusal = std::string("line break in ") + name;
            return result;
        }
    }
    const std::vector<MailAddress> from = parseAddressList(request.from);
    const std::vector<MailAddress> to = parseAddressList(request.to);
    const std::vector<MailAddress> cc = parseAddressList(request.cc);
    const std::vector<MailAddress> bcc = parseAddressList(request.bcc);
    if (from.empty() || to.empty()) {
        result.refusal = from.empty() ? "no From" : "no To";
        return result;
    }
    const std::string_view fileName = baseName(request.attachmentPath);
    // An attachment is refused when its bytes are absent or when its path has no file name after
    // the last separator.
    if (!request.attachmentPath.empty() && (!request.attachmentData || fileName.empty())) {
        result.refusal = "attachment cannot be read: " + request.attachmentPath;
        return result;
    }

    ComposedMail mail;
    // The envelope sender is the first From address; any further From entries appear only in the
    // header line.
    mail.sender = from.front().address;
    // Recipients come from To, then Cc, then Bcc, in list order, with duplicates kept. Bcc
    // addresses are used only here and get no header line.
    for (const auto* list : {&to, &cc, &bcc}) {
        for (const MailAddress& address : *list)
            mail.recipients.push_back(address.address);
    }
    const std::string boundary(kMailBoundary);
    std::string& text = mail.text;
    // From is copied as the trimmed request text rather than rebuilt from the parsed list.
    text.append("From: ").append(trim(request.from)).append("\r\n");
    text.append(addressHeader("To", to));
    if (!cc.empty())
        text.append(addressHeader("Cc", cc));
    text.append("Date: ").append(formatMailDate(date)).append("\r\n");
    text.append("Subject: ").append(headerText(request.subject)).append("\r\n");
    text.append("X-Mailer: ").append(kMailer).append("\r\n");
    text.append("MIME-Version: 1.0\r\n");
    text.append("Content-Type: multipart/mixed; boundary=").append(boundary).append("\r\n");
    // The empty line ends the header block; the preamble after it is for readers without MIME
    // support.
    text.append("\r\n");
    text.append("This is a multi-part message in MIME format.\r\n\r\n");

    // An all-ASCII body is marked 7Bit with no charset; any other body gets charset utf-8 and
    // 8bit. The body bytes themselves are not re-encoded.
    const bool plain = isAscii(request.object);
    text.append("--").append(boundary).append("\r\n");
    text.append("Content-Type: text/plain").append(plain ? "" : "; charset=utf-8").append("\r\n");
    text.append("Content-Transfer-Encoding: ").append(plain ? "7Bit" : "8bit").append("\r\n\r\n");
    text.append(request.object).append("\r\n");
    if (!request.attachmentPath.empty()) {
        text.append("--").append(boundary).append("\r\n");
        text.append("Content-Type: application/octet-stream; ")
            .append(fileParameter("file", fileName))
            .append("\r\n");
        text.append("Content-Transfer-Encoding: base64\r\n");
        text.append("Content-Disposition: attachment; ").append(fileParameter("filename", fileName));
        text.append("\r\n\r\n");
        // base64Lines ends its last line with CR LF, so the closing boundary starts on its own
        // line.
        text.append(base64Lines(*request.attachmentData));
    }
    // The trailing "--" marks the last part.
    text.append("--").append(boundary).append("--\r\n");
    result.mail = std::move(mail);
    return result;
}

// For example, 100 bytes encode to 136 characters, written as a 76-character line and a
// 60-character line, each ended by CR LF; empty input gives an empty string.
std::string base64Lines(std::string_view bytes) {
    const std::string encoded = base64(bytes);
    std::string out;
    // Room for the encoded text, two bytes for each full line, and one final CR LF.
    out.reserve(encoded.size() + encoded.size() / kBase64LineLength * 2 + 2);
    for (std::size_t at = 0; at < encoded.size(); at += kBase64LineLength)
        out.append(encoded, at, kBase64LineLength).append("\r\n");
    return out;
}

// Walks the text once: CR LF, a bare CR and a bare LF each become one CR LF, and a dot that opens
// a line gets a second dot. "a\n.b" gives "a\r\n..b\r\n.\r\n"; an empty text gives only ".\r\n".
std::string dataBlock(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 64 + 8);
    bool lineStart = true;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            // A CR followed by LF is one break; an LF followed by CR counts as two.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            out.append("\r\n");
            lineStart = true;
            continue;
        }
        if (lineStart && c == '.')
            out.push_back('.');
        out.push_back(c);
        lineStart = false;
    }
    // A text that does not end in a break gets one, so the final "." stands alone on its line.
    if (!lineStart)
        out.append("\r\n");
    out.append(".\r\n");
    return out;
}

}  // namespace meridan::messaging
