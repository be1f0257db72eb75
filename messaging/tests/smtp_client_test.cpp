// The SMTP client against aiosmtpd, which stores every mail it accepts in a Maildir; the stored mail is read
// back with Python's email package.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "line_support.h"
#include "testsupport/files.h"

namespace {

using namespace meridan::messaging;
using namespace messaging_test;
namespace fs = std::filesystem;

// Defaults for one mail: a sender with a display name, and two To recipients, one of them a quoted
// display name with a comma that must not split the list. Empty cc, bcc and attachment mean none
// of each.
struct Mail {
    std::string from = "Anna Smith <anna@example.org>";
    std::string to = "bob@example.net, \"Doe, J\" <j@example.com>";
    std::string cc;
    std::string bcc;
    std::string subject = "Report";
    std::string object = "Hello";
    std::string attachment;
};

// Fixture that starts aiosmtpd on the LineClientTest port with its Mailbox handler, so that each
// accepted mail becomes a file in dir()/mailbox/new.
class SmtpClient : public LineClientTest {
  protected:
    void SetUp() override {
        LineClientTest::SetUp();
        startServer({kPython, "-m", "aiosmtpd", "-n", "-l", "127.0.0.1:" + std::to_string(port), "-c",
                     "aiosmtpd.handlers.Mailbox", (dir() / "mailbox").string()});
    }

    // Builds an SMTP Send message without sending it. Every field is set at index 1, empty ones
    // included. Identity 7 is what the replies of this send are checked to carry.
    MessagePtr sendMessage(Connection& c, const Mail& mail) {
        MessagePtr m = createMessage(c, "SMTP", "Send");
        setNumber(*m, "Identity", 1, 7);
        setText(*m, "From", 1, mail.from);
        setText(*m, "To", 1, mail.to);
        setText(*m, "Cc", 1, mail.cc);
        setText(*m, "Bcc", 1, mail.bcc);
        setText(*m, "Subject", 1, mail.subject);
        setText(*m, "Object", 1, mail.object);
        setText(*m, "Attachment", 1, mail.attachment);
        return m;
    }

    // Sends one SMTP Command and returns what context.send returns: in these tests, -1 when
    // refused, 0 when held until the greeting, and positive once written.
    int command(Connection& c, const std::string& value, const std::string& par = {}) {
        MessagePtr m = createMessage(c, "SMTP", "Command");
        setText(*m, "Value", 1, value);
        setText(*m, "Par", 1, par);
        return context.send(c, *m);
    }

