/*
 * Parses HTTP requests and responses from a byte stream into messages of the registry's HTTP
 * class, and writes such messages back out in chunks. HttpParser::feed gathers header lines, with
 * endLine creating the message from the first line and storing each header in a STRING field of
 * the same name. A blank line then calls startBody, which chooses the body length and the BUFFER
 * field named Content. Body bytes are appended until the length is reached, or, for a response
 * with no positive length, until finish is called. encodeHttpChunk walks the cursor over STRING
 * fields as header lines and over BUFFER fields as the body, resuming across chunks.
 */
#include "codec/http.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "codec/buffer_append.h"
#include "core/message_access.h"
#include "messaging/report.h"

namespace meridan::messaging {

using detail::MessageAccess;

namespace {

void printNotice(std::string_view text, void*) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

// Leading digits of a header value, after blanks; 0 without any. Saturates far above any body we accept.
std::int64_t decimalValue(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    std::int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > (std::int64_t{1} << 40))
            return value;
    }
    return value;
}

bool isFirstLineField(const FieldDescriptor& field) {
    return sameName(field.name(), "Request-Line") || sameName(field.name(), "Status-Line");
}

}  // namespace

HttpParser::HttpParser(const Registry& registry, const DataConverter& converter)
    : registry_(&registry), converter_(&converter), notice_(printNotice) {}

void HttpParser::clear() {
    phase_ = Phase::Idle;
    failed_ = false;
    line_.clear();
    lines_ = 0;
    message_.reset();
    complete_.reset();
    content_ = nullptr;
    expected_ = 0;
    received_ = 0;
}

// fail leaves failed_ set, so every later feed reports Failed until clear or finish.
bool HttpParser::fail(const char* what) {
    if (what != nullptr)
        reportMessage("TEDAG037", " (%s)", what);
    failed_ = true;
    message_.reset();
    line_.clear();
    phase_ = Phase::Idle;
    return false;
}

void HttpParser::completeMessage() {
    message_->setComplete(true);
    message_->stamps().completed = now();
    complete_ = std::move(message_);
    phase_ = Phase::Idle;
    line_.clear();
    lines_ = 0;
    content_ = nullptr;
}

bool HttpParser::endLine() {
    if (line_.empty()) {
        // Blank lines before a message are skipped; after its first line one ends the header block.
        return message_ == nullptr || startBody();
    }
    if (message_ == nullptr) {
        // Only the first four characters choose the type: a line starting with "HTTP" is a
        // response, and anything else is a request.
        const bool response = line_.compare(0, 4, "HTTP") == 0;
        const MessageClass* http = registry_->findClass("HTTP");
        const MessageType* type =
            http != nullptr ? http->findType(response ? "Response" : "Request") : nullptr;
        if (type == nullptr) {
            reportMessage("TEDAG011", " (%s)", response ? "Response" : "Request");
            return fail(nullptr);
        }
        message_ = createMessage(*type);
        if (!message_)
            return fail(nullptr);
        const FieldDescriptor* first = type->findField(response ? "Status-Line" : "Request-Line");
        // The first line is stored only when the type has a STRING field for it. Otherwise it is
        // dropped, and parsing goes on.
        if (first != nullptr && first->type() == FieldType::String &&
            setText(*message_, first->name(), 1, line_) < 0)
            return fail(nullptr);
        lines_ = 1;
        line_.clear();
        return true;
    }
    if (++lines_ > kMaxHttpHeaderLines)
        return fail("more than 50 lines");
    const std::size_t colon = line_.find(':');
    const std::string_view line(line_);
    const std::string_view name = line.substr(0, colon);
    std::string_view value;
    // The value starts two characters after the colon, skipping the colon and the character after
    // it. For example, "Host: x" gives "x", and a line with no colon gives an empty value under
    // the whole line as its name.
    if (colon != std::string::npos && colon + 1 < line.size())
        value = line.substr(colon + 2 <= line.size() ? colon + 2 : line.size());
    const FieldDescriptor* field = message_->type().findField(name);
    // Headers the type does not define are only noticed through the sink. They do not fail the
    // message.
    if (field == nullptr || field->type() != FieldType::String) {
        std::string text = "Unrecognized Tag : ";
        text.append(name);
        text.push_back('\n');
        notice_(text, noticeUser_);
    } else if (setText(*message_, field->name(), 1, value) < 0) {
        return fail(nullptr);
    }
    line_.clear();
    return true;
}

