// The six exports. Each is a thin C shell over the library's C++ units: it checks the caller's pointers,
// opens what the call needs and lets nothing escape across the C boundary (a failure becomes the call's
// failure value).
#include "extfunctions/MR_ExtFunctions.h"

#include <chrono>

#include "desktop_calls.h"
#include "news.h"
#include "platform/desktop.h"
#include "platform/process.h"

namespace {

constexpr char kVersion[] = "cfunctions v1.0.1 - Copyright (c) Meridan. All rights reserved.";

template <typename Call>
std::int32_t guarded(std::int32_t failure, Call call) noexcept {
    try {
        return call();
    } catch (...) {
        return failure;
    }
}

}  // namespace

namespace ext = meridan::extfunctions;

extern "C" {

MT4_EXPORT const char* MT4_cfunctions_version(void) {
    return kVersion;
}

MT4_EXPORT int64_t MT4_time(void) {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

MT4_EXPORT int32_t MT4_STDCALL MT4_LoadNewsFile(const char* host, const char* path, const char* fileName,
                                                const char* terminalDirectory) {
    if (!host || !path || !fileName || !terminalDirectory)
        return -1;
    return guarded(-1, [&] { return ext::loadNewsFile(host, path, fileName, terminalDirectory); });
}

// Each call opens its own desktop connection, so that calls from several threads share nothing.
MT4_EXPORT int32_t MT4_STDCALL MT4_GetCursorPos(int32_t point[2]) {
    if (!point)
        return 0;
    return guarded(0, [&] {
        const auto desktop = meridan::desktop::openSystemDesktop();
        return ext::cursorPosition(*desktop, point);
    });
}

MT4_EXPORT int32_t MT4_STDCALL MT4_ScreenToClient(MT4_Window window, int32_t point[2]) {
    if (!point)
        return 0;
    return guarded(0, [&] {
        const auto desktop = meridan::desktop::openSystemDesktop();
        return ext::cursorInWindow(*desktop, window, point);
    });
}

MT4_EXPORT int32_t MT4_STDCALL MT4_WinExec(int32_t, const char* directory) {
    guarded(0, [&] {
        const auto desktop = meridan::desktop::openSystemDesktop();
        meridan::process::SystemProcessControl processes;
        ext::startOrRaisePanel(*desktop, processes, directory);
        return 1;
    });
    return 1;
}

}  // extern "C"
