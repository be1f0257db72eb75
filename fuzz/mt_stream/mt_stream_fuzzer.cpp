// Feeds arbitrary bytes to the MT text deliverer three ways: whole, in pieces whose sizes come from the
// first two input bytes, and whole again with a sink that stops after every text (as a synchronous receive
// does) so the rest is fed anew. All three must give the same texts, each the input up to and including a
// NUL, and the same text left under way.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "codec/stream.h"
#include "messaging/context.h"

using namespace meridan::messaging;

namespace {

struct Setup {
    MessagingContext context;
    const MessageType* type = nullptr;
    Setup() {
        context.registry().declareBuiltInClasses();
        type = context.registry().findClass("MT")->findType("Stream");
    }
};

Setup& setup() {
    static Setup instance;
    return instance;
}

struct Result {
    std::vector<std::string> texts;
    bool underway = false;
    bool operator==(const Result&) const = default;
};

std::string textOf(const Message& m) {
    const auto view = getBufferView(m, "Buffer", 1);
    if (!view || !m.isComplete())
        std::abort();
    return std::string(view->bytes());
}

Result inPieces(std::span<const std::uint8_t> bytes, std::uint16_t seed) {
    StreamDecoder decoder(*setup().type, StreamDecoder::Framing::NulTerminated);
    Result r;
    std::uint32_t state = seed | 1u;
    while (!bytes.empty()) {
        state = state * 1103515245u + 12345u;
        const std::size_t piece = std::min<std::size_t>(bytes.size(), 1 + (state >> 16) % 64);
        if (decoder.feed(bytes.first(piece), [&](MessagePtr& m) {
                r.texts.push_back(textOf(*m));
                return true;
            }) != piece)
            std::abort();
        bytes = bytes.subspan(piece);
    }
    r.underway = decoder.underway();
    return r;
}

Result stoppingAfterEach(std::span<const std::uint8_t> bytes) {
    StreamDecoder decoder(*setup().type, StreamDecoder::Framing::NulTerminated);
    Result r;
    while (!bytes.empty()) {
        const std::size_t used = decoder.feed(bytes, [&](MessagePtr& m) {
            r.texts.push_back(textOf(*m));
            return false;
        });
        if (used == 0 || used > bytes.size())
            std::abort();
        bytes = bytes.subspan(used);
    }
    r.underway = decoder.underway();
    return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2)
        return 0;
    const auto seed = static_cast<std::uint16_t>(data[0] | data[1] << 8);
    const std::span<const std::uint8_t> bytes(data + 2, size - 2);

    const Result whole = inPieces(bytes, 0xffff);
    std::string joined;
    for (const std::string& t : whole.texts) {
        if (t.empty() || t.back() != '\0' || t.find('\0') != t.size() - 1)
            std::abort();
        joined += t;
    }
    if (joined != std::string(reinterpret_cast<const char*>(bytes.data()), joined.size()))
        std::abort();
    if (whole.underway != (joined.size() != bytes.size()))
        std::abort();
    if (!(inPieces(bytes, seed) == whole) || !(stoppingAfterEach(bytes) == whole))
        std::abort();
    return 0;
}
