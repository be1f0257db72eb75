// The DG services over real sockets: against a peer written in Python with the standard library only (it
// shares nothing with our codec), and between two contexts of this library.
#include "messaging/dg.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "messaging/context.h"
#include "test_support.h"
#include "testsupport/files.h"
#include "testsupport/process.h"
#include "testsupport/wait.h"

using namespace meridan::messaging;
using meridan::testsupport::ChildOptions;
using meridan::testsupport::ChildProcess;
using meridan::testsupport::eventually;
using meridan::testsupport::readFile;
using meridan::testsupport::writeFile;
using messaging_test::TraceDir;
namespace fs = std::filesystem;

namespace {

using namespace std::chrono_literals;

// Two lowercase digits per byte, high nibble first, so "AB" becomes "4142". The Python peer reads
// text fields in this form.
std::string hex(std::string_view bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (const unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// A message as the Python peer printed it: "recv TYPE id=N flags=N Field=VALUE ...".
struct Received {
    std::string type;
    std::map<std::string, std::string> fields;
    // A missing field gives the text "<absent>", so an expectation on it fails with a readable
    // value instead of inserting an entry or throwing.
    const std::string& operator[](const std::string& field) const {
        static const std::string none = "<absent>";
        const auto it = fields.find(field);
        return it == fields.end() ? none : it->second;
    }
};

std::optional<Received> parseReceived(const std::string& line) {
    std::istringstream words(line);
    std::string word;
    Received r;
    // Only lines beginning "recv TYPE" count; anything else gives nullopt and is reported by next
    // as an unexpected line.
    if (!(words >> word) || word != "recv" || !(words >> r.type))
        return std::nullopt;
    while (words >> word) {
        const std::size_t eq = word.find('=');
        // Each word is split at its first '='; a word with none maps to an empty value. The peer's
        // id and flags arrive as ordinary fields this way.
        r.fields[word.substr(0, eq)] = eq == std::string::npos ? "" : word.substr(eq + 1);
    }
    return r;
}

// The peer process, driven line by line while our context runs.
class PythonPeer {
  public:
    // The child starts at construction; started() tells whether the launch succeeded.
    explicit PythonPeer(std::uint16_t port) : child_(command(port), options()) {}

    bool started() const { return child_.started(); }
    void send(const std::string& message) { child_.writeLine("send " + message); }
    void declare(const std::string& declaration) { child_.writeLine("declare " + declaration); }

    // The next message the peer received, polling `context` meanwhile; nothing when the connection
    // closed or nothing came.
    std::optional<Received> next(MessagingContext& context, std::chrono::milliseconds limit = 20s) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            // Our context has to be polled between reads, since the peer's message only arrives
            // once our side has done its work on the socket.
            context.poll(2000);
            if (const std::optional<std::string> line = child_.readLine(5ms)) {
                // The peer prints "closed" when its connection ends, which ends the wait with
                // nothing.
                if (*line == "closed")
                    return std::nullopt;
                if (std::optional<Received> r = parseReceived(*line))
                    return r;
                ADD_FAILURE() << "peer said: " << *line;
                return std::nullopt;
            }
        }
        // Reached only when the deadline passes with no line at all; the peer's log is shown to
        // explain why.
        ADD_FAILURE() << "the peer received nothing; its log: " << child_.log();
        return std::nullopt;
    }

    // Whether the peer saw its connection close (polling `context` meanwhile).
    bool seesClose(MessagingContext& context) {
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (std::chrono::steady_clock::now() < deadline) {
            context.poll(2000);
            if (const std::optional<std::string> line = child_.readLine(5ms))
                return *line == "closed";
        }
        return false;
    }

  private:
    static std::vector<std::string> command(std::uint16_t port) {
        // The peer script lives in the source tree and takes the port to connect to as its only
        // argument.
        return {"/usr/bin/python3", std::string(MESSAGING_SOURCE_DIR) + "/tests/dg_peer.py",
                std::to_string(port)};
    }
    static ChildOptions options() {
        ChildOptions o;
        // Both pipes are needed: writeLine drives the peer through stdin and readLine reads its
        // reports from stdout.
        o.pipeStdin = true;
        o.pipeStdout = true;
        return o;
    }
    ChildProcess child_;
};

// "Bonjour é" in EBCDIC code page 297 and in the Windows page of its table.
const std::string kEbcdicGreeting = "\xC2\x96\x95\x91\x96\xA4\x99\x40\xC0";
const std::string kWindowsGreeting = "Bonjour \xE9";

// Files has no table and a callback on open. Ebcdic translates with a named table and a receive
// handler. Missing names a table that does not exist, so binding to it cannot succeed.
const char* kSiteDefinitions =
    "# the applications of the tests\n"
    "class Notes 31000 {\n"
    "  type Note 1 {\n"
    "    STRING Text\n"
    "    CHAR Code 3\n"
    "    BUFFER Body\n"
    "    BUFFER Blob\n"
    "    LONG Count\n"
    "  }\n"
    "}\n"
    "application Files {\n"
    "  port 7000\n"
    "  code 3\n"
    "  root \"served\"\n"
    "  open opened\n"
    "}\n"
    "application Ebcdic {\n"
    "  port 7001\n"
    "  code 4\n"
    "  table EbcdicFrench-WindowsExtended\n"
    "  fromto 1\n"
    "  root \"served\"\n"
    "  receive Notes Note onNote\n"
    "}\n"
    "application Missing {\n"
    "  port 7002\n"
    "  code 5\n"
    "  table NoSuchTable\n"
    "  fromto 1\n"
    "}\n";

// A context that serves the applications above, with a folder to serve and one beside it that must stay
// out of reach.
class DgContext : public TraceDir {
  protected:
    // The order matters: files are written before initialize reads site.def, and names are
    // registered before initialize resolves them.
    void SetUp() override {
        TraceDir::SetUp();
        served = dir() / "served";
        outside = dir() / "outside";
        ASSERT_TRUE(writeFile(outside / "secret", "keep out"));
        fs::create_directories(served);
        // A link inside the served root that points outside it, used to check that the file
        // service never follows such a link out.
        fs::create_directory_symlink(outside, served / "escape");
        ASSERT_TRUE(writeFile(dir() / "site.def", kSiteDefinitions));
        context.registerCallbackName("opened", onOpened, this);
        context.registerHandlerName("onNote", onNote, this);
        // The first argument opens a control port here, which peers connect to.
        ASSERT_GE(context.initialize(true, "service", 0, (dir() / "site.def").string()), 0);
        // Records each accepted connection so tests can reach the server's side of the socket.
        context.addConnectionCallback(CONNECTED, onConnected, this);
        EXPECT_TRUE(newReports().empty());
    }
    void TearDown() override {
        context.shutdown();
        TraceDir::TearDown();
    }

