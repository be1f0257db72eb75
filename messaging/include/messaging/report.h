#pragma once
// Failure reports. Every failure inside the library is written, by its catalog code, as one time-stamped line
// of the trace file; the caller only sees -1 or an empty result. Nothing is shown to the user and no report
// changes the control flow.
//
// Both files live in the current working directory: the catalog "kestr.cod" (one entry per line: the code,
// spaces, the text), read for every report, and the trace "netprog.trace" (appended to in text mode, one line
// per report). Without a catalog nothing is written at all.
//
// A peer can make the library report the same failure again and again, so the trace cannot grow without
// end: it stays open between reports, a report equal to the one before is counted and written as "the same
// report N more times" once another one comes (or a minute has passed, or the program ends), and a trace
// that reaches its size limit becomes "netprog.trace.1" (replacing the older one) and a new one starts.
#include <cstdint>
#include <string>
#include <string_view>

namespace meridan::messaging {

inline constexpr const char* kCatalogFileName = "kestr.cod";
inline constexpr const char* kTraceFileName = "netprog.trace";
inline constexpr std::uint64_t kDefaultTraceLimit = 10 * 1024 * 1024;

// Reports `code` without a detail (the line ends with " $").
void reportMessage(std::string_view code);

// Reports `code` with a detail built from a printf format and its arguments. A detail that does not end with
// "$" gets " $" appended (only "$" after a trailing space).
[[gnu::format(printf, 2, 3)]] void reportMessage(std::string_view code, const char* detailFormat, ...);

// Reports the "TETCP" code of a Windows Sockets error number (see socketErrorCode). 0, 10035 (would block)
// and 10050 (network down) report nothing.
void reportSocketError(int winsockError);

// The "TETCP" code for a Windows Sockets error number; empty for the numbers that are not reported.
std::string_view socketErrorCode(int winsockError);

// The size limit of the trace in bytes (0: none; small limits are raised to a few kilobytes).
void setTraceLimit(std::uint64_t maxBytes);

// The last line built by the reporter, without its line end; empty before the first report.
std::string lastReport();

}  // namespace meridan::messaging