bool HttpParser::startBody() {
    const bool response = message_->type().name() == "Response";
    std::int64_t length = 0;
    if (const FieldDescriptor* field = message_->type().findField("Content-Length");
        field != nullptr && field->type() == FieldType::String) {
        if (auto text = getText(*message_, field->name(), 1))
            length = decimalValue(*text);
    }
    if (length > static_cast<std::int64_t>(kMaxValueArea)) {
        reportMessage("TEDAG004");
        return fail(nullptr);
    }
    // -1 means "read until finish". A request without a positive length gets 0, which feed handles
    // once the header block ends.
    expected_ = response && length <= 0 ? -1 : length;
    received_ = 0;
    content_ = message_->type().findField("Content");
    if (content_ != nullptr && content_->type() != FieldType::Buffer)
        content_ = nullptr;
    // The body buffer is created empty with kind 't', so the appended bytes are treated as text.
    if (content_ != nullptr && setBuffer(*message_, content_->name(), 1, BufferValue(0, 't', nullptr)) < 0)
        return fail(nullptr);
    phase_ = Phase::Body;
    line_.clear();
    return true;
}

std::size_t HttpParser::feed(std::span<const std::uint8_t> bytes, Status& status) {
    status = failed_ ? Status::Failed : Status::NeedMore;
    if (failed_)
        return bytes.size();
    const std::uint8_t* const begin = bytes.data();
    const std::uint8_t* const end = begin + bytes.size();
    const std::uint8_t* p = begin;
    while (p < end) {
        if (phase_ != Phase::Body) {
            // Bytes are taken up to the next LF, and CR is dropped wherever it appears, so CRLF
            // and bare LF both end a line.
            phase_ = Phase::Header;
            const void* lf = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
            const std::uint8_t* stop = lf != nullptr ? static_cast<const std::uint8_t*>(lf) : end;
            for (; p < stop; ++p) {
                if (*p != '\r')
                    line_.push_back(static_cast<char>(*p));
            }
            // The length is checked even when no LF was found yet, so a line split over many feeds
            // is still limited.
            if (line_.size() > kMaxHttpLineLength) {
                fail("line of 3500 characters or more");
                status = Status::Failed;
                return bytes.size();
            }
            if (lf == nullptr)
                break;
            ++p;
            if (!endLine()) {
                status = Status::Failed;
                return bytes.size();
            }
            // A blank line before any message returns to Idle, so leading blank lines are skipped.
            if (message_ == nullptr && line_.empty() && lines_ == 0)
                phase_ = Phase::Idle;
            if (phase_ != Phase::Body)
                continue;
            // A request with no Content-Length completes at once when nothing follows its headers.
            // Otherwise the rest of this input is taken as its body.
            if (expected_ == 0) {
                const bool request = message_->type().name() == "Request";
                if (!request || p == end) {
                    completeMessage();
                    status = Status::Complete;
                    return bytes.size();
                }
                notice_("Header Having Content With No Content Length !!!\n", noticeUser_);
                expected_ = end - p;
            }
            continue;
        }
        std::int64_t take = end - p;
        // With a known length, only the bytes still due are taken. With -1, all of them are taken.
        if (expected_ >= 0)
            take = std::min(take, expected_ - received_);
        if (content_ != nullptr &&
            !detail::appendToBuffer(*message_, *content_, 0, {p, static_cast<std::size_t>(take)}, *converter_,
                                    true)) {
            fail(nullptr);
            status = Status::Failed;
            return bytes.size();
        }
        p += take;
        received_ += take;
        // The return value is always the whole input, so bytes after a completed message in the
        // same call are not parsed.
        if (expected_ >= 0 && received_ >= expected_) {
            completeMessage();
            status = Status::Complete;
            return bytes.size();
        }
    }
    return bytes.size();
}

