#pragma once
// Everything the library needs from the operating system, in one place. A platform provides these functions
// in its own folder (posix/ here); the rest of the library has no system-specific code.
#include <cstdint>

namespace meridan::messaging::platform {

struct LocalTime {
    int year = 0;     // e.g. 2024
    int month = 0;    // 1..12
    int day = 0;      // 1..31
    int yearDay = 0;  // 1..366
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// The current local date and time.
LocalTime localNow();

// Seconds since 1970 (UTC); used to tell whether localNow() can be reused.
std::int64_t secondsNow();

// The Windows Sockets number for a system error number of a socket call (0 stays 0), so that reports keep
// the "TETCP" codes. A number without counterpart is returned unchanged, which reports as "TETCP039".
int winsockError(int systemError);

}  // namespace meridan::messaging::platform