    // Lists the mails stored so far, or nothing if the Maildir folder has not been created yet.
    std::vector<fs::path> storedMails() const {
        std::vector<fs::path> files;
        const fs::path folder = dir() / "mailbox" / "new";
        if (fs::exists(folder)) {
            for (const auto& entry : fs::directory_iterator(folder))
                files.push_back(entry.path());
        }
        return files;
    }
};

TEST_F(SmtpClient, MailArrivesWholeAndParsesCleanly) {
    std::string attachment;
    // 76800 bytes in which each of the 256 values occurs, because stepping by 7 modulo 256 cycles
    // through all of them.
    for (int i = 0; i < 256 * 300; ++i)
        attachment.push_back(static_cast<char>(i * 7 % 256));
    const fs::path file = dir() / "report Q1.bin";
    ASSERT_TRUE(meridan::testsupport::writeFile(file, attachment));
    Mail mail;
    mail.cc = "carl@example.org";
    mail.bcc = "secret@example.org";
    // The subject has non-ASCII characters and is long, so the header must be encoded and folded
    // and still read back equal.
    mail.subject = "Grüße – the quarterly report, which has a subject long enough to be folded";
    // The body mixes LF, a lone CR and CR LF, and has lines starting with one and two dots. The
    // part read back below shows each break as LF and the dots unchanged.
    mail.object = "Line one\nLine two\r.leading dot\r\n..two dots\r\nGrüße\r\nlast";
    mail.attachment = file.string();

    Connection* c = open(25);
    ASSERT_NE(c, nullptr);
    MessagePtr send = sendMessage(*c, mail);
    EXPECT_GE(context.send(*c, *send), 0);
    ASSERT_TRUE(pollUntil(context, [&] { return c->isClosed(); }))
        << "the server ends the dialogue after QUIT";

    // The four RCPT TO lines are the two To addresses, the Cc and the Bcc.
    EXPECT_EQ(dialogue(), (std::vector<std::string>{"OPEN 220", "HELO 250", "MAIL From: 250", "RCPT TO: 250",
                                                    "RCPT TO: 250", "RCPT TO: 250", "RCPT TO: 250",
                                                    "DATA 354", ". 250", "QUIT 221"}));
    // seen[0] is the greeting, which belongs to no send, so Identity is checked from the first
    // command on.
    for (std::size_t i = 1; i < seen.size(); ++i)
        EXPECT_EQ(seen[i].identity, 7) << seen[i].value;
    // The first RCPT carries the bare address in angle brackets, without its display name.
    EXPECT_EQ(seen[3].par, "<bob@example.net>");

    const std::vector<fs::path> mails = storedMails();
    ASSERT_EQ(mails.size(), 1u) << server->log();
    // runSummary runs the Python script on the stored file and returns its key/value output; empty
    // "defects" means Python's parser found no header defects.
    auto summary = runSummary("mail_summary.py", {mails.front().string()});
    EXPECT_EQ(summary["defects"], "");
    EXPECT_EQ(summary["from"], "Anna Smith|anna@example.org");
    EXPECT_EQ(summary["to"], "|bob@example.net;Doe, J|j@example.com");
    EXPECT_EQ(summary["cc"], "|carl@example.org");
    // The Bcc address received the mail through RCPT TO, yet no Bcc header was written.
    EXPECT_EQ(summary["bcc"], "absent");
    EXPECT_EQ(summary["subject"], mail.subject);
    EXPECT_EQ(summary["mailer"], "QN Mail");
    EXPECT_EQ(summary["mime_version"], "1.0");
    EXPECT_EQ(summary["mail_from"], "anna@example.org");
    EXPECT_EQ(summary["rcpt_to"], "bob@example.net, j@example.com, carl@example.org, secret@example.org");
    EXPECT_EQ(summary["date_form"], "ok");
    const long long sent = std::stoll(summary["date_epoch"]);
    // One hour of tolerance separates "the Date is now" from clock and time-zone differences.
    EXPECT_LT(std::llabs(sent - static_cast<long long>(std::time(nullptr))), 3600) << "the Date is now";
    EXPECT_EQ(summary["content_type"], "multipart/mixed");
    ASSERT_EQ(summary["parts"], "2");
    EXPECT_EQ(summary["part0_type"], "text/plain");
    EXPECT_EQ(summary["part0_bytes"], "Line one\nLine two\n.leading dot\n..two dots\nGrüße\nlast");
    EXPECT_EQ(summary["part1_type"], "application/octet-stream");
    EXPECT_EQ(summary["part1_filename"], "report Q1.bin");
    // EXPECT_TRUE keeps a mismatch from printing 76800 binary bytes; only the size is shown.
    EXPECT_TRUE(summary["part1_bytes"] == attachment) << summary["part1_bytes"].size() << " bytes";
    EXPECT_EQ(newReports(), std::vector<std::string>{});
}

struct RefusalCase {
    const char* label;
    const char* from;
    const char* to;
    std::vector<std::string> dialogue;
    const char* report;
};

class SmtpRefusals : public SmtpClient, public testing::WithParamInterface<RefusalCase> {};

// The server refuses a malformed path; the mail must then not be sent at all.
TEST_P(SmtpRefusals, EndTheDialogueWithoutData) {
    Mail mail;
    mail.from = GetParam().from;
    mail.to = GetParam().to;
    Connection* c = open(25);
    ASSERT_NE(c, nullptr);
    // After a 501 the client sends RSET and QUIT instead of DATA. The single report names the
    // refused command. In the recipient case the first, valid address is still accepted first.
    EXPECT_GE(context.send(*c, *sendMessage(*c, mail)), 0);
    ASSERT_TRUE(pollUntil(context, [&] { return c->isClosed(); }));
    EXPECT_EQ(dialogue(), GetParam().dialogue);
    EXPECT_TRUE(storedMails().empty());
    EXPECT_EQ(newReports(), std::vector<std::string>{GetParam().report});
}

INSTANTIATE_TEST_SUITE_P(Paths, SmtpRefusals,
                         testing::Values(RefusalCase{"recipient",
                                                     "anna@example.org",
                                                     "good@example.net, <odd@example.net>>",
                                                     {"OPEN 220", "HELO 250", "MAIL From: 250",
                                                      "RCPT TO: 250", "RCPT TO: 501", "RSET 250", "QUIT 221"},
                                                     "    TEDAG073  (RCPT TO:) $"},
                                         RefusalCase{"sender",
                                                     "<anna@example.org>>",
                                                     "good@example.net",
                                                     {"OPEN 220", "HELO 250", "MAIL From: 501", "RSET 250",
                                                      "QUIT 221"},
                                                     "    TEDAG073  (MAIL From:) $"}),
                         [](const auto& info) { return std::string(info.param.label); });

// Five requests are refused with -1 before anything is written: a CR LF in a header, an unreadable
// attachment, an empty To, and a line break in a command's Value or Par. Mail faults report
// TEDAG072 and command fields report TEDAG070. The dialogue afterwards shows only the greeting and
// the QUIT sent later.
TEST_F(SmtpClient, RefusesWhatItCannotSendAndWritesNothingOfIt) {
    Connection* c = open(25);
    ASSERT_NE(c, nullptr);
    Mail broken;
    broken.subject = "Hi\r\nBcc: everyone@example.org";
    EXPECT_EQ(context.send(*c, *sendMessage(*c, broken)), -1);
    Mail missing;
    missing.attachment = (dir() / "no such file").string();
    EXPECT_EQ(context.send(*c, *sendMessage(*c, missing)), -1);
    Mail nobody;
    nobody.to = "";
    EXPECT_EQ(context.send(*c, *sendMessage(*c, nobody)), -1);
    EXPECT_EQ(command(*c, "NOOP\r\nRSET"), -1);
    EXPECT_EQ(command(*c, "VRFY", "x\nQUIT"), -1);
    EXPECT_EQ(newReports(),
              (std::vector<std::string>{
                  "    TEDAG072  (line break in Subject) $",
                  "    TEDAG072  (attachment cannot be read: " + (dir() / "no such file").string() + ") $",
                  "    TEDAG072  (no To) $", "    TEDAG070  (Value) $", "    TEDAG070  (Par) $"}));

    EXPECT_GE(command(*c, "QUIT"), 0);
    ASSERT_TRUE(pollUntil(context, [&] { return c->isClosed(); }));
    EXPECT_EQ(dialogue(), (std::vector<std::string>{"OPEN 220", "QUIT 221"}));
}

// A command sent before the greeting waits for it; a reply of several lines arrives whole, and synchronous
// receive() gives the replies in order.
TEST_F(SmtpClient, ReceivesRepliesInOrderAndWhole) {
    Connection* c = open(25);
    ASSERT_NE(c, nullptr);
    // 0 means the command is queued until the greeting has arrived.
    EXPECT_EQ(command(*c, "EHLO", "friend"), 0) << "nothing is written before the greeting";
    MessagePtr greeting = context.receive(*c);
    ASSERT_NE(greeting, nullptr);
    EXPECT_EQ(textOf(*greeting, "Value"), "OPEN");
    EXPECT_EQ(numberOf(*greeting, "Code"), 220);
    MessagePtr ehlo = context.receive(*c);
    ASSERT_NE(ehlo, nullptr);
    EXPECT_EQ(textOf(*ehlo, "Value"), "EHLO");
    EXPECT_EQ(textOf(*ehlo, "Par"), "friend");
    EXPECT_EQ(numberOf(*ehlo, "Code"), 250);
    const std::string reply = textOf(*ehlo, "Reply");
    EXPECT_TRUE(reply.starts_with("250-")) << reply;
    EXPECT_NE(reply.find("\r\n250 "), std::string::npos) << reply;
    // Once the greeting is in, the command is written at once, so the result is positive.
    EXPECT_GT(command(*c, "NOOP"), 0);
    MessagePtr noop = context.receive(*c);
    ASSERT_NE(noop, nullptr);
    EXPECT_EQ(textOf(*noop, "Value"), "NOOP");
    EXPECT_EQ(numberOf(*noop, "Code"), 250);
    // seen holds the greeting, EHLO and NOOP replies, so receive dispatched each reply it
    // returned.
    EXPECT_EQ(seen.size(), 3u) << "receive also dispatched them";
}

}  // namespace
