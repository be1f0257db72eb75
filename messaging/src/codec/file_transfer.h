#pragma once
// The content of FILE values, read and written in pieces while their message is encoded or decoded. Files
// of the text types go through text-mode access (CR LF on disk, LF on the wire); the others are copied as
// bytes.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "messaging/message.h"

namespace meridan::messaging::detail {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

struct FileTransfer {
    FileTransfer() = default;
    FileTransfer(const FileTransfer&) = delete;
    FileTransfer& operator=(const FileTransfer&) = delete;
    // A destination that was never committed is removed: its destination stays as it was.
    ~FileTransfer();

    std::unique_ptr<std::FILE, FileCloser> file;
    bool textMode = false;
    int error = 0;  // system error of the last failed operation

    // Reading side: raw bytes from disk and their text-mode form not yet handed out.
    std::vector<char> raw;
    std::string converted;
    std::size_t convertedPos = 0;
    bool heldCr = false;
    bool atEnd = false;

    // Opens a source for reading; null with `error` set when it cannot be opened.
    static std::unique_ptr<FileTransfer, FileTransferDeleter> openSource(const std::string& path,
                                                                         bool textMode, int& error);
    // Opens a new file beside the destination `path` for the content; null with `error` set when it cannot
    // be created. commit() puts it in the destination's place.
    static std::unique_ptr<FileTransfer, FileTransferDeleter> openDestination(const std::string& path,
                                                                              bool textMode, int& error);
    // Closes the written content and renames it over the destination; false (with `error`) when that fails,
    // the destination then being as it was.
    bool commit();

    // Up to n bytes of content; fewer only at the end of the file.
    std::size_t read(char* out, std::size_t n);
    // Writes n bytes of content; false (with `error`) when the file cannot take them.
    bool write(const char* data, std::size_t n);

    // Reads the next piece of a text-mode source into `converted`; false at its end.
    bool refill();

  private:
    std::string destination_;
    std::string temporary_;  // the content being written, until commit
};

// Content size of a source file as it will be sent: the byte size for binary access, the text-mode size for
// text access. nullopt with `error` set when it cannot be read or does not fit 32 bits.
std::optional<std::uint32_t> measureSource(const std::string& path, bool textMode, int& error);

}  // namespace meridan::messaging::detail
