/*
 * Gives a CGI program its inputs: environment variables copied into strings, and standard input
 * read straight from descriptor 0, bypassing stdio buffering.
 */
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/platform.h"

namespace meridan::messaging::platform {

std::optional<std::string> environmentVariable(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr)
        return std::nullopt;
    return std::string(value);
}

std::size_t readStandardInput(char* buffer, std::size_t n) {
    for (;;) {
        const ssize_t got = ::read(0, buffer, n);
        if (got >= 0)
            return static_cast<std::size_t>(got);
        // An interrupted read is retried; any other failure returns 0, the same as end of input.
        if (errno != EINTR)
            return 0;
    }
}

}  // namespace meridan::messaging::platform
