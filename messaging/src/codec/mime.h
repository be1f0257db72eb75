#pragma once
// Mail composition for the SMTP client: the envelope and the MIME text of an "SMTP"/"Send" message, and the
// DATA block that carries it. Pure functions; the attachment's bytes are read by the caller.
//
// The mail is "multipart/mixed" with the fixed boundary kMailBoundary: a text part holding "Object" and, when
// an attachment is named, an "application/octet-stream" part with the file's bytes in Base64 lines of 76
// characters, named by the file's base name. Header lines follow the Internet message format: "Date: " with
// a four-digit year and a numeric zone, a Subject outside ASCII as encoded words, and an empty line between
// header and body.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace meridan::messaging {

inline constexpr std::string_view kMailBoundary = "QN_MAIL_PaRt_BoUnDaRy_05151998";
inline constexpr std::string_view kMailer = "QN Mail";

// One entry of an address list: "Name <box@host>", "<box@host>" or "box@host".
struct MailAddress {
    std::string display;  // as written, without the blanks around it; empty when none
    std::string address;  // box@host
};

// Splits a list at commas and semicolons outside quotes and angle brackets; empty entries are skipped.
std::vector<MailAddress> parseAddressList(std::string_view text);

// A local date and time with its offset from UTC.
struct MailDate {
    int year = 1970;
    int month = 1;    // 1..12
    int day = 1;      // 1..31
    int weekDay = 4;  // 0 = Sunday
    int hour = 0;
    int minute = 0;
    int second = 0;
    int utcOffsetMinutes = 0;
};

// "Mon, 05 Feb 2024 14:03:09 +0100"
std::string formatMailDate(const MailDate& date);

// What a "Send" message asks for. `to`, `cc` and `bcc` are address lists.
struct MailRequest {
    std::string from;
    std::string to;
    std::string cc;
    std::string bcc;
    std::string subject;
    std::string object;
    std::string attachmentPath;                 // empty: no attachment
    std::optional<std::string> attachmentData;  // its bytes, read by the caller
};

struct ComposedMail {
    std::string sender;                   // MAIL From:<sender>
    std::vector<std::string> recipients;  // RCPT TO:<...>: To, then Cc, then Bcc
    std::string text;                     // header, empty line, body; lines ended by CR LF
};

struct Composition {
    std::optional<ComposedMail> mail;
    std::string refusal;  // why nothing was composed, when `mail` is empty
};

// Composes the mail, or refuses: no From or no To address, a line break in From, To, Cc, Bcc or Subject, an
// attachment named whose bytes were not read.
Composition composeMail(const MailRequest& request, const MailDate& date);

// The bytes in lines of 76 Base64 characters, each ended by CR LF.
std::string base64Lines(std::string_view bytes);

// What goes between DATA and the server's final reply: the text with every bare CR or LF made a CR LF and a
// dot doubled at the start of every line, ended by CR LF, then the line ".".
std::string dataBlock(std::string_view text);

}  // namespace meridan::messaging
