/*
 * Answers "DB" class requests on connections by running SQL through ODBC. The gateway owns one
 * ODBC environment, registers receive handlers for queries, updates, commit or rollback,
 * disconnect and cancel, and keeps one Session per connection, created on first use. A query runs
 * at once, declares a DB type named after the query with one STRING field per column, queues a
 * ResultHeader and keeps the open statement in the session. continueResults, run as pass work,
 * then sends one CSV ResultSet whenever that connection's queue is empty, and the last set is
 * followed by an AckStatement. A session dropped on disconnect rolls back and closes its database
 * connection.
 */
#include "messaging/database_gateway.h"

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "messaging/context.h"
#include "messaging/protocols.h"

namespace meridan::messaging {

namespace {

// Numbers of the types declared for query results, clear of the built-in "DB" types.
constexpr std::int16_t kFirstQueryType = 1000;

// A success with info, such as a warning or a truncated value, counts as success.
bool succeeded(SQLRETURN r) {
    return r == SQL_SUCCESS || r == SQL_SUCCESS_WITH_INFO;
}

struct Diagnostic {
    std::int32_t code = -1;
    std::string text;
};

// The driver's diagnostic: its first error record, or its first record when all are warnings ("01...").
Diagnostic diagnose(SQLSMALLINT handleType, SQLHANDLE handle) {
    std::optional<Diagnostic> first;
    // At most 16 records are read. A null handle skips the loop and yields the fallback text.
    for (SQLSMALLINT record = 1; handle != SQL_NULL_HANDLE && record <= 16; ++record) {
        SQLCHAR state[6] = {};
        SQLINTEGER native = 0;
        SQLCHAR text[1024] = {};
        SQLSMALLINT length = 0;
        if (!succeeded(SQLGetDiagRec(handleType, handle, record, state, &native, text, sizeof text, &length)))
            break;
        const std::string code(reinterpret_cast<const char*>(state));
        // A native code of 0 becomes -1, so a failure never shows the SqlCode 0 that
        // acknowledgements use for success.
        Diagnostic d{native != 0 ? static_cast<std::int32_t>(native) : -1,
                     "[" + code + "] " + std::string(reinterpret_cast<const char*>(text))};
        // The first state outside class "01" returns at once. Of warnings, only the first is kept
        // as a fallback.
        if (code.rfind("01", 0) != 0)
            return d;
        if (!first)
            first = std::move(d);
    }
    return first.value_or(Diagnostic{-1, "the driver gave no diagnostic"});
}

std::string textOf(const Message& m, std::string_view field) {
    return std::string(getText(m, field, 1).value_or(""));
}

bool commitRequested(const Message& m) {
    const std::int64_t flag = getNumber(m, "Commit", 1).value_or(0);
    // Accepts the number 1 or the character codes of '1', 'Y' and 'y'.
    return flag == 1 || flag == '1' || flag == 'Y' || flag == 'y';
}

// One CSV field; NULL is an empty unquoted field, an empty text "".
void appendField(std::string& row, const std::string& value, bool isNull) {
    if (!row.empty())
        row += ',';
    if (isNull)
        return;
    // A value goes unquoted only if it is non-empty and has no comma, quote, CR or LF. An empty
    // text therefore becomes "", which differs from a NULL.
    if (!value.empty() && value.find_first_of(",\"\r\n") == std::string::npos) {
        row += value;
        return;
    }
    row += '"';
    for (const char c : value) {
        // Quotes are doubled inside the quoted form: a"b becomes "a""b".
        if (c == '"')
            row += '"';
        row += c;
    }
    row += '"';
}

enum class Fetched { Row, End, Failed };

}  // namespace

struct DatabaseGateway::Session {
    struct Result {
        SQLHSTMT statement = SQL_NULL_HSTMT;
        std::int32_t identity = 0;
        std::string text;  // the statement, echoed in the acknowledgement
        // The number of rows per ResultSet.
        std::uint32_t every = kDefaultEvery;
        SQLSMALLINT columns = 0;
        std::string header;               // the column names, sent before the first row
        // A row that did not fit the last set, or that was read ahead to learn whether more rows
        // follow. It goes first into the next set.
        std::optional<std::string> held;  // a row fetched ahead
        std::uint64_t rows = 0;
    };

