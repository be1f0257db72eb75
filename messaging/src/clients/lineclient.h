#pragma once
// The client side of the line protocols FTP (21), SMTP (25) and POP3 (110) on one connection.
//
// Messages sent on the connection become command lines, written in lock-step: a line goes out only when the
// reply to the one before has come, so that every reply finds its command. Each written command waits for
// its reply in a list; the reply completes the waiting reply message, which goes to the ON_RECEIVE handlers.
// The list starts with "OPEN", completed by the server's greeting.
//
//  FTP, SMTP  "Command" -> "Command_Reply" ("Code" the reply's number; a reply of several lines joined by
//             CR LF). A later 220 and every 1xx reply arrive as a new "OPEN" reply of their own and leave the
//             waiting ones alone.
//  SMTP       "Send" -> the mail dialogue HELO, MAIL, RCPT..., DATA, the mail, QUIT; each reply arrives as a
//             "Command_Reply" with the Send's "Identity" ("." for the mail itself). A refused HELO, MAIL,
//             RCPT or DATA ends it with RSET and QUIT: the mail is not sent.
//  POP3       "Command" -> "List_Reply" (LIST), "Stat_Reply" (STAT), "Retr_Reply" (RETR), otherwise
//             "Command_Reply"; "Code" 0 for +OK, 1 for -ERR, 2 when the reply did not fit its message.
//  FTP        "get", "put", "dir": a whole transfer (TYPE, PORT, RETR / STOR / LIST over a data connection)
//             answered by "get_reply", "put_reply", "dir_reply". A "PORT" command opens the data listener
//             itself; its data connection then delivers "TCP"/"Stream" messages.
//
// Commands whose "Value" or "Par" hold CR, LF or NUL are refused ("TEDAG070"). A reply line longer than
// kMaxReplyLine closes the connection ("TEDAG071").
#include <cstdint>
#include <cstdio>
#include <deque>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "codec/linereply.h"
#include "messaging/context.h"

namespace meridan::messaging::detail {

// The first port of the data ports an FTP client takes for itself.
inline constexpr std::uint16_t kFirstDataPort = 4360;
// POP3 replies hold at most this many listed messages and addresses per header; the rest are counted.
inline constexpr int kMaxListed = 60;
inline constexpr int kMaxAddresses = 200;
// Text a reply of several lines, a POP3 listing or mail, or an FTP listing keeps: what its reply message can
// hold beside its other values. What comes beyond is read through and reported.
inline constexpr std::size_t kMaxReplyText = kMaxValueArea - 64 * 1024;

class LineClient {
  public:
    explicit LineClient(Connection& connection);
    ~LineClient();
    LineClient(const LineClient&) = delete;
    LineClient& operator=(const LineClient&) = delete;

    // Takes a message sent on the connection (the caller keeps it). Returns the bytes written now, 0 when
    // its first line waits for an earlier reply, or -1 after a report: a message of another class or of a
    // type that is not sent ("TEDAG035"), a line break in a command ("TEDAG070"), a mail that cannot be
    // composed ("TEDAG072"), a transfer that cannot start ("TEDAG075", "TEDAG077"), a failed write.
    int submit(const Message& message);
    // One unit read from the connection; returns the bytes used (fewer when a waiting receive() has its
    // message).
    std::size_t feed(std::span<const std::uint8_t> unit);
    // The connection has closed: transfers under way end, their data connections and listeners close, and
    // nothing refers to this client any more.
    void clear();

  private:
    enum class Expect {
        Single,  // one reply (of one or, FTP/SMTP, several numbered lines)
        Lines,   // POP3: after +OK, lines up to "."
        List,    // POP3 LIST: listing lines up to "."
        Mail,    // POP3 RETR: the mail up to "."
    };

    struct Step {
        std::string line;  // written when its turn comes; empty for the greeting
        MessagePtr reply;  // filled and delivered; null for a reply only the library reads
        Expect expect = Expect::Single;
        std::int32_t identity = 0;
        std::string value;           // the command word, for reports and the replies of an ended dialogue
        int transfer = 0;            // the FTP transfer it belongs to, 0 for none
        int dialogue = 0;            // the mail dialogue it belongs to, 0 for none
        char wanted = '2';           // the first digit of a reply that lets a dialogue or transfer go on
        bool endsOnRefusal = false;  // a refused reply ends the mail dialogue
        bool last = false;           // the transfer's final command
        bool awaits = true;          // a reply answers it (a command without "Value" has none)
        bool greeting = false;
        bool written = false;
    };

