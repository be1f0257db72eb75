// Feeds arbitrary bytes as a server's replies, whole and in pieces whose sizes come from the first two input
// bytes: the lines, the numeric replies and the refusal of an overlong line must come out the same either
// way, and no line or reply may pass its bound. The same bytes, as a mail, go through the mail reader (no
// crash, every header value from the text) and through the DATA block writer, whose output must keep the
// stream's form: only CR LF line ends, and the end-of-data line only at its end.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "codec/linereply.h"
#include "codec/mailparse.h"
#include "codec/mime.h"

using namespace meridan::messaging;

namespace {

constexpr std::size_t kReplyLimit = 3 * kMaxReplyLine;

struct Result {
    std::vector<std::string> lines;
    std::vector<std::pair<int, std::string>> replies;
    bool refused = false;
};

Result read(std::span<const std::uint8_t> bytes, std::uint16_t seed) {
    Result r;
    LineSplitter splitter;
    NumericReplyAssembler assembler(kReplyLimit);
    std::uint32_t state = seed | 1u;
    while (!bytes.empty() && !r.refused) {
        state = state * 1103515245u + 12345u;
        const std::size_t piece =
            seed == 0xffff ? bytes.size() : std::min<std::size_t>(bytes.size(), 1 + (state >> 16) % 300);
        std::span<const std::uint8_t> unit = bytes.first(piece);
        bytes = bytes.subspan(piece);
        std::string line;
        for (;;) {
            const LineSplitter::Status status = splitter.next(unit, line);
            if (status == LineSplitter::Status::TooLong) {
                r.refused = true;
                break;
            }
            if (status == LineSplitter::Status::NeedMore)
                break;
            if (line.size() > kMaxReplyLine || line.find('\n') != std::string::npos)
                std::abort();
            r.lines.push_back(line);
            pop3DataLine(line);
            numberPair(line);
            if (auto reply = assembler.add(line)) {
                if (reply->text.size() > kReplyLimit || reply->code != replyCode(reply->text))
                    std::abort();
                r.replies.emplace_back(reply->code, reply->text);
            }
        }
    }
    return r;
}

void checkDataBlock(std::string_view text) {
    const std::string block = dataBlock(text);
    if (!block.ends_with(".\r\n") || (block.size() > 3 && !block.ends_with("\r\n.\r\n")))
        std::abort();
    const std::string_view body = std::string_view(block).substr(0, block.size() - 3);
    for (std::size_t i = 0; i < body.size(); ++i) {
        const bool cr = body[i] == '\r';
        const bool lf = body[i] == '\n';
        if ((cr && (i + 1 >= body.size() || body[i + 1] != '\n')) || (lf && (i == 0 || body[i - 1] != '\r')))
            std::abort();
    }
    if (body.starts_with(".\r\n") || body.find("\r\n.\r\n") != std::string_view::npos)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2)
        return 0;
    const auto seed = static_cast<std::uint16_t>(data[0] | data[1] << 8);
    const std::span<const std::uint8_t> bytes(data + 2, size - 2);
    const Result whole = read(bytes, 0xffff);
    const Result cut = read(bytes, seed == 0xffff ? 0 : seed);
    if (whole.lines != cut.lines || whole.replies != cut.replies || whole.refused != cut.refused)
        std::abort();

    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const RetrievedMail mail = parseMail(text);
    for (const std::string* value : {&mail.date, &mail.from})
        if (value->size() > text.size())
            std::abort();
    decodeHeaderText(text.substr(0, 4096));
    parseAddressList(text.substr(0, 4096));
    checkDataBlock(text);
    return 0;
}
