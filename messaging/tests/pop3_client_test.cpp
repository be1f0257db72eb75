// The POP3 client against Dovecot, with a configuration of its own in the test's folder (its runtime, state
// and log folders too, so that runs never meet), a passwd-file user and a Maildir fixture.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "line_support.h"
#include "testsupport/files.h"

namespace {

using namespace meridan::messaging;
using namespace messaging_test;
namespace fs = std::filesystem;

// User name written into the passwd file and sent by every USER command.
constexpr const char* kUser = "anna";
// Written into the passwd file and sent by PASS. NeverTracesThePassword searches the whole trace
// for this string, so it must not occur in the trace for any other reason.
constexpr const char* kPassword = "s3cret-Pa55";

// Mail texts in the form they are stored: lines ended by CR LF.
std::string mailText(const std::string& header, const std::string& body) {
    // Each header given here already ends with its own CR LF, so the one added here makes the
    // blank line that separates header from body. The first test finds the body by looking for
    // "\r\n\r\n".
    return header + "\r\n" + body;
}

// Fixture that writes a Maildir, a passwd file and a Dovecot configuration into dir(), starts the
// server on the fixture's port, and drives the client's POP Command messages through the inherited
// context.
class Pop3Client : public LineClientTest {
  protected:
    // Starts Dovecot on the mails given (stored in this order).
    void startDovecot(const std::vector<std::string>& mails) {
        // Dovecot needs all three Maildir subfolders to exist. The mails go straight into cur, as
        // already delivered.
        const fs::path maildir = dir() / "mail";
        for (const char* sub : {"cur", "new", "tmp"})
            fs::create_directories(maildir / sub);
        for (std::size_t i = 0; i < mails.size(); ++i) {
            // Every base value has the same number of digits, so sorting the names by text keeps
            // the order of the list. For example, i = 0 gives "1700000000.M0.test:2,S". The ":2,S"
            // suffix is the Maildir flag part marking the mail as seen.
            const std::string name = std::to_string(1700000000 + i) + ".M" + std::to_string(i) + ".test:2,S";
            // Names in the order of the list: Dovecot numbers the messages by them.
            ASSERT_TRUE(meridan::testsupport::writeFile(maildir / "cur" / name, mails[i]));
        }
        // The mail user (nobody) keeps its index files there.
        for (const auto& entry : fs::recursive_directory_iterator(maildir))
            fs::permissions(entry.path(), fs::perms::all, fs::perm_options::add);
        // recursive_directory_iterator yields only the entries below maildir, so the folder itself
        // needs its own call.
        fs::permissions(maildir, fs::perms::all, fs::perm_options::add);
        // passwd-file line: the user, then the password in the PLAIN scheme, then empty fields for
        // the rest.
        ASSERT_TRUE(meridan::testsupport::writeFile(
            dir() / "passwd", std::string(kUser) + ":{PLAIN}" + kPassword + "::::::\n"));
        // base_dir, state_dir and log_path all lie under this test's own folder. The server
        // listens only on loopback at the fixture's port, and plaintext login is allowed because
        // SSL is off.
        const std::string d = dir().string();
        const std::string config =
            "base_dir = " + d +
            "/run\n"
            "state_dir = " +
            d +
            "/state\n"
            "log_path = " +
            d +
            "/dovecot.log\n"
            "protocols = pop3\n"
            "listen = 127.0.0.1\n"
            "ssl = no\n"
            "disable_plaintext_auth = no\n"
            "auth_mechanisms = plain\n"
            "passdb {\n  driver = passwd-file\n  args = scheme=PLAIN username_format=%u " +
            d +
            "/passwd\n}\n"
            "userdb {\n  driver = static\n  args = uid=nobody gid=nogroup home=" +
            d +
            "/home\n}\n"
            "mail_location = maildir:" +
            d +
            "/mail\n"
            "service pop3-login {\n  inet_listener pop3 {\n    address = 127.0.0.1\n"
            "    port = " +
            std::to_string(port) + "\n  }\n}\n";
        // The configuration file must exist before the server starts, because its path is passed
        // with -c.
        ASSERT_TRUE(meridan::testsupport::writeFile(dir() / "dovecot.conf", config));
        // -F keeps Dovecot in the foreground, so the started child is the server itself.
        startServer({"/usr/sbin/dovecot", "-F", "-c", (dir() / "dovecot.conf").string()});
    }

