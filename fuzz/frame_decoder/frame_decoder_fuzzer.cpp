// Feeds arbitrary bytes to the framed decoder as a connection would: the first byte chooses the converter
// and the protocol variant, the rest is cut into frames by their length prefix (a tail that is not a whole
// frame is fed as one too). Every message that completes is encoded again and decoded once more; that second
// trip must succeed and agree on the size whenever the message fits frames of our size.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "messaging/context.h"
#include "messaging/frame.h"

using namespace meridan::messaging;

namespace {

struct Setup {
    MessagingContext context;
    DataConverter swapped{0, 1};
    // A translation that, like real code pages, keeps NUL and maps the other bytes one to one.
    ByteMap up{};
    ByteMap down{};
    DataConverter translating;
    Setup() {
        context.registry().declareBuiltInClasses();
        for (int i = 1; i < 256; ++i) {
            up[i] = static_cast<std::uint8_t>(i % 255 + 1);
            down[up[i]] = static_cast<std::uint8_t>(i);
        }
        translating = DataConverter(0, 1, CodeTablePair{&up, &down});
    }
};

Setup& setup() {
    static Setup instance;
    return instance;
}

void encodeAgain(Message& message, const DataConverter& converter, FileContent content) {
    FrameDecoder decoder(setup().context.registry(), converter, FrameDecoder::Options{content, {}});
    std::vector<std::uint8_t> frame(kMaxFrame);
    MessagePtr back;
    for (int frames = 0; frames < 2000 && !back; ++frames) {
        const int length = encodeFrame(message, converter, frame, content);
        if (length < 0)
            std::abort();  // a decoded message always fits its frames
        back = decoder.feed(std::span<const std::uint8_t>(frame.data(), static_cast<std::size_t>(length)));
        if (message.isComplete() && !back)
            std::abort();
    }
    if (!back || back->expectedSize() != message.expectedSize())
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    Setup& s = setup();
    const std::uint8_t options = data[0];
    const DataConverter& converter = (options & 4)   ? s.translating
                                     : (options & 1) ? s.swapped
                                                     : s.context.converter();
    // Content is never written anywhere: the decoder has no file destination, as on an unbound connection.
    const FileContent content = (options & 2) ? FileContent::Omitted : FileContent::Included;
    FrameDecoder decoder(s.context.registry(), converter, FrameDecoder::Options{content, {}});

    std::span<const std::uint8_t> rest(data + 1, size - 1);
    while (!rest.empty()) {
        std::size_t frame = completeFrameSize(rest);
        if (frame == 0)
            frame = rest.size();
        MessagePtr message = decoder.feed(rest.first(frame));
        rest = rest.subspan(frame);
        // FILE sources named by the input are never opened: the message goes again without content.
        // A peer may send frames larger than ours, so a value we received need not fit a frame we write.
        if (message && fitsInFrames(*message))
            encodeAgain(*message, converter, FileContent::Omitted);
    }
    return 0;
}