    Session(Connection& c, std::string connectionString, SQLHENV environment)
        : connection(&c), connectionString(std::move(connectionString)), environment(environment) {}
    // Autocommit is off, so uncommitted work is rolled back before disconnecting.
    ~Session() {
        closeResult();
        if (connected) {
            SQLEndTran(SQL_HANDLE_DBC, database, SQL_ROLLBACK);
            SQLDisconnect(database);
        }
        if (database != SQL_NULL_HDBC)
            SQLFreeHandle(SQL_HANDLE_DBC, database);
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Connects on first use, autocommit off.
    std::optional<Diagnostic> connect() {
        if (connected)
            return std::nullopt;
        // After disconnect the DBC handle is kept and reused for the next connect.
        if (database == SQL_NULL_HDBC &&
            !succeeded(SQLAllocHandle(SQL_HANDLE_DBC, static_cast<SQLHENV>(environment), &database)))
            return diagnose(SQL_HANDLE_ENV, environment);
        SQLCHAR out[1024];
        SQLSMALLINT outLength = 0;
        // SQLDriverConnect takes a non-const buffer, so a copy is passed.
        std::string in = connectionString;
        if (!succeeded(SQLDriverConnect(database, nullptr, reinterpret_cast<SQLCHAR*>(in.data()), SQL_NTS,
                                        out, sizeof out, &outLength, SQL_DRIVER_NOPROMPT)))
            return diagnose(SQL_HANDLE_DBC, database);
        connected = true;
        // With autocommit off, updates wait for a Commit flag or a CommitOrRollback. The attribute
        // call's result is not checked.
        SQLSetConnectAttr(database, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0);
        return std::nullopt;
    }

    // disconnect does not end the transaction. onDisconnectClient ends it with SQLEndTran before
    // calling this.
    void disconnect() {
        closeResult();
        if (connected)
            SQLDisconnect(database);
        connected = false;
    }

    void closeResult() {
        if (result && result->statement != SQL_NULL_HSTMT)
            SQLFreeHandle(SQL_HANDLE_STMT, result->statement);
        result.reset();
    }

    // The next row as a CSV line.
    Fetched fetch(std::string& row, Diagnostic& failure) {
        // Callers call this only while a result is open.
        SQLHSTMT statement = result->statement;
        const SQLRETURN r = SQLFetch(statement);
        if (r == SQL_NO_DATA)
            return Fetched::End;
        if (!succeeded(r)) {
            failure = diagnose(SQL_HANDLE_STMT, statement);
            return Fetched::Failed;
        }
        row.clear();
        std::string value;
        char piece[4096];
        for (SQLUSMALLINT column = 1; column <= result->columns; ++column) {
            value.clear();
            bool isNull = false;
            // Each column is read in pieces: SQL_SUCCESS_WITH_INFO means more data remains, and
            // SQL_SUCCESS marks the last piece.
            for (;;) {
                SQLLEN indicator = 0;
                const SQLRETURN got =
                    SQLGetData(statement, column, SQL_C_CHAR, piece, sizeof piece, &indicator);
                // SQL_NO_DATA ends the column once all its data has been read.
                if (got == SQL_NO_DATA)
                    break;
                if (!succeeded(got)) {
                    failure = diagnose(SQL_HANDLE_STMT, statement);
                    return Fetched::Failed;
                }
                if (indicator == SQL_NULL_DATA) {
                    isNull = true;
                    break;
                }
                // A truncated piece holds sizeof piece - 1 bytes plus a terminating zero. A
                // 10000-byte value reads as 4095, then 4095, then 1810 bytes, the last with
                // SQL_SUCCESS.
                const std::size_t n =
                    indicator == SQL_NO_TOTAL || indicator >= static_cast<SQLLEN>(sizeof piece)
                        ? sizeof piece - 1
                        : static_cast<std::size_t>(indicator);
                value.append(piece, n);
                // The limit counts the row built so far plus this value, and a row over kMaxRow
                // fails the whole result.
                if (row.size() + value.size() > kMaxRow) {
                    failure = {-1, "a row longer than " + std::to_string(kMaxRow) + " bytes"};
                    return Fetched::Failed;
                }
                if (got == SQL_SUCCESS)
                    break;
            }
            // appendField on an empty string adds no comma, so the separator is added here
            // instead.
            std::string field;
            appendField(field, value, isNull);
            if (column > 1)
                row += ',';
            row += field;
        }
        row += "\r\n";
        return Fetched::Row;
    }

    Connection* connection;
    std::string connectionString;
    SQLHENV environment;
    SQLHDBC database = SQL_NULL_HDBC;
    bool connected = false;
    // A session has at most one open result at a time.
    std::optional<Result> result;
};

namespace {

void acknowledge(Connection& connection, std::int32_t identity, std::uint64_t rows, const Diagnostic* failure,
                 const std::string& statement, bool stopped = false) {
    MessagePtr ack = createMessage(connection, "DB", "AckStatement");
    if (!ack)
        return;
    setNumber(*ack, "Identity", 1, identity);
    // RowsProcessed is capped at INT32_MAX.
    setNumber(*ack, "RowsProcessed", 1, static_cast<std::int64_t>(std::min<std::uint64_t>(rows, INT32_MAX)));
    setNumber(*ack, "SqlCode", 1, failure != nullptr ? failure->code : 0);
    setText(*ack, "SqlErrMsg", 1, failure != nullptr ? failure->text : "");
    setText(*ack, "SqlStatement", 1, statement);
    // Print is always 0. Stop is 1 only when a cancel stopped an open result.
    setNumber(*ack, "Print", 1, 0);
    setNumber(*ack, "Stop", 1, stopped ? 1 : 0);
    connection.context().queueMessage(connection, std::move(ack));
}

void refuse(Connection& connection, std::int32_t identity, const std::string& why,
            const std::string& statement) {
    const Diagnostic failure{-1, why};
    acknowledge(connection, identity, 0, &failure, statement);
}

// Runs a statement; the statement handle, or nullopt after the failure was acknowledged.
std::optional<SQLHSTMT> execute(DatabaseGateway::Session& session, std::int32_t identity,
                                const std::string& text, std::uint32_t maxRows) {
    // A failed lazy connect is acknowledged with the request's identity.
    if (const std::optional<Diagnostic> failure = session.connect()) {
        acknowledge(*session.connection, identity, 0, &*failure, text);
        return std::nullopt;
    }
    SQLHSTMT statement = SQL_NULL_HSTMT;
    if (!succeeded(SQLAllocHandle(SQL_HANDLE_STMT, session.database, &statement))) {
        const Diagnostic failure = diagnose(SQL_HANDLE_DBC, session.database);
        acknowledge(*session.connection, identity, 0, &failure, text);
        return std::nullopt;
    }
    // A maxRows of 0 leaves the driver's default, with no limit set here.
    if (maxRows > 0)
        SQLSetStmtAttr(statement, SQL_ATTR_MAX_ROWS,
                       reinterpret_cast<SQLPOINTER>(static_cast<std::uintptr_t>(maxRows)), 0);
    std::string sql = text;
    const SQLRETURN r = SQLExecDirect(statement, reinterpret_cast<SQLCHAR*>(sql.data()), SQL_NTS);
    // SQL_NO_DATA, such as an update that touched no rows, counts as executed.
    if (!succeeded(r) && r != SQL_NO_DATA) {
        const Diagnostic failure = diagnose(SQL_HANDLE_STMT, statement);
        SQLFreeHandle(SQL_HANDLE_STMT, statement);
        acknowledge(*session.connection, identity, 0, &failure, text);
        return std::nullopt;
    }
    return statement;
}

std::uint64_t rowCount(SQLHSTMT statement) {
    SQLLEN rows = 0;
    SQLRowCount(statement, &rows);
    // A failed or negative row count gives 0.
    return rows > 0 ? static_cast<std::uint64_t>(rows) : 0;
}

}  // namespace

DatabaseGateway::DatabaseGateway(MessagingContext& context) : context_(context) {
    SQLHENV environment = SQL_NULL_HENV;
    // If this allocation fails, environment_ stays null, and sessionFor then returns null, so
    // every request goes unanswered.
    if (succeeded(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &environment))) {
        SQLSetEnvAttr(environment, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        environment_ = environment;
    }
    context_.addTypeHandler("DB", "ExecuteQuery", ON_RECEIVE, onExecuteQuery, this);
    context_.addTypeHandler("DB", "ExecuteUpdate", ON_RECEIVE, onExecuteUpdate, this);
    context_.addTypeHandler("DB", "CommitOrRollback", ON_RECEIVE, onCommitOrRollback, this);
    context_.addTypeHandler("DB", "DisconnectClient", ON_RECEIVE, onDisconnectClient, this);
    context_.addTypeHandler("DB", "CancelStatement", ON_RECEIVE, onCancelStatement, this);
    context_.addConnectionCallback(DISCONNECTED, onDisconnected, this);
    // Results continue only through pass work. Without a transport, a query's rows are never sent.
    if (context_.transport() != nullptr)
        context_.transport()->addPassWork(continueResults, this);
}

DatabaseGateway::~DatabaseGateway() {
    context_.removeTypeHandler("DB", "ExecuteQuery", ON_RECEIVE, onExecuteQuery, this);
    context_.removeTypeHandler("DB", "ExecuteUpdate", ON_RECEIVE, onExecuteUpdate, this);
    context_.removeTypeHandler("DB", "CommitOrRollback", ON_RECEIVE, onCommitOrRollback, this);
    context_.removeTypeHandler("DB", "DisconnectClient", ON_RECEIVE, onDisconnectClient, this);
    context_.removeTypeHandler("DB", "CancelStatement", ON_RECEIVE, onCancelStatement, this);
    if (context_.transport() != nullptr) {
        context_.removeConnectionCallback(DISCONNECTED, onDisconnected, this);
        context_.transport()->removePassWork(continueResults, this);
    }
    // Sessions go first because each one frees its DBC handle, which belongs to the environment
    // freed next.
    sessions_.clear();
    if (environment_ != nullptr)
        SQLFreeHandle(SQL_HANDLE_ENV, static_cast<SQLHENV>(environment_));
}

int DatabaseGateway::attach(Connection& connection, std::string connectionString) {
    if (connection.isClosed() || connectionString.empty())
        return -1;
    // Replaces any earlier string. Erasing the session rolls back and disconnects it, so the next
    // request connects with the new string.
    attached_[&connection] = std::move(connectionString);
    sessions_.erase(&connection);
    return 1;
}

DatabaseGateway::Session* DatabaseGateway::sessionFor(Connection& connection) {
    if (connection.isClosed() || environment_ == nullptr)
        return nullptr;
    if (const auto it = sessions_.find(&connection); it != sessions_.end())
        return it->second.get();
    std::string connectionString;
    if (const auto it = attached_.find(&connection); it != attached_.end()) {
        connectionString = it->second;
    } else if (const Application* application = connection.application()) {
        const int p = application->protocol;
        if ((p == protocol::kOdbc || p == protocol::kOracle || p == protocol::kSqlds) &&
            !application->database.empty())
            connectionString = application->database;
    }
    // With no connection string there is no session, and the request gets no acknowledgement.
    if (connectionString.empty())
        return nullptr;
    auto session = std::make_unique<Session>(connection, std::move(connectionString), environment_);
    Session* s = session.get();
    sessions_[&connection] = std::move(session);
    return s;
}

void DatabaseGateway::onExecuteQuery(Message* message, Connection* connection, void* self) {
    auto& gateway = *static_cast<DatabaseGateway*>(self);
    Session* session = connection != nullptr ? gateway.sessionFor(*connection) : nullptr;
    if (session == nullptr)
        return;
    const auto identity = static_cast<std::int32_t>(getNumber(*message, "Identity", 1).value_or(0));
    const std::string name = textOf(*message, "Name");
    const std::string text = textOf(*message, "SqlStatement");
    // While a result is still being sent, a second query is refused with an acknowledgement.
    if (session->result) {
        refuse(*connection, identity, "a result is still being sent on this connection", text);
        return;
    }
    MessageClass* db = gateway.context_.registry().findClass("DB");
    if (db == nullptr || name.empty() || name.size() > kMaxNameLength) {
        refuse(*connection, identity, "a query needs a name of 1 to 99 characters", text);
        return;
    }
    // Names compare without regard to case, as the registry's lookups do.
    if (const MessageType* existing = db->findType(name);
        existing != nullptr && gateway.declaredTypes_.count(existing->name()) == 0) {
        refuse(*connection, identity, "the query name " + name + " is a type in use", text);
        return;
    }
    const auto maxRows = static_cast<std::uint32_t>(getNumber(*message, "MaxRows", 1).value_or(0));
    const std::optional<SQLHSTMT> statement = execute(*session, identity, text, maxRows);
    if (!statement)
        return;
    SQLSMALLINT columns = 0;
    SQLNumResultCols(*statement, &columns);
    // A statement with no columns is acknowledged at once with its row count.
    if (columns <= 0) {
        const std::uint64_t rows = rowCount(*statement);
        SQLFreeHandle(SQL_HANDLE_STMT, *statement);
        acknowledge(*connection, identity, rows, nullptr, text);
        return;
    }

    // The result's type: one STRING field per column, with the database's metadata.
    std::int16_t number = kFirstQueryType;
    // A reused name keeps its number. Otherwise the first free number from 1000 up is taken: with
    // 1000 and 1001 in use, 1002.
    if (const MessageType* existing = db->findType(name)) {
        number = existing->number();
    } else {
        while (db->findTypeByNumber(number) != nullptr)
            ++number;
    }
    // If declaring fails, no fields are added and the header is only the line end.
    MessageType* type = db->declareType(name, number, std::span<const FieldSpec>());
    std::string header;
    for (SQLUSMALLINT column = 1; type != nullptr && column <= columns; ++column) {
        SQLCHAR columnName[256] = {};
        SQLSMALLINT nameLength = 0, sqlType = 0, decimals = 0, nullable = 0;
        SQLULEN size = 0;
        SQLDescribeCol(*statement, column, columnName, sizeof columnName, &nameLength, &sqlType, &size,
                       &decimals, &nullable);
        // Column names are cut to kMaxNameLength and quoted in the header like data fields.
        const std::string field =
            std::string(reinterpret_cast<const char*>(columnName)).substr(0, kMaxNameLength);
        if (FieldDescriptor* descriptor = type->addField("STRING", 1, field))
            descriptor->setColumn(sqlType, static_cast<int>(size), decimals);
        appendField(header, field, false);
    }
    if (type != nullptr)
        gateway.declaredTypes_.insert(type->name());
    header += "\r\n";

    // The header is queued before any rows. If it cannot be created, the rows still follow.
    MessagePtr head = createMessage(*connection, "DB", "ResultHeader");
    if (head) {
        setText(*head, "ClassName", 1, "DB");
        setText(*head, "QueryName", 1, name);
        gateway.context_.queueMessage(*connection, std::move(head));
    }
    Session::Result result;
    result.statement = *statement;
    result.identity = identity;
    result.text = text;
    const auto every = static_cast<std::uint32_t>(getNumber(*message, "Every", 1).value_or(0));
    // A missing or zero Every uses kDefaultEvery.
    result.every = every > 0 ? every : kDefaultEvery;
    result.columns = columns;
    result.header = std::move(header);
    // No rows are fetched here. continueResults sends them pass by pass.
    session->result = std::move(result);
}

namespace {

// The next "ResultSet" of a session's result; the last one ends the result with its acknowledgement.
void sendResultSet(DatabaseGateway::Session& session) {
    auto& result = *session.result;
    // The column header goes only into the first set, because it is cleared after the move.
    std::string csv = std::move(result.header);
    result.header.clear();
    std::uint32_t rows = 0;
    bool finished = false;
    std::optional<Diagnostic> failure;
    std::string row;
    while (rows < result.every) {
        if (result.held) {
            row = std::move(*result.held);
            result.held.reset();
        } else {
            Diagnostic why;
            const Fetched fetched = session.fetch(row, why);
            if (fetched != Fetched::Row) {
                finished = true;
                if (fetched == Fetched::Failed)
                    failure = why;
                break;
            }
        }
        // The first row of a set is always taken, even past kMaxResultBuffer. A later row that
        // would overflow waits in held for the next set.
        if (rows > 0 && csv.size() + row.size() > DatabaseGateway::kMaxResultBuffer) {
            result.held = std::move(row);
            break;
        }
        csv += row;
        ++rows;
    }
    // Reading one row ahead lets a set that ends exactly at the end of the data carry LastContext
    // 1.
    if (!finished && !result.held) {
        // One row ahead tells whether this set is the last.
        Diagnostic why;
        const Fetched fetched = session.fetch(row, why);
        if (fetched == Fetched::Row) {
            result.held = std::move(row);
        } else {
            finished = true;
            if (fetched == Fetched::Failed)
                failure = why;
        }
    }
    result.rows += rows;
    Connection& connection = *session.connection;
    MessagePtr set = createMessage(connection, "DB", "ResultSet");
    if (set) {
        setNumber(*set, "RowsNumber", 1, rows);
        setBuffer(*set, "Buffer", 1, BufferValue(csv, 'T'));
        // LastContext is 1 only on the final set.
        setNumber(*set, "LastContext", 1, finished ? 1 : 0);
        connection.context().queueMessage(connection, std::move(set));
    }
    if (finished) {
        // The acknowledgement carries the total row count and any fetch failure, and then the
        // statement is freed.
        acknowledge(connection, result.identity, result.rows, failure ? &*failure : nullptr, result.text);
        session.closeResult();
    }
}

}  // namespace

bool DatabaseGateway::continueResults(void* self) {
    auto& gateway = *static_cast<DatabaseGateway*>(self);
    bool more = false;
    for (auto& [connection, session] : gateway.sessions_) {
        // Rows are fetched only as the connection takes them, so a result is never held whole.
        if (!session->result || connection->isClosed() || connection->queuedMessages() > 0)
            continue;
        sendResultSet(*session);
        more = true;
    }
    // True when any session sent a set in this pass.
    return more;
}

void DatabaseGateway::onExecuteUpdate(Message* message, Connection* connection, void* self) {
    auto& gateway = *static_cast<DatabaseGateway*>(self);
    Session* session = connection != nullptr ? gateway.sessionFor(*connection) : nullptr;
    if (session == nullptr)
        return;
    const std::string text = textOf(*message, "SqlStatement");
    // Updates are acknowledged with identity 0.
    const std::optional<SQLHSTMT> statement = execute(*session, 0, text, 0);
    if (!statement)
        return;
    const std::uint64_t rows = rowCount(*statement);
    SQLFreeHandle(SQL_HANDLE_STMT, *statement);
    // A commit is made only when requested. A failed commit is acknowledged with the rows already
    // counted.
    if (commitRequested(*message) && !succeeded(SQLEndTran(SQL_HANDLE_DBC, session->database, SQL_COMMIT))) {
        const Diagnostic failure = diagnose(SQL_HANDLE_DBC, session->database);
        acknowledge(*connection, 0, rows, &failure, text);
        return;
    }
    acknowledge(*connection, 0, rows, nullptr, text);
}

void DatabaseGateway::onCommitOrRollback(Message* message, Connection* connection, void* self) {
    auto& gateway = *static_cast<DatabaseGateway*>(self);
    Session* session = connection != nullptr ? gateway.sessionFor(*connection) : nullptr;
    if (session == nullptr)
        return;
    // A session that never connected has no transaction to end and is acknowledged as a success.
    if (session->connected && !succeeded(SQLEndTran(SQL_HANDLE_DBC, session->database,
                                                    commitRequested(*message) ? SQL_COMMIT : SQL_ROLLBACK))) {
        const Diagnostic failure = diagnose(SQL_HANDLE_DBC, session->database);
        acknowledge(*connection, 0, 0, &failure, {});
        return;
    }
    acknowledge(*connection, 0, 0, nullptr, {});
}

void DatabaseGateway::onDisconnectClient(Message* message, Connection* connection, void* self) {
    auto& gateway = *static_cast<DatabaseGateway*>(self);
    Session* session = connection != nullptr ? gateway.sessionFor(*connection) : nullptr;
    if (session == nullptr)
        return;
    // The open result is closed first, then the transaction ends according to Commit, then the
    // session disconnects. The acknowledgement is sent even if no connect ever happened.
    session->closeResult();
    if (session->connected)
        SQLEndTran(SQL_HANDLE_DBC, session->database, commitRequested(*message) ? SQL_COMMIT : SQL_ROLLBACK);
    session->disconnect();
    acknowledge(*connection, 0, 0, nullptr, {});
}

void DatabaseGateway::onCancelStatement(Message*, Connection* connection, void* self) {
    auto& gateway = *static_cast<DatabaseGateway*>(self);
    Session* session = connection != nullptr ? gateway.sessionFor(*connection) : nullptr;
    if (session == nullptr)
        return;
    // A cancel with no open result is still acknowledged, with Stop 0.
    const bool stopping = session->result.has_value();
    const std::int32_t identity = stopping ? session->result->identity : 0;
    const std::uint64_t rows = stopping ? session->result->rows : 0;
    const std::string text = stopping ? session->result->text : std::string();
    session->closeResult();
    acknowledge(*connection, identity, rows, nullptr, text, stopping);
}

void DatabaseGateway::onDisconnected(Connection* connection, void* self) {
    auto& gateway = *static_cast<DatabaseGateway*>(self);
    // Erasing the session runs its destructor, which rolls back and disconnects.
    gateway.sessions_.erase(connection);
    gateway.attached_.erase(connection);
}

}  // namespace meridan::messaging