    // Sends a command and waits for its reply.
    MessagePtr ask(Connection& c, const std::string& value, const std::string& par = {}) {
        // Identity 42 is echoed back in the reply; the RETR check in the first test relies on this
        // value.
        MessagePtr m = createMessage(c, "POP", "Command");
        setNumber(*m, "Identity", 1, 42);
        setText(*m, "Value", 1, value);
        setText(*m, "Par", 1, par);
        // A send that returns a negative value gives nullptr without waiting. The test of a
        // refused PASS relies on this.
        if (context.send(c, *m) < 0)
            return nullptr;
        // The next message received on c is taken as the reply to this command.
        return context.receive(c);
    }

    // Opens the connection, checks the greeting, then sends USER and PASS in the order POP3
    // requires. EXPECT is used rather than ASSERT so that a failed step still returns the
    // connection to the test.
    Connection* logIn() {
        Connection* c = open(110);
        if (c == nullptr)
            return nullptr;
        MessagePtr greeting = context.receive(*c);
        // The greeting arrives before any command and must have Code 0 and Value "OPEN".
        EXPECT_TRUE(greeting && numberOf(*greeting, "Code") == 0 && textOf(*greeting, "Value") == "OPEN");
        EXPECT_EQ(numberOf(*ask(*c, "USER", kUser), "Code"), 0);
        EXPECT_EQ(numberOf(*ask(*c, "PASS", kPassword), "Code"), 0);
        return c;
    }

    // Joins the trace lines with line ends so that a single find searches the whole trace.
    std::string traceText() const {
        std::string text;
        for (const std::string& line : traceLines())
            text += line + "\n";
        return text;
    }
};

TEST_F(Pop3Client, ListsAndRetrievesTheMailbox) {
    // First mail covers: a To list with a quoted comma inside a name, a Cc, an encoded-word
    // Subject, body lines that start with dots, and an attachment with a file name.
    const std::string first = mailText(
        "Date: Tue, 06 Feb 2024 10:00:00 +0100\r\n"
        "From: Carl <carl@example.org>\r\n"
        "To: anna@example.org, \"Doe, J\" <j@example.com>\r\n"
        "Cc: team@example.org\r\n"
        "Subject: =?UTF-8?B?R3LDvMOfZQ==?= from Carl\r\n"
        "MIME-Version: 1.0\r\n"
        "Content-Type: multipart/mixed; boundary=b1\r\n",
        "--b1\r\nContent-Type: text/plain\r\n\r\n.a line with a dot\r\n..two\r\n--b1\r\n"
        "Content-Type: application/octet-stream\r\nContent-Disposition: attachment; filename=\"plan.pdf\"\r\n"
        "\r\nJVBERi0xLjQ=\r\n--b1--\r\n");
    // Second mail is small, so its size is easy to compare by number.
    const std::string second = mailText("Subject: short\r\nFrom: x@example.org\r\n", "hi\r\n");
    startDovecot({first, second});
    Connection* c = logIn();
    ASSERT_NE(c, nullptr);

    MessagePtr stat = ask(*c, "STAT");
    ASSERT_NE(stat, nullptr);
    EXPECT_EQ(stat->type().name(), "Stat_Reply");
    EXPECT_EQ(numberOf(*stat, "TotalNumber"), 2);
    // The mails are stored with CR LF, so STAT's total is simply the sum of the strings' lengths.
    EXPECT_EQ(numberOf(*stat, "TotalSize"), static_cast<std::int64_t>(first.size() + second.size()));

    MessagePtr list = ask(*c, "LIST");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->type().name(), "List_Reply");
    EXPECT_EQ(numberOf(*list, "Code"), 0);
    EXPECT_EQ(numberOf(*list, "TotalNumber"), 2);
    // Number and Size are repeated fields, read by a 1-based index.
    EXPECT_EQ(getNumber(*list, "Number", 2), 2);
    EXPECT_EQ(getNumber(*list, "Size", 1), static_cast<std::int64_t>(first.size()));
    EXPECT_EQ(getNumber(*list, "Size", 2), static_cast<std::int64_t>(second.size()));

    // LIST with an argument gives a single entry, so TotalNumber is 1 and entry 1 holds mail 2.
    MessagePtr one = ask(*c, "LIST", "2");
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(numberOf(*one, "TotalNumber"), 1);
    EXPECT_EQ(getNumber(*one, "Number", 1), 2);
    EXPECT_EQ(getNumber(*one, "Size", 1), static_cast<std::int64_t>(second.size()));

