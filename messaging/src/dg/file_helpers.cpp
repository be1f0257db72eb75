/*
 * Performs file operations for the messaging layer and reports each failure as a -1 return plus an
 * errno-style status. A copy is written to a temporary file beside its destination, and that
 * temporary replaces the destination only after every byte has been written and the file has
 * closed. Renames never overwrite an existing name, and file or directory removal checks the
 * entry's kind without following links. Path text helpers join and split on any of three
 * separators, build a remote-style name and match '*' and '?' patterns.
 */
#include "messaging/file_helpers.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <new>
#include <vector>

#include "platform/platform.h"

namespace meridan::messaging {

namespace fs = std::filesystem;

namespace {

// Lets File close its handle on every return path; unique_ptr never calls the deleter for a null
// handle, so fclose never sees null.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// A file being written beside its destination; removed unless it was put in the destination's place.
class Replacement {
  public:
    // Members initialise in declaration order, so temporary_ already exists when createFileBeside
    // fills it with the path it created.
    Replacement(const std::string& destination, int& error)
        : destination_(destination), file_(platform::createFileBeside(destination, temporary_, error)) {}
    // Closes the handle before deleting the temporary; a commit that succeeded has cleared
    // temporary_, so the destination is never deleted here.
    ~Replacement() {
        file_.reset();
        if (!temporary_.empty())
            std::remove(temporary_.c_str());
    }
    Replacement(const Replacement&) = delete;
    Replacement& operator=(const Replacement&) = delete;

    std::FILE* file() const { return file_.get(); }
    // release() gives up ownership before fclose, so a failed close is not followed by a second
    // close in the destructor; if replaceFile fails, temporary_ stays set and the destructor
    // deletes it.
    bool commit(int& error) {
        if (std::fclose(file_.release()) != 0) {
            error = errno != 0 ? errno : EIO;
            return false;
        }
        if (!platform::replaceFile(temporary_, destination_, error))
            return false;
        temporary_.clear();
        return true;
    }