    // Keeps only the most recent connection; callers reset it to null before connecting so they
    // wait for their own.
    static void onConnected(Connection* c, void* self) { static_cast<DgContext*>(self)->connection = c; }
    static void onOpened(Connection*, void* self) { ++static_cast<DgContext*>(self)->opened; }
    static void onNote(Message* m, Connection*, void* self) {
        auto& notes = static_cast<DgContext*>(self)->notes;
        // Copies every field out while the message is alive; Body and Blob are dereferenced
        // without a check, so a Note must carry both buffers.
        notes.push_back(
            {std::string(getText(*m, "Text", 1).value_or("")),
             std::string(getText(*m, "Code", 1).value_or("")), std::string(getBuffer(*m, "Body", 1)->bytes()),
             std::string(getBuffer(*m, "Blob", 1)->bytes()), getNumber(*m, "Count", 1).value_or(0)});
    }

    // A peer connected to the control port (our side accepted it).
    std::unique_ptr<PythonPeer> connectPeer() {
        // Reset first, so the wait below ends only when this peer's connection has been accepted.
        connection = nullptr;
        auto peer = std::make_unique<PythonPeer>(context.controlPort());
        EXPECT_TRUE(peer->started());
        EXPECT_TRUE(eventually([&] {
            context.poll(1000);
            return connection != nullptr;
        }));
        return peer;
    }

    static std::string handshake(const std::string& name, int port, int code, const std::string& table,
                                 int fromTo) {
        // Name and TableName go as hex text, Port and Code as decimal, and FromTo as one byte in
        // hex, so fromTo 1 is sent as "01".
        return "SendClassConnection Name=" + hex(name) + " Port=" + std::to_string(port) +
               " Code=" + std::to_string(code) + " TableName=" + hex(table) +
               " FromTo=" + hex(std::string(1, char(fromTo)));
    }

    // A peer bound to the application "Files".
    std::unique_ptr<PythonPeer> boundPeer(const std::string& app = "Files", int port = 7000, int code = 3,
                                          const std::string& table = "", int fromTo = 0) {
        // The defaults match the Files record exactly, so the handshake should be accepted with
        // Error 0.
        auto peer = connectPeer();
        peer->send(handshake(app, port, code, table, fromTo));
        const std::optional<Received> reply = peer->next(context);
        EXPECT_TRUE(reply && reply->type == "ReplyClassConnection" && (*reply)["Error"] == "0");
        return peer;
    }

    struct Note {
        // One decoded Note as the handler saw it, after any translation.
        std::string text, code, body, blob;
        std::int64_t count;
    };

    MessagingContext context;
    fs::path served, outside;
    Connection* connection = nullptr;
    int opened = 0;
    std::vector<Note> notes;
};

// ---------------------------------------------------------------------------------------------------------
// Handshake

struct HandshakeCase {
    const char* label;
    std::string name;
    int port, code;
    std::string table;
    int fromTo;
    bool accepted;
    std::vector<std::string> reports;
};

class Handshake : public DgContext, public testing::WithParamInterface<HandshakeCase> {};

TEST_P(Handshake, BindsOnlyWhenTheRecordMatches) {
    // Each case differs from a record in one value; anything but an exact match is refused with
    // Error -1 and one report naming the application asked for.
    const HandshakeCase& c = GetParam();
    auto peer = connectPeer();
    peer->send(handshake(c.name, c.port, c.code, c.table, c.fromTo));
    const std::optional<Received> reply = peer->next(context);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->type, "ReplyClassConnection");
    EXPECT_EQ((*reply)["Name"], hex(c.name));
    EXPECT_EQ((*reply)["Error"], c.accepted ? "0" : "-1");
    // The connection exists even when refused: only its application binding stays null.
    ASSERT_NE(connection, nullptr);
    EXPECT_EQ(connection->application() != nullptr, c.accepted);
    // Only Files declares an open callback, so opened counts 1 only when Files is accepted.
    EXPECT_EQ(opened, c.accepted && c.name == "Files" ? 1 : 0);
    EXPECT_EQ(newReports(), c.reports);
}

