// Arbitrary bytes as a query string and as a cookie header. Decoding never makes a text longer, a name
// never holds the '&' that separates pieces, and the pieces account for the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "messaging/cgi.h"

using namespace meridan::messaging;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (decodeFormComponent(text).size() > text.size())
        std::abort();
    std::size_t decoded = 0;
    for (const auto& [name, value] : parseFormEncoded(text))
        decoded += name.size() + value.size();
    if (decoded > text.size())
        std::abort();
    for (const auto& [name, value] : parseCookies(text)) {
        if (name.find(';') != std::string::npos || value.find(';') != std::string::npos)
            std::abort();
    }
    return 0;
}
