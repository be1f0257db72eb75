// The process's own input on Windows (a program run as a CGI script). Standard input is switched to binary
// so that a request body arrives unchanged.
#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <climits>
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
    static const int binary = _setmode(0, _O_BINARY);
    (void)binary;
    const unsigned int wanted = n > INT_MAX ? INT_MAX : static_cast<unsigned int>(n);
    for (;;) {
        const int got = _read(0, buffer, wanted);
        if (got >= 0)
            return static_cast<std::size_t>(got);
        if (errno != EINTR)
            return 0;
    }
}

}  // namespace meridan::messaging::platform
