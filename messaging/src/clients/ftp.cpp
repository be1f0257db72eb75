// FTP data connections: the PORT command's listener, and the "get", "put" and "dir" transfers.
//
// The server connects to a listener of ours (active mode). The listener takes one connection, only from the
// control connection's peer, and closes; its address is the control connection's own local address. The
// data connection carries raw bytes: a downloaded file goes into a temporary file beside the destination,
// which replaces it only once the server has confirmed the transfer, so a failed download leaves the
// destination untouched.
#include <algorithm>
#include <atomic>
#include <charconv>
#include <filesystem>
#include <system_error>
#include <utility>

#include "clients/lineclient.h"
#include "core/connection_codec.h"
#include "core/connection_io.h"
#include "core/message_access.h"
#include "messaging/report.h"
#include "platform/platform.h"

namespace meridan::messaging::detail {

namespace {

// Ports tried from the counter before a transfer gives up.
constexpr int kPortAttempts = 64;
// Size of each piece an upload reads from the local file and hands to the data connection: 65536
// bytes. The next piece is read only after the previous one has drained, so an upload holds at
// most one piece in the output buffer.
constexpr std::size_t kUploadPiece = 64 * 1024;

// The library's own data ports: kFirstDataPort upwards, one per use, wrapping at the end of the range.
std::uint16_t nextCounterPort() {
    // One counter for the whole process, shared by every client. Being atomic, concurrent callers
    // each get a distinct count; fetch_add returns the old value, so the first call yields
    // kFirstDataPort itself.
    static std::atomic<std::uint32_t> used{0};
    // The number of ports from kFirstDataPort to 65535 inclusive. Taking the count modulo this
    // keeps the sum at or below 65535, so the cast to 16 bits never truncates.
    constexpr std::uint32_t range = 65536u - kFirstDataPort;
    return static_cast<std::uint16_t>(kFirstDataPort + used.fetch_add(1) % range);
}

// "h1,h2,h3,h4,p1,p2" for a dotted address and a port.
std::string portArgument(const std::string& address, std::uint16_t port) {
    std::string text = address;
    std::replace(text.begin(), text.end(), '.', ',');
    return text + "," + std::to_string(port / 256) + "," + std::to_string(port % 256);
}

// The decimal numbers of a comma-separated list; empty when anything else is in it.
std::vector<int> commaNumbers(std::string_view text) {
    // Every item must be a whole decimal from 0 to 65535. from_chars accepts no '+', and a leading
    // '-' is caught by value < 0. An empty item, as in "1,,2" or a trailing comma, empties the
    // whole result. For example, "10,0,0,5,7,208" gives six numbers and "2000" gives one.
    std::vector<int> numbers;
    while (true) {
        const std::size_t comma = text.find(',');
        const std::string_view item = text.substr(0, comma);
        int value = 0;
        const auto [end, error] = std::from_chars(item.data(), item.data() + item.size(), value);
        if (item.empty() || error != std::errc() || end != item.data() + item.size() || value < 0 ||
            value > 65535)
            return {};
        numbers.push_back(value);
        // The last item has no comma after it, so npos marks the end of the list.
        if (comma == std::string_view::npos)
            return numbers;
        text.remove_prefix(comma + 1);
    }
}

// Returns the text after the last '/', or the whole path when there is no slash. "pub/x.zip" gives
// "x.zip"; "pub/" gives "", which submitTransfer then rejects as having no file name.
std::string baseName(std::string_view path) {
    const std::size_t slash = path.find_last_of('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// Returns the first occurrence of the field, or an empty string when it is absent.
std::string textOf(const Message& message, std::string_view field) {
    const auto value = getText(message, field, 1);
    return value ? std::string(*value) : std::string();
}

// Returns 0 when the field is absent, 0 or negative, or above 65535. A 0 makes openDataListener
// take its ports from the counter.
std::uint16_t portOf(const Message& message) {
    const std::int64_t port = getNumber(message, "Port", 1).value_or(0);
    return port > 0 && port <= 65535 ? static_cast<std::uint16_t>(port) : 0;
}

// Stores a FILE value with its size and status, which setFile leaves at 0.
void setFileWithSize(Message& message, const FileValue& value) {
    // When setFile fails, nothing is packed, and the reply carries no file value.
    if (setFile(message, "File", 1, value) < 0)
        return;
    const FieldDescriptor* field = message.type().findField("File");
    // Writes the whole value, size and status included, straight into the message's storage at the
    // field's first value, over what setFile stored there.
    packFileValue(value, MessageAccess::area(message) + valueOffset(message, *field, 0));
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Data listeners

int LineClient::openDataListener(std::uint16_t wanted, ListenOptions::AcceptHook hook, void* user,
                                 std::string& address, std::uint16_t& port) {
    // The listener is tied to the control connection. Its socket's local address is the address
    // advertised to the server, and its peer is the only host allowed to connect.
    SocketLink* link = connection_->link();
    SocketManager* transport = context().transport();
    if (link == nullptr || transport == nullptr)
        return -1;
    int error = 0;
    const std::optional<std::string> local = platform::localAddress(link->socket(), error);
    // Both addresses are needed: the local one is advertised and the peer one restricts the
    // listener. Without either, no listener is opened and the OS error code is reported.
    if (!local || link->peerAddress().empty()) {
        reportMessage("TEDAG075", " (%d)", error);
        return -1;
    }
    ListenOptions options;
    // A connection from any other host is refused. With once set, the listener closes itself after
    // its first accepted connection, and the hook is called with that connection and the user
    // pointer.
    options.onlyPeer = link->peerAddress();
    options.once = true;
    options.setsAcceptMode = false;
    options.hook = hook;
    options.user = user;
    int slot = -1;
    // A requested port is tried exactly once. Otherwise up to kPortAttempts counter ports are
    // tried in turn, since any of them may already be in use.
    if (wanted != 0) {
        slot = transport->listen(wanted, 6, options);
    } else {
        for (int attempt = 0; attempt < kPortAttempts && slot < 0; ++attempt)
            slot = transport->listen(nextCounterPort(), 6, options);
    }
    if (slot < 0) {
        // The reported number is the requested port, or 0 when the counter ports were tried.
        reportMessage("TEDAG075", " (%u)", static_cast<unsigned>(wanted));
        return -1;
    }
    // The address and port outputs are written only on success; on failure the caller's variables
    // stay as they were.
    address = *local;
    // The port is read back from the listener, so it is the one actually bound, whether requested
    // or taken from the counter.
    port = transport->listenerAt(slot)->port;
    return slot;
}

// Rewrites a user's PORT parameter so the server connects to a listener of this client. It returns
// true with par unchanged when the parameter names another host or is not a recognised form, and
// false only when no listener could be opened. An empty par opens a listener on a counter port.
bool LineClient::rewritePort(std::string& par) {
    std::uint16_t wanted = 0;
    if (!par.empty()) {
        const std::vector<int> numbers = commaNumbers(par);
        int error = 0;
        const SocketLink* link = connection_->link();
        const std::optional<std::string> local =
            link != nullptr ? platform::localAddress(link->socket(), error) : std::nullopt;
        // Six numbers are four host bytes and two port bytes. The host must equal the control
        // connection's local address; items above 255 make a host that cannot match, so the
        // command goes unchanged.
        if (numbers.size() == 6) {
            const std::string host = std::to_string(numbers[0]) + "." + std::to_string(numbers[1]) + "." +
                                     std::to_string(numbers[2]) + "." + std::to_string(numbers[3]);
            if (!local || host != *local || numbers[4] > 255 || numbers[5] > 255)
                return true;  // another host's data port: the command goes as it is
            // For example, "10,0,0,5,7,208" asks for port 7 * 256 + 208 = 2000.
            wanted = static_cast<std::uint16_t>(numbers[4] * 256 + numbers[5]);
        } else if (numbers.size() == 1 && numbers[0] > 0) {
            wanted = static_cast<std::uint16_t>(numbers[0]);
        } else {
            return true;  // not an address: the server answers it
        }
    }
    SocketManager* transport = context().transport();
    // At most one user listener is kept open. A listener from an earlier PORT that was never used
    // is closed before the new one opens.
    if (userDataListener_ >= 0 && transport != nullptr)
        transport->closeListener(userDataListener_);
    userDataListener_ = -1;
    std::string address;
    std::uint16_t port = 0;
    const int slot = openDataListener(wanted, userDataAccepted, this, address, port);
    if (slot < 0)
        return false;
    userDataListener_ = slot;
    // The server is now told the real listening address and port in place of what the user wrote.
    par = portArgument(address, port);
    return true;
}

void LineClient::userDataAccepted(SocketLink&, void* user) {
    // Clearing the slot keeps rewritePort and clear from closing a listener that has already
    // closed itself.
    static_cast<LineClient*>(user)->userDataListener_ = -1;  // the listener took its one connection
}

// ---------------------------------------------------------------------------------------------------------
// Starting a transfer

int LineClient::submitTransfer(const Message& message, Transfer::Kind kind) {
    // Builds the transfer, opens its local file and its listener, and queues TYPE, PORT and the
    // transfer command as steps, then starts writing. It returns pump's byte count, or -1 with
    // nothing queued. The Transfer lives on the heap through unique_ptr, so the address given to
    // callbacks stays valid while transfers_ grows.
    auto transfer = std::make_unique<Transfer>();
    Transfer& t = *transfer;
    t.client = this;
    t.kind = kind;
    // Steps refer to their transfer by this id, not by pointer, and findTransfer looks it up when
    // each reply arrives.
    t.id = nextTransfer_++;
    // The Identity is copied onto every step and onto the final reply.
    t.identity = static_cast<std::int32_t>(getNumber(message, "Identity", 1).value_or(0));
    const std::uint16_t wanted = portOf(message);
    if (kind == Transfer::Kind::Get) {
        t.remote = textOf(message, "FileName");
        t.local = textOf(message, "DestName");
        // Without a DestName the download lands under the remote base name, so "pub/x.zip" becomes
        // "x.zip".
        if (t.local.empty())
            t.local = baseName(t.remote);
        const std::string type = textOf(message, "FileType");
        // The first character of FileType. An absent type gives ' ', which is not a text type, so
        // the transfer goes as TYPE I.
        t.fileType = type.empty() ? ' ' : type.front();
    } else if (kind == Transfer::Kind::Put) {
        // A missing File field yields an empty FileValue, whose empty source is later refused as
        // "no file name".
        const FileValue file = getFile(message, "File", 1).value_or(FileValue{});
        t.local = std::string(file.source());
        t.remote = std::string(file.destination());
        if (t.remote.empty())
            t.remote = baseName(t.local);
        t.fileType = file.fileType;
    } else {
        // For a listing, Value is the command (LIST when empty) and Par its path. The path may be
        // empty, because the name check below skips Dir.
        t.verb = textOf(message, "Value");
        if (t.verb.empty())
            t.verb = "LIST";
        t.remote = textOf(message, "Par");
        t.fileType = 'A';
    }
    // A line break or NUL in either text would split the command line on the wire, so such a
    // request is refused before anything is opened.
    if (hasLineBreakOrNul(t.remote) || hasLineBreakOrNul(t.verb)) {
        reportMessage("TEDAG070", " (%s)", kind == Transfer::Kind::Dir ? "Par" : "FileName");
        return -1;
    }
    if (kind != Transfer::Kind::Dir && (t.remote.empty() || t.local.empty())) {
        reportMessage("TEDAG077", " (%s)", "no file name");
        return -1;
    }
    if (kind == Transfer::Kind::Get) {
        int error = 0;
        // A download writes into a new file beside the destination, whose path is stored in
        // t.temporary. finishTransfer later moves it over the destination or removes it.
        t.file.reset(platform::createFileBeside(t.local, t.temporary, error));
    } else if (kind == Transfer::Kind::Put) {
        t.file.reset(std::fopen(t.local.c_str(), "rb"));
    }
    if (kind != Transfer::Kind::Dir && !t.file) {
        reportMessage("TEDAG077", " (%s)", t.local.c_str());
        return -1;
    }
    // The Transfer's own address is the hook's user pointer, so dataAccepted reaches it without a
    // lookup.
    t.listenerSlot = openDataListener(wanted, dataAccepted, &t, t.address, t.port);
    if (t.listenerSlot < 0) {
        // This closes the file and removes any temporary file. The transfer was never added to
        // transfers_, so it is freed when this function returns.
        abandonTransfer(t);
        return -1;
    }
    // T, t, A and a select ASCII mode; every other type, including ' ', selects binary.
    const bool text = t.fileType == 'T' || t.fileType == 't' || t.fileType == 'A' || t.fileType == 'a';
    auto add = [&](std::string_view value, std::string_view par, bool last) {
        // Only the transfer command is marked last. Its replies drive transferReady and mark the
        // transfer as replied.
        Step& step = addStep(commandLine(value, par), nullptr);
        step.transfer = t.id;
        step.identity = t.identity;
        step.value = std::string(value);
        step.last = last;
    };
    add("TYPE", text ? "A" : "I", false);
    add("PORT", portArgument(t.address, t.port), false);
    // RETR for a download, STOR for an upload, and the listing verb for Dir, each with the remote
    // path as its parameter.
    add(kind == Transfer::Kind::Get ? "RETR" : kind == Transfer::Kind::Put ? "STOR" : t.verb, t.remote, true);
    // The transfer is stored only after every check has passed, so a refused request leaves
    // neither steps nor a transfer behind.
    transfers_.push_back(std::move(transfer));
    return pump();
}

// ---------------------------------------------------------------------------------------------------------
// Replies and data

LineClient::Transfer* LineClient::findTransfer(int id) {
    // Linear search over the transfers. It returns null once a finished transfer has been pruned.
    for (const auto& transfer : transfers_) {
        if (transfer->id == id)
            return transfer.get();
    }
    return nullptr;
}

void LineClient::pruneTransfers() {
    // Finished transfers stay in the list until the next submit. A callback that still fires after
    // the finish therefore finds a done transfer rather than freed memory.
    std::erase_if(transfers_, [](const auto& transfer) { return transfer->done; });
}

bool LineClient::transferStepDone(const Step& step, int code, const std::string& text) {
    Transfer* transfer = findTransfer(step.transfer);
    // A reply for a finished or pruned transfer only lets the next queued command go.
    if (transfer == nullptr || transfer->done)
        return pump() >= 0;
    Transfer& t = *transfer;
    // Compares the reply's first digit with the step's wanted digit; 550 gives '5', for example.
    // On a mismatch, the transfer's unwritten steps are dropped, so a refused TYPE keeps PORT and
    // RETR from ever being sent. The next command is written before the transfer finishes.
    if (static_cast<char>('0' + (code / 100) % 10) != step.wanted) {
        t.error = code;
        t.replyText = text;
        std::erase_if(steps_, [&](const Step& s) { return s.transfer == t.id && !s.written; });
        if (pump() < 0)
            return false;
        return finishTransfer(t);
    }
    // The last step's success is the server's closing reply, but the transfer ends only when the
    // data connection has closed as well.
    if (step.last) {
        t.replied = true;
        t.replyText = text;
    }
    if (pump() < 0)
        return false;
    return checkTransfer(t);
}

bool LineClient::failTransfer(Transfer& t, int error, const std::string& text) {
    // The first error is kept. A later failure, such as the control connection closing, does not
    // overwrite the server's reply code.
    if (t.error == 0) {
        t.error = error;
        t.replyText = text;
    }
    std::erase_if(steps_, [&](const Step& s) { return s.transfer == t.id && !s.written; });
    return finishTransfer(t);
}

bool LineClient::checkTransfer(Transfer& t) {
    // A transfer finishes once it has an error, or once both the final reply and the end of the
    // data have arrived, in either order. A finished transfer is left alone.
    if (t.done || (t.error == 0 && !(t.replied && t.dataDone)))
        return true;
    return finishTransfer(t);
}

void LineClient::dataAccepted(SocketLink& link, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    Connection* data = link.owner();
    // Whatever follows, the listener has closed, so releaseTransfer must not close it again.
    t.listenerSlot = -1;  // the listener took its one connection and closed
    if (data == nullptr)
        return;
    // The transfer was already finished, for example by a refusal, so the late connection is
    // closed at once.
    if (t.done) {
        data->context().closeConnection(*data);
        return;
    }
    t.data = data;
    // Raw mode passes the data connection's bytes to dataBytes with this transfer instead of
    // decoding them as messages.
    if (ConnectionCodec* codec = codecOf(*data)) {
        codec->raw = dataBytes;
        codec->rawUser = &t;
    }
    // The data connection's close marks the end of a download or listing, and the end of an
    // upload's sending.
    addCloseCallback(data, dataClosed, &t);
    // An upload starts only when both the connection and the server's preliminary reply have
    // arrived. Whichever comes second starts pumpUpload.
    if (t.kind == Transfer::Kind::Put && t.ready)
        t.client->pumpUpload(t);
}

// The server may connect as soon as it has the PORT command; an upload waits until it has announced the
// transfer, or it would read our bytes before it knows what they are.
void LineClient::transferReady(int id) {
    Transfer* t = findTransfer(id);
    if (t == nullptr || t->done || t->ready)
        return;
    t->ready = true;
    if (t->kind == Transfer::Kind::Put && t->data != nullptr)
        pumpUpload(*t);
}

// Bytes are counted for every kind. An upload only counts what the server sends back.
void LineClient::dataBytes(void* user, std::span<const std::uint8_t> bytes) {
    auto& t = *static_cast<Transfer*>(user);
    if (t.done)
        return;
    t.bytes += bytes.size();
    if (t.kind == Transfer::Kind::Get) {
        // A short write fails the transfer at once. The done flag then makes any later bytes go
        // ignored.
        if (std::fwrite(bytes.data(), 1, bytes.size(), t.file.get()) != bytes.size()) {
            reportMessage("TEDAG077", " (%s)", t.local.c_str());
            t.client->failTransfer(t, -1, "the local file cannot be written");
        }
    } else if (t.kind == Transfer::Kind::Dir) {
        // The listing keeps only a prefix of at most kMaxReplyText bytes. Once one piece does not
        // fit, cut stays set and every later piece is dropped, even a small one, so the kept text
        // has no gaps.
        if (!t.cut && t.listing.size() + bytes.size() <= kMaxReplyText)
            t.listing.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        else
            t.cut = true;
    }
}

void LineClient::dataClosed(Connection*, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    if (t.done)
        return;
    // For a download or listing the server closing the data connection is the end of the data. For
    // an upload it counts as an error unless the whole file had already been read.
    t.data = nullptr;
    t.dataDone = true;
    if (t.kind == Transfer::Kind::Put && !t.sourceDone) {
        t.error = -1;
        t.replyText = "the data connection closed before the file was sent";
    }
    // Finishes only if the final reply has already come or an error is set; otherwise the reply
    // finishes it later.
    t.client->checkTransfer(t);
}

void LineClient::pumpUpload(Transfer& t) {
    // A fresh buffer for each call; it only lives for this pass of the loop.
    std::vector<char> piece(kUploadPiece);
    while (!t.done && t.data != nullptr) {
        SocketLink* link = t.data->link();
        if (link == nullptr)
            return;
        // While earlier bytes are still unsent, reading stops, and the drain hook resumes the loop
        // once the output is empty.
        if (link->output().unread() > 0) {
            link->setDrainHook(dataDrained, &t);
            return;
        }
        // Reached only with the output empty. Closing the connection after the last byte has
        // drained tells the server the file has ended, and dataClosed then finds sourceDone set.
        if (t.sourceDone) {
            Connection& data = *t.data;
            data.context().closeConnection(data);  // the server sees the end of the file
            return;
        }
        const std::size_t n = std::fread(piece.data(), 1, piece.size(), t.file.get());
        // Zero bytes means end of file or a read error. Either way sourceDone is set and the loop
        // goes round again to close the connection; a read error additionally leaves an error for
        // the reply.
        if (n == 0) {
            if (std::ferror(t.file.get())) {
                reportMessage("TEDAG077", " (%s)", t.local.c_str());
                t.error = -1;
                t.replyText = "the local file cannot be read";
            }
            t.sourceDone = true;
            continue;
        }
        t.bytes += n;
        // On failure the connection has closed, and its close callback handles the transfer.
        if (!writeBytes(*t.data, std::string_view(piece.data(), n)))
            return;  // the data connection closed
    }
}

void LineClient::dataDrained(SocketLink& link, void* user) {
    // The hook is removed first so it fires once per wait. pumpUpload sets it again if the output
    // fills once more.
    link.setDrainHook(nullptr, nullptr);
    auto& t = *static_cast<Transfer*>(user);
    if (!t.done)
        t.client->pumpUpload(t);
}

// ---------------------------------------------------------------------------------------------------------
// The end of a transfer

// Closes what the transfer holds open: its listener, its data connection (whose close callback then finds
// it done) and its file.
void LineClient::releaseTransfer(Transfer& t) {
    // Done is set before anything is closed, so the dataClosed and dataAccepted callbacks that
    // these closes may trigger return early.
    t.done = true;
    SocketManager* transport = context().transport();
    if (t.listenerSlot >= 0 && transport != nullptr)
        transport->closeListener(t.listenerSlot);
    t.listenerSlot = -1;
    // t.data is cleared before the close, so nothing reaches the connection through the transfer
    // afterwards.
    if (Connection* data = std::exchange(t.data, nullptr); data != nullptr && !data->isClosed())
        data->context().closeConnection(*data);
    if (t.file) {
        // release hands the handle to fclose so the unique_ptr cannot close it a second time. For
        // a download, fclose also flushes buffered bytes, so its failure means the file may be
        // incomplete and counts as an error. An upload ignores a failed close.
        const bool closed = std::fclose(t.file.release()) == 0;
        if (!closed && t.error == 0 && t.kind == Transfer::Kind::Get) {
            reportMessage("TEDAG077", " (%s)", t.local.c_str());
            t.error = -1;
        }
    }
}

void LineClient::abandonTransfer(Transfer& t) {
    // Used when no reply will be delivered, at a refused submit and at clear. The temporary file
    // of a download is removed and its destination is left untouched.
    releaseTransfer(t);
    if (!t.temporary.empty()) {
        std::error_code ignored;
        std::filesystem::remove(t.temporary, ignored);
    }
}

bool LineClient::finishTransfer(Transfer& t) {
    releaseTransfer(t);
    if (t.kind == Transfer::Kind::Get) {
        int error = 0;
        // The destination is replaced only when the server confirmed the transfer, the data
        // connection closed and no local error occurred. A failed replacement becomes an error
        // too.
        if (t.error == 0 && !platform::replaceFile(t.temporary, t.local, error)) {
            reportMessage("TEDAG077", " (%s)", t.local.c_str());
            t.error = -1;
        }
        // After any error the temporary file is removed, so the destination keeps its earlier
        // content.
        if (t.error != 0) {
            std::error_code ignored;
            std::filesystem::remove(t.temporary, ignored);
        }
    }
    // A truncated listing is still delivered, with Error set to -1 and the byte count reported.
    if (t.kind == Transfer::Kind::Dir && t.cut && t.error == 0) {
        reportMessage("TEDAG074", " (%llu)", static_cast<unsigned long long>(t.bytes));
        t.error = -1;
    }

    MessagePtr reply;
    if (t.kind == Transfer::Kind::Get) {
        reply = replyMessage("get_reply", t.identity, t.replyText, {});
        if (reply) {
            FileValue file;
            file.setSource(t.remote);
            file.setDestination(t.local);
            file.fileType = t.fileType;
            file.size = static_cast<std::uint32_t>(t.bytes);
            // Status 0 means the download succeeded, 1 that it failed; size is the number of bytes
            // received.
            file.status = t.error == 0 ? 0 : 1;
            setFileWithSize(*reply, file);
        }
    } else if (t.kind == Transfer::Kind::Put) {
        reply = replyMessage("put_reply", t.identity, t.replyText, {});
        if (reply) {
            setText(*reply, "FileName", 1, t.local);
            setText(*reply, "DestName", 1, t.remote);
        }
    } else {
        // The listing reply echoes the verb and path as Value and Par, and carries the collected
        // text.
        reply = replyMessage("dir_reply", t.identity, t.verb, t.remote);
        if (reply)
            setBuffer(*reply, "Buffer", 1, BufferValue(t.listing, 'T'));
    }
    // When no reply can be created, nothing is delivered and processing goes on.
    if (!reply)
        return true;
    // Error is 0 on success, the server's reply code when it refused a step, and -1 for a local
    // failure. NetId and Port are the address and port of this transfer's listener.
    setNumber(*reply, "Error", 1, t.error);
    setText(*reply, "NetId", 1, t.address);
    setNumber(*reply, "Port", 1, t.port);
    // Nothing refers to the transfer any more; it is dropped with the next submit.
    t.listing.clear();
    return deliver(*connection_, reply);
}

}  // namespace meridan::messaging::detail