    MessagePtr mail = ask(*c, "RETR", "1");
    ASSERT_NE(mail, nullptr);
    EXPECT_EQ(mail->type().name(), "Retr_Reply");
    EXPECT_EQ(numberOf(*mail, "Code"), 0);
    EXPECT_EQ(numberOf(*mail, "Identity"), 42);
    EXPECT_EQ(numberOf(*mail, "Size"), static_cast<std::int64_t>(first.size()));
    EXPECT_EQ(textOf(*mail, "Date"), "Tue, 06 Feb 2024 10:00:00 +0100");
    EXPECT_EQ(textOf(*mail, "From"), "Carl <carl@example.org>");
    EXPECT_EQ(textOf(*mail, "To", 1), "anna@example.org");
    EXPECT_EQ(textOf(*mail, "To", 2), "\"Doe, J\" <j@example.com>");
    // Asking for an index past the two addresses gives an empty text.
    EXPECT_EQ(textOf(*mail, "To", 3), "");
    EXPECT_EQ(textOf(*mail, "Cc", 1), "team@example.org");
    // The encoded-word in the Subject is expected back decoded.
    EXPECT_EQ(textOf(*mail, "Subject"), "Grüße from Carl");
    // The expected body is everything after the first blank line, byte for byte. The lines
    // beginning with one or two dots must come back exactly as they were stored.
    EXPECT_EQ(textOf(*mail, "Body"), first.substr(first.find("\r\n\r\n") + 4)) << "dots come back single";
    EXPECT_EQ(textOf(*mail, "Attachment"), "plan.pdf");

    // TOP with 0 body lines returns only the header. Commands with no reply type of their own come
    // back as Command_Reply, whose Reply text keeps the raw status line.
    MessagePtr top = ask(*c, "TOP", "2 0");
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->type().name(), "Command_Reply");
    EXPECT_EQ(textOf(*top, "Reply"), "+OK\r\nSubject: short\r\nFrom: x@example.org\r\n");
    MessagePtr uidl = ask(*c, "UIDL");
    ASSERT_NE(uidl, nullptr);
    const std::string ids = textOf(*uidl, "Reply");
    // UIDL gives one line per mail, so two mails give two line ends.
    EXPECT_EQ(std::count(ids.begin(), ids.end(), '\n'), 2) << ids;

    // A message number that does not exist gives Code 1, with the server's raw -ERR line in Reply.
    MessagePtr missing = ask(*c, "RETR", "9");
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(numberOf(*missing, "Code"), 1);
    EXPECT_TRUE(textOf(*missing, "Reply").starts_with("-ERR")) << textOf(*missing, "Reply");
    // Dovecot closes the connection right after QUIT, so this checks that the reply was received
    // before the close.
    MessagePtr quit = ask(*c, "QUIT");
    ASSERT_NE(quit, nullptr) << "the reply counts although the server closes right after it";
    EXPECT_EQ(numberOf(*quit, "Code"), 0);
    EXPECT_TRUE(pollUntil(context, [&] { return c->isClosed(); }));
    EXPECT_EQ(newReports(), std::vector<std::string>{});
}

