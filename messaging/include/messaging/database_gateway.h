#pragma once
// The database gateway: "DB" messages that arrive on DG connections are run through ODBC and answered
// there. It is a library of its own (messaging_odbc), so programs without a database never link ODBC.
//
// It serves only connections bound by the handshake to an application whose protocol is ODBC (1021),
// ORACLE (1025) or SQLDS (1053) and which names a `database` connection string, and connections a host
// attaches explicitly; "DB" messages on any other connection are left alone. Each connection has its own
// database session (autocommit off), opened at its first request and closed, with a rollback, when the
// connection goes.
//
//   "ExecuteQuery" (Identity, Name, SqlStatement, Every, MaxRows): runs the statement as it is, never with
//       other fields put into it; MaxRows (0: no limit) is given to the driver. A result declares, in class
//       "DB", a type named after the query with one STRING field per column (the column metadata from the
//       database), then sends "ResultHeader" (ClassName "DB", QueryName) and the rows in "ResultSet"
//       messages of at most Every rows (0: 100) and kMaxResultBuffer bytes each, "LastContext" 1 on the
//       last, and ends with "AckStatement". Rows are fetched as the connection takes them, so a result is
//       never held whole. A Name that is a type of "DB" the gateway did not declare itself (such as
//       "ExecuteQuery") is refused: redeclaring a type in use would corrupt its messages.
//   "ExecuteUpdate" (IdentStatic, SqlStatement, Commit): runs the statement, commits when Commit is 1 (or
//       '1', 'Y', 'y'), answers "AckStatement" with the rows it changed.
//   "CommitOrRollback" (Commit), "DisconnectClient" (Commit: commit, otherwise roll back, then end the
//       session), "CancelStatement" (ends a result being sent): each answered by "AckStatement".
// "AckStatement" carries SqlCode 0 on success, otherwise the driver's native error (or -1) with SqlErrMsg
// "[SQLSTATE] message" from its diagnostics.
//
// Rows are CSV as the common standard has it: fields separated by commas, rows ended by CR LF, a field
// quoted (quotes doubled) when it holds a comma, a quote, CR or LF, and an empty text written as "" so that
// NULL, an empty unquoted field, stays apart. The first "ResultSet" starts with the column names.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>

namespace meridan::messaging {

class Connection;
class Message;
class MessagingContext;

class DatabaseGateway {
  public:
    static constexpr std::uint32_t kDefaultEvery = 100;
    static constexpr std::size_t kMaxResultBuffer = 256 * 1024;
    // A row longer than this ends its result with an error rather than overflow a message.
    static constexpr std::size_t kMaxRow = 1024 * 1024;

    // Registers on an initialized context; it serves until it is destroyed or the context is initialized
    // again. Destroy it before the context.
    explicit DatabaseGateway(MessagingContext& context);
    ~DatabaseGateway();
    DatabaseGateway(const DatabaseGateway&) = delete;
    DatabaseGateway& operator=(const DatabaseGateway&) = delete;

    // Serves a connection that no definition file binds (for hosts without one). Returns 1, or -1 for a
    // closed connection or an empty connection string.
    int attach(Connection& connection, std::string connectionString);

    // Sessions open now (tests and diagnostics).
    std::size_t sessions() const { return sessions_.size(); }

    struct Session;

  private:
    static void onExecuteQuery(Message* message, Connection* connection, void* self);
    static void onExecuteUpdate(Message* message, Connection* connection, void* self);
    static void onCommitOrRollback(Message* message, Connection* connection, void* self);
    static void onDisconnectClient(Message* message, Connection* connection, void* self);
    static void onCancelStatement(Message* message, Connection* connection, void* self);
    static void onDisconnected(Connection* connection, void* self);
    static bool continueResults(void* self);

    Session* sessionFor(Connection& connection);

    MessagingContext& context_;
    void* environment_ = nullptr;  // the ODBC environment handle
    std::map<Connection*, std::unique_ptr<Session>> sessions_;
    std::map<Connection*, std::string> attached_;
    std::set<std::string> declaredTypes_;
};

}  // namespace meridan::messaging
