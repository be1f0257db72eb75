// Feeds arbitrary bytes to a FIOP decoder for a type holding every kind of value, once whole and once cut
// into pieces by the first byte. Both must give the same messages (compared by their encoding) and the same
// outcome; a message decoded must encode back to the very bytes it came from.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "codec/fiop.h"
#include "messaging/context.h"

using namespace meridan::messaging;

namespace {

struct Setup {
    MessagingContext context;
    const MessageType* type = nullptr;
    Setup() {
        context.registry().declareBuiltInClasses();
        MessageClass* fiop = context.registry().findClass("FIOP");
        type = fiop->declareType("Everything", 1,
                                 {{"SHORT", 1, "S"},
                                  {"LONG", 2, "L"},
                                  {"STRING", 2, "Text"},
                                  {"CHAR", 3, "C"},
                                  {"BUFFER", 1, "B"},
                                  {"DOUBLE", 1, "D"},
                                  {"BYTE", 1, "Y"},
                                  {"FILE", 1, "F"}});
    }
};

Setup& setup() {
    static Setup instance;
    return instance;
}

struct Run {
    std::vector<std::vector<std::uint8_t>> encoded;
    FiopDecoder::Result result = FiopDecoder::Result::More;
};

Run decode(std::span<const std::uint8_t> bytes, std::size_t piece) {
    Run run;
    FiopDecoder decoder(*setup().type, setup().context.converter());
    for (std::size_t at = 0; at < bytes.size() && run.result == FiopDecoder::Result::More; at += piece) {
        run.result = decoder.feed(bytes.subspan(at, std::min(piece, bytes.size() - at)), [&](MessagePtr& m) {
            std::optional<std::vector<std::uint8_t>> again = encodeFiop(*m, setup().context.converter());
            if (!again)
                std::abort();
            run.encoded.push_back(std::move(*again));
            return true;
        });
    }
    return run;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::span<const std::uint8_t> bytes(data + 1, size - 1);
    const Run whole = decode(bytes, bytes.size() + 1);
    const Run pieces = decode(bytes, data[0] % 64 + 1);
    if (whole.result != pieces.result || whole.encoded != pieces.encoded)
        std::abort();
    // The messages are the input's prefix, byte for byte.
    std::size_t at = 0;
    for (const auto& m : whole.encoded) {
        if (at + m.size() > bytes.size() ||
            !std::equal(m.begin(), m.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at)))
            std::abort();
        at += m.size();
    }
    return 0;
}
