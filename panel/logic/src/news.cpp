#include "panel/news.h"

#include "designer/terminal_files.h"
#include "platform/textfile.h"

namespace meridan::panel {

std::optional<HostAndPort> parseHostSetting(std::string_view host) {
    HostAndPort out;
    std::string_view portText;
    if (host.starts_with('[')) {
        const std::size_t close = host.find(']');
        if (close == std::string_view::npos)
            return std::nullopt;
        out.name = std::string(host.substr(1, close - 1));
        const std::string_view rest = host.substr(close + 1);
        if (!rest.empty()) {
            if (rest[0] != ':')
                return std::nullopt;
            portText = rest.substr(1);
            if (portText.empty())
                return std::nullopt;
        }
    } else {
        const std::size_t colon = host.rfind(':');
        if (colon != std::string_view::npos && host.find(':') != colon) {
            out.name = std::string(host);  // a bare IPv6 address has no port
        } else if (colon != std::string_view::npos) {
            out.name = std::string(host.substr(0, colon));
            portText = host.substr(colon + 1);
            if (portText.empty())
                return std::nullopt;
        } else {
            out.name = std::string(host);
        }
    }
    if (out.name.empty())
        return std::nullopt;
    if (!portText.empty()) {
        if (portText.size() > 5)
            return std::nullopt;
        unsigned value = 0;
        for (char c : portText) {
            if (c < '0' || c > '9')
                return std::nullopt;
            value = value * 10 + static_cast<unsigned>(c - '0');
        }
        if (value == 0 || value > 65535)
            return std::nullopt;
        out.port = static_cast<std::uint16_t>(value);
    }
    return out;
}

std::string newsRequestLine(std::string_view basePath, std::string_view fileName) {
    std::string line = "GET ";
    line += basePath;
    line += '/';
    line += fileName;
    line += "  HTTP/1.1";
    return line;
}

bool isPlainFileName(std::string_view name) {
    if (name.empty() || name == "." || name.find("..") != std::string_view::npos)
        return false;
    for (char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || byte < 0x20 || byte == 0x7F)
            return false;
    }
    return true;
}

int writeNewsFile(std::string_view terminalPath, std::string_view fileName, std::string_view content) {
    if (!isPlainFileName(fileName))
        return -1;
    return textfile::replace(designer::terminalFilePath(terminalPath, fileName), content) ? 0 : -1;
}

}  // namespace meridan::panel