// More messages and addresses than the reply holds: the first are kept, all are counted.
TEST_F(Pop3Client, KeepsTheFirstEntriesAndCountsAll) {
    std::vector<std::string> mails;
    std::string to;
    // The addresses are folded onto continuation lines (CR LF, then a space) after each comma, so
    // the client must unfold them before splitting.
    for (int i = 1; i <= 250; ++i)
        to += (i > 1 ? ",\r\n " : "") + std::string("user") + std::to_string(i) + "@example.org";
    mails.push_back(mailText("To: " + to + "\r\nSubject: many\r\n", "x\r\n"));
    std::int64_t total = static_cast<std::int64_t>(mails.front().size());
    // Mail i gets a body of i 'b' characters, so every size is different and a shifted entry would
    // be noticed.
    for (int i = 2; i <= 70; ++i) {
        mails.push_back(
            mailText("Subject: mail " + std::to_string(i) + "\r\n", std::string(i, 'b') + "\r\n"));
        total += static_cast<std::int64_t>(mails.back().size());
    }
    startDovecot(mails);
    Connection* c = logIn();
    ASSERT_NE(c, nullptr);

    MessagePtr list = ask(*c, "LIST");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(numberOf(*list, "TotalNumber"), 70);
    EXPECT_EQ(numberOf(*list, "TotalSize"), total);
    EXPECT_EQ(getNumber(*list, "Number", 60), 60);
    // Entry 60 is the last one kept; it belongs to mails[59], the 60th mail.
    EXPECT_EQ(getNumber(*list, "Size", 60), static_cast<std::int64_t>(mails[59].size()));

    MessagePtr mail = ask(*c, "RETR", "1");
    ASSERT_NE(mail, nullptr);
    EXPECT_EQ(numberOf(*mail, "Code"), 0);
    EXPECT_EQ(textOf(*mail, "To", 1), "user1@example.org");
    // Address 200 is the last one the To field keeps.
    EXPECT_EQ(textOf(*mail, "To", 200), "user200@example.org");
    // One report is expected for the LIST overflow, carrying the total of 70, and one for the To
    // overflow, carrying 250.
    EXPECT_EQ(newReports(),
              (std::vector<std::string>{"    TEDAG078  (LIST: 70) $", "    TEDAG078  (To: 250) $"}));
}

// A mail beyond the value area is read to its end and reported; the session goes on.
TEST_F(Pop3Client, ReadsAnOversizedMailThroughAndReportsIt) {
    std::string body;
    // Lines of 78 bytes are added until the body is at least 100000 bytes past kMaxValueArea.
    while (body.size() < kMaxValueArea + 100000)
        body += std::string(76, 'Q') + "\r\n";
    const std::string big = mailText("Subject: big\r\nFrom: x@example.org\r\n", body);
    const std::string small = mailText("Subject: small\r\n", "ok\r\n");
    startDovecot({big, small});
    Connection* c = logIn();
    ASSERT_NE(c, nullptr);

    MessagePtr mail = ask(*c, "RETR", "1");
    ASSERT_NE(mail, nullptr);
    // Code 2 marks the oversized mail. Size still gives the whole mail and the header is still
    // parsed, but Body stays empty.
    EXPECT_EQ(numberOf(*mail, "Code"), 2);
    EXPECT_EQ(numberOf(*mail, "Size"), static_cast<std::int64_t>(big.size()));
    EXPECT_EQ(textOf(*mail, "Subject"), "big");
    EXPECT_EQ(textOf(*mail, "Body"), "");
    // The report carries the full size of the mail.
    EXPECT_EQ(newReports(), std::vector<std::string>{"    TEDAG074  (" + std::to_string(big.size()) + ") $"});

    // The next RETR succeeds on the same connection. This shows that the oversized mail was read
    // through to its end, leaving the stream in step with the server.
    MessagePtr next = ask(*c, "RETR", "2");
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(numberOf(*next, "Code"), 0);
    EXPECT_EQ(textOf(*next, "Subject"), "small");
    EXPECT_FALSE(c->isClosed());
}

// The password goes to the server and nowhere else, also when a login attempt is refused on our side.
TEST_F(Pop3Client, NeverTracesThePassword) {
    // Opens the connection without logIn so that each PASS can be sent by hand.
    startDovecot({mailText("Subject: a\r\n", "a\r\n")});
    Connection* c = open(110);
    ASSERT_NE(c, nullptr);
    ASSERT_NE(context.receive(*c), nullptr);
    EXPECT_EQ(numberOf(*ask(*c, "USER", kUser), "Code"), 0);
    // A password followed by CR LF and another command is refused before anything is sent. ask
    // therefore returns nullptr, and no DELE reaches the server.
    EXPECT_EQ(ask(*c, "PASS", std::string(kPassword) + "\r\nDELE 1"), nullptr);
    MessagePtr wrong = ask(*c, "PASS", std::string(kPassword) + "-wrong");
    ASSERT_NE(wrong, nullptr);
    // The wrong password does reach the server, which rejects it with Code 1.
    EXPECT_EQ(numberOf(*wrong, "Code"), 1);
    // The refused attempt reports only the field name Par, not its value.
    EXPECT_EQ(newReports(), std::vector<std::string>{"    TEDAG070  (Par) $"});
    EXPECT_EQ(traceText().find(kPassword), std::string::npos);
}

}  // namespace
