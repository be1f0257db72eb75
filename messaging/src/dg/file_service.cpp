// The DG file service: requests on bound connections, every name resolved under the application's root.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "core/connection_access.h"
#include "dg/served_path.h"
#include "dg/services.h"
#include "messaging/context.h"
#include "messaging/dg.h"
#include "messaging/file_helpers.h"

namespace meridan::messaging::dg {

namespace fs = std::filesystem;
using detail::ConnectionAccess;
using detail::ServedPath;

namespace {

// The longest current directory a reply shows.
constexpr std::size_t kMaxDirectoryText = 250;
// The text of one "GDirReply"; a longer listing continues in further replies.
constexpr std::size_t kMaxListingText = 4096;

// Reads the first occurrence of the field; a missing field yields an empty string.
std::string textOf(const Message& m, std::string_view field) {
    const std::optional<std::string_view> text = getText(m, field, 1);
    return text ? std::string(*text) : std::string();
}

// A missing or empty field yields ' '.
char charOf(const Message& m, std::string_view field) {
    const std::string text = textOf(m, field);
    return text.empty() ? ' ' : text[0];
}

bool isRemoteKind(char kind) {
    return kind == 'R' || kind == 'r';
}

// A request on a bound connection; requests on other connections are ignored.
struct Request {
    Message& message;
    Connection& connection;
    const Application& application;
    // Refers to the session's own current directory, held as parts below the root, so assigning
    // through it changes the directory for later requests.
    std::vector<std::string>& directory;

    // Resolves the name against the root and the current directory; failures come back in
    // ServedPath.error rather than as an exception.
    ServedPath resolve(std::string_view name) const {
        return detail::resolveServed(application.root, directory, name);
    }

    // A reply of the given type with the request's "Command" and "Identity".
    MessagePtr reply(std::string_view type) const {
        // createMessage can return null; Identity defaults to 0 when the request has none.
        MessagePtr r = createMessage(connection, "DG", type);
        if (r) {
            setText(*r, "Command", 1, textOf(message, "Command"));
            setNumber(*r, "Identity", 1, getNumber(message, "Identity", 1).value_or(0));
        }
        return r;
    }

