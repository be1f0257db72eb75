// Files for the file service on Windows. Errors are given as C runtime error numbers (the POSIX ones for the
// common cases), so that peers see the same numbers whatever system serves them.
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

#include "platform/platform.h"

namespace meridan::messaging::platform {

namespace {

// Maps a Windows error code to the C runtime number the file service reports; any code not listed
// falls back to EIO.
int errnoOf(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
            return ENOENT;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
            return EACCES;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return EEXIST;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return ENOSPC;
        case ERROR_NOT_SAME_DEVICE:
            return EXDEV;
        case ERROR_INVALID_NAME:
        case ERROR_BAD_PATHNAME:
            return EINVAL;
        default:
            return EIO;
    }
}

// MOVEFILE_WRITE_THROUGH makes the call return only after the move has been flushed to disk. On
// failure, error is set from GetLastError through errnoOf and false is returned.
bool move(const std::string& from, const std::string& to, DWORD flags, int& error) {
    if (::MoveFileExA(from.c_str(), to.c_str(), flags | MOVEFILE_WRITE_THROUGH))
        return true;
    error = errnoOf(::GetLastError());
    return false;
}

}  // namespace

// The temporary sits next to path, named by appending ".<process id in hex>.<counter in hex>.new":
// process 0x1a4 with counter 3 gives "path.1a4.3.new". _O_EXCL fails on a name that already
// exists, and only that error (EEXIST) moves on to the next counter, for at most 16 names.
std::FILE* createFileBeside(const std::string& path, std::string& tempPath, int& error) {
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 16; ++attempt) {
        char suffix[40];
        std::snprintf(suffix, sizeof suffix, ".%lx.%x.new", ::GetCurrentProcessId(), counter.fetch_add(1));
        tempPath = path + suffix;
        const int fd = ::_open(tempPath.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                               _S_IREAD | _S_IWRITE);
        if (fd < 0) {
            error = errno;
            if (error == EEXIST)
                continue;
            break;
        }
        // If no stream can be made on the descriptor, the descriptor is closed and the empty file
        // is removed, so no temporary stays behind.
        if (std::FILE* file = ::_fdopen(fd, "wb"))
            return file;
        error = errno;
        ::_close(fd);
        ::_unlink(tempPath.c_str());
        break;
    }
    // On every failure tempPath is emptied, so the caller has nothing to delete; error keeps the
    // last errno, which is EEXIST when all 16 names were taken.
    tempPath.clear();
    return nullptr;
}

// An existing destination is replaced.
bool replaceFile(const std::string& from, const std::string& to, int& error) {
    return move(from, to, MOVEFILE_REPLACE_EXISTING, error);
}

// Without MOVEFILE_REPLACE_EXISTING the move fails on an existing destination, and errnoOf reports
// that as EEXIST.
bool renameNoReplace(const std::string& from, const std::string& to, int& error) {
    return move(from, to, 0, error);
}

}  // namespace meridan::messaging::platform
