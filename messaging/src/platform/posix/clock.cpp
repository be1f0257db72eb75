/*
 * Reads the system clock: localNow splits the current time into local calendar fields through the
 * thread-safe localtime_r, and secondsNow gives the raw count callers compare to reuse a cached
 * LocalTime.
 */
#include <ctime>

#include "platform/platform.h"

namespace meridan::messaging::platform {

LocalTime localNow() {
    std::time_t seconds = std::time(nullptr);
    std::tm parts{};
    localtime_r(&seconds, &parts);
    LocalTime t;
    t.year = parts.tm_year + 1900;
    t.month = parts.tm_mon + 1;
    t.day = parts.tm_mday;
    t.yearDay = parts.tm_yday + 1;
    t.hour = parts.tm_hour;
    t.minute = parts.tm_min;
    t.second = parts.tm_sec;
    t.weekDay = parts.tm_wday;
    // tm_gmtoff is in seconds east of UTC, so an offset of 3600 becomes 60 minutes.
    t.utcOffsetMinutes = static_cast<int>(parts.tm_gmtoff / 60);
    return t;
}

std::int64_t secondsNow() {
    return static_cast<std::int64_t>(std::time(nullptr));
}

}  // namespace meridan::messaging::platform
