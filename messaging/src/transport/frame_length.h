#pragma once
// The 2-byte length in front of every frame of the length-framed transport: host order, counting itself;
// a length below 2 counts as 2.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace meridan::messaging {

inline constexpr std::size_t kFrameLengthBytes = 2;

inline void putFrameLength(std::uint8_t* out, std::size_t length) {
    const auto value = static_cast<std::uint16_t>(length);
    std::memcpy(out, &value, sizeof value);
}

// Bytes the frame at the start of `bytes` needs in all: 2 until its length bytes are there.
inline std::size_t neededFrameLength(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < kFrameLengthBytes)
        return kFrameLengthBytes;
    std::uint16_t value;
    std::memcpy(&value, bytes.data(), sizeof value);
    return value < kFrameLengthBytes ? kFrameLengthBytes : value;
}

// The length of the frame at the start of `bytes` when it is all there, otherwise 0.
inline std::size_t completeFrameLength(std::span<const std::uint8_t> bytes) {
    const std::size_t needed = neededFrameLength(bytes);
    return bytes.size() >= needed && bytes.size() >= kFrameLengthBytes ? needed : 0;
}

}  // namespace meridan::messaging