    // A POP3 reply of several lines under way.
    struct Pop3Lines {
        bool active = false;    // its data lines are being read
        bool complete = false;  // they ended with "."
        std::string status;
        std::string text;  // the data lines, each ended by CR LF (Lines, Mail)
        bool cut = false;  // data beyond the value area was read through
        std::uint64_t octets = 0;
        std::vector<std::pair<std::int64_t, std::int64_t>> entries;  // LIST: the first kMaxListed
        std::int64_t count = 0;
        std::int64_t total = 0;
    };

    struct FileCloser {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };

    // An FTP transfer: its commands on the control connection and its data connection.
    struct Transfer {
        enum class Kind { Get, Put, Dir };
        LineClient* client = nullptr;
        Kind kind = Kind::Get;
        int id = 0;
        std::int32_t identity = 0;
        std::string remote;  // get: FileName; put: the remote name; dir: Par
        std::string local;   // get: DestName; put: the source file
        std::string verb;    // dir: LIST or NLST
        char fileType = ' ';
        std::string address;  // where the server connects (dotted)
        std::uint16_t port = 0;
        int listenerSlot = -1;
        Connection* data = nullptr;
        bool ready = false;     // the server announced the transfer (1xx): an upload may begin
        bool dataDone = false;  // the data connection came and ended
        bool replied = false;   // the final reply came, positive
        bool done = false;      // answered; nothing refers to it any more
        int error = 0;          // 0, the code of a refusing reply, or -1
        std::string replyText;
        std::unique_ptr<std::FILE, FileCloser> file;  // get: the temporary file; put: the source
        std::string temporary;
        std::uint64_t bytes = 0;
        std::string listing;
        bool cut = false;  // the listing went beyond kMaxReplyText
        bool sourceDone = false;
    };

    MessagingContext& context() const { return connection_->context(); }
    const char* className() const;

    // Steps and lock-step writing.
    Step& addStep(std::string line, MessagePtr reply, Expect expect = Expect::Single);
    // Writes the steps whose turn has come; the bytes written, or -1 when the connection closed.
    int pump();
    // The functions below that return bool give false when reading must stop: a waiting receive() has its
    // message, or the connection closed (then nothing of this client may be touched any more).
    bool lineReceived(const std::string& line);
    bool numericReply(int code, std::string text, bool cut);
    bool pop3Line(const std::string& line);
    bool completeStep(int code, std::string text);
    bool deliverOpen(int code, const std::string& text, std::int32_t identity);
    MessagePtr replyMessage(std::string_view type, std::int32_t identity, std::string_view value,
                            std::string_view par);

    int submitCommand(const Message& message);
    int submitSend(const Message& message);
    int submitTransfer(const Message& message, Transfer::Kind kind);

    // SMTP: a refused step ends the dialogue with RSET and QUIT.
    void endDialogue(const Step& refused);

    // POP3.
    void collectPop3(std::string_view data);
    void fillPop3(Message& reply, int code, const std::string& status);
    void fillRetr(Message& reply, const Pop3Lines& data, int& code);

    // FTP (ftp.cpp).
    bool rewritePort(std::string& par);
    int openDataListener(std::uint16_t wanted, ListenOptions::AcceptHook hook, void* user,
                         std::string& address, std::uint16_t& port);
    bool transferStepDone(const Step& step, int code, const std::string& text);
    bool failTransfer(Transfer& transfer, int error, const std::string& text);
    bool checkTransfer(Transfer& transfer);
    bool finishTransfer(Transfer& transfer);
    void releaseTransfer(Transfer& transfer);
    void abandonTransfer(Transfer& transfer);
    Transfer* findTransfer(int id);
    void pruneTransfers();
    void transferReady(int id);
    void pumpUpload(Transfer& transfer);
    static void userDataAccepted(SocketLink& link, void* user);
    static void dataAccepted(SocketLink& link, void* user);
    static void dataBytes(void* user, std::span<const std::uint8_t> bytes);
    static void dataClosed(Connection* connection, void* user);
    static void dataDrained(SocketLink& link, void* user);
    static void controlClosed(Connection* connection, void* user);

    Connection* connection_;
    int protocol_;
    LineSplitter splitter_;
    NumericReplyAssembler numeric_;
    Pop3Lines pop3_;
    std::deque<Step> steps_;
    int nextDialogue_ = 1;
    std::vector<std::unique_ptr<Transfer>> transfers_;
    int nextTransfer_ = 1;
    int userDataListener_ = -1;  // opened for a PORT command
    bool cleared_ = false;
};

}  // namespace meridan::messaging::detail
