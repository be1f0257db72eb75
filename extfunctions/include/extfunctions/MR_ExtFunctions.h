#pragma once
/*
 * MR_ExtFunctions: what the terminal's expert code imports besides its own language. A plain C interface,
 * loaded by name (MR_ExtFunctions.dll in a Windows terminal, MR_ExtFunctions.so for a native one). Strings
 * are NUL-terminated 8-bit texts owned by the caller for the duration of the call; a point is a caller-owned
 * array of two int32.
 *
 * The library keeps no state between calls, so every function may be called from several threads at once.
 */
#include <stdint.h>

/* The callee removes its arguments where the expert's import declarations expect it (32-bit Windows);
 * elsewhere there is one calling convention. */
#if defined(_WIN32) && defined(__i386__)
#define MT4_STDCALL __stdcall
#else
#define MT4_STDCALL
#endif

/* On Windows the module definition file (MR_ExtFunctions.def) names the exports, undecorated. */
#if defined(MR_EXTFUNCTIONS_BUILD) && !defined(_WIN32)
#define MT4_EXPORT __attribute__((visibility("default")))
#else
#define MT4_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* A window as the caller names it: in the Windows build its handle (HWND, whose low 32 bits are significant);
 * on X11 the X window id (29 bits), not a Wine window handle. */
typedef uint32_t MT4_Window;

/* "cfunctions v1.0.1" and the maker's notice; the text lives as long as the library. */
MT4_EXPORT const char* MT4_cfunctions_version(void);

/* Seconds since 1970-01-01 00:00 UTC. */
MT4_EXPORT int64_t MT4_time(void);

/* Fetches "<path>/<fileName>" over HTTP from host ("name" for port 80, or "name:port", "[v6 address]:port")
 * and stores the body in text mode (LF written as CR LF) as "<terminalDirectory>/experts/files/<fileName>",
 * replacing the file whole. Whatever the server's status, its body is what is stored. Blocks until the answer
 * has arrived or the connection has failed. 0 when the file was written; -1 when the host is unreachable, no
 * answer or one without a body arrived, the file cannot be written, or the request cannot be formed (a file
 * name that is empty or holds "/", "\", ".." or a control character; a path with a control character). On -1
 * no file has been touched. */
MT4_EXPORT int32_t MT4_STDCALL MT4_LoadNewsFile(const char* host, const char* path, const char* fileName,
                                                const char* terminalDirectory);

/* point = the pointer position in screen coordinates (x, y); nonzero on success. Without a display: 0. */
MT4_EXPORT int32_t MT4_STDCALL MT4_GetCursorPos(int32_t point[2]);

/* point = the pointer position relative to the client area of window; the incoming values are not used.
 * Nonzero on success; 0 without a display or when the window does not exist (point then holds the screen
 * position, or (0, 0) when even that is unknown). */
MT4_EXPORT int32_t MT4_STDCALL MT4_ScreenToClient(MT4_Window window, int32_t point[2]);

/* Starts the panel program in that directory, without waiting for it, unless a top-level window titled
 * "Meridan Panel" exists; then raises and shows the window titled "KT_Command" if there is one (on Windows it
 * is made topmost). The program is "<directory>/KT_Command" on Linux; on Windows
 * "<directory>/KT_Command.exe", or when that is missing "<directory>/KT_Command" (a Linux panel, which Wine
 * starts as a Linux program). The first argument is not used. Always 1, also when the program cannot be
 * started. */
MT4_EXPORT int32_t MT4_STDCALL MT4_WinExec(int32_t unused, const char* directory);

#ifdef __cplusplus
}
#endif
