#pragma once
// "FIOP" (protocol 10000): a connection exchanges messages of one type of class "FIOP", each travelling as
// its field values back to back in declaration order, with no header. The values have the framed
// protocol's encodings: numbers in the converter's order, CHAR its count bytes, STRING its text and NUL,
// BUFFER 4 length bytes, a kind byte and the data, FILE its 251-byte descriptor (content does not travel).
// Text is translated as on the framed protocol.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "messaging/converter.h"
#include "messaging/message.h"

namespace meridan::messaging {

// The wire bytes of a whole message; nullopt for a field type outside 1..10.
std::optional<std::vector<std::uint8_t>> encodeFiop(const Message& message, const DataConverter& converter);

// Rebuilds messages of one type from a byte stream. A message is handed out only once every value has
// arrived; a STRING without its NUL or a BUFFER whose length would take the message beyond the value area
// (kMaxValueArea) makes the decoder fail, and the connection is then closed.
class FiopDecoder {
  public:
    FiopDecoder(const MessageType& type, const DataConverter& converter)
        : type_(&type), converter_(&converter) {}

    enum class Result { More, Failed };
    // Takes the bytes; each complete message goes to `deliver`, which returns false to stop (the rest of the
    // bytes are kept). Failed: `failure()` tells why; nothing more is decoded.
    Result feed(std::span<const std::uint8_t> bytes, const std::function<bool(MessagePtr&)>& deliver);
    const std::string& failure() const { return failure_; }

    const MessageType& type() const { return *type_; }
    void setConverter(const DataConverter& converter) { converter_ = &converter; }
    // Bytes received and not yet part of a complete message.
    std::size_t pending() const { return buffer_.size(); }
    void clear();

  private:
    enum class Step { Whole, More, Failed };
    // The size of the message at the start of the buffer, when all of it is there.
    Step measure(std::size_t& size);
    MessagePtr build(std::size_t size);

    const MessageType* type_;
    const DataConverter* converter_;
    std::vector<std::uint8_t> buffer_;
    // Where the search for the NUL of an unfinished STRING goes on, so bytes are searched once.
    std::size_t stringAt_ = 0;
    std::size_t searchedTo_ = 0;
    std::string failure_;
    bool failed_ = false;
};

}  // namespace meridan::messaging
