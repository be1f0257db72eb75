#pragma once
// Reading a retrieved mail (POP3 RETR) into the values of a "Retr_Reply": Date, From, Subject, the To, Cc and
// Bcc address lists, the body, and the file names of its attachments. Pure functions.
#include <string>
#include <string_view>
#include <vector>

namespace meridan::messaging {

struct RetrievedMail {
    std::string date;
    std::string from;
    std::string subject;                   // encoded words decoded (UTF-8)
    std::vector<std::string> to, cc, bcc;  // each address as written: "Name <box@host>" or "box@host"
    std::string body;                      // everything after the header block, as received
    std::vector<std::string> attachments;  // file names of the parts with one, in order
};

// `text` is the mail as received (lines ended by CR LF or LF). Header lines are unfolded; header names match
// without regard to case; a header given twice adds to the first (address lists) or is ignored (others).
RetrievedMail parseMail(std::string_view text);

// Decodes the "=?charset?B?...?=" and "=?charset?Q?...?=" words of a header text into UTF-8 (ISO-8859-1 is
// converted; other character sets are passed as they are); blanks between two encoded words go.
std::string decodeHeaderText(std::string_view text);

}  // namespace meridan::messaging