INSTANTIATE_TEST_SUITE_P(
    Records, Handshake,
    testing::Values(
        HandshakeCase{"matching", "Files", 7000, 3, "", 0, true, {}},
        HandshakeCase{"matching_with_table", "Ebcdic", 7001, 4, "EbcdicFrench-WindowsExtended", 1, true, {}},
        HandshakeCase{"unknown_name", "Nobody", 7000, 3, "", 0, false, {"    TEDAG051  (Nobody) $"}},
        HandshakeCase{"other_port", "Files", 7009, 3, "", 0, false, {"    TEDAG051  (Files) $"}},
        HandshakeCase{"other_code", "Files", 7000, 9, "", 0, false, {"    TEDAG051  (Files) $"}},
        HandshakeCase{
            "other_table", "Files", 7000, 3, "EbcdicTurc-WindowsTurc", 0, false, {"    TEDAG051  (Files) $"}},
        HandshakeCase{"other_direction",
                      "Ebcdic",
                      7001,
                      4,
                      "EbcdicFrench-WindowsExtended",
                      0,
                      false,
                      {"    TEDAG051  (Ebcdic) $"}},
        HandshakeCase{"translating_side_lacks_the_table",
                      "Missing",
                      7002,
                      5,
                      "NoSuchTable",
                      1,
                      false,
                      {"    TEXF002 $", "    TEDAG051  (Missing) $"}}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(DgContext, ASecondHandshakeIsRefusedAndTheBindingKept) {
    auto peer = boundPeer();
    const Application* bound = connection->application();
    ASSERT_NE(bound, nullptr);
    // A valid handshake for another application, sent after binding, is refused and the first
    // binding stays.
    peer->send(handshake("Ebcdic", 7001, 4, "EbcdicFrench-WindowsExtended", 1));
    const std::optional<Received> reply = peer->next(context);
    ASSERT_TRUE(reply);
    EXPECT_EQ((*reply)["Error"], "-1");
    EXPECT_EQ(connection->application(), bound);
    EXPECT_EQ(newReports(), std::vector<std::string>{"    TEDAG051  (Ebcdic) $"});

    // The file service still answers, so the refusal did not unbind the connection.
    peer->send("GetDir Identity=5");
    const std::optional<Received> dir = peer->next(context);
    ASSERT_TRUE(dir);
    EXPECT_EQ(dir->type, "DirReply") << "still served";
}

// ---------------------------------------------------------------------------------------------------------
// Acknowledgements

TEST_F(DgContext, FlaggedMessagesAreAcknowledgedBothWays) {
    // No binding is needed for acknowledgements or for PutError.
    auto peer = connectPeer();
    // The peer's flagged message: our side acknowledges it with the moment it completed.
    const TimeStamp before = now();
    // flags=1 asks for an acknowledgement, and id=77 is the sequence number it must carry back as
    // Identity.
    peer->send("PutError id=77 flags=1 Param=" + hex("disk full") + " Identity=9 Stop=1 Error=28");
    const std::optional<Received> ack = peer->next(context);
    const TimeStamp after = now();
    ASSERT_TRUE(ack);
    EXPECT_EQ(ack->type, "AckMessage");
    EXPECT_EQ((*ack)["Identity"], "77");
    EXPECT_EQ((*ack)["Error"], "0");
    // Date and Hour are the moment our side completed the message, so they must lie between the
    // two readings of now().
    const auto date = static_cast<std::uint32_t>(std::stoul((*ack)["Date"]));
    const auto hour = static_cast<std::uint32_t>(std::stoul((*ack)["Hour"]));
    EXPECT_TRUE(date >= before.date && date <= after.date);
    // The hour is compared only when no day boundary fell between the two readings, since it would
    // wrap otherwise.
    if (before.date == after.date) {
        EXPECT_TRUE(hour >= before.time && hour <= after.time) << hour;
    }
    // The PutError fields stay on the connection after the acknowledgement.
    const std::optional<PeerError> error = lastPeerError(*connection);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->param, "disk full");
    EXPECT_EQ(error->stop, 1);
    EXPECT_EQ(error->error, 28);

    // Our flagged message: kept until the peer acknowledges it, then its handlers run once.
    struct Seen {
        int calls = 0;
        TimeStamp stamp;
        bool acknowledged = false;
    } seen;
    const auto onAck = [](Message* m, Connection*, void* user) {
        auto& s = *static_cast<Seen*>(user);
        ++s.calls;
        s.stamp = m->stamps().completed;
        s.acknowledged = m->isAcknowledged();
    };
    // Returns 0 on success here; the handler runs when the peer acknowledges a PutError we sent.
    ASSERT_EQ(context.addTypeHandler("DG", "PutError", kOnAcknowledge, onAck, &seen), 0);
    MessagePtr ours = createMessage(*connection, "DG", "PutError");
    ours->setFlags(1);
    setText(*ours, "Param", 1, "retry");
    // The id is read before the move, since ours is empty once queued.
    const std::uint16_t id = ours->sequenceId();
    context.queueMessage(*connection, std::move(ours));
    const std::optional<Received> arrived = peer->next(context);
    ASSERT_TRUE(arrived);
    EXPECT_EQ((*arrived)["flags"], "1");
    EXPECT_EQ((*arrived)["id"], std::to_string(id));
    // A flagged message stays in sentMessages until its acknowledgement arrives.
    ASSERT_EQ(connection->sentMessages().size(), 1u);

    const std::string theirAck =
        "AckMessage flags=1 Identity=" + std::to_string(id) + " Date=35123 Hour=101112 Error=0";
    peer->send(theirAck);
    ASSERT_TRUE(eventually([&] {
        context.poll(1000);
        return seen.calls > 0;
    }));
    // The completed stamp is the peer's Date and Hour, not our own clock.
    EXPECT_EQ(seen.stamp, (TimeStamp{35123, 101112}));
    EXPECT_TRUE(seen.acknowledged);
    // The acknowledgement removes the message, so a second one finds nothing and cannot run the
    // handler again.
    EXPECT_TRUE(connection->sentMessages().empty());

    // A second acknowledgement, and one for an id never sent, change nothing; an AckMessage is never
    // acknowledged itself, though it carried the flag. The probe's own acknowledgement comes first.
    peer->send(theirAck);
    peer->send("AckMessage Identity=4242 Date=1 Hour=1 Error=0");
    peer->send("PutError id=78 flags=1");
    const std::optional<Received> probe = peer->next(context);
    ASSERT_TRUE(probe);
    EXPECT_EQ(probe->type, "AckMessage");
    EXPECT_EQ((*probe)["Identity"], "78");
    EXPECT_EQ(seen.calls, 1);
    EXPECT_TRUE(newReports().empty());
}

// ---------------------------------------------------------------------------------------------------------
// File service

TEST_F(DgContext, FileServiceWorksUnderTheRoot) {
    // Every request goes to a peer bound to Files, whose root is the served folder.
    auto peer = boundPeer();
    // Sends one request and returns the first reply, or an empty Received so later field reads
    // give "<absent>".
    const auto request = [&](const std::string& message) {
        peer->send(message);
        std::optional<Received> r = peer->next(context);
        EXPECT_TRUE(r) << message;
        return r.value_or(Received{});
    };

    // The service directory is relative to the root, so the root itself reads as "./".
    Received r = request("GetDir Command=" + hex("PWD") + " Identity=1");
    EXPECT_EQ(r.type, "DirReply");
    EXPECT_EQ(r["Dir"], hex("./"));
    EXPECT_EQ(r["Command"], hex("PWD"));
    EXPECT_EQ(r["Identity"], "1");

    r = request("MakeDir Identity=2 Dir=" + hex("sub"));
    EXPECT_EQ(r["Error"], "0");
    EXPECT_TRUE(fs::is_directory(served / "sub"));
    r = request("ChangeDir Identity=3 NewDir=" + hex("sub"));
    EXPECT_EQ(r["Dir"], hex("./sub/"));
    EXPECT_EQ(r["Error"], "0");

    // A file sent to us lands in the current directory; text content gets CR LF on disk.
    r = request("SendFile Command=" + hex("PUT") + " Identity=4 NbFiles=1 NbFile=1 File=" +
                hex("C:\\in.txt") + ":" + hex("a.txt") + ":4c:4c:74:0:" + hex("one\ntwo\n"));
    EXPECT_EQ(r.type, "FileReply");
    EXPECT_EQ(r["FileName"], hex("C:\\in.txt"));
    EXPECT_EQ(r["Error"], "0");
    EXPECT_EQ(r["NbFiles"], "1");
    // The eight bytes sent become ten on disk because each newline gains a CR; the List reply
    // below reports that size.
    EXPECT_EQ(readFile(served / "sub" / "a.txt"), "one\r\ntwo\r\n");
    ASSERT_TRUE(writeFile(served / "sub" / "b.bin", std::string(5000, 'b')));
    fs::create_directory(served / "sub" / "deeper");

    // An empty Name lists everything. Each entry gets its own ListReply, numbered by NbFile out of
    // NbFiles, in name order.
    r = request("List Identity=5 Name=");
    EXPECT_EQ(r.type, "ListReply");
    EXPECT_EQ(r["Name"], hex("a.txt"));
    // Type 00 marks a file and 01 a directory.
    EXPECT_EQ(r["Type"], "00");
    EXPECT_EQ(r["Size"], "10");
    EXPECT_EQ(r["NbFiles"], "3");
    EXPECT_EQ(r["NbFile"], "1");
    EXPECT_EQ(peer->next(context)->fields["Name"], hex("b.bin"));
    const Received third = *peer->next(context);
    EXPECT_EQ(third["Name"], hex("deeper"));
    EXPECT_EQ(third["Type"], "01");
    EXPECT_EQ(third["NbFile"], "3");

    r = request("Dir Identity=6 Name=" + hex("*"));
    EXPECT_EQ(r.type, "GDirReply");
    // One GDirReply holds the whole listing as a text buffer, with the buffer kind in hex before
    // the colon: a name, a size, and <Dir> for directories, each line ending in CR LF.
    EXPECT_EQ(r["Buffer"], "54:" + hex("a.txt  10\r\nb.bin  5000\r\ndeeper <Dir> 0\r\n"));

    r = request("RenameFile Identity=7 OldName=" + hex("a.txt") + " NewName=" + hex("b.bin"));
    // The rename fails and b.bin keeps its 5000 bytes.
    EXPECT_EQ(r["Error"], std::to_string(EEXIST)) << "an existing name is never replaced";
    EXPECT_EQ(readFile(served / "sub" / "b.bin"), std::string(5000, 'b'));
    r = request("RenameFile Identity=8 OldName=" + hex("a.txt") + " NewName=" + hex("c.txt"));
    EXPECT_EQ(r["FileName"], hex("a.txt"));
    EXPECT_EQ(r["Error"], "0");

    // The file comes back with its content, read in text mode.
    r = request("GetFile Identity=9 FileName=" + hex("c.txt") + " DestName=" + hex("D:\\got.txt") +
                " FileType=74 LocalFileLoc=4c DistantFileLoc=57");
    EXPECT_EQ(r.type, "SendFile");
    // Text mode strips the CRs again, and the two location bytes come back swapped from the
    // request.
    EXPECT_EQ(r["File"], hex("./sub/c.txt") + ":" + hex("D:\\got.txt") + ":57:4c:74:0:" + hex("one\ntwo\n"));

    r = request("GetFiles Identity=10 FileNames=" + hex("*.bin") + " LocalRepertory=" + hex("D:\\in") +
                " FileType=42 LocalFileLoc=4c DistantFileLoc=57");
    // Several files come back in one SendFile tagged MPUT; each destination is the LocalRepertory
    // joined with the file name by '/'.
    EXPECT_EQ(r["Command"], hex("MPUT"));
    EXPECT_EQ(r["NbFiles"], "1");
    EXPECT_EQ(r["File"],
              hex("b.bin") + ":" + hex("D:\\in/b.bin") + ":57:4c:42:0:" + hex(std::string(5000, 'b')));
    r = request("GetFiles Identity=11 FileNames=" + hex("*.none") + " LocalRepertory=" + hex("/LIB") +
                " LocalFileLoc=52");
    // No match still gives one reply, with NbFiles 0 and a File value whose first name is a
    // backslash.
    EXPECT_EQ(r["NbFiles"], "0");
    EXPECT_EQ(r["File"].substr(0, 3), hex("\\") + ":");

    // "*.*" matches both files but not the directory deeper; each removal gets its own reply.
    r = request("RemoveFiles Identity=12 FileNames=" + hex("*.*"));
    EXPECT_EQ(r["FileName"], hex("b.bin"));
    EXPECT_EQ(r["NbFiles"], "2");
    EXPECT_EQ(r["Error"], "0");
    r = *peer->next(context);
    EXPECT_EQ(r["FileName"], hex("c.txt"));
    EXPECT_EQ(r["NbFile"], "2");
    EXPECT_FALSE(fs::exists(served / "sub" / "c.txt"));
    EXPECT_TRUE(fs::is_directory(served / "sub" / "deeper"));

    r = request("ChangeDir Identity=13 NewDir=" + hex(".."));
    EXPECT_EQ(r["Dir"], hex("./"));
    // A backslash works as a path separator, as it does for peers whose paths use it.
    r = request("RemoveDir Identity=14 Dir=" + hex("sub\\deeper"));
    EXPECT_EQ(r["Error"], "0");
    EXPECT_FALSE(fs::exists(served / "sub" / "deeper"));
    // Directory changes are kept for each connection, and the process itself never changes
    // directory.
    EXPECT_EQ(fs::current_path(), dir()) << "the process's working directory never moves";
    EXPECT_TRUE(newReports().empty());
}

// Requests that would reach outside the root: refused with EACCES and nothing touched.
struct RefusalCase {
    const char* label;
    std::string request;
    // For "File", the status sits in the colon-separated File value rather than in a field of its
    // own.
    std::string errorField;  // "Error", or "File" for a "SendFile" whose status tells
};

class Refusal : public DgContext, public testing::WithParamInterface<RefusalCase> {};

// Every file and folder below `top` with its content, links not followed.
std::map<std::string, std::string> snapshot(const fs::path& top) {
    // Directory links are listed but never entered, so the escape link shows as "<not a file>" and
    // the outside folder is snapshotted on its own.
    std::map<std::string, std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(top)) {
        const std::string name = fs::relative(entry.path(), top).string();
        // The trace file may grow while a request is served, so it is left out of the comparison.
        if (name != "netprog.trace")
            entries[name] = entry.is_regular_file() ? readFile(entry.path()).value_or("?") : "<not a file>";
    }
    return entries;
}

