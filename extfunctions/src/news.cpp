#include "news.h"

#include <cstdlib>

#include "platform/textfile.h"

namespace meridan::extfunctions {

namespace {

bool isControl(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
}

std::optional<std::uint16_t> parsePort(std::string_view text) {
    if (text.empty() || text.size() > 5)
        return std::nullopt;
    unsigned value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (value == 0 || value > 65535)
        return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

}  // namespace

std::optional<HostAndPort> parseHostArgument(std::string_view host) {
    HostAndPort out;
    std::string_view name = host;
    std::string_view port;
    bool hasPort = false;
    if (host.starts_with('[')) {
        const std::size_t close = host.find(']');
        if (close == std::string_view::npos)
            return std::nullopt;
        name = host.substr(1, close - 1);
        const std::string_view rest = host.substr(close + 1);
        if (!rest.empty()) {
            if (rest[0] != ':')
                return std::nullopt;
            port = rest.substr(1);
            hasPort = true;
        }
    } else if (const std::size_t colon = host.find(':');
               colon != std::string_view::npos && host.find(':', colon + 1) == std::string_view::npos) {
        name = host.substr(0, colon);
        port = host.substr(colon + 1);
        hasPort = true;
    }
    if (name.empty())
        return std::nullopt;
    for (char c : name) {
        if (isControl(c) || c == ' ')
            return std::nullopt;
    }
    out.name = std::string(name);
    if (hasPort) {
        const auto number = parsePort(port);
        if (!number)
            return std::nullopt;
        out.port = *number;
    }
    return out;
}

std::optional<std::string> newsHostSetting() {
    const char* value = std::getenv(kNewsHostVariable);
    const std::string_view host = value && *value ? std::string_view(value) : kDefaultNewsHost;
    for (char c : host) {
        if (isControl(c) || c == ' ')
            return std::nullopt;
    }
    return std::string(host);
}

std::string newsRequestLine(std::string_view path, std::string_view fileName) {
    std::string line = "GET ";
    line += path;
    line += '/';
    line += fileName;
    line += "  HTTP/1.1";
    return line;
}

bool isPlainFileName(std::string_view name) {
    if (name.empty() || name == "." || name.find("..") != std::string_view::npos)
        return false;
    for (char c : name) {
        if (c == '/' || c == '\\' || isControl(c))
            return false;
    }
    return true;
}

bool isRequestPath(std::string_view path) {
    for (char c : path) {
        if (isControl(c))
            return false;
    }
    return true;
}

std::string newsFilePath(std::string_view terminalDirectory, std::string_view fileName) {
    std::string path(terminalDirectory);
    path += '/';
    path += kTerminalFiles;
    path += fileName;
    return path;
}

bool replaceTextFile(const std::string& path, std::string_view text) {
    return textfile::replace(path, text);
}

}  // namespace meridan::extfunctions
