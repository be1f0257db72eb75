// Replacing a file whole on Windows: a new file of its own beside the target, flushed, moved over it.
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <string>

#include "platform/textfile.h"

namespace meridan::textfile {

namespace {

class FileHandle {
  public:
    explicit FileHandle(HANDLE handle) : handle_(handle) {}
    ~FileHandle() { close(); }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return handle_; }
    bool close() {
        if (!valid())
            return true;
        const bool ok = ::CloseHandle(handle_) != 0;
        handle_ = INVALID_HANDLE_VALUE;
        return ok;
    }

  private:
    HANDLE handle_;
};

bool writeAll(HANDLE file, std::string_view bytes) {
    while (!bytes.empty()) {
        const DWORD chunk = bytes.size() > 0x40000000u ? 0x40000000u : static_cast<DWORD>(bytes.size());
        DWORD written = 0;
        if (!::WriteFile(file, bytes.data(), chunk, &written, nullptr) || written == 0)
            return false;
        bytes.remove_prefix(written);
    }
    return true;
}

// Unique among the writers of this process (counter) and of others (process id); a name that exists all the
// same is skipped, since the file is created only when new.
std::wstring temporaryName(const std::filesystem::path& path) {
    static std::atomic<unsigned> counter{0};
    wchar_t suffix[48];
    std::swprintf(suffix, sizeof suffix / sizeof suffix[0], L".%lx.%x.new", ::GetCurrentProcessId(),
                  counter.fetch_add(1));
    return path.wstring() + suffix;
}

}  // namespace

bool replaceBytes(const std::filesystem::path& path, std::string_view bytes) {
    for (int attempt = 0; attempt < 16; ++attempt) {
        const std::wstring temp = temporaryName(path);
        FileHandle file(::CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file.valid()) {
            if (::GetLastError() == ERROR_FILE_EXISTS)
                continue;
            return false;
        }
        bool ok = writeAll(file.get(), bytes) && ::FlushFileBuffers(file.get());
        ok = file.close() && ok;
        if (ok &&
            ::MoveFileExW(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return true;
        ::DeleteFileW(temp.c_str());
        return false;
    }
    return false;
}

// Windows files carry no permission bits of this kind.
bool replaceBytes(const std::filesystem::path& path, std::string_view bytes, std::filesystem::perms) {
    return replaceBytes(path, bytes);
}

}  // namespace meridan::textfile
