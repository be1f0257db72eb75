#pragma once
// The data converter applied to every value that crosses the wire: byte order of numbers and, optionally,
// a character table pair. The default converter (both order flags 0, no table) copies numbers in the host's
// order and characters untranslated.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace meridan::messaging {

// One direction of a character translation: byte b becomes map[b].
using ByteMap = std::array<std::uint8_t, 256>;

// The two directions of a character translation; either may be absent. The tables are owned elsewhere
// (by the context's table list) and must outlive every converter that refers to them.
struct CodeTablePair {
    const ByteMap* toPeer = nullptr;    // applied to outgoing text
    const ByteMap* fromPeer = nullptr;  // applied to incoming text
};

class DataConverter {
  public:
    DataConverter() = default;
    DataConverter(std::uint8_t localOrder, std::uint8_t peerOrder, CodeTablePair tables = {})
        : localOrder_(localOrder), peerOrder_(peerOrder), tables_(tables) {}

    std::uint8_t localOrder() const { return localOrder_; }
    std::uint8_t peerOrder() const { return peerOrder_; }
    void setByteOrder(std::uint8_t localOrder, std::uint8_t peerOrder) {
        localOrder_ = localOrder;
        peerOrder_ = peerOrder;
    }
    const CodeTablePair& tables() const { return tables_; }
    void setTables(CodeTablePair tables) { tables_ = tables; }

    // Numbers are byte-reversed on the wire when the two order flags differ.
    bool swapsNumbers() const { return localOrder_ != peerOrder_; }

    // Writes a 2-, 4- or 8-byte number in wire order.
    template <typename T>
    void put(std::uint8_t* wire, T value) const {
        static_assert(std::is_arithmetic_v<T> && (sizeof(T) == 2 || sizeof(T) == 4 || sizeof(T) == 8));
        std::memcpy(wire, &value, sizeof(T));
        if (swapsNumbers())
            std::reverse(wire, wire + sizeof(T));
    }

    // Reads a 2-, 4- or 8-byte number from wire order.
    template <typename T>
    T get(const std::uint8_t* wire) const {
        static_assert(std::is_arithmetic_v<T> && (sizeof(T) == 2 || sizeof(T) == 4 || sizeof(T) == 8));
        std::uint8_t bytes[sizeof(T)];
        std::memcpy(bytes, wire, sizeof(T));
        if (swapsNumbers())
            std::reverse(bytes, bytes + sizeof(T));
        T value;
        std::memcpy(&value, bytes, sizeof(T));
        return value;
    }

    // Copies n bytes of text towards the peer, translating when a table is set.
    void copyToPeer(std::uint8_t* wire, const std::uint8_t* text, std::size_t n) const {
        copyThrough(tables_.toPeer, wire, text, n);
    }
    // Copies n bytes of text received from the peer, translating when a table is set.
    void copyFromPeer(std::uint8_t* text, const std::uint8_t* wire, std::size_t n) const {
        copyThrough(tables_.fromPeer, text, wire, n);
    }

  private:
    static void copyThrough(const ByteMap* table, std::uint8_t* dst, const std::uint8_t* src, std::size_t n) {
        if (n == 0)
            return;
        if (table == nullptr) {
            std::memmove(dst, src, n);
            return;
        }
        for (std::size_t i = 0; i < n; ++i)
            dst[i] = (*table)[src[i]];
    }

    std::uint8_t localOrder_ = 0;
    std::uint8_t peerOrder_ = 0;
    CodeTablePair tables_;
};

}  // namespace meridan::messaging
