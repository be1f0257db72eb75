/*
 * Ends each outgoing text with a NUL byte, and TextSplitter cuts an incoming byte stream back into
 * NUL-ended texts, carrying unfinished bytes over between feed calls.
 */
#include "termsim/framing.h"

namespace meridan::termsim {

// A NUL inside the text would end it early on the other side, so such a text is refused with
// nullopt.
std::optional<std::string> frameText(std::string_view text) {
    if (text.find('\0') != std::string_view::npos)
        return std::nullopt;
    std::string bytes(text);
    bytes.push_back('\0');
    return bytes;
}

std::vector<std::string> TextSplitter::feed(std::string_view bytes) {
    std::vector<std::string> texts;
    while (!bytes.empty()) {
        const std::size_t nul = bytes.find('\0');
        const std::string_view piece = bytes.substr(0, nul);
        if (!discarding_) {
            // A text longer than maxTextBytes_ is dropped whole: bytes are skipped up to its NUL
            // and overlong_ counts it; with a limit of 4, "abcdef\0gh\0" yields only "gh".
            if (pending_.size() + piece.size() > maxTextBytes_) {
                discarding_ = true;
                ++overlong_;
                pending_.clear();
            } else {
                pending_.append(piece);
            }
        }
        // Without a NUL, the piece stays in pending_ for the next feed call.
        if (nul == std::string_view::npos)
            break;
        if (!discarding_)
            texts.push_back(std::move(pending_));
        pending_.clear();
        discarding_ = false;
        bytes.remove_prefix(nul + 1);
    }
    return texts;
}

void TextSplitter::reset() {
    pending_.clear();
    discarding_ = false;
}

}  // namespace meridan::termsim
