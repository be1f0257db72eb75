// The FTP client against pyftpdlib serving a folder of the test. Transfers run in active mode: the server
// connects to a data listener of ours.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "core/message_access.h"
#include "line_support.h"
#include "testsupport/files.h"

namespace {

using namespace meridan::messaging;
using namespace messaging_test;
namespace fs = std::filesystem;
using meridan::testsupport::readFile;
using meridan::testsupport::writeFile;

// Each byte is the low eight bits of one draw from a Mersenne Twister seeded with `seed`. The same
// seed gives the same content every time, and any byte value from 0 to 255 can appear, so a
// transfer that alters bytes shows up.
std::string randomBytes(std::size_t size, unsigned seed) {
    std::mt19937 generator(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(generator() & 0xFF);
    return bytes;
}

// Before each test body, the fixture starts pyftpdlib on `port`, serving root() with write
// permission for user anna, password pw. It then opens the control connection and logs in. Every
// helper sends on `control` and reads its replies from it.
class FtpClient : public LineClientTest {
  protected:
    // The order matters. The server must be running before open(). The 220 greeting must be read
    // before USER. PASS only succeeds after USER has drawn 331.
    void SetUp() override {
        LineClientTest::SetUp();
        // The served folder must exist before notes.txt is written into it and before pyftpdlib is
        // pointed at it with -d.
        fs::create_directories(root());
        ASSERT_TRUE(writeFile(root() / "notes.txt", "first line\nsecond line\n"));
        // -w grants write permission, without which the put in the first test could not store
        // stored.bin.
        startServer({kPython, "-m", "pyftpdlib", "-i", "127.0.0.1", "-p", std::to_string(port), "-d",
                     root().string(), "-w", "-u", "anna", "-P", "pw"});
        control = open(21);
        ASSERT_NE(control, nullptr);
        MessagePtr greeting = context.receive(*control);
        ASSERT_NE(greeting, nullptr);
        EXPECT_EQ(numberOf(*greeting, "Code"), 220);
        EXPECT_EQ(numberOf(*ask("USER", "anna"), "Code"), 331);
        EXPECT_EQ(numberOf(*ask("PASS", "pw"), "Code"), 230);
        // Replies gathered during login are dropped, so tests that inspect `seen` find only what
        // their own commands caused.
        seen.clear();
    }

    fs::path root() const { return dir() / "served"; }

    // Sends a raw "Command" message, with the verb in Value and its argument in Par. It returns
    // the next message received on the control connection, or nullptr when send reports a negative
    // result.
    MessagePtr ask(const std::string& value, const std::string& par = {}) {
        MessagePtr m = createMessage(*control, "FTP", "Command");
        setText(*m, "Value", 1, value);
        setText(*m, "Par", 1, par);
        if (context.send(*control, *m) < 0)
            return nullptr;
        return context.receive(*control);
    }

    // Identity 5 comes back in the get_reply, which tells it apart from other replies. FileType
    // 'I' is a binary transfer and 'A' a text transfer. A negative return means the request was
    // refused before anything reached the server, as the -1 cases in
    // FailedGetLeavesTheLocalFileAlone show.
    int get(const std::string& remote, const fs::path& local, char fileType = 'I') {
        MessagePtr m = createMessage(*control, "FTP", "get");
        setNumber(*m, "Identity", 1, 5);
        setText(*m, "FileName", 1, remote);
        setText(*m, "DestName", 1, local.string());
        // setText takes a string, so the single type letter is given a terminating NUL.
        const char type[] = {fileType, 0};
        setText(*m, "FileType", 1, type);
        return context.send(*control, *m);
    }

    // Unlike get, which uses separate text fields, put passes the local source and the remote name
    // in one FileValue, always as a binary transfer, with Identity 6.
    int put(const fs::path& local, const std::string& remote) {
        MessagePtr m = createMessage(*control, "FTP", "put");
        setNumber(*m, "Identity", 1, 6);
        FileValue file;
        file.setSource(local.string());
        file.setDestination(remote);
        file.fileType = 'I';
        setFile(*m, "File", 1, file);
        return context.send(*control, *m);
    }

    // The verb travels in Value. An empty verb is answered as "LIST", as the first test checks.
    // Identity 8 marks the dir_reply.
    int listing(const std::string& verb, const std::string& path = {}) {
        MessagePtr m = createMessage(*control, "FTP", "dir");
        setNumber(*m, "Identity", 1, 8);
        setText(*m, "Value", 1, verb);
        setText(*m, "Par", 1, path);
        return context.send(*control, *m);
    }

    // The next reply of the given type (other messages on the way are skipped).
    MessagePtr replyOf(const std::string& type) {
        // At most ten messages are read. The result is null when receive fails or when no message
        // of the wanted type turns up among them.
        for (int i = 0; i < 10; ++i) {
            MessagePtr m = context.receive(*control);
            if (m == nullptr || m->type().name() == type)
                return m;
        }
        return nullptr;
    }

    Connection* control = nullptr;
};

// The upload is 8 * 1024 * 1024 + 17 = 8388625 bytes, so both transfers must loop over many
// partial socket writes and reads.
TEST_F(FtpClient, PutGetAndListFilesLargerThanTheSocketBuffers) {
    const std::string upload = randomBytes(8 * 1024 * 1024 + 17, 1);
    ASSERT_TRUE(writeFile(dir() / "upload.bin", upload));
    EXPECT_GE(put(dir() / "upload.bin", "stored.bin"), 0);
    MessagePtr stored = replyOf("put_reply");
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(numberOf(*stored, "Error"), 0) << textOf(*stored, "Value");
    EXPECT_EQ(numberOf(*stored, "Identity"), 6);
    // A Value starting with 226 is the server's transfer-complete reply, carried through as the
    // text of put_reply.
    EXPECT_TRUE(textOf(*stored, "Value").starts_with("226")) << textOf(*stored, "Value");
    EXPECT_EQ(textOf(*stored, "FileName"), (dir() / "upload.bin").string());
    EXPECT_EQ(textOf(*stored, "DestName"), "stored.bin");
    EXPECT_EQ(textOf(*stored, "NetId"), "127.0.0.1");
    // Port is the local data listener the server connected to for this transfer.
    EXPECT_GE(numberOf(*stored, "Port"), 4360);
    EXPECT_TRUE(readFile(root() / "stored.bin") == upload) << "the server stored every byte";

    EXPECT_GE(get("stored.bin", dir() / "back.bin"), 0);
    MessagePtr fetched = replyOf("get_reply");
    ASSERT_NE(fetched, nullptr);
    EXPECT_EQ(numberOf(*fetched, "Error"), 0) << textOf(*fetched, "Value");
    EXPECT_EQ(numberOf(*fetched, "Identity"), 5);
    const auto file = getFile(*fetched, "File", 1);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->source(), "stored.bin");
    EXPECT_EQ(file->destination(), (dir() / "back.bin").string());
    EXPECT_EQ(file->size, upload.size());
    EXPECT_TRUE(readFile(dir() / "back.bin") == upload);
    // Each transfer takes the next port from the client's counter, so the get's listener sits
    // above the put's.
    EXPECT_GT(numberOf(*fetched, "Port"), numberOf(*stored, "Port")) << "the next port of the counter";

    EXPECT_GE(listing("NLST"), 0);
    MessagePtr names = replyOf("dir_reply");
    ASSERT_NE(names, nullptr);
    EXPECT_EQ(numberOf(*names, "Error"), 0);
    EXPECT_EQ(textOf(*names, "Value"), "NLST");
    const auto buffer = getBuffer(*names, "Buffer", 1);
    ASSERT_TRUE(buffer);
    std::vector<std::string> lines;
    // The buffer is split at each CRLF. A final line without CRLF gives end == npos: it is taken
    // whole and the loop ends. For example, "a\r\nb" yields "a" then "b".
    for (std::string_view text = buffer->bytes(); !text.empty();) {
        const std::size_t end = text.find("\r\n");
        lines.emplace_back(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 2);
    }
    // Sorting makes the comparison independent of the order in which the server lists names.
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, (std::vector<std::string>{"notes.txt", "stored.bin"}));

