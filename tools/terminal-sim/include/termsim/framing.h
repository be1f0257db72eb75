#pragma once
// The panel link's framing on the terminal's side: every text travels as its bytes and one NUL, in both
// directions, with nothing else around it. Pure functions over bytes; the socket lives in link.h.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace meridan::termsim {

// The bytes of one text on the wire: the text and its NUL. Nothing for a text that holds a NUL itself,
// which the peer would read as two texts.
std::optional<std::string> frameText(std::string_view text);

// The panel's texts are short (a command fits 252 bytes with its stars and NUL); anything far longer is not
// a command, so it is dropped instead of growing without end.
inline constexpr std::size_t kMaxIncomingText = 64 * 1024;

// Cuts a byte stream into texts at each NUL. Bytes may arrive in pieces of any size; a text is handed out
// once its NUL has arrived.
class TextSplitter {
  public:
    explicit TextSplitter(std::size_t maxTextBytes = kMaxIncomingText) : maxTextBytes_(maxTextBytes) {}

    // Every text that the bytes complete, without its NUL, in arrival order. A text that grows beyond the
    // limit is dropped whole (up to and including its NUL) and counted in overlongTexts().
    std::vector<std::string> feed(std::string_view bytes);

    // Bytes of the text still waiting for its NUL.
    std::size_t pendingBytes() const { return pending_.size(); }
    std::size_t overlongTexts() const { return overlong_; }

    // A new connection starts clean: a partial text of the old one is not delivered.
    void reset();

  private:
    std::size_t maxTextBytes_;
    std::string pending_;
    bool discarding_ = false;
    std::size_t overlong_ = 0;
};

}  // namespace meridan::termsim
