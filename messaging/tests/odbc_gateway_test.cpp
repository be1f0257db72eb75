// The database gateway against unixODBC with the SQLite driver: a client context sends "DB" messages over a
// DG connection to a context that serves them from a database file.
#include "messaging/database_gateway.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "messaging/context.h"
#include "messaging/dg.h"
#include "test_support.h"
#include "testsupport/files.h"
#include "testsupport/wait.h"

using namespace meridan::messaging;
using meridan::testsupport::eventually;
using meridan::testsupport::writeFile;
using messaging_test::TraceDir;

namespace {

struct ResultSet {
    std::int64_t rows;
    std::string buffer;
    bool last;
};

struct Ack {
    std::int64_t identity = 0, rows = 0, sqlCode = 0;
    std::string sqlErrMsg, statement;
};

// What one request brought back, up to its acknowledgement.
struct Outcome {
    std::vector<std::string> headers;  // "ClassName/QueryName" of each ResultHeader
    std::vector<ResultSet> sets;
    Ack ack;
    std::string csv() const {
        std::string all;
        for (const ResultSet& s : sets)
            all += s.buffer;
        return all;
    }
    std::vector<std::int64_t> setSizes() const {
        std::vector<std::int64_t> sizes;
        for (const ResultSet& s : sets)
            sizes.push_back(s.rows);
        return sizes;
    }
};

class Gateway : public TraceDir {
  protected:
    void SetUp() override {
        TraceDir::SetUp();
        database = "DRIVER=SQLite3;Database=" + (dir() / "sales.db").string();
        const std::string applications = "application Sales {\n  protocol ODBC\n  port 7100\n  database \"" +
                                         database + "\"\n}\napplication Plain {\n  port 7101\n}\n";
        ASSERT_TRUE(writeFile(dir() / "server.def", applications));
        ASSERT_TRUE(writeFile(dir() / "client.def",
                              "application Sales {\n  protocol ODBC\n  port 7100\n}\n"
                              "application Plain {\n  port 7101\n}\n"));
        ASSERT_EQ(server.initialize(true, "gateway", 0, (dir() / "server.def").string()), 1);
        server.addConnectionCallback(CONNECTED, onAccepted, this);
        gateway = std::make_unique<DatabaseGateway>(server);
        ASSERT_EQ(client.initialize(false, "client", 0, (dir() / "client.def").string()), 1);
        for (const char* type : {"ResultHeader", "ResultSet", "AckStatement"})
            client.addTypeHandler("DB", type, ON_RECEIVE, onDbMessage, this);
        client.addTypeHandler("DG", "ReplyClassConnection", ON_RECEIVE, onHandshakeReply, this);
    }
    void TearDown() override {
        gateway.reset();
        client.shutdown();
        server.shutdown();
        TraceDir::TearDown();
    }

    static void onAccepted(Connection* c, void* self) { static_cast<Gateway*>(self)->accepted = c; }
    static void onHandshakeReply(Message*, Connection*, void* self) {
        ++static_cast<Gateway*>(self)->replies;
    }
    static void onDbMessage(Message* m, Connection*, void* self) {
        Outcome& out = static_cast<Gateway*>(self)->current;
        const std::string& type = m->type().name();
        if (type == "ResultHeader") {
            out.headers.push_back(std::string(getText(*m, "ClassName", 1).value_or("")) + "/" +
                                  std::string(getText(*m, "QueryName", 1).value_or("")));
        } else if (type == "ResultSet") {
            out.sets.push_back({getNumber(*m, "RowsNumber", 1).value_or(-1),
                                std::string(getBuffer(*m, "Buffer", 1)->bytes()),
                                getNumber(*m, "LastContext", 1).value_or(0) == 1});
        } else {
            out.ack = {getNumber(*m, "Identity", 1).value_or(0),
                       getNumber(*m, "RowsProcessed", 1).value_or(0), getNumber(*m, "SqlCode", 1).value_or(0),
                       std::string(getText(*m, "SqlErrMsg", 1).value_or("")),
                       std::string(getText(*m, "SqlStatement", 1).value_or(""))};
            ++static_cast<Gateway*>(self)->acks;
        }
    }

    bool pump(const std::function<bool()>& done) {
        return eventually([&] {
            server.poll(1000);
            client.poll(1000);
            return done();
        });
    }

    // A client connection the server has accepted; bound to an application when one is named.
    Connection* open(const char* application = nullptr) {
        accepted = nullptr;
        Connection* c = client.connect("127.0.0.1", server.controlPort(), 30000, true);
        EXPECT_NE(c, nullptr);
        EXPECT_TRUE(pump([&] { return accepted != nullptr; }));
        if (c != nullptr && application != nullptr)
            handshake(*c, application);
        return c;
    }

