#pragma once
// The panel's logic never touches a messaging connection itself: it keeps this opaque handle, which the
// transport layer maps to its own connection and never reuses for another one while the panel runs.
#include <cstdint>

namespace meridan::panel {

class ConnectionHandle {
  public:
    constexpr ConnectionHandle() = default;
    constexpr explicit ConnectionHandle(std::uint64_t id) : id_(id) {}

    constexpr std::uint64_t id() const { return id_; }
    // False for the empty handle: no terminal connected.
    constexpr explicit operator bool() const { return id_ != 0; }

    friend constexpr bool operator==(ConnectionHandle, ConnectionHandle) = default;

  private:
    std::uint64_t id_ = 0;
};

}  // namespace meridan::panel
