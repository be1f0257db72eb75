#pragma once
// The DG services behind the handlers that declaring class "DG" registers (messaging/dg.h).
namespace meridan::messaging {

class Connection;
class Message;
class MessagingContext;

namespace dg {

// Registers the context-wide handlers of the handshake, acknowledgements, "PutError" and the file service.
// Returns false when a registration failed (the class "DG" is missing).
bool registerServices(MessagingContext& context);

// Queues the "AckMessage" for a message that arrived complete with flags bit 0 set (never for an
// "AckMessage"). Called before the message is dispatched.
void acknowledgeArrival(Connection& connection, const Message& message);

// The file service's handlers (file_service.cpp).
void onRenameFile(Message* message, Connection* connection, void* user);
void onRemoveFiles(Message* message, Connection* connection, void* user);
void onGetFile(Message* message, Connection* connection, void* user);
void onGetFiles(Message* message, Connection* connection, void* user);
void onSendFile(Message* message, Connection* connection, void* user);
void onList(Message* message, Connection* connection, void* user);
void onDir(Message* message, Connection* connection, void* user);
void onChangeDir(Message* message, Connection* connection, void* user);
void onMakeDir(Message* message, Connection* connection, void* user);
void onRemoveDir(Message* message, Connection* connection, void* user);
void onGetDir(Message* message, Connection* connection, void* user);

}  // namespace dg
}  // namespace meridan::messaging
