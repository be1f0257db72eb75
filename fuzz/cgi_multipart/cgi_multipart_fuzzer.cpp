// The input's first line is the request's content type, the rest its body. Whatever the bytes, the parts
// stay within the body and no upload keeps a folder in its client file name.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "messaging/cgi.h"

using namespace meridan::messaging;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t newline = input.find('\n');
    if (newline == std::string_view::npos)
        return 0;
    const std::optional<std::string> boundary = multipartBoundary(input.substr(0, newline));
    if (!boundary)
        return 0;
    const std::string_view body = input.substr(newline + 1);
    NameValues parameters;
    std::vector<CgiUpload> uploads;
    parseMultipart(body, *boundary, parameters, uploads);
    std::size_t held = 0;
    for (const auto& [name, value] : parameters)
        held += value.size();
    for (const CgiUpload& u : uploads) {
        if (u.fileName.find_first_of("/\\") != std::string::npos)
            std::abort();
        held += u.data.size();
    }
    if (held > body.size())
        std::abort();
    return 0;
}
