#pragma once
// The services of the DG control protocol (protocol 30000), run by the context-wide handlers that declaring
// class "DG" registers:
//   - the handshake: a connecting side sends "SendClassConnection" naming an application; the accepting side
//     binds the connection to its definition-file application of that name (the port, code, table name and
//     "FromTo" must match its record) and answers "ReplyClassConnection" with "Error" 0, or -1 ("TEDAG051")
//     when it refuses. The handshake messages themselves travel untranslated; after it, the side that
//     "FromTo" names (0 the connecting side, 1 the accepting side) translates text with the application's
//     table: what it sends through the table's backward direction, what it receives through the forward
//     direction (this side is never the EBCDIC one). A translating side without that table refuses
//     ("TEXF002" and "TEDAG051"). A second handshake on a bound connection is refused and the binding kept;
//     a reply to no handshake this side sent is ignored;
//   - acknowledgements: a received message with flags bit 0 is answered by a queued "AckMessage" (an
//     "AckMessage" itself never is); an "AckMessage" takes the message with that id out of the sender's
//     sent list, stamps it and runs its type's kOnAcknowledge handlers; a second one finds nothing;
//   - "PutError": kept per connection (lastPeerError);
//   - the file service, on bound connections only (requests on others are ignored without a reply): rename,
//     remove, get, send, list and directory requests, every path resolved under the application's root
//     folder (file_helpers.h has the rules).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace meridan::messaging {

class Connection;
class MessagingContext;

// The last "PutError" a peer sent on a connection.
struct PeerError {
    std::string param;
    std::int32_t identity = 0;
    std::int16_t stop = 0;
    std::int32_t error = 0;
};

std::optional<PeerError> lastPeerError(const Connection& connection);

// The file service's current directory of a bound connection as its replies show it: "./" for the
// application's root, "./sub/dir/" below it.
std::string serviceDirectory(const Connection& connection);

// Sends, on a DG connection, the "SendClassConnection" for this side's application of that name (its port,
// code, table name and "FromTo"), so that the reply binds the connection. Returns send's result, or -1
// without sending when no such application is defined.
int requestBinding(MessagingContext& context, Connection& connection, std::string_view applicationName);

}  // namespace meridan::messaging
