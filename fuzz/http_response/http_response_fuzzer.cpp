// Feeds arbitrary bytes to the HTTP parser whole and in pieces whose sizes come from the first two input
// bytes, then ends the stream. The first message must come out the same either way: completed or not, type,
// every header field, and the body (except the body of a request without a length, which by definition is
// the rest of the read it arrived in).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "codec/http.h"
#include "messaging/context.h"

using namespace meridan::messaging;

namespace {

struct Setup {
    MessagingContext context;
    Setup() { context.registry().declareBuiltInClasses(); }
};

Setup& setup() {
    static Setup instance;
    return instance;
}

struct Result {
    int end = 0;  // 0 failed or cut short, 1 complete, 2 complete at the end of the stream
    std::string type;
    std::vector<std::string> fields;
    std::string content;
    bool lengthGiven = false;
    std::size_t notices = 0;
};

void describe(const Message& m, Result& r) {
    if (!m.isComplete())
        std::abort();
    r.type = m.type().name();
    for (const FieldDescriptor& f : m.type().fields()) {
        if (f.type() == FieldType::String) {
            const auto text = getText(m, f.name(), 1);
            if (!text || text->size() > kMaxHttpLineLength)
                std::abort();
            r.fields.emplace_back(*text);
        }
    }
    if (auto content = getBufferView(m, "Content", 1))
        r.content = std::string(content->bytes());
    const auto length = getText(m, "Content-Length", 1);
    // A positive decimal after any blanks, as the parser reads it.
    if (length) {
        const std::size_t digits = length->find_first_not_of(" \t");
        r.lengthGiven = digits != std::string_view::npos &&
                        length->substr(digits).find_first_not_of('0') != std::string_view::npos &&
                        (*length)[length->find_first_not_of("0", digits)] >= '1' &&
                        (*length)[length->find_first_not_of("0", digits)] <= '9';
    }
}

Result parse(std::span<const std::uint8_t> bytes, std::uint16_t seed) {
    Result r;
    HttpParser parser(setup().context.registry(), setup().context.converter());
    // Unknown headers only: the notice of an unannounced request body, like that body, depends on the cuts.
    parser.setNoticeSink(
        [](std::string_view text, void* user) {
            if (text.starts_with("Unrecognized Tag : "))
                ++*static_cast<std::size_t*>(user);
        },
        &r.notices);
    std::uint32_t state = seed | 1u;
    while (!bytes.empty()) {
        state = state * 1103515245u + 12345u;
        const std::size_t piece =
            seed == 0xffff ? bytes.size() : std::min<std::size_t>(bytes.size(), 1 + (state >> 16) % 300);
        HttpParser::Status status;
        if (parser.feed(bytes.first(piece), status) != piece)
            std::abort();
        bytes = bytes.subspan(piece);
        if (status == HttpParser::Status::Failed)
            return r;
        if (status == HttpParser::Status::Complete) {
            r.end = 1;
            describe(*parser.take(), r);
            return r;
        }
    }
    if (MessagePtr last = parser.finish()) {
        r.end = 2;
        describe(*last, r);
    }
    return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2)
        return 0;
    const auto seed = static_cast<std::uint16_t>(data[0] | data[1] << 8);
    const std::span<const std::uint8_t> bytes(data + 2, size - 2);
    const Result whole = parse(bytes, 0xffff);
    const Result cut = parse(bytes, seed == 0xffff ? 0 : seed);
    const bool bodyDependsOnCuts = whole.type == "Request" && !whole.lengthGiven;
    if (whole.end != cut.end || whole.type != cut.type || whole.fields != cut.fields ||
        whole.notices != cut.notices || (!bodyDependsOnCuts && whole.content != cut.content))
        std::abort();
    return 0;
}
