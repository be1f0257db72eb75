#pragma once
// What the protocol clients may do with a connection besides the public calls: write bytes, hand on a message
// they completed, and reach the codec state. Implemented by the context.
#include <string_view>

#include "messaging/context.h"

namespace meridan::messaging::detail {

struct ConnectionCodec;

// The codec state of a connection; null once it is closed.
ConnectionCodec* codecOf(Connection& connection);

// Writes the bytes on the connection now: all of them when its socket is in blocking mode, otherwise what
// the socket takes, the rest being sent by the event loop. False after a failed write, which closes the
// connection.
bool writeBytes(Connection& connection, std::string_view bytes);

// A message the client completed: dispatched to the ON_RECEIVE handlers and kept for a receive() that waits
// for one. False when reading must stop (that receive has its message, or a handler closed the connection).
bool deliver(Connection& connection, MessagePtr& message);

}  // namespace meridan::messaging::detail