TEST_P(Refusal, ReachesNothingOutsideTheRoot) {
    const RefusalCase& c = GetParam();
    ASSERT_TRUE(writeFile(served / "inside.txt", "in"));
    auto peer = boundPeer();
    // Taken over the whole test directory, so a change outside the root would show up as well.
    const std::map<std::string, std::string> before = snapshot(dir());
    peer->send(c.request);
    const std::optional<Received> r = peer->next(context);
    ASSERT_TRUE(r);
    if (c.errorField == "File") {
        EXPECT_EQ(r->type, "SendFile");
        const std::string& file = (*r)["File"];
        // The last colon must be the final character, so the check requires empty content, and the
        // two characters before that colon must be the EACCES status.
        EXPECT_EQ(file.substr(file.rfind(':', file.size() - 1) - 2), std::to_string(EACCES) + ":")
            << "status EACCES and no content: " << file;
    } else {
        EXPECT_EQ((*r)[c.errorField], std::to_string(EACCES));
    }
    EXPECT_EQ(snapshot(dir()), before);
    EXPECT_EQ(readFile(outside / "secret"), "keep out");
    // A refused ChangeDir leaves the service directory at the root.
    EXPECT_EQ(serviceDirectory(*connection), "./");
}

INSTANTIATE_TEST_SUITE_P(
    Paths, Refusal,
    testing::Values(
        RefusalCase{"change_to_absolute", "ChangeDir NewDir=" + hex("/tmp"), "Error"},
        RefusalCase{"change_to_drive", "ChangeDir NewDir=" + hex("C:\\"), "Error"},
        RefusalCase{"change_above_root", "ChangeDir NewDir=" + hex(".."), "Error"},
        RefusalCase{"change_through_link", "ChangeDir NewDir=" + hex("escape"), "Error"},
        RefusalCase{"make_above_root", "MakeDir Dir=" + hex("../made"), "Error"},
        RefusalCase{"make_through_link", "MakeDir Dir=" + hex("escape/made"), "Error"},
        RefusalCase{"remove_dir_root", "RemoveDir Dir=" + hex("."), "Error"},
        RefusalCase{"remove_files_above_root", "RemoveFiles FileNames=" + hex("../outside/*"), "Error"},
        RefusalCase{"remove_files_through_link", "RemoveFiles FileNames=" + hex("escape\\secret"), "Error"},
        RefusalCase{"rename_from_outside",
                    "RenameFile OldName=" + hex("../outside/secret") + " NewName=" + hex("x"), "Error"},
        RefusalCase{"rename_to_outside",
                    "RenameFile OldName=" + hex("inside.txt") + " NewName=" + hex("sub/../../x"), "Error"},
        RefusalCase{"rename_into_link",
                    "RenameFile OldName=" + hex("inside.txt") + " NewName=" + hex("escape/x"), "Error"},
        RefusalCase{"get_through_link", "GetFile FileName=" + hex("escape/secret") + " DestName=" + hex("x"),
                    "File"},
        RefusalCase{"get_absolute", "GetFile FileName=" + hex("/etc/hostname") + " DestName=" + hex("x"),
                    "File"},
        RefusalCase{"send_above_root",
                    "SendFile File=" + hex("s") + ":" + hex("../dropped") + ":4c:4c:42:0:" + hex("data"),
                    "Error"},
        RefusalCase{"send_through_link",
                    "SendFile File=" + hex("s") + ":" + hex("escape/dropped") + ":4c:4c:42:0:" + hex("data"),
                    "Error"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(DgContext, OtherNameRulesOfTheService) {
    ASSERT_TRUE(writeFile(served / "keep.txt", "old"));
    auto peer = boundPeer();
    const auto request = [&](const std::string& message) {
        peer->send(message);
        return peer->next(context).value_or(Received{});
    };
    // A name longer than its 120-byte field is refused, never cut to another name.
    const std::string longName(121, 'n');
    Received r = request("GetFile FileName=" + hex("keep.txt") + " DestName=" + hex(longName));
    // A name over 120 bytes gets a reply with empty names and ENAMETOOLONG as status.
    EXPECT_EQ(r["File"], "::20:20:20:" + std::to_string(ENAMETOOLONG) + ":");
    // A transfer that failed on its side leaves our file as it was.
    r = request("SendFile File=" + hex("s") + ":" + hex("keep.txt") + ":4c:4c:42:5:");
    EXPECT_EQ(r["Error"], "5");
    EXPECT_EQ(readFile(served / "keep.txt"), "old");
    // The root itself is never removed, renamed or written over.
    r = request("RenameFile OldName=" + hex(".") + " NewName=" + hex("x"));
    EXPECT_EQ(r["Error"], std::to_string(EACCES));
    // A destination naming the root is refused as a directory.
    r = request("SendFile File=" + hex("s") + ":" + hex("./") + ":4c:4c:42:0:" + hex("x"));
    EXPECT_EQ(r["Error"], std::to_string(EISDIR));
    // A directory in use is not removed.
    request("MakeDir Dir=" + hex("work"));
    request("ChangeDir NewDir=" + hex("work"));
    // The current service directory is refused with EBUSY even when named through another path.
    r = request("RemoveDir Dir=" + hex("../work"));
    EXPECT_EQ(r["Error"], std::to_string(EBUSY));
    EXPECT_TRUE(fs::is_directory(served / "work"));
}

TEST_F(DgContext, AnUnboundConnectionIsServedNothing) {
    ASSERT_TRUE(writeFile(served / "victim.txt", "still here"));
    auto peer = connectPeer();
    // Each of these would change files or answer if the connection were bound; none of them may
    // take effect before a handshake.
    peer->send("RemoveFiles FileNames=" + hex("*"));
    peer->send("SendFile File=" + hex("s") + ":" + hex("written.txt") + ":4c:4c:42:0:" + hex("data"));
    peer->send("GetDir");
    peer->send("MakeDir Dir=" + hex("made"));
    // Replies would be queued before the probe's acknowledgement: the acknowledgement comes first.
    peer->send("PutError id=9 flags=1");
    const std::optional<Received> first = peer->next(context);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->type, "AckMessage");
    EXPECT_EQ((*first)["Identity"], "9");
    // The files prove nothing was removed, written or made, and the connection is still unbound.
    EXPECT_EQ(readFile(served / "victim.txt"), "still here");
    EXPECT_FALSE(fs::exists(served / "written.txt"));
    EXPECT_FALSE(fs::exists(served / "made"));
    EXPECT_EQ(connection->application(), nullptr);
}

// ---------------------------------------------------------------------------------------------------------
// Translation

TEST_F(DgContext, TextFieldsOfABoundTranslatingConnectionAreTranslated) {
    auto peer = boundPeer("Ebcdic", 7001, 4, "EbcdicFrench-WindowsExtended", 1);
    // Tells the peer the Note layout, so it can encode and decode it on its side.
    peer->declare("Notes 31000 Note 1 Text:STRING Code:CHAR3 Body:BUFFER Blob:BUFFER Count:LONG");
    // EBCDIC "ABC" (C1 C2 C3), text and binary buffers, a number that must not change.
    peer->send("Note Text=" + hex(kEbcdicGreeting) + " Code=c1c2c3 Body=54:" + hex(kEbcdicGreeting) +
               " Blob=42:c1c2 Count=49601");
    ASSERT_TRUE(eventually([&] {
        context.poll(1000);
        return !notes.empty();
    }));
    EXPECT_EQ(notes[0].text, kWindowsGreeting);
    EXPECT_EQ(notes[0].code, "ABC");
    EXPECT_EQ(notes[0].body, kWindowsGreeting);
    EXPECT_EQ(notes[0].blob, "\xC1\xC2") << "binary data passes as it is";
    EXPECT_EQ(notes[0].count, 49601);

    MessagePtr reply = createMessage(*connection, "Notes", "Note");
    setText(*reply, "Text", 1, kWindowsGreeting);
    setText(*reply, "Code", 1, "ABC");
    setBuffer(*reply, "Body", 1, BufferValue(kWindowsGreeting, 'T'));
    // 0xC1C2 must reach the peer as the same number.
    setNumber(*reply, "Count", 1, 0xC1C2);
    context.queueMessage(*connection, std::move(reply));
    const std::optional<Received> r = peer->next(context);
    ASSERT_TRUE(r);
    EXPECT_EQ((*r)["Text"], hex(kEbcdicGreeting));
    EXPECT_EQ((*r)["Code"], "c1c2c3");
    // The text buffer goes back translated, with its kind kept.
    EXPECT_EQ((*r)["Body"], "54:" + hex(kEbcdicGreeting));
    EXPECT_EQ((*r)["Count"], std::to_string(0xC1C2));
}

// ---------------------------------------------------------------------------------------------------------
// Two contexts of this library

class TwoContexts : public DgContext {
  protected:
    void SetUp() override {
        // The base SetUp has already initialized context; it is initialized again below with more
        // applications, replacing what it held before.
        DgContext::SetUp();
        fs::create_directories(dir() / "client");
        // The connecting side: the same applications with a root of its own, and one that translates on its
        // side.
        std::string clientApplications = kSiteDefinitions;
        // Replaces every "\"served\"", eight characters with its quotes, so no client root points
        // into the server's folder.
        for (std::size_t at; (at = clientApplications.find("\"served\"")) != std::string::npos;)
            clientApplications.replace(at, 8, "\"client\"");
        ASSERT_TRUE(writeFile(
            dir() / "client.def",
            clientApplications +
                "application Uplink {\n  port 7003\n  code 6\n  table EbcdicFrench-WindowsExtended\n"
                "  fromto 0\n  root \"client\"\n  receive Notes Note onNote\n}\n"
                "application Lacking {\n  port 7004\n  table NoSuchTable\n}\n"));
        // The server side gets Uplink and Lacking too, so both names exist on each side.
        ASSERT_TRUE(writeFile(dir() / "site.def",
                              std::string(kSiteDefinitions) +
                                  "application Uplink {\n  port 7003\n  code 6\n"
                                  "  table EbcdicFrench-WindowsExtended\n  root \"served\"\n"
                                  "  receive Notes Note onNote\n}\n"
                                  "application Lacking {\n  port 7004\n  table NoSuchTable\n}\n"));
        ASSERT_GE(context.initialize(true, "service", 0, (dir() / "site.def").string()), 0);
        context.addConnectionCallback(CONNECTED, onConnected, this);
        client.registerCallbackName("opened", onClientOpened, this);
        client.registerHandlerName("onNote", onClientNote, this);
        // The client opens no control port; it only connects out.
        ASSERT_EQ(client.initialize(false, "client", 0, (dir() / "client.def").string()), 1);
        client.addConnectionCallback(DISCONNECTED, onClientClosed, this);
        EXPECT_TRUE(newReports().empty());
    }
    void TearDown() override {
        client.shutdown();
        DgContext::TearDown();
    }

    static void onClientOpened(Connection*, void* self) { ++static_cast<TwoContexts*>(self)->clientOpened; }
    static void onClientClosed(Connection*, void* self) {
        static_cast<TwoContexts*>(self)->clientClosed = true;
    }
    static void onClientNote(Message* m, Connection*, void* self) {
        static_cast<TwoContexts*>(self)->clientTexts.emplace_back(getText(*m, "Text", 1).value_or(""));
    }

    // Polls both contexts in one loop, since each side's progress needs the other's poll on this
    // single thread.
    bool pump(const std::function<bool()>& done) {
        return eventually([&] {
            context.poll(1000);
            client.poll(1000);
            return done();
        });
    }

    Connection* connectClient() {
        connection = nullptr;
        // 30000 is the protocol number the definitions test expects for DG by default.
        Connection* c = client.connect("127.0.0.1", context.controlPort(), 30000, true);
        EXPECT_NE(c, nullptr);
        // Waits until the server has accepted, which sets connection for the server's side.
        EXPECT_TRUE(pump([&] { return connection != nullptr; }));
        return c;
    }

    MessagingContext client;
    int clientOpened = 0;
    bool clientClosed = false;
    std::vector<std::string> clientTexts;
};

TEST_F(TwoContexts, BindAndFetchAFileIntoTheClientsRoot) {
    ASSERT_TRUE(writeFile(served / "report.bin", std::string(9000, 'r')));
    Connection* c = connectClient();
    // Returns a positive value when the handshake is sent; the binding only counts once both sides
    // have one.
    ASSERT_GT(requestBinding(client, *c, "Files"), 0);
    ASSERT_TRUE(pump([&] { return c->application() != nullptr && connection->application() != nullptr; }));
    // Both roots define Files with an open callback, so each side's callback runs once.
    EXPECT_EQ(clientOpened, 1);
    EXPECT_EQ(opened, 1);

    std::vector<std::string> replies;
    // The handler is added to the server's connection only, so it sees the FileReply the client
    // sends back.
    ASSERT_EQ(context.addHandler(
                  *connection, "DG", "FileReply", ON_RECEIVE,
                  [](Message* m, Connection*, void* into) {
                      static_cast<std::vector<std::string>*>(into)->emplace_back(
                          getText(*m, "FileName", 1).value_or("?"));
                  },
                  &replies),
              1);
    MessagePtr get = createMessage(*c, "DG", "GetFile");
    setText(*get, "FileName", 1, "report.bin");
    setText(*get, "DestName", 1, "copy.bin");
    // "B" asks for a binary transfer, so the 9000 bytes are copied unchanged.
    setText(*get, "FileType", 1, "B");
    client.queueMessage(*c, std::move(get));
    // The client writes the file and answers the SendFile with a FileReply of its own to the server.
    ASSERT_TRUE(pump([&] { return fs::exists(dir() / "client" / "copy.bin"); }));
    EXPECT_EQ(readFile(dir() / "client" / "copy.bin"), std::string(9000, 'r'));
    ASSERT_TRUE(pump([&] { return !replies.empty(); }));
    // The reply names the file as the server sent it, relative to its root.
    EXPECT_EQ(replies, std::vector<std::string>{"./report.bin"});
    // The copy lands in the client's root only, never in the server's.
    EXPECT_FALSE(fs::exists(served / "copy.bin"));
    EXPECT_TRUE(newReports().empty());
}

TEST_F(TwoContexts, TheConnectingSideTranslatesWhenFromToSaysSo) {
    Connection* c = connectClient();
    // The client's Uplink says fromto 0, so the connecting side translates and the server passes
    // text on as it arrives.
    ASSERT_GT(requestBinding(client, *c, "Uplink"), 0);
    ASSERT_TRUE(pump([&] { return c->application() != nullptr && connection->application() != nullptr; }));

    MessagePtr note = createMessage(*c, "Notes", "Note");
    setText(*note, "Text", 1, kWindowsGreeting);
    client.queueMessage(*c, std::move(note));
    ASSERT_TRUE(pump([&] { return !notes.empty(); }));
    // The server sees the client's Windows text already in EBCDIC.
    EXPECT_EQ(notes[0].text, kEbcdicGreeting) << "the accepting side does not translate: it sees EBCDIC";

    MessagePtr back = createMessage(*connection, "Notes", "Note");
    setText(*back, "Text", 1, kEbcdicGreeting);
    context.queueMessage(*connection, std::move(back));
    ASSERT_TRUE(pump([&] { return !clientTexts.empty(); }));
    // The server sends EBCDIC, which the client turns back into Windows text before its handler
    // sees it.
    EXPECT_EQ(clientTexts[0], kWindowsGreeting);
}

TEST_F(TwoContexts, ARefusedOrImpossibleBindingClosesTheConnectingSide) {
    Connection* c = connectClient();
    // The server would translate for Missing and lacks the table, so it refuses and the client
    // closes.
    ASSERT_GT(requestBinding(client, *c, "Missing"), 0);  // the server lacks the table it would need
    ASSERT_TRUE(pump([&] { return clientClosed; }));
    // The refusal is reported on both sides; the trace counts the repeat.
    EXPECT_EQ(newReports(), (std::vector<std::string>{"    TEXF002 $", "    TEDAG051  (Missing) $"}));

    // Reset so the next wait ends only on this second close.
    clientClosed = false;
    c = connectClient();
    // Here the client would translate and lacks NoSuchTable, so the refusal starts on its side.
    ASSERT_GT(requestBinding(client, *c, "Lacking"), 0);  // fromto 0: the client would translate
    ASSERT_TRUE(pump([&] { return clientClosed; }));
    EXPECT_EQ(newReports(), (std::vector<std::string>{"    the same report 1 more times", "    TEXF002 $",
                                                      "    TEDAG051  (Lacking) $"}));
}

TEST_F(TwoContexts, AReplyToNoHandshakeIsIgnored) {
    Connection* c = connectClient();
    // A handshake reply the client never asked for.
    MessagePtr unasked = createMessage(*connection, "DG", "ReplyClassConnection");
    setText(*unasked, "Name", 1, "Files");
    setNumber(*unasked, "Error", 1, 0);
    context.queueMessage(*connection, std::move(unasked));
    // Sent after the unasked reply, so once the client records this PutError it has already
    // handled that reply.
    MessagePtr probe = createMessage(*connection, "DG", "PutError");
    setText(*probe, "Param", 1, "after");
    context.queueMessage(*connection, std::move(probe));
    ASSERT_TRUE(pump([&] { return lastPeerError(*c).has_value(); }));
    // The unasked reply neither binds nor closes the connection, and no open callback runs.
    EXPECT_EQ(c->application(), nullptr);
    EXPECT_FALSE(clientClosed);
    EXPECT_EQ(clientOpened, 0);
}

}  // namespace
