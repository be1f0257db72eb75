#pragma once
// What the DG services keep per connection.
#include <optional>
#include <string>
#include <vector>

#include "messaging/dg.h"

namespace meridan::messaging::detail {

struct DgSession {
    // Applications named by the handshakes this side sent and that are not answered yet.
    std::vector<std::string> handshakesSent;
    // The file service's current directory below the application's root, one entry per folder.
    std::vector<std::string> directory;
    std::optional<PeerError> peerError;
};

}  // namespace meridan::messaging::detail