    // Ignores a null reply, so callers can pass on the result of reply() without checking it.
    void queue(MessagePtr reply) const {
        if (reply)
            connection.context().queueMessage(connection, std::move(reply));
    }
};

// A null, closed or application-less connection yields nullopt, and the handler then sends no
// reply at all.
std::optional<Request> boundRequest(Message* message, Connection* connection) {
    if (message == nullptr || connection == nullptr || connection->isClosed() ||
        connection->application() == nullptr)
        return std::nullopt;
    return Request{*message, *connection, *connection->application(),
                   ConnectionAccess::session(*connection).directory};
}

struct Match {
    std::string name;
    fs::path real;
    std::vector<std::string> parts;  // below the root
    // Links that lead outside the root stay in the list but get no kind or size.
    bool inside = true;              // false: a symbolic link that leads outside the root
    bool directory = false;
    std::uintmax_t size = 0;
};

struct Expansion {
    std::string folder;  // the pattern's folder as the peer wrote it
    std::vector<Match> matches;
    // Errno-style code from resolving the folder or from reading it; 0 if both succeeded.
    int error = 0;
};

// The entries of the pattern's folder whose names match its last part, sorted by name ("." and ".." never).
Expansion expand(const Request& request, std::string_view pattern) {
    Expansion expansion;
    auto [folder, wildcard] = splitPath(pattern);
    // An empty last part, as in "" or "docs/", lists the whole folder as if it were "*".
    if (wildcard.empty())
        wildcard.assign(1, '*');
    expansion.folder = folder;
    const ServedPath served = request.resolve(folder);
    if (served.error != 0) {
        expansion.error = served.error;
        return expansion;
    }
    std::error_code failure;
    // Listing stops at the first error; the matches gathered so far are kept, and the error is
    // reported as well.
    for (fs::directory_iterator it(served.real, failure), end; !failure && it != end; it.increment(failure)) {
        const std::string name = it->path().filename().string();
        if (!wildcardMatch(wildcard, name))
            continue;
        Match match;
        match.name = name;
        match.real = it->path();
        match.parts = served.parts;
        match.parts.push_back(name);
        match.inside = detail::staysInside(request.application.root, match.real);
        if (match.inside) {
            std::error_code ignored;
            // is_directory follows links. The same error_code also records a failed is_directory,
            // so that failure also sets the size to 0.
            match.directory = fs::is_directory(match.real, ignored);
            if (!match.directory)
                match.size = fs::file_size(match.real, ignored);
            if (ignored)
                match.size = 0;
        }
        expansion.matches.push_back(std::move(match));
    }
    if (failure)
        expansion.error = failure.value();
    // Sorts by byte order, because directory_iterator gives no particular order.
    std::sort(expansion.matches.begin(), expansion.matches.end(),
              [](const Match& a, const Match& b) { return a.name < b.name; });
    return expansion;
}

// The source of a FILE value the service sends: resolved again when the content is read, so a link put in
// place meanwhile cannot lead outside the root either.
SourceResolver sourceUnder(std::string root, std::vector<std::string> parts, int error) {
    // The captured error wins. Otherwise the path is rebuilt from the parts when the content is
    // read and checked again; the string_view argument is not used.
    return [root = std::move(root), parts = std::move(parts), error](std::string_view) -> FileSource {
        if (error != 0)
            return {{}, error};
        fs::path real(root);
        for (const std::string& part : parts)
            real /= part;
        if (!detail::staysInside(root, real))
            return {{}, EACCES};
        return {real.string(), 0};
    };
}

// A "SendFile" carrying one file. A name longer than its 120-byte field is refused (ENAMETOOLONG) rather
// than cut to another name; the refusal travels as the descriptor's status.
MessagePtr sendFileReply(const Request& request, const std::string& source, const std::string& destination,
                         std::vector<std::string> parts, int error, int count, int number) {
    // Error precedence: the caller's error, then ENAMETOOLONG for names that do not fit, then
    // EISDIR when the parts name the root itself. Names that do not fit are left empty instead of
    // being cut.
    MessagePtr reply = request.reply("SendFile");
    if (!reply)
        return reply;
    const bool fits = source.size() <= kFileNameSize && destination.size() <= kFileNameSize;
    if (error == 0 && !fits)
        error = ENAMETOOLONG;
    if (error == 0 && parts.empty())
        error = EISDIR;
    FileValue file;
    if (fits) {
        file.setSource(source);
        file.setDestination(destination);
    }
    file.sourceKind = charOf(request.message, "DistantFileLoc");
    file.destinationKind = charOf(request.message, "LocalFileLoc");
    file.fileType = charOf(request.message, "FileType");
    setFile(*reply, "File", 1, file);
    setNumber(*reply, "NbFiles", 1, count);
    setNumber(*reply, "NbFile", 1, number);
    // The resolver carries the final error, so reading the content reports the same refusal the
    // descriptor shows.
    reply->setSourceResolver(sourceUnder(request.application.root, std::move(parts), error));
    return reply;
}

void queueFileReply(const Request& request, const std::string& name, int error, int count, int number) {
    MessagePtr reply = request.reply("FileReply");
    if (!reply)
        return;
    setText(*reply, "FileName", 1, name);
    setNumber(*reply, "NbFiles", 1, count);
    setNumber(*reply, "NbFile", 1, number);
    setNumber(*reply, "Error", 1, error);
    request.queue(std::move(reply));
}

void queueDirReply(const Request& request, int error) {
    MessagePtr reply = request.reply("DirReply");
    if (!reply)
        return;
    // The reply always shows the current directory, including after a failed change or removal.
    setText(*reply, "Dir", 1, serviceDirectory(request.connection));
    setNumber(*reply, "Error", 1, error);
    request.queue(std::move(reply));
}

// Caps sizes at the int32 maximum: a 5 GiB file is reported as 2147483647.
std::int32_t clampedSize(std::uintmax_t size) {
    return static_cast<std::int32_t>(
        std::min<std::uintmax_t>(size, std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

void onRenameFile(Message* message, Connection* connection, void*) {
    const std::optional<Request> request = boundRequest(message, connection);
    if (!request)
        return;
    const std::string oldName = textOf(*message, "OldName");
    const ServedPath from = request->resolve(oldName);
    const ServedPath to = request->resolve(textOf(*message, "NewName"));
    // The error from the old name takes precedence over the one from the new name; the reply names
    // OldName as the peer wrote it.
    int error = from.error != 0 ? from.error : to.error;
    if (error == 0 && (from.parts.empty() || to.parts.empty()))
        error = EACCES;  // the root itself is not renamed, nor replaced
    if (error == 0)
        renameFile(from.real.string(), to.real.string(), error);
    queueFileReply(*request, oldName, error, 1, 1);
}

void onRemoveFiles(Message* message, Connection* connection, void*) {
    const std::optional<Request> request = boundRequest(message, connection);
    if (!request)
        return;
    const std::string pattern = textOf(*message, "FileNames");
    const Expansion expansion = expand(*request, pattern);
    if (expansion.error != 0) {
        queueFileReply(*request, pattern, expansion.error, 1, 1);
        return;
    }
    // Each match gets its own FileReply, numbered from 1 out of count; an expansion with no
    // matches and no error sends nothing. Links leading outside get EACCES and are left untouched,
    // and directories fail in removeFile with EISDIR.
    const int count = static_cast<int>(expansion.matches.size());
    int number = 0;
    for (const Match& match : expansion.matches) {
        int error = EACCES;
        if (match.inside)
            removeFile(match.real.string(), error);
        queueFileReply(*request, joinPath(expansion.folder, match.name), error, count, ++number);
    }
}

void onGetFile(Message* message, Connection* connection, void*) {
    const std::optional<Request> request = boundRequest(message, connection);
    if (!request)
        return;
    const std::string fileName = textOf(*message, "FileName");
    const auto [folder, file] = splitPath(fileName);
    // The name shown as the source uses the peer's own folder or, without one, the current
    // directory text, while the content comes from the separately resolved path.
    const std::string source = joinPath(folder.empty() ? serviceDirectory(*connection) : folder, file);
    const ServedPath served = request->resolve(fileName);
    request->queue(
        sendFileReply(*request, source, textOf(*message, "DestName"), served.parts, served.error, 1, 1));
}

void onGetFiles(Message* message, Connection* connection, void*) {
    const std::optional<Request> request = boundRequest(message, connection);
    if (!request)
        return;
    const Expansion expansion = expand(*request, textOf(*message, "FileNames"));
    std::vector<const Match*> files;
    for (const Match& match : expansion.matches) {
        // Directories are skipped; links leading outside are kept so that their replies carry
        // EACCES.
        if (!match.directory)
            files.push_back(&match);
    }
    if (files.empty()) {
        // With nothing to send, one SendFile goes out with source "\\", count 0, number 0 and
        // either the expansion's error or ENOENT.
        const int error = expansion.error != 0 ? expansion.error : ENOENT;
        MessagePtr none = sendFileReply(*request, "\\", {}, {}, error, 0, 0);
        if (none)
            setText(*none, "Command", 1, "MPUT");
        request->queue(std::move(none));
        return;
    }
    const std::string destinationFolder = textOf(*message, "LocalRepertory");
    const bool remote = isRemoteKind(charOf(*message, "LocalFileLoc"));
    const int count = static_cast<int>(files.size());
    int number = 0;
    for (const Match* match : files) {
        // A remote destination kind ('R' or 'r') turns the name into remoteName form; otherwise
        // the name is joined to the local folder.
        const std::string destination =
            remote ? remoteName(destinationFolder, match->name) : joinPath(destinationFolder, match->name);
        MessagePtr reply = sendFileReply(*request, joinPath(expansion.folder, match->name), destination,
                                         match->parts, match->inside ? 0 : EACCES, count, ++number);
        if (reply)
            setText(*reply, "Command", 1, "MPUT");
        request->queue(std::move(reply));
    }
}

// The content was written by the decoder (or refused there); the reply tells how it went.
void onSendFile(Message* message, Connection* connection, void*) {
    const std::optional<Request> request = boundRequest(message, connection);
    if (!request)
        return;
    const std::optional<FileValue> file = getFile(*message, "File", 1);
    // The status is whatever the decoder recorded for the content; a message without a File value
    // is answered with EINVAL and an empty name.
    queueFileReply(*request, file ? std::string(file->source()) : std::string(),
                   file ? static_cast<int>(file->status) : EINVAL,
                   static_cast<int>(getNumber(*message, "NbFiles", 1).value_or(0)),
                   static_cast<int>(getNumber(*message, "NbFile", 1).value_or(0)));
}

void onList(Message* message, Connection* connection, void*) {
    const std::optional<Request> request = boundRequest(message, connection);
    if (!request)
        return;
    std::vector<const Match*> shown;
    const Expansion expansion = expand(*request, textOf(*message, "Name"));
    for (const Match& match : expansion.matches) {
        // Entries outside the root are dropped before counting, so NbFiles counts only the entries
        // shown.
        if (match.inside)
            shown.push_back(&match);
    }
    const int count = static_cast<int>(shown.size());
    int number = 0;
    for (const Match* match : shown) {
        MessagePtr reply = request->reply("ListReply");
        // If a reply cannot be created the listing stops; replies already queued stay queued.
        if (!reply)
            return;
        setText(*reply, "Name", 1, match->name);
        setText(*reply, "Access", 1, "");
        setText(*reply, "Date", 1, "");
        setNumber(*reply, "Type", 1, match->directory ? 1 : 0);
        setNumber(*reply, "Size", 1, clampedSize(match->size));
        setNumber(*reply, "NbFiles", 1, count);
        setNumber(*reply, "NbFile", 1, ++number);
        request->queue(std::move(reply));
    }
}

void onDir(Message* message, Connection* connection, void*) {
    const std::optional<Request> request = boundRequest(message, connection);
    if (!request)
        return;
    const Expansion expansion = expand(*request, textOf(*message, "Name"));
    // Starts with one empty piece, so an empty listing, or one whose folder failed to resolve,
    // still sends a single GDirReply with an empty buffer.
    std::vector<std::string> pieces(1);
    for (const Match& match : expansion.matches) {
        if (!match.inside)
            continue;
        const std::string line =
            match.name + " " + (match.directory ? "<Dir>" : "") + " " + std::to_string(match.size) + "\r\n";
        // A new piece starts only when the current one is non-empty and would exceed the limit, so
        // a single overlong line gets a piece of its own.
        if (!pieces.back().empty() && pieces.back().size() + line.size() > kMaxListingText)
            pieces.emplace_back();
        pieces.back() += line;
    }
    for (const std::string& piece : pieces) {
        MessagePtr reply = request->reply("GDirReply");
        if (!reply)
            return;
        setBuffer(*reply, "Buffer", 1, BufferValue(piece, 'T'));
        request->queue(std::move(reply));
    }
}

void onChangeDir(Message* message, Connection* connection, void*) {
    const std::optional<Request> request = boundRequest(message, connection);
    if (!request)
        return;
    const ServedPath served = request->resolve(textOf(*message, "NewDir"));
    int error = served.error;
    if (error == 0) {
        std::error_code failure;
        if (!fs::is_directory(served.real, failure))
            error = failure ? failure.value() : ENOTDIR;
    }
    // Length of the directory as shown: 2, plus each part and one separator, so parts {"a", "bc"}
    // give 2 + 2 + 3 = 7; the session directory changes only if every check passes.
    std::size_t shownLength = 2;
    for (const std::string& part : served.parts)
        shownLength += part.size() + 1;
    if (error == 0 && shownLength > kMaxDirectoryText)
        error = ENAMETOOLONG;
    if (error == 0)
        request->directory = served.parts;
    queueDirReply(*request, error);
}

void onMakeDir(Message* message, Connection* connection, void*) {
    const std::optional<Request> request = boundRequest(message, connection);
    if (!request)
        return;
    const ServedPath served = request->resolve(textOf(*message, "Dir"));
    int error = served.error;
    if (error == 0)
        makeDirectory(served.real.string(), error);
    queueDirReply(*request, error);
}

void onRemoveDir(Message* message, Connection* connection, void*) {
    const std::optional<Request> request = boundRequest(message, connection);
    if (!request)
        return;
    const ServedPath served = request->resolve(textOf(*message, "Dir"));
    int error = served.error;
    // Neither the root nor the current directory (or one that holds it) goes.
    if (error == 0 && served.parts.empty())
        error = EACCES;
    // A prefix test: with current directory {"a", "b"}, removing {"a"} or {"a", "b"} gives EBUSY,
    // but {"a", "c"} does not.
    if (error == 0 && served.parts.size() <= request->directory.size() &&
        std::equal(served.parts.begin(), served.parts.end(), request->directory.begin()))
        error = EBUSY;
    if (error == 0)
        removeDirectory(served.real.string(), error);
    queueDirReply(*request, error);
}

void onGetDir(Message* message, Connection* connection, void*) {
    const std::optional<Request> request = boundRequest(message, connection);
    // Reports the current directory with error 0.
    if (request)
        queueDirReply(*request, 0);
}

}  // namespace meridan::messaging::dg
