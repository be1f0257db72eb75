#include <windows.h>

#include <ctime>

#include "platform/platform.h"

namespace meridan::messaging::platform {

LocalTime localNow() {
    const std::time_t seconds = std::time(nullptr);
    std::tm parts{};
    localtime_s(&parts, &seconds);
    LocalTime t;
    t.year = parts.tm_year + 1900;
    t.month = parts.tm_mon + 1;
    t.day = parts.tm_mday;
    t.yearDay = parts.tm_yday + 1;
    t.hour = parts.tm_hour;
    t.minute = parts.tm_min;
    t.second = parts.tm_sec;
    t.weekDay = parts.tm_wday;
    // The bias is what turns local time into UTC, in minutes; daylight saving time adds its own.
    TIME_ZONE_INFORMATION zone{};
    const DWORD kind = ::GetTimeZoneInformation(&zone);
    LONG bias = zone.Bias;
    if (kind == TIME_ZONE_ID_DAYLIGHT)
        bias += zone.DaylightBias;
    else if (kind == TIME_ZONE_ID_STANDARD)
        bias += zone.StandardBias;
    t.utcOffsetMinutes = static_cast<int>(-bias);
    return t;
}

std::int64_t secondsNow() {
    return static_cast<std::int64_t>(std::time(nullptr));
}

}  // namespace meridan::messaging::platform