    void handshake(Connection& c, const char* application) {
        const int before = replies;
        ASSERT_GT(requestBinding(client, c, application), 0);
        ASSERT_TRUE(pump([&] { return replies > before; }));
    }

    // Sends a request and waits for its acknowledgement.
    Outcome run(Connection& c, MessagePtr request) {
        current = {};
        const int before = acks;
        EXPECT_GT(client.send(c, *request), 0);
        EXPECT_TRUE(pump([&] { return acks > before; }));
        return current;
    }

    Outcome update(Connection& c, const std::string& sql, bool commit = true) {
        MessagePtr m = createMessage(c, "DB", "ExecuteUpdate");
        setText(*m, "SqlStatement", 1, sql);
        setNumber(*m, "Commit", 1, commit ? 1 : 0);
        return run(c, std::move(m));
    }

    Outcome query(Connection& c, const std::string& name, const std::string& sql, int every = 0,
                  int maxRows = 0, int identity = 7) {
        MessagePtr m = createMessage(c, "DB", "ExecuteQuery");
        setNumber(*m, "Identity", 1, identity);
        setText(*m, "Name", 1, name);
        setText(*m, "SqlStatement", 1, sql);
        setNumber(*m, "Every", 1, every);
        setNumber(*m, "MaxRows", 1, maxRows);
        return run(c, std::move(m));
    }

    Outcome transaction(Connection& c, const char* type, bool commit) {
        MessagePtr m = createMessage(c, "DB", type);
        setNumber(*m, "Commit", 1, commit ? 1 : 0);
        return run(c, std::move(m));
    }

    // A connection served through an explicit attach, as a host without definition files does it.
    Connection* attached() {
        Connection* c = open();
        EXPECT_EQ(gateway->attach(*accepted, database), 1);
        return c;
    }

    std::vector<std::string> fieldNames(const std::string& typeName) {
        std::vector<std::string> names;
        const MessageType* type = server.registry().findClass("DB")->findType(typeName);
        if (type != nullptr)
            for (const FieldDescriptor& f : type->fields())
                names.push_back(f.name());
        return names;
    }

