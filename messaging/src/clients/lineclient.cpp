// Command lines, waiting replies and lock-step writing for FTP, SMTP and POP3; the SMTP mail dialogue and the
// POP3 replies. The FTP transfers are in ftp.cpp.
#include "clients/lineclient.h"

#include <algorithm>
#include <utility>

#include "codec/mailparse.h"
#include "codec/mime.h"
#include "core/connection_io.h"
#include "messaging/report.h"
#include "platform/platform.h"

namespace meridan::messaging::detail {

namespace {

// Returns the first occurrence of the field, or an empty string when it is absent.
std::string textOf(const Message& message, std::string_view field) {
    const auto value = getText(message, field, 1);
    return value ? std::string(*value) : std::string();
}

std::optional<std::string> readWholeFile(const std::string& path) {
    // The unique_ptr closes the file on every return path; an open failure gives nullopt.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file)
        return std::nullopt;
    std::string bytes;
    char buffer[65536];
    for (;;) {
        const std::size_t n = std::fread(buffer, 1, sizeof buffer, file.get());
        bytes.append(buffer, n);
        // A read shorter than the buffer means end of file or an error, and ferror tells the two
        // apart. An empty file yields an empty string.
        if (n < sizeof buffer)
            break;
    }
    if (std::ferror(file.get()))
        return std::nullopt;
    return bytes;
}

MailDate mailDateNow() {
    // Copies the platform's local time and UTC offset into the date that composeMail receives.
    const platform::LocalTime t = platform::localNow();
    MailDate date;
    date.year = t.year;
    date.month = t.month;
    date.day = t.day;
    date.weekDay = t.weekDay;
    date.hour = t.hour;
    date.minute = t.minute;
    date.second = t.second;
    date.utcOffsetMinutes = t.utcOffsetMinutes;
    return date;
}

char firstDigit(int code) {
    // For example, 354 gives '3'; the % 10 keeps the result a single digit even for codes above
    // 999.
    return static_cast<char>('0' + (code / 100) % 10);
}

}  // namespace

LineClient::LineClient(Connection& connection)
    : connection_(&connection), protocol_(connection.protocol()), numeric_(kMaxReplyText) {
    // This first step stands for the server's greeting. Marked as written, it makes pump wait, so
    // every command queues behind it until the greeting completes it as an "OPEN" Command_Reply.
    Step& open = addStep({}, replyMessage("Command_Reply", 0, "OPEN", ""));
    open.value = "OPEN";
    open.greeting = true;
    open.written = true;
    // When the control connection closes, controlClosed fails every open transfer.
    addCloseCallback(&connection, controlClosed, this);
}

LineClient::~LineClient() {
    clear();
}

const char* LineClient::className() const {
    // Any protocol other than FTP and SMTP is named POP.
    switch (protocol_) {
        case protocol::kFtp:
            return "FTP";
        case protocol::kSmtp:
            return "SMTP";
        default:
            return "POP";
    }
}

MessagePtr LineClient::replyMessage(std::string_view type, std::int32_t identity, std::string_view value,
                                    std::string_view par) {
    MessagePtr reply = createMessage(*connection_, className(), type);
    if (!reply)
        return nullptr;
    setNumber(*reply, "Identity", 1, identity);
    setText(*reply, "Value", 1, value);
    // Download and upload replies carry no Par field; their file names go elsewhere.
    if (type != "get_reply" && type != "put_reply")
        setText(*reply, "Par", 1, par);
    return reply;
}

LineClient::Step& LineClient::addStep(std::string line, MessagePtr reply, Expect expect) {
    Step step;
    step.line = std::move(line);
    step.reply = std::move(reply);
    step.expect = expect;
    // The returned reference is filled in by the caller right away, before any other step is
    // added.
    steps_.push_back(std::move(step));
    return steps_.back();
}

// Writes the queued steps from the front in order. A step with awaits set stays at the front after
// being written and stops the loop, so one command waits for its reply at a time; other steps are
// written and dropped. While the front step is already written, nothing is sent and 0 is returned.
int LineClient::pump() {
    int written = 0;
    while (!steps_.empty() && !steps_.front().written) {
        Step& step = steps_.front();
        // The step is marked before the write. If the write fails, the closed connection clears
        // the queue, as the comment below says.
        step.written = true;
        const std::size_t size = step.line.size();
        if (!writeBytes(*connection_, step.line))
            return -1;  // closed: everything here is cleared
        // Each step adds at most 2^30 to the count, so one huge line cannot overflow the int.
        written += static_cast<int>(std::min<std::size_t>(size, 1u << 30));
        if (step.awaits)
            break;
        steps_.pop_front();
    }
    return written;
}

// ---------------------------------------------------------------------------------------------------------
// Submitting

int LineClient::submit(const Message& message) {
    // Refused after clear, or once the control link is gone or closed.
    if (cleared_ || connection_->link() == nullptr || connection_->link()->isClosed())
        return -1;
    pruneTransfers();
    const std::string& type = message.type().name();
    // Requests are accepted only when their class matches this client's protocol name, and each
    // type only for its protocol. Everything else is reported and refused.
    if (sameName(message.messageClass().name(), className())) {
        if (sameName(type, "Command"))
            return submitCommand(message);
        if (protocol_ == protocol::kSmtp && sameName(type, "Send"))
            return submitSend(message);
        if (protocol_ == protocol::kFtp && sameName(type, "get"))
            return submitTransfer(message, Transfer::Kind::Get);
        if (protocol_ == protocol::kFtp && sameName(type, "put"))
            return submitTransfer(message, Transfer::Kind::Put);
        if (protocol_ == protocol::kFtp && sameName(type, "dir"))
            return submitTransfer(message, Transfer::Kind::Dir);
    }
    reportMessage("TEDAG035", " (%s)", type.c_str());
    return -1;
}

int LineClient::submitCommand(const Message& message) {
    const std::string value = textOf(message, "Value");
    std::string par = textOf(message, "Par");
    // Both texts are checked, and the field named in the report is the first one holding a line
    // break or NUL.
    const std::pair<const char*, const std::string*> texts[] = {{"Value", &value}, {"Par", &par}};
    for (const auto& [name, text] : texts) {
        if (hasLineBreakOrNul(*text)) {
            reportMessage("TEDAG070", " (%s)", name);
            return -1;
        }
    }
    // An FTP PORT naming this host is rewritten to a listener of this client; when no listener
    // opens, the command is not sent.
    if (protocol_ == protocol::kFtp && sameName(value, "PORT") && !rewritePort(par))
        return -1;
    std::string_view replyType = "Command_Reply";
    Expect expect = Expect::Single;
    // Picks the reply type and how many lines to collect for each POP3 command. "LIST" alone lists
    // all messages over several lines, while "LIST 3" gets one status line. TOP, CAPA and UIDL
    // without an argument are also multi-line.
    if (protocol_ == protocol::kPop) {
        if (sameName(value, "LIST")) {
            replyType = "List_Reply";
            expect = par.empty() ? Expect::List : Expect::Single;
        } else if (sameName(value, "STAT")) {
            replyType = "Stat_Reply";
        } else if (sameName(value, "RETR")) {
            replyType = "Retr_Reply";
            expect = Expect::Mail;
        } else if (sameName(value, "TOP") || sameName(value, "CAPA") ||
                   (sameName(value, "UIDL") && par.empty())) {
            expect = Expect::Lines;
        }
    }
    const auto identity = static_cast<std::int32_t>(getNumber(message, "Identity", 1).value_or(0));
    // A command with an empty Value gets neither a reply message nor a waiting step, so pump
    // writes it and drops it at once.
    const bool awaits = !value.empty();
    Step& step = addStep(commandLine(value, par),
                         awaits ? replyMessage(replyType, identity, value, par) : nullptr, expect);
    step.identity = identity;
    step.value = value;
    step.awaits = awaits;
    return pump();
}

int LineClient::submitSend(const Message& message) {
    MailRequest request;
    request.from = textOf(message, "From");
    request.to = textOf(message, "To");
    request.cc = textOf(message, "Cc");
    request.bcc = textOf(message, "Bcc");
    request.subject = textOf(message, "Subject");
    request.object = textOf(message, "Object");
    request.attachmentPath = textOf(message, "Attachment");
    // The attachment file is read in full here; if it cannot be read, attachmentData stays empty
    // and composeMail receives it that way.
    if (!request.attachmentPath.empty())
        request.attachmentData = readWholeFile(request.attachmentPath);
    Composition composition = composeMail(request, mailDateNow());
    if (!composition.mail) {
        reportMessage("TEDAG072", " (%s)", composition.refusal.c_str());
        return -1;
    }
    const ComposedMail& mail = *composition.mail;
    const auto identity = static_cast<std::int32_t>(getNumber(message, "Identity", 1).value_or(0));
    // Every step of this mail shares this number, so endDialogue can drop the rest of the dialogue
    // on a refusal.
    const int dialogue = nextDialogue_++;
    auto add = [&](std::string_view value, std::string_view par, std::string line, char wanted, bool ends) {
        Step& step = addStep(std::move(line), replyMessage("Command_Reply", identity, value, par));
        step.identity = identity;
        step.value = std::string(value);
        step.dialogue = dialogue;
        step.wanted = wanted;
        step.endsOnRefusal = ends;
    };
    // Every step until DATA must get a reply starting with '2' or '3' as given. A refusal ends the
    // dialogue, so for example a 550 to one RCPT sends no further commands of this mail.
    add("HELO", "friend", commandLine("HELO", "friend"), '2', true);
    // The path follows the colon directly, as the mail transfer protocol writes it.
    const std::string sender = "<" + mail.sender + ">";
    add("MAIL From:", sender, commandLine("MAIL From:" + sender, {}), '2', true);
    for (const std::string& recipient : mail.recipients) {
        const std::string path = "<" + recipient + ">";
        add("RCPT TO:", path, commandLine("RCPT TO:" + path, {}), '2', true);
    }
    add("DATA", "", commandLine("DATA", {}), '3', true);
    // The mail text goes as a data block and must be answered with a 2xx. A refusal here does not
    // end the dialogue, since only QUIT follows.
    add(".", "", dataBlock(mail.text), '2', false);
    add("QUIT", "", commandLine("QUIT", {}), '2', false);
    return pump();
}

// ---------------------------------------------------------------------------------------------------------
// Reading replies

std::size_t LineClient::feed(std::span<const std::uint8_t> unit) {
    if (cleared_)
        return unit.size();
    std::span<const std::uint8_t> rest = unit;
    std::string line;
    while (!rest.empty()) {
        const LineSplitter::Status status = splitter_.next(rest, line);
        if (status == LineSplitter::Status::NeedMore)
            break;
        // A reply line longer than kMaxReplyLine closes the control connection, and the whole unit
        // counts as used.
        if (status == LineSplitter::Status::TooLong) {
            reportMessage("TEDAG071", " (%d)", static_cast<int>(kMaxReplyLine));
            context().closeConnection(*connection_);
            return unit.size();
        }
        if (!lineReceived(line))
            return unit.size() - rest.size();
    }
    return unit.size();
}

bool LineClient::lineReceived(const std::string& line) {
    if (protocol_ == protocol::kPop)
        return pop3Line(line);
    // FTP and SMTP lines go through the numeric reply assembler, which returns nothing until a
    // reply is complete.
    std::optional<NumericReplyAssembler::Reply> reply = numeric_.add(line);
    if (!reply)
        return true;
    return numericReply(reply->code, std::move(reply->text), reply->cut);
}

bool LineClient::numericReply(int code, std::string text, bool cut) {
    if (cut)
        reportMessage("TEDAG074", " (%d)", code);
    // A reply with no written step waiting is unsolicited. It is delivered as an OPEN reply with
    // identity 0.
    if (steps_.empty() || !steps_.front().written)
        return deliverOpen(code, text, 0);
    const Step& waiting = steps_.front();
    // A 1xx reply to a transfer command means the server has announced the data, so an upload may
    // start. For example, 150 to STOR lets the file flow, while STOR keeps waiting for its 226.
    if (code / 100 == 1 && waiting.transfer != 0 && waiting.last)
        transferReady(waiting.transfer);
    // Preliminary 1xx replies, and a 220 that is not the greeting, are passed on as OPEN replies
    // with the waiting step's identity; the step goes on waiting.
    if (code / 100 == 1 || (code == 220 && !waiting.greeting))
        return deliverOpen(code, text, waiting.identity);
    return completeStep(code, std::move(text));
}

bool LineClient::deliverOpen(int code, const std::string& text, std::int32_t identity) {
    MessagePtr reply = replyMessage("Command_Reply", identity, "OPEN", "");
    if (!reply)
        return true;
    setText(*reply, "Reply", 1, text);
    setNumber(*reply, "Code", 1, code);
    return deliver(*connection_, reply);
}

bool LineClient::completeStep(int code, std::string text) {
    // The step is taken off the queue before anything else, so the following pump writes the next
    // command.
    Step step = std::move(steps_.front());
    steps_.pop_front();
    if (step.transfer != 0)
        return transferStepDone(step, code, text);
    if (step.reply) {
        if (protocol_ == protocol::kPop) {
            fillPop3(*step.reply, code, text);
        } else {
            setText(*step.reply, "Reply", 1, text);
            setNumber(*step.reply, "Code", 1, code);
        }
    }
    // The collected POP3 lines belong to the step just completed and are reset for the next one.
    if (protocol_ == protocol::kPop)
        pop3_ = Pop3Lines{};
    // A refused SMTP step, such as 550 to RCPT where '2' was wanted, replaces the dialogue's
    // remaining commands before pump runs.
    if (step.dialogue != 0 && step.endsOnRefusal && firstDigit(code) != step.wanted)
        endDialogue(step);
    // The next command is written before the reply is delivered. If the write fails, the reply is
    // not delivered.
    if (pump() < 0)
        return false;
    if (!step.reply)
        return true;
    return deliver(*connection_, step.reply);
}

// ---------------------------------------------------------------------------------------------------------
// SMTP

void LineClient::endDialogue(const Step& refused) {
    reportMessage("TEDAG073", " (%s)", refused.value.c_str());
    // Only the dialogue's unwritten steps go; steps of other requests stay queued.
    std::erase_if(steps_, [&](const Step& s) { return s.dialogue == refused.dialogue && !s.written; });
    // Each step is pushed to the front, so RSET ends up first and QUIT second, and both go ahead
    // of any other queued request.
    for (const char* value : {"QUIT", "RSET"}) {
        Step step;
        step.line = commandLine(value, {});
        step.reply = replyMessage("Command_Reply", refused.identity, value, "");
        step.identity = refused.identity;
        step.value = value;
        step.dialogue = refused.dialogue;
        steps_.push_front(std::move(step));
    }
}

// ---------------------------------------------------------------------------------------------------------
// POP3

bool LineClient::pop3Line(const std::string& line) {
    // While a multi-line answer is open, data lines are collected. The line ending the data
    // completes the step with code 0 and the saved status line.
    if (pop3_.active) {
        if (const std::optional<std::string_view> data = pop3DataLine(line)) {
            collectPop3(*data);
            return true;
        }
        pop3_.active = false;
        pop3_.complete = true;
        std::string status = pop3_.status;
        return completeStep(0, std::move(status));
    }
    const bool ok = isPop3Ok(line);
    // A status line with no written step waiting is unsolicited and is delivered as OPEN. The code
    // is 0 for +OK and 1 otherwise.
    if (steps_.empty() || !steps_.front().written)
        return deliverOpen(ok ? 0 : 1, line, 0);
    // An +OK to a multi-line command starts collecting. An -ERR completes the step at once with
    // code 1, since no data follows it.
    if (ok && steps_.front().expect != Expect::Single) {
        pop3_ = Pop3Lines{};
        pop3_.active = true;
        pop3_.status = line;
        return true;
    }
    return completeStep(ok ? 0 : 1, line);
}

void LineClient::collectPop3(std::string_view data) {
    // For LIST, each line holding a number pair adds to the count and the size total, and other
    // lines are skipped. Only the first kMaxListed entries are kept, but the count and total cover
    // all of them.
    if (steps_.front().expect == Expect::List) {
        const std::optional<NumberPair> entry = numberPair(data);
        if (!entry)
            return;
        ++pop3_.count;
        pop3_.total += entry->second;
        if (pop3_.entries.size() < kMaxListed)
            pop3_.entries.emplace_back(entry->first, entry->second);
        return;
    }
    // Octets count each line plus its CRLF, so "abc" adds 5. The text keeps whole lines up to
    // kMaxReplyText; after the first line that does not fit, cut stays set and nothing more is
    // appended.
    pop3_.octets += data.size() + 2;
    if (!pop3_.cut && pop3_.text.size() + data.size() + 2 <= kMaxReplyText) {
        pop3_.text.append(data);
        pop3_.text.append("\r\n");
    } else {
        pop3_.cut = true;
    }
}

void LineClient::fillPop3(Message& reply, int code, const std::string& status) {
    const std::string& type = reply.type().name();
    const Pop3Lines& data = pop3_;
    std::string text = status;
    // STAT takes the number pair from the status line itself, with 0 and 0 when the line holds
    // none.
    if (sameName(type, "Stat_Reply") && code == 0) {
        const std::optional<NumberPair> totals = numberPair(status);
        setNumber(reply, "TotalNumber", 1, totals ? totals->first : 0);
        setNumber(reply, "TotalSize", 1, totals ? totals->second : 0);
    } else if (sameName(type, "List_Reply") && code == 0) {
        std::vector<std::pair<std::int64_t, std::int64_t>> entries = data.entries;
        std::int64_t count = data.count;
        std::int64_t total = data.total;
        // A single-message LIST never collected any lines, so its one entry is read from the
        // status line instead.
        if (!data.complete) {  // "LIST n": the one entry is in the status line
            const std::optional<NumberPair> entry = numberPair(status);
            entries.clear();
            if (entry)
                entries.emplace_back(entry->first, entry->second);
            count = entry ? 1 : 0;
            total = entry ? entry->second : 0;
        }
        for (std::size_t i = 0; i < entries.size(); ++i) {
            // Number and Size occurrences are counted from 1, in the order the server listed them.
            setNumber(reply, "Number", static_cast<int>(i + 1), entries[i].first);
            setNumber(reply, "Size", static_cast<int>(i + 1), entries[i].second);
        }
        setNumber(reply, "TotalNumber", 1, count);
        setNumber(reply, "TotalSize", 1, total);
        if (count > kMaxListed)
            reportMessage("TEDAG078", " (LIST: %lld)", static_cast<long long>(count));
    } else if (sameName(type, "Retr_Reply") && code == 0) {
        fillRetr(reply, data, code);
    } else if (data.complete && code == 0) {
        if (data.cut) {
            code = 2;
            reportMessage("TEDAG074", " (%llu)", static_cast<unsigned long long>(data.octets));
        } else if (!data.text.empty()) {
            text.append("\r\n").append(data.text, 0, data.text.size() - 2);
        }
    }
    setText(reply, "Reply", 1, text);
    setNumber(reply, "Code", 1, code);
}

void LineClient::fillRetr(Message& reply, const Pop3Lines& data, int& code) {
    // Size is the octet count of the message as received, including each line's CRLF.
    setNumber(reply, "Size", 1, static_cast<std::int64_t>(data.octets));
    const RetrievedMail mail = parseMail(data.text);
    setText(reply, "Date", 1, mail.date);
    setText(reply, "From", 1, mail.from);
    setText(reply, "Subject", 1, mail.subject);
    const std::pair<const char*, const std::vector<std::string>*> lists[] = {
        {"To", &mail.to}, {"Cc", &mail.cc}, {"Bcc", &mail.bcc}};
    for (const auto& [name, list] : lists) {
        // Each address list keeps at most kMaxAddresses entries, and the full count is reported
        // when a list is longer.
        const std::size_t kept = std::min<std::size_t>(list->size(), kMaxAddresses);
        for (std::size_t i = 0; i < kept; ++i)
            setText(reply, name, static_cast<int>(i + 1), (*list)[i]);
        if (list->size() > kept)
            reportMessage("TEDAG078", " (%s: %d)", name, static_cast<int>(list->size()));
    }
    std::string attachments;
    for (const std::string& name : mail.attachments) {
        if (!attachments.empty())
            attachments.append(", ");
        attachments.append(name);
    }
    setText(reply, "Attachment", 1, attachments);
    // Code 2 marks a mail whose text was truncated or whose body did not fit in the reply.
    if (data.cut || setText(reply, "Body", 1, mail.body) < 0) {
        code = 2;
        reportMessage("TEDAG074", " (%llu)", static_cast<unsigned long long>(data.octets));
    }
}

// ---------------------------------------------------------------------------------------------------------
// The end

void LineClient::controlClosed(Connection*, void* user) {
    auto* client = static_cast<LineClient*>(user);
    // A handler a failed transfer reaches may start another: look again after each.
    for (;;) {
        const auto open = std::find_if(client->transfers_.begin(), client->transfers_.end(),
                                       [](const auto& transfer) { return !transfer->done; });
        if (open == client->transfers_.end())
            return;
        // Each failure delivers a reply, and a handler may change transfers_. The search therefore
        // starts afresh each time and ends once no unfinished transfer is left.
        client->failTransfer(**open, -1, "the control connection closed");
    }
}

void LineClient::clear() {
    // Runs once; after this, submit and feed refuse or swallow everything.
    if (cleared_)
        return;
    cleared_ = true;
    SocketManager* transport = context().transport();
    if (userDataListener_ >= 0 && transport != nullptr)
        transport->closeListener(userDataListener_);
    userDataListener_ = -1;
    // Transfers are abandoned without replies: their listeners and data connections close, and the
    // temporary files of downloads are removed.
    for (const auto& transfer : transfers_)
        abandonTransfer(*transfer);
    transfers_.clear();
    steps_.clear();
    pop3_ = Pop3Lines{};
    numeric_.clear();
    splitter_.clear();
}

}  // namespace meridan::messaging::detail
