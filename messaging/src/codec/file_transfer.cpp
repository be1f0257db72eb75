/*
 * Reads and writes the content of file values through one FileTransfer per file. openSource and
 * openDestination create it, read or write move content in pieces, and commit finishes a
 * destination. A destination is written into a new file that the platform creates beside it, and
 * only commit closes that file and puts it in the destination's place; the destructor removes it
 * when commit never succeeded. Text-mode sources go through refill, which converts each 64 KiB
 * piece with textfile::fromDisk, and measureSource counts the size to be sent the same way.
 */
#include "codec/file_transfer.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <limits>

#include "platform/platform.h"
#include "platform/textfile.h"

namespace meridan::messaging::detail {

namespace {
// Files are read in pieces of this size; frames take far less at a time.
constexpr std::size_t kReadPiece = 64 * 1024;
}  // namespace

void FileTransferDeleter::operator()(FileTransfer* p) const {
    delete p;
}

FileTransfer::~FileTransfer() {
    // Closes before removing, so the temporary is no longer open; after a successful commit
    // temporary_ is empty and the new file is kept.
    file.reset();
    if (!temporary_.empty())
        std::remove(temporary_.c_str());
}

std::unique_ptr<FileTransfer, FileTransferDeleter> FileTransfer::openSource(const std::string& path,
                                                                            bool textMode, int& error) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        // errno can be zero after a failed fopen; ENOENT is reported then so the error is never
        // zero.
        error = errno != 0 ? errno : ENOENT;
        return nullptr;
    }
    std::unique_ptr<FileTransfer, FileTransferDeleter> transfer(new FileTransfer);
    transfer->file.reset(file);
    transfer->textMode = textMode;
    // raw is only used by refill on the text-mode path; binary reads go straight into the caller's
    // buffer.
    transfer->raw.resize(kReadPiece);
    return transfer;
}

std::unique_ptr<FileTransfer, FileTransferDeleter> FileTransfer::openDestination(const std::string& path,
                                                                                 bool textMode, int& error) {
    if (path.empty()) {
        error = ENOENT;
        return nullptr;
    }
    std::string temporary;
    std::FILE* file = platform::createFileBeside(path, temporary, error);
    if (file == nullptr)
        return nullptr;
    std::unique_ptr<FileTransfer, FileTransferDeleter> transfer(new FileTransfer);
    transfer->file.reset(file);
    transfer->textMode = textMode;
    transfer->destination_ = path;
    transfer->temporary_ = std::move(temporary);
    return transfer;
}

bool FileTransfer::commit() {
    // Only an uncommitted destination has a temporary, so a source or an already committed
    // transfer returns false.
    if (temporary_.empty())
        return false;
    // Released first so the unique_ptr does not close it a second time; if fclose fails,
    // temporary_ stays set and the destructor removes the temporary.
    std::FILE* f = file.release();
    if (std::fclose(f) != 0) {
        error = errno != 0 ? errno : EIO;
        return false;
    }
    if (!platform::replaceFile(temporary_, destination_, error))
        return false;
    temporary_.clear();
    return true;
}

bool FileTransfer::refill() {
    if (atEnd)
        return false;
    const std::size_t got = std::fread(raw.data(), 1, raw.size(), file.get());
    // A short read ends the file; if it came from a read error, errno is kept as well.
    if (got < raw.size()) {
        atEnd = true;
        if (std::ferror(file.get()))
            error = errno != 0 ? errno : EIO;
    }
    std::string piece;
    piece.reserve(got + 1);
    // For example, pieces "ab\r" and "\nc": the CR is held back, the next piece becomes "\r\nc",
    // and fromDisk sees the whole pair. At the end of the file a final CR is kept as it is.
    if (heldCr)
        piece.push_back('\r');
    heldCr = false;
    piece.append(raw.data(), got);
    // A CR at the end of a piece may begin a CR LF split between two reads.
    if (!atEnd && !piece.empty() && piece.back() == '\r') {
        heldCr = true;
        piece.pop_back();
    }
    // Replaces the previous piece; read() only calls refill once convertedPos has reached its end.
    converted = textfile::fromDisk(piece);
    convertedPos = 0;
    return true;
}

std::size_t FileTransfer::read(char* out, std::size_t n) {
    if (!textMode) {
        std::size_t done = 0;
        // fread may return fewer bytes than asked, so it loops until n bytes are read or a read
        // returns nothing.
        while (done < n && !atEnd) {
            const std::size_t got = std::fread(out + done, 1, n - done, file.get());
            done += got;
            if (got == 0) {
                atEnd = true;
                if (std::ferror(file.get()))
                    error = errno != 0 ? errno : EIO;
            }
        }
        return done;
    }
    std::size_t done = 0;
    while (done < n) {
        // A final short piece can convert to nothing; the next refill then returns false and ends
        // the loop.
        if (convertedPos == converted.size() && !refill())
            break;
        const std::size_t take = std::min(n - done, converted.size() - convertedPos);
        std::memcpy(out + done, converted.data() + convertedPos, take);
        convertedPos += take;
        done += take;
    }
    return done;
}

bool FileTransfer::write(const char* data, std::size_t n) {
    if (n == 0)
        return true;
    std::size_t written;
    if (textMode) {
        // toDisk can lengthen the data (LF becomes CR LF), so success is judged against
        // disk.size(), not n.
        const std::string disk = textfile::toDisk(std::string_view(data, n));
        written = std::fwrite(disk.data(), 1, disk.size(), file.get());
        if (written == disk.size())
            return true;
    } else {
        written = std::fwrite(data, 1, n, file.get());
        if (written == n)
            return true;
    }
    error = errno != 0 ? errno : EIO;
    return false;
}

std::optional<std::uint32_t> measureSource(const std::string& path, bool textMode, int& error) {
    auto source = FileTransfer::openSource(path, textMode, error);
    if (!source)
        return std::nullopt;
    // Counted in 64 bits so sizes beyond 32 bits can be detected below.
    std::uint64_t total = 0;
    if (textMode) {
        // Text size differs from byte size, so the whole file is converted and counted; "a\r\nb"
        // is 4 bytes on disk but 3 to send.
        while (source->refill())
            total += source->converted.size();
    } else {
        std::error_code failure;
        // On failure file_size reports the error through `failure`, which becomes the transfer's
        // error.
        total = std::filesystem::file_size(path, failure);
        if (failure)
            source->error = failure.value();
    }
    if (source->error != 0) {
        error = source->error;
        return std::nullopt;
    }
    // Sizes above 4294967295 cannot be sent and give EFBIG.
    if (total > std::numeric_limits<std::uint32_t>::max()) {
        error = EFBIG;
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(total);
}

}  // namespace meridan::messaging::detail
