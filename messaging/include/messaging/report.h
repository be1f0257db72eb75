#pragma once
// Failure reports. Every failure inside the library is written, by its catalog code, as one time-stamped line
// of the trace file; the caller only sees -1 or an empty result. Nothing is shown to the user and no report
// changes the control flow.
//
// Both files live in the current working directory: the catalog "kestr.cod" (one entry per line: the code,
// spaces, the text) and the trace "netprog.trace" (appended to in text mode, one line per report). Without a
// catalog nothing is written at all. Each call opens and closes both files; reports are rare.
#include <string>
#include <string_view>

namespace meridan::messaging {

inline constexpr const char* kCatalogFileName = "kestr.cod";
inline constexpr const char* kTraceFileName = "netprog.trace";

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

// The last line built by the reporter, without its line end; empty before the first report.
std::string lastReport();

}  // namespace meridan::messaging