MessagePtr HttpParser::finish() {
    MessagePtr result;
    // Only a body read until the end of the stream completes here. Any other partial message is
    // discarded by clear.
    if (phase_ == Phase::Body && expected_ < 0 && message_ != nullptr && !failed_) {
        completeMessage();
        result = take();
    }
    const NoticeSink sink = notice_;
    void* user = noticeUser_;
    clear();
    notice_ = sink;
    noticeUser_ = user;
    return result;
}

int encodeHttpChunk(Message& message, const DataConverter& converter, std::span<std::uint8_t> chunk) {
    detail::TransferCursor& cursor = MessageAccess::cursor(message);
    const auto& fields = message.type().fields();
    // Every field is checked once, at the start of a transfer, because only STRING and BUFFER
    // fields have an HTTP form.
    if (!cursor.active) {
        for (const FieldDescriptor& field : fields) {
            if (field.type() != FieldType::String && field.type() != FieldType::Buffer) {
                reportMessage("TEDAG035", " (%s)", field.name().c_str());
                return -1;
            }
        }
        cursor.active = true;
        cursor.field = 0;
        cursor.occurrence = 0;
        cursor.inBody = false;
        cursor.bodyDone = 0;
        message.stamps().sent = now();
    }
    std::size_t written = 0;
    auto put = [&](std::string_view bytes) {
        converter.copyToPeer(chunk.data() + written, reinterpret_cast<const std::uint8_t*>(bytes.data()),
                             bytes.size());
        written += bytes.size();
    };
    while (cursor.field < fields.size()) {
        const FieldDescriptor& field = fields[cursor.field];
        if (cursor.occurrence >= field.count()) {
            ++cursor.field;
            cursor.occurrence = 0;
            continue;
        }
        const std::uint8_t* value =
            MessageAccess::area(message) + detail::valueOffset(message, field, cursor.occurrence);
        if (field.type() == FieldType::String) {
            const std::string_view text(
                reinterpret_cast<const char*>(value),
                detail::storedStringLength(message, detail::valueOffset(message, field, cursor.occurrence)));
            if (!text.empty()) {
                const bool first = isFirstLineField(field);
                // The first line is written without a name. For example, header "Host" with value
                // "x" takes 4 + 2 + 1 + 2 = 9 bytes.
                const std::size_t size = (first ? 0 : field.name().size() + 2) + text.size() + 2;
                // A line longer than a whole chunk could never be written, so the transfer is
                // abandoned. If it only fails to fit the rest of this chunk, it waits for the next
                // chunk.
                if (size > chunk.size()) {
                    reportMessage("TEDAG034", " (%s)", field.name().c_str());
                    cursor.active = false;
                    return -1;
                }
                if (written + size > chunk.size())
                    break;
                if (!first) {
                    put(field.name());
                    put(": ");
                }
                put(text);
                put("\r\n");
            }
            ++cursor.occurrence;
            continue;
        }
        const std::uint32_t length = detail::readU32(value);
        // The blank line that ends the header block is written once, before the buffer's data, and
        // only when both its bytes fit.
        if (!cursor.inBody) {
            if (written + 2 > chunk.size())
                break;
            std::memcpy(chunk.data() + written, "\r\n", 2);
            written += 2;
            cursor.inBody = true;
            cursor.bodyDone = 0;
        }
        const std::size_t remaining = length - cursor.bodyDone;
        // A full chunk with data still due stops here. An empty buffer still passes through to end
        // its occurrence.
        if (remaining > 0 && written == chunk.size())
            break;
        const std::size_t n = std::min(remaining, chunk.size() - written);
        if (value[4] == 'T' || value[4] == 't')
            converter.copyToPeer(chunk.data() + written, value + 5 + cursor.bodyDone, n);
        else if (n > 0)
            std::memcpy(chunk.data() + written, value + 5 + cursor.bodyDone, n);
        written += n;
        cursor.bodyDone += n;
        if (cursor.bodyDone >= length) {
            cursor.inBody = false;
            ++cursor.occurrence;
        }
    }
    // Completion resets only active, so the next call starts the message from its first field
    // again.
    if (cursor.field >= fields.size()) {
        cursor.active = false;
        message.setComplete(true);
    }
    return static_cast<int>(written);
}

}  // namespace meridan::messaging
