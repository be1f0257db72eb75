// A CGI program for the tests: captures its request with the library and writes back what it captured, one
// item per line, texts in hex so that any byte survives:
//   status NAME | variable NAME HEX | cookie HEXNAME HEXVALUE | param HEXNAME HEXVALUE
//   upload HEXFIELD HEXFILENAME HEXTYPE HEXDATA
#include <cstdio>
#include <string>
#include <string_view>

#include "messaging/cgi.h"

using namespace meridan::messaging;

namespace {

std::string hex(std::string_view bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (const unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out.empty() ? "-" : out;
}

const char* statusName(CgiStatus status) {
    switch (status) {
        case CgiStatus::NotCgi:
            return "NotCgi";
        case CgiStatus::Captured:
            return "Captured";
        case CgiStatus::BodyTooLarge:
            return "BodyTooLarge";
        case CgiStatus::BodyShort:
            return "BodyShort";
        case CgiStatus::BadLength:
            return "BadLength";
        case CgiStatus::BadBody:
            return "BadBody";
    }
    return "?";
}

}  // namespace

int main() {
    const CgiCapture capture = captureCgi();
    std::string out = "Content-Type: text/plain\r\n\r\n";
    out += std::string("status ") + statusName(capture.status) + "\n";
    for (const auto& [name, value] : capture.request.variables)
        out += "variable " + name + " " + hex(value) + "\n";
    for (const auto& [name, value] : capture.request.cookies)
        out += "cookie " + hex(name) + " " + hex(value) + "\n";
    for (const auto& [name, value] : capture.request.parameters)
        out += "param " + hex(name) + " " + hex(value) + "\n";
    for (const CgiUpload& u : capture.request.uploads)
        out += "upload " + hex(u.field) + " " + hex(u.fileName) + " " + hex(u.contentType) + " " +
               hex(u.data) + "\n";
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}