    // The long listing carries file sizes, so it must contain "8388625 " for the stored upload.
    EXPECT_GE(listing(""), 0);
    MessagePtr long_ = replyOf("dir_reply");
    ASSERT_NE(long_, nullptr);
    EXPECT_EQ(textOf(*long_, "Value"), "LIST");
    EXPECT_NE(getBuffer(*long_, "Buffer", 1)->bytes().find(std::to_string(upload.size()) + " "),
              std::string_view::npos);
    EXPECT_EQ(newReports(), std::vector<std::string>{});
}

// A download the server refuses, or one whose local file cannot be made, leaves what is there untouched.
TEST_F(FtpClient, FailedGetLeavesTheLocalFileAlone) {
    ASSERT_TRUE(writeFile(dir() / "keep.txt", "precious"));
    // Listing the folder's names, sorted, before and after the refused download shows whether a
    // temporary file was created and left behind.
    auto entries = [&] {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    const std::vector<std::string> before = entries();
    // Sending succeeds because the missing file is only discovered by the server. The refusal then
    // arrives as a get_reply with Error 550, and keep.txt keeps "precious".
    EXPECT_GE(get("missing.bin", dir() / "keep.txt"), 0);
    MessagePtr refused = replyOf("get_reply");
    ASSERT_NE(refused, nullptr);
    EXPECT_EQ(numberOf(*refused, "Error"), 550);
    EXPECT_TRUE(textOf(*refused, "Value").starts_with("550")) << textOf(*refused, "Value");
    EXPECT_EQ(readFile(dir() / "keep.txt"), "precious");
    EXPECT_EQ(entries(), before) << "no temporary file is left";

    // A destination in a folder that does not exist is refused at send time with -1 and one report
    // naming the path.
    EXPECT_EQ(get("notes.txt", dir() / "no such folder" / "notes.txt"), -1);
    EXPECT_EQ(get("notes.txt\r\nDELE notes.txt", dir() / "x"), -1);
    EXPECT_EQ(newReports(), (std::vector<std::string>{
                                "    TEDAG077  (" + (dir() / "no such folder" / "notes.txt").string() + ") $",
                                "    TEDAG070  (FileName) $"}));
    EXPECT_TRUE(fs::exists(root() / "notes.txt"));

    // The session goes on after the refusals.
    EXPECT_GE(get("notes.txt", dir() / "keep.txt", 'A'), 0);
    MessagePtr fetched = replyOf("get_reply");
    ASSERT_NE(fetched, nullptr);
    EXPECT_EQ(numberOf(*fetched, "Error"), 0);
    EXPECT_EQ(readFile(dir() / "keep.txt"), "first line\r\nsecond line\r\n") << "a text transfer";
}

// A PORT command of the application's own: the library opens the listener and names it; the data then
// arrives as "TCP"/"Stream" messages. A PORT naming another host goes as it is.
TEST_F(FtpClient, PortCommandOpensTheDataListenerItNames) {
    // A PORT with no argument makes the library open a data listener and fill Par with its address
    // in PORT form: four host numbers, then two port numbers.
    MessagePtr portReply = ask("PORT");
    ASSERT_NE(portReply, nullptr);
    EXPECT_EQ(numberOf(*portReply, "Code"), 200);
    const std::string par = textOf(*portReply, "Par");
    ASSERT_TRUE(par.starts_with("127,0,0,1,")) << par;

    MessagePtr m = createMessage(*control, "FTP", "Command");
    setText(*m, "Value", 1, "RETR");
    setText(*m, "Par", 1, "notes.txt");
    ASSERT_GE(context.send(*control, *m), 0);
    // Replies land in `seen` as the context is polled. The wait lasts until the RETR reply is
    // among them.
    ASSERT_TRUE(pollUntil(context, [&] {
        return std::any_of(seen.begin(), seen.end(), [](const SeenReply& r) { return r.value == "RETR"; });
    }));
    std::string data;
    std::vector<std::string> replies;
    // Stream entries carry data bytes. All others are summarised as "verb code" to compare the
    // reply sequence.
    for (const SeenReply& r : seen) {
        if (r.type == "Stream")
            data += r.reply;
        else
            replies.push_back(r.value + " " + std::to_string(r.code));
    }
    // pyftpdlib connects as soon as it has the PORT command, so RETR finds the connection open (125).
    EXPECT_EQ(replies, (std::vector<std::string>{"PORT 200", "OPEN 125", "RETR 226"}));
    // Data may still be arriving after the RETR reply. `data` is therefore rebuilt from every
    // Stream entry until it reaches 25 bytes, the length of "first line\r\nsecond line\r\n" (10 +
    // 2 + 11 + 2).
    ASSERT_TRUE(pollUntil(context, [&] {
        std::string all;
        for (const SeenReply& r : seen)
            all += r.type == "Stream" ? r.reply : "";
        data = all;
        return data.size() >= 25;
    }));
    EXPECT_EQ(data, "first line\r\nsecond line\r\n");

    // A PORT naming another host is passed on unchanged, and the server answers 501.
    MessagePtr foreign = ask("PORT", "10,1,2,3,4,5");
    ASSERT_NE(foreign, nullptr);
    EXPECT_EQ(textOf(*foreign, "Par"), "10,1,2,3,4,5");
    EXPECT_EQ(numberOf(*foreign, "Code"), 501);
}

// The counter skips ports that something else holds.
TEST_F(FtpClient, DataPortsSkipThoseInUse) {
    EXPECT_GE(get("notes.txt", dir() / "one.txt"), 0);
    MessagePtr first = replyOf("get_reply");
    ASSERT_NE(first, nullptr);
    // `used` is the port the counter gave the first transfer. The next two ports are then taken by
    // sockets of the test.
    const auto used = static_cast<int>(numberOf(*first, "Port"));
    std::vector<int> holders;
    // A zeroed sockaddr_in binds on all local addresses. Listening on used+1 and used+2 makes both
    // of the counter's next candidates busy.
    for (const int taken : {used + 1, used + 2}) {
        const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<std::uint16_t>(taken));
        ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(s, 1);
        holders.push_back(s);
    }
    EXPECT_GE(get("notes.txt", dir() / "two.txt"), 0);
    MessagePtr second = replyOf("get_reply");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(numberOf(*second, "Error"), 0);
    // The counter must have passed over both held ports.
    EXPECT_GT(numberOf(*second, "Port"), used + 2);
    // The default 'I' type keeps the file's bare "\n" line ends.
    EXPECT_EQ(readFile(dir() / "two.txt"), "first line\nsecond line\n") << "a binary transfer";
    for (const int s : holders)
        ::close(s);
}

}  // namespace