  private:
    std::string destination_;
    std::string temporary_;
    File file_;
};

// Maps an error of 0 to EIO, so a -1 return always comes with a nonzero status, for example when
// fwrite fails without setting errno.
int fail(int& status, int error) {
    status = error != 0 ? error : EIO;
    return -1;
}

// Besides both slash forms, '>' also counts as a separator.
bool isSeparator(char c) {
    return c == '/' || c == '\\' || c == '>';
}

}  // namespace

// Returns 0 on success; the renaming and removing functions return 1 instead. Copying a file onto
// itself is refused with EINVAL, and a failed exists or equivalent check counts as "not the same
// file".
int copyFile(const std::string& source, const std::string& destination, int& status) {
    status = 0;
    const File in(std::fopen(source.c_str(), "rb"));
    if (!in)
        return fail(status, kCannotOpenStatus);
    std::error_code ignored;
    if (fs::exists(destination, ignored) && fs::equivalent(source, destination, ignored))
        return fail(status, EINVAL);
    int error = 0;
    Replacement out(destination, error);
    if (out.file() == nullptr)
        return fail(status, kCannotOpenStatus);

    std::vector<char> piece;
    try {
        piece.resize(kCopyPiece);
    } catch (const std::bad_alloc&) {
        return fail(status, ENOMEM);
    }
    for (;;) {
        // fread returns less than a full piece only at end of file or on error, and ferror tells
        // which; a file whose size is an exact multiple of kCopyPiece ends with one extra read
        // that returns 0.
        const std::size_t got = std::fread(piece.data(), 1, piece.size(), in.get());
        if (got > 0 && std::fwrite(piece.data(), 1, got, out.file()) != got)
            return fail(status, errno);
        if (got < piece.size()) {
            if (std::ferror(in.get()))
                return fail(status, errno);
            break;
        }
    }
    if (!out.commit(error))
        return fail(status, error);
    return 0;
}

// Fails if newName already exists, because renameNoReplace does not overwrite.
int renameFile(const std::string& oldName, const std::string& newName, int& status) {
    status = 0;
    int error = 0;
    if (!platform::renameNoReplace(oldName, newName, error))
        return fail(status, error);
    return 1;
}

// symlink_status describes a link itself, so a link to a directory is removed as a file rather
// than refused with EISDIR; remove returning false without an error means nothing was there, which
// is reported as ENOENT.
int removeFile(const std::string& name, int& status) {
    status = 0;
    std::error_code failure;
    const fs::file_status s = fs::symlink_status(name, failure);
    if (failure)
        return fail(status, failure.value());
    if (fs::is_directory(s))
        return fail(status, EISDIR);
    if (!fs::remove(name, failure))
        return fail(status, failure ? failure.value() : ENOENT);
    return 1;
}

// create_directory returns false with no error when the directory already exists, which is
// reported as EEXIST.
int makeDirectory(const std::string& path, int& status) {
    status = 0;
    std::error_code failure;
    if (!fs::create_directory(path, failure))
        return fail(status, failure ? failure.value() : EEXIST);
    return 1;
}

int removeDirectory(const std::string& path, int& status) {
    status = 0;
    std::error_code failure;
    const fs::file_status s = fs::symlink_status(path, failure);
    if (failure)
        return fail(status, failure.value());
    if (!fs::is_directory(s))
        return fail(status, ENOTDIR);
    if (!fs::remove(path, failure))
        return fail(status, failure ? failure.value() : ENOENT);
    return 1;
}

// Inserts '/' only when the directory does not already end in a separator: ("a", "b") gives "a/b",
// ("a/", "b") gives "a/b" and ("", "b") gives "b".
std::string joinPath(std::string_view directory, std::string_view file) {
    if (directory.empty())
        return std::string(file);
    std::string joined(directory);
    if (!isSeparator(directory.back()))
        joined += '/';
    joined += file;
    return joined;
}

// Cuts after the last separator and keeps that separator with the folder: "a/b/c.txt" gives
// {"a/b/", "c.txt"}, "name" gives {"", "name"} and "dir/" gives {"dir/", ""}.
std::pair<std::string, std::string> splitPath(std::string_view path) {
    std::size_t cut = path.size();
    while (cut > 0 && !isSeparator(path[cut - 1]))
        --cut;
    return {std::string(path.substr(0, cut)), std::string(path.substr(cut))};
}

// Only the first dot is replaced by a space. Example: file "report.txt" in "/a/b/c/" gives "report
// txt", then the directory is trimmed to "a/b/c", the folder becomes "a:b.c", and the result is
// "report txt a:b.c."; a single folder "a" becomes "a:", and "readme" keeps a trailing space.
std::string remoteName(std::string_view directory, std::string_view file) {
    const std::size_t dot = file.find('.');
    std::string name(file.substr(0, dot));
    name += ' ';
    if (dot != std::string_view::npos)
        name += file.substr(dot + 1);
    while (!directory.empty() && directory.back() == '/')
        directory.remove_suffix(1);
    while (!directory.empty() && directory.front() == '/')
        directory.remove_prefix(1);
    if (directory.empty())
        return name;
    std::string folder(directory);
    const std::size_t slash = folder.find('/');
    if (slash != std::string::npos) {
        folder[slash] = ':';
        for (std::size_t i = slash + 1; i < folder.size(); ++i) {
            if (folder[i] == '/')
                folder[i] = '.';
        }
    } else {
        folder += ':';
    }
    return name + ' ' + folder + '.';
}

bool wildcardMatch(std::string_view pattern, std::string_view name) {
    // Iterative matching with one saved star: linear in practice, never recursive.
    std::size_t p = 0;
    std::size_t n = 0;
    // When a character fails to match, matching goes back to just after the last star, which
    // absorbs one more name character: with "*.c" against "a.c", the '.' fails on 'a', n moves to
    // 1 and the rest matches. Comparison is case-sensitive, and an empty pattern matches only an
    // empty name.
    std::size_t star = std::string_view::npos;
    std::size_t resume = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = n;
        } else if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
            ++p;
            ++n;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    // Trailing stars match the empty rest, so "a*" matches "a".
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

}  // namespace meridan::messaging