    MessagingContext server, client;
    std::unique_ptr<DatabaseGateway> gateway;
    std::string database;
    Connection* accepted = nullptr;
    Outcome current;
    int acks = 0, replies = 0;
};

const std::string kItems =
    "INSERT INTO items VALUES (1, 'plain', 'x'), (2, 'a,b', 'say \"hi\"'), (3, 'two\r\nlines', ''),"
    " (4, NULL, 'n'), (5, 'e', NULL), (6, 'last', 'z')";
const std::string kItemsCsv =
    "1,plain,x\r\n2,\"a,b\",\"say \"\"hi\"\"\"\r\n3,\"two\r\nlines\",\"\"\r\n4,,n\r\n5,e,\r\n6,last,z\r\n";

// ---------------------------------------------------------------------------------------------------------
// Results

struct ResultCase {
    const char* label;
    std::string where;
    int every, maxRows;
    std::vector<std::int64_t> sets;
    std::string rows;
};

class Results : public Gateway, public testing::WithParamInterface<ResultCase> {};

TEST_P(Results, ComeAsCsvInSetsOfEveryRows) {
    const ResultCase& p = GetParam();
    Connection* c = attached();
    ASSERT_EQ(update(*c, "CREATE TABLE items (id INTEGER, name TEXT, note TEXT)").ack.sqlCode, 0);
    ASSERT_EQ(update(*c, kItems).ack.rows, 6);

    const std::string sql = "SELECT id, name, note AS remark FROM items" + p.where + " ORDER BY id";
    const Outcome out = query(*c, "Items", sql, p.every, p.maxRows, 31);
    EXPECT_EQ(out.headers, std::vector<std::string>{"DB/Items"});
    EXPECT_EQ(out.setSizes(), p.sets);
    for (std::size_t i = 0; i < out.sets.size(); ++i)
        EXPECT_EQ(out.sets[i].last, i + 1 == out.sets.size()) << "set " << i;
    EXPECT_EQ(out.csv(), "id,name,remark\r\n" + p.rows);
    EXPECT_EQ(out.ack.identity, 31);
    EXPECT_EQ(out.ack.sqlCode, 0);
    EXPECT_EQ(out.ack.rows, std::accumulate(p.sets.begin(), p.sets.end(), std::int64_t{0}));
    // The statement went to the driver as it was sent.
    EXPECT_EQ(out.ack.statement, sql);
    EXPECT_EQ(fieldNames("Items"), (std::vector<std::string>{"id", "name", "remark"}));
}

INSTANTIATE_TEST_SUITE_P(
    Gateway, Results,
    testing::Values(
        ResultCase{"every_2", "", 2, 0, {2, 2, 2}, kItemsCsv},
        ResultCase{"every_4", "", 4, 0, {4, 2}, kItemsCsv},
        ResultCase{"every_0_is_the_default", "", 0, 0, {6}, kItemsCsv},
        ResultCase{"every_exactly_all", "", 6, 0, {6}, kItemsCsv},
        ResultCase{
            "max_rows_through_the_driver", "", 0, 2, {2}, "1,plain,x\r\n2,\"a,b\",\"say \"\"hi\"\"\"\r\n"},
        ResultCase{"max_rows_beyond_the_result", " WHERE id > 4", 1, 10, {1, 1}, "5,e,\r\n6,last,z\r\n"},
        ResultCase{"empty_result", " WHERE id > 99", 5, 0, {0}, ""}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(Gateway, ALargeResultIsSentInBoundedBuffers) {
    Connection* c = attached();
    const std::string sql =
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
        "SELECT i, printf('%0300d', i) AS padded FROM n";
    const Outcome out = query(*c, "Numbers", sql, 100000);
    ASSERT_EQ(out.ack.sqlCode, 0) << out.ack.sqlErrMsg;
    EXPECT_EQ(out.ack.rows, 3000);
    ASSERT_GE(out.sets.size(), 4u);
    std::int64_t rows = 0;
    for (const ResultSet& s : out.sets) {
        EXPECT_LE(s.buffer.size(), DatabaseGateway::kMaxResultBuffer);
        rows += s.rows;
    }
    EXPECT_EQ(rows, 3000);
    // Every row once, in order, across the sets.
    const std::string all = out.csv();
    std::size_t at = all.find("\r\n") + 2;
    for (int i = 1; i <= 3000; ++i) {
        char expected[320];
        std::snprintf(expected, sizeof expected, "%d,%0300d\r\n", i, i);
        ASSERT_EQ(all.compare(at, std::strlen(expected), expected), 0) << "row " << i;
        at += std::strlen(expected);
    }
    EXPECT_EQ(at, all.size());
}

TEST_F(Gateway, AQueryDeclaresItsOwnTypeAgainButNeverAnotherOne) {
    Connection* c = attached();
    EXPECT_EQ(query(*c, "Pair", "SELECT 1 AS one, 2 AS two").ack.sqlCode, 0);
    EXPECT_EQ(fieldNames("Pair"), (std::vector<std::string>{"one", "two"}));
    // The same name with other columns redeclares the gateway's own type.
    EXPECT_EQ(query(*c, "Pair", "SELECT 'x' AS only").csv(), "only\r\nx\r\n");
    EXPECT_EQ(fieldNames("Pair"), std::vector<std::string>{"only"});

    const std::vector<std::string> builtIn = fieldNames("AckStatement");
    for (const char* name : {"ExecuteQuery", "AckStatement", "resultset"}) {
        const Outcome refused = query(*c, name, "SELECT 1 AS Identity");
        EXPECT_TRUE(refused.headers.empty()) << name;
        EXPECT_TRUE(refused.sets.empty()) << name;
        EXPECT_NE(refused.ack.sqlCode, 0) << name;
        EXPECT_NE(refused.ack.sqlErrMsg.find("in use"), std::string::npos) << refused.ack.sqlErrMsg;
    }
    EXPECT_EQ(fieldNames("AckStatement"), builtIn);
    EXPECT_EQ(fieldNames("ExecuteQuery"),
              (std::vector<std::string>{"Identity", "Name", "SqlStatement", "Every", "MaxRows"}));
}

// ---------------------------------------------------------------------------------------------------------
// Errors and transactions

TEST_F(Gateway, FailuresCarryTheDriversDiagnostic) {
    Connection* c = attached();
    struct Case {
        const char* label;
        bool isQuery;
        std::string sql, message;
    };
    for (const Case& k : {Case{"syntax", true, "SELEKT 1", "syntax error"},
                          Case{"missing_table", true, "SELECT * FROM nowhere", "no such table"},
                          Case{"update_of_missing_table", false, "DELETE FROM nowhere", "no such table"}}) {
        const Outcome out = k.isQuery ? query(*c, "Broken", k.sql) : update(*c, k.sql);
        EXPECT_TRUE(out.headers.empty()) << k.label;
        EXPECT_NE(out.ack.sqlCode, 0) << k.label;
        EXPECT_EQ(out.ack.sqlErrMsg.rfind("[", 0), 0u) << k.label << ": " << out.ack.sqlErrMsg;
        EXPECT_NE(out.ack.sqlErrMsg.find(k.message), std::string::npos)
            << k.label << ": " << out.ack.sqlErrMsg;
        EXPECT_EQ(out.ack.statement, k.sql) << k.label;
    }
    // The session goes on after a failure.
    EXPECT_EQ(query(*c, "Fine", "SELECT 5 AS five").csv(), "five\r\n5\r\n");

    // A database that cannot be opened is reported the same way.
    Connection* other = open();
    ASSERT_EQ(gateway->attach(*accepted, "DRIVER=NoSuchDriver;Database=x"), 1);
    const Outcome out = query(*other, "Any", "SELECT 1");
    EXPECT_NE(out.ack.sqlCode, 0);
    EXPECT_EQ(out.ack.sqlErrMsg.rfind("[", 0), 0u) << out.ack.sqlErrMsg;
    EXPECT_NE(out.ack.sqlErrMsg.find("NoSuchDriver"), std::string::npos) << out.ack.sqlErrMsg;
}

TEST_F(Gateway, WorkIsCommittedOnlyWhenAsked) {
    Connection* c = attached();
    ASSERT_EQ(update(*c, "CREATE TABLE t (v INTEGER)").ack.sqlCode, 0);
    const auto count = [&](Connection& on) {
        return query(on, "Count", "SELECT count(*) AS n FROM t").csv();
    };

    EXPECT_EQ(update(*c, "INSERT INTO t VALUES (1)", false).ack.rows, 1);
    EXPECT_EQ(count(*c), "n\r\n1\r\n");
    EXPECT_EQ(transaction(*c, "CommitOrRollback", false).ack.sqlCode, 0);
    EXPECT_EQ(count(*c), "n\r\n0\r\n");

    EXPECT_EQ(update(*c, "INSERT INTO t VALUES (2)", false).ack.sqlCode, 0);
    EXPECT_EQ(transaction(*c, "CommitOrRollback", true).ack.sqlCode, 0);
    EXPECT_EQ(update(*c, "INSERT INTO t VALUES (3)", false).ack.sqlCode, 0);
    // Ending the session without a commit rolls back; the next request opens a new one.
    EXPECT_EQ(transaction(*c, "DisconnectClient", false).ack.sqlCode, 0);
    EXPECT_EQ(count(*c), "n\r\n1\r\n");

    EXPECT_EQ(update(*c, "INSERT INTO t VALUES (4)", false).ack.sqlCode, 0);
    EXPECT_EQ(transaction(*c, "DisconnectClient", true).ack.sqlCode, 0);
    EXPECT_EQ(count(*c), "n\r\n2\r\n");

    // A connection that goes away takes its uncommitted work with it.
    EXPECT_EQ(update(*c, "INSERT INTO t VALUES (5)", false).ack.sqlCode, 0);
    EXPECT_EQ(gateway->sessions(), 1u);
    client.closeConnection(*c);
    ASSERT_TRUE(pump([&] { return gateway->sessions() == 0; }));
    Connection* next = attached();
    EXPECT_EQ(count(*next), "n\r\n2\r\n");
}

// ---------------------------------------------------------------------------------------------------------
// Which connections are served

TEST_F(Gateway, ServesOnlyConnectionsBoundToADatabaseApplication) {
    // Unbound: the request is left alone. The handshake that follows is answered, so by then the request
    // has been seen.
    Connection* c = open();
    MessagePtr early = createMessage(*c, "DB", "ExecuteUpdate");
    setText(*early, "SqlStatement", 1, "CREATE TABLE early (v INTEGER)");
    ASSERT_GT(client.send(*c, *early), 0);
    handshake(*c, "Sales");
    EXPECT_EQ(acks, 0);

    // Bound to the database application: served from its connection string.
    EXPECT_EQ(update(*c, "CREATE TABLE t (v INTEGER)").ack.sqlCode, 0);
    EXPECT_EQ(query(*c, "Tables", "SELECT name FROM sqlite_master ORDER BY name").csv(), "name\r\nt\r\n");

    // Bound to an application of another protocol: left alone too.
    Connection* plain = open("Plain");
    MessagePtr ignored = createMessage(*plain, "DB", "ExecuteUpdate");
    setText(*ignored, "SqlStatement", 1, "DROP TABLE t");
    ASSERT_GT(client.send(*plain, *ignored), 0);
    handshake(*plain, "Sales");  // refused on a bound connection, but answered
    EXPECT_EQ(acks, 2);
    EXPECT_EQ(query(*c, "Tables", "SELECT name FROM sqlite_master ORDER BY name").csv(), "name\r\nt\r\n");
    EXPECT_EQ(gateway->sessions(), 1u);
}

}  // namespace
