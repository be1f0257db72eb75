#pragma once
// The generic framed wire format of protocols 30000 (FILE values with their content) and -30000 (without).
// A message travels as one or more frames; each frame starts with its 2-byte length (host order, counting
// itself), which the framed transport writes and reads. Behind the length, in the converter's order:
//
//   offset  2  2  message sequence id
//           4  4  encoded size of the whole message
//           8  2  class number
//          10  2  type number
//          12  2  fragment counter (1, 2, 3, ...)
//          14  1  flags                       } first frame only
//          15 24  six 32-bit time stamps      } (not-before, created, sent: date and time each)
//     14 or 39    payload: the field values, continued where the previous frame stopped
//
// Numbers, CHAR, STRING, the BUFFER head (length, kind) and the FILE descriptor are never split between
// frames; BUFFER data and FILE content continue over as many frames as needed. The encoder and decoder are
// pure functions over byte buffers: they keep their position in the message's transfer state and do no I/O
// except reading and writing the files of FILE values.
//
// A value that is never split must fit the payload of a continuation frame (kMaxChunk - 12 = 4082 bytes). A
// message with a larger one cannot be sent: fitsInFrames says so up front ("TEDAG034"), and the encoder
// refuses it rather than write header-only frames without end. (A first value of 4058 to 4082 bytes does
// not fit behind the longer first header; it opens the second frame and the first carries only the header.)
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "messaging/converter.h"
#include "messaging/message.h"

namespace meridan::messaging {

inline constexpr std::size_t kMaxFrame = 4096;  // a written frame, with its length bytes
inline constexpr std::size_t kFrameLengthSize = 2;
inline constexpr std::size_t kMaxChunk = kMaxFrame - kFrameLengthSize;  // what the encoder is offered
inline constexpr std::size_t kFirstHeaderSize = 37;                     // behind the length, first frame
inline constexpr std::size_t kNextHeaderSize = 12;                      // behind the length, later frames

enum class FileContent {
    Included,  // protocol 30000
    Omitted,   // protocol -30000
};

// True when every value of the message that is never split fits a frame of `chunkSpace` bytes behind the
// length; otherwise reports "TEDAG034" with the type name and gives false.
bool fitsInFrames(const Message& message, std::size_t chunkSpace = kMaxChunk);

// Encodes the next frame of `message` into `chunk`, without the length bytes, and returns the bytes written,
// or -1. The first call computes the encoded size (measuring FILE sources when content is included), stamps
// the sent time and starts the transfer; the call that writes the last value marks the message complete and
// ends the transfer, so the next call starts the message again from its first value.
// Errors: "TEDAG034" chunk too small for the header or a value that can never fit, "TEDAG035" a field code
// outside 1..10, "TEDAG006" from the size computation; the transfer is dropped. "TEDAG036" when the expected
// size runs out before the values (the message is then complete). A FILE source that cannot be opened
// when its content is due reports "TEDAG030" and sends zero bytes in its place, so the stream stays framed.
int encodeChunk(Message& message, const DataConverter& converter, std::span<std::uint8_t> chunk,
                FileContent content);

// The same, writing a whole frame: the 2 length bytes (host order) and the chunk behind them. `frame` must
// have room for the length; at most kMaxFrame bytes of it are used. Returns the frame length, or -1.
int encodeFrame(Message& message, const DataConverter& converter, std::span<std::uint8_t> frame,
                FileContent content);

// The length of the whole frame at the start of `buffered` when it is all there, otherwise 0. A length field
// below 2 counts as 2.
std::size_t completeFrameSize(std::span<const std::uint8_t> buffered);

// Where the content of a received FILE value goes: a path, or a refusal (an error number kept as the value's
// status; nothing is written). An empty path without an error skips the content.
struct FileTarget {
    std::string path;
    int error = 0;
};
// Chooses, for a received FILE value, the file its content is written to. A connection that is not bound to
// an application (DG handshake) has none, so nothing is written.
using FileDestination = std::function<FileTarget(const FileValue&)>;

// Reassembles messages from frames of one connection. Messages under way are kept here by sequence id until
// they are complete. Bad frames never throw or overrun: they are reported with their code and dropped.
class FrameDecoder {
  public:
    struct Options {
        FileContent content = FileContent::Included;
        FileDestination fileDestination;  // empty: received file content is skipped
    };

    FrameDecoder(const Registry& registry, const DataConverter& converter, Options options);
    FrameDecoder(const Registry& registry, const DataConverter& converter)
        : FrameDecoder(registry, converter, Options{}) {}
    FrameDecoder(const FrameDecoder&) = delete;
    FrameDecoder& operator=(const FrameDecoder&) = delete;
    ~FrameDecoder();

    // Feeds one whole frame, starting with its length bytes; its length is frame.size(). Returns the message
    // this frame completes (owned by the caller from then on), otherwise null.
    //   - a frame of 13 bytes or less, or a first frame shorter than its 39-byte header: "TEDAG020";
    //   - a first frame (counter 1, id not under way) of unknown class/type numbers: "TEDAG018";
    //   - any other frame whose id is not under way: ignored without report;
    //   - a value cut by the end of its frame: "TEDAG033", the message is dropped;
    //   - values that end while bytes are still expected, or the expected bytes that end while values remain:
    //     "TEDAG033", the message is complete as it stands (unreceived values keep their presets);
    //   - a field code outside 1..10: "TEDAG032"; a value beyond kMaxValueArea: "TEDAG004"; both drop it;
    //   - a file destination that cannot be opened: "TEDAG027"; a failed write: "TEDAG028". The content is
    //     skipped and the descriptor's status holds the system error.
    // Received content is written to a new file beside its destination, which replaces the destination only
    // once the whole content has arrived: a failed, refused or unfinished transfer, and a descriptor with a
    // non-zero status, leave the destination as it was. A size of 0 makes it an empty file.
    MessagePtr feed(std::span<const std::uint8_t> frame);

    // Gives back a message this decoder completed once nobody needs it any more: the next message of the
    // same type is decoded into it instead of a new one (one is kept; a large value area is let go).
    void recycle(MessagePtr message);

    // Messages under way.
    std::size_t pending() const { return receiving_.size(); }
    // Drops every message under way (the connection closed).
    void clear();

    void setConverter(const DataConverter& converter) { converter_ = &converter; }
    const Options& options() const { return options_; }
    void setOptions(Options options) { options_ = std::move(options); }

  private:
    const Registry* registry_;
    const DataConverter* converter_;
    Options options_;
    std::vector<MessagePtr> receiving_;
    MessagePtr spare_;
};

}  // namespace meridan::messaging
