/*
 * Tests the one-program-at-a-time mechanism: how requests are framed and parsed, and how a
 * SingleInstance object in this process and copies of a helper program started as child processes
 * decide which one is primary and pass open and new requests to it. The primary's requests arrive
 * by Qt signal, so every test that waits on a child or a thread keeps this process's event loop
 * turning with bounded polling loops. Each test gets its own temporary folder for the socket and
 * lock, while the key stays the same.
 */
#include "platform/single_instance.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QLocalSocket>
#include <QTemporaryDir>

#include <signal.h>

#include <memory>
#include <thread>

#include "testsupport/process.h"

using meridan::InstanceRequest;
using meridan::testsupport::ChildOptions;
using meridan::testsupport::ChildProcess;
using meridan::SingleInstance;
using Role = SingleInstance::Role;

namespace {

// One row of the codec table: the bytes that follow the frame header, and the request they must
// decode to, or nullopt when decode must refuse them.
struct CodecCase {
    const char* label;
    QByteArray payload;
    std::optional<InstanceRequest> request;
};

// Lets gtest name a failing row by its label instead of dumping its bytes.
void PrintTo(const CodecCase& c, std::ostream* os) {
    *os << c.label;
}

class RequestCodec : public testing::TestWithParam<CodecCase> {};

TEST_P(RequestCodec, DecodesOnlyTheTwoForms) {
    const auto& c = GetParam();
    EXPECT_EQ(InstanceRequest::decode(c.payload), c.request);
    // Only accepted payloads are encoded back. The frame is a four-byte header followed by the
    // unchanged payload, and the fourth header byte must hold the low byte of the payload length,
    // so "NEW" gives a seven-byte frame whose byte 3 equals 3.
    if (c.request) {
        const QByteArray frame = c.request->encode();
        ASSERT_EQ(frame.size(), 4 + c.payload.size());
        EXPECT_EQ(frame.mid(4), c.payload);
        EXPECT_EQ(static_cast<unsigned char>(frame[3]), static_cast<unsigned char>(c.payload.size() & 0xff));
    }
}

// The rejected rows pin down the exact grammar: verbs in upper case only, nothing after NEW, OPEN
// needs a space and a non-empty name, and an embedded NUL spoils the whole payload; names with
// spaces and UTF-8 letters pass through whole.
INSTANTIATE_TEST_SUITE_P(
    Table, RequestCodec,
    testing::Values(CodecCase{"new", "NEW", InstanceRequest{InstanceRequest::Kind::New, {}}},
                    CodecCase{"open", "OPEN /home/t/R_A.cpp",
                              InstanceRequest{InstanceRequest::Kind::Open, "/home/t/R_A.cpp"}},
                    CodecCase{"open_spaces_utf8", "OPEN /t/a b \xc3\xbc.csv",
                              InstanceRequest{InstanceRequest::Kind::Open,
                                              QString::fromUtf8("/t/a b \xc3\xbc.csv")}},
                    CodecCase{"empty", "", std::nullopt}, CodecCase{"lower_case", "new", std::nullopt},
                    CodecCase{"new_with_more", "NEW ", std::nullopt},
                    CodecCase{"open_without_name", "OPEN ", std::nullopt},
                    CodecCase{"open_without_space", "OPEN", std::nullopt},
                    CodecCase{"embedded_nul", QByteArray("OPEN a\0b", 8), std::nullopt},
                    CodecCase{"other_verb", "DELETE /x", std::nullopt}),
    [](const auto& info) { return std::string(info.param.label); });

class SingleInstanceTest : public testing::Test {
  protected:
    // A QCoreApplication is needed for the local sockets and signals; argc and argv are static
    // because Qt keeps using them for as long as the application object lives.
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "platform_single_instance_tests";
        static char* argv[] = {name, nullptr};
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    static void TearDownTestSuite() { app.reset(); }
    // An invalid temporary folder would leave the socket and lock paths meaningless, so the test
    // stops there.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    // Another copy of the program, in a process of its own.
    std::unique_ptr<ChildProcess> startCopy(const std::vector<std::string>& request) {
        // The helper reads DIR KEY and then the request words, so using the same folder and key
        // makes it compete with the SingleInstance objects in this test.
        std::vector<std::string> argv{MERIDAN_SINGLE_INSTANCE_HELPER, dir.path().toStdString(), key.toStdString()};
        argv.insert(argv.end(), request.begin(), request.end());
        ChildOptions options;
        // Standard output is piped so readLine can see the role and the requests the helper
        // prints.
        options.pipeStdout = true;
        return std::make_unique<ChildProcess>(argv, options);
    }
    // A missing line becomes a readable placeholder, so a failed comparison shows "<nothing>"
    // against the expected text.
    static std::string readLine(ChildProcess& process) { return process.readLine().value_or("<nothing>"); }
    // Runs our event loop until the other copy has ended; its exit code.
    static int runUntilFinished(ChildProcess& process) {
        // Events must be processed while the child runs, since the child's forward only completes
        // when the primary in this process accepts it; a child still running after 30 s yields -1.
        QDeadlineTimer deadline(30000);
        while (process.running() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return process.wait(std::chrono::milliseconds(0)).value_or(-1);
    }
    // Same bounded polling, for work that lands in this process, such as requestReceived arriving
    // after the sender has already exited.
    static void processEventsUntil(const std::function<bool()>& done) {
        QDeadlineTimer deadline(30000);
        while (!done() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }

    static std::unique_ptr<QCoreApplication> app;
    QTemporaryDir dir;
    const QString key = QStringLiteral("meridan-test");
};
std::unique_ptr<QCoreApplication> SingleInstanceTest::app;

TEST_F(SingleInstanceTest, SecondProgramForwardsItsRequestToTheFirstAndExits) {
    SingleInstance first(key, dir.path());
    std::vector<InstanceRequest> received;
    QObject::connect(&first, &SingleInstance::requestReceived,
                     [&](const InstanceRequest& r) { received.push_back(r); });
    // The object must be primary before any copy starts, or the copies would compete for the role
    // among themselves.
    ASSERT_EQ(first.start(InstanceRequest{}), Role::Primary);

    auto second = startCopy({"open", "/data/MR_Engines.csv"});
    // The helper's exit code is its role, so Forwarded means it handed its request over and quit
    // instead of staying on.
    EXPECT_EQ(runUntilFinished(*second), static_cast<int>(Role::Forwarded));
    EXPECT_EQ(readLine(*second), "forwarded");
    // The signal may not have been emitted yet when the child exits, so the test waits for it
    // instead of checking at once.
    processEventsUntil([&] { return !received.empty(); });
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0], (InstanceRequest{InstanceRequest::Kind::Open, "/data/MR_Engines.csv"}));

    auto third = startCopy({"new"});
    EXPECT_EQ(runUntilFinished(*third), static_cast<int>(Role::Forwarded));
    processEventsUntil([&] { return received.size() > 1; });
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[1].kind, InstanceRequest::Kind::New);
}

TEST_F(SingleInstanceTest, LaterCopyFindsTheRunningProgram) {
    auto running = startCopy({"new", "hold"});
    // Reading "primary" waits until the held copy owns the socket; starting the in-process object
    // earlier could make that object the primary instead.
    ASSERT_EQ(readLine(*running), "primary");

    SingleInstance later(key, dir.path());
    EXPECT_EQ(later.start(InstanceRequest{InstanceRequest::Kind::Open, "x.csv"}), Role::Forwarded);
    // The held copy prints each request it receives, which shows that the forwarded request
    // arrived intact.
    EXPECT_EQ(readLine(*running), "received open x.csv");
    running->stop();
}

TEST_F(SingleInstanceTest, CrashedFirstCopyLeavesNothingThatBlocksTheNext) {
    auto crashed = startCopy({"new", "hold"});
    ASSERT_EQ(readLine(*crashed), "primary");
    crashed->signal(SIGKILL);  // no clean-up of the socket file
    crashed->wait(std::chrono::seconds(30));

    SingleInstance next(key, dir.path());
    // Confirms that the stale socket file really exists, so the Primary result below shows start
    // coping with leftovers rather than finding a clean folder.
    ASSERT_TRUE(QFileInfo::exists(next.socketPath())) << "the crash left its socket behind";
    ASSERT_EQ(next.start(InstanceRequest{}), Role::Primary);

    bool received = false;
    QObject::connect(&next, &SingleInstance::requestReceived,
                     [&](const InstanceRequest&) { received = true; });
    auto later = startCopy({"new"});
    EXPECT_EQ(runUntilFinished(*later), static_cast<int>(Role::Forwarded));
    processEventsUntil([&] { return received; });
    EXPECT_TRUE(received);
}

TEST_F(SingleInstanceTest, TwoObjectsInOneProcess) {
    SingleInstance first(key, dir.path());
    ASSERT_EQ(first.start(InstanceRequest{}), Role::Primary);
    // Calling start again on an object that is already primary must keep it primary and not make
    // it forward to itself.
    EXPECT_EQ(first.start(InstanceRequest{}), Role::Primary) << "asking again changes nothing";
    std::vector<InstanceRequest> received;
    QObject::connect(&first, &SingleInstance::requestReceived,
                     [&](const InstanceRequest& r) { received.push_back(r); });

    // The second one blocks while it forwards, so the first one's event loop runs here meanwhile.
    std::atomic<int> role{-1};
    // The second start runs on its own thread; role stays -1 until it returns, which is how the
    // loop below tells a finished forward from one still in progress.
    std::thread other([&] {
        SingleInstance second(key, dir.path());
        role = static_cast<int>(second.start(InstanceRequest{InstanceRequest::Kind::Open, "b.csv"}));
    });
    processEventsUntil([&] { return role.load() >= 0 && !received.empty(); });
    // Joined only after the loop, because the forward cannot complete unless this thread processes
    // the first object's events.
    other.join();
    EXPECT_EQ(role.load(), static_cast<int>(Role::Forwarded));
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].fileName, "b.csv");
}

TEST_F(SingleInstanceTest, MisbehavingClientsDoNotStopRealRequests) {
    SingleInstance first(key, dir.path());
    ASSERT_EQ(first.start(InstanceRequest{}), Role::Primary);
    std::vector<InstanceRequest> received;
    QObject::connect(&first, &SingleInstance::requestReceived,
                     [&](const InstanceRequest& r) { received.push_back(r); });

    QLocalSocket silent;  // connects and never says anything
    silent.connectToServer(first.socketPath());
    QLocalSocket oversized;  // announces more than any request may hold
    oversized.connectToServer(first.socketPath());
    oversized.write(QByteArray("\xff\xff\xff\xff", 4) + "OPEN x");
    QLocalSocket garbage;  // a complete frame that is no request
    garbage.connectToServer(first.socketPath());
    garbage.write(QByteArray("\0\0\0\5HELLO", 9));
    // All three are connected before the real request is sent, so the primary is already holding
    // them while it serves the child.
    ASSERT_TRUE(silent.waitForConnected(5000) && oversized.waitForConnected(5000) &&
                garbage.waitForConnected(5000));

    auto later = startCopy({"open", "ok.csv"});
    EXPECT_EQ(runUntilFinished(*later), static_cast<int>(Role::Forwarded));
    processEventsUntil([&] { return !received.empty(); });
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].fileName, "ok.csv");
    // The two bad clients are dropped asynchronously; waiting until both are disconnected, up to
    // 30 s, keeps the checks below from racing.
    processEventsUntil([&] {
        return oversized.state() == QLocalSocket::UnconnectedState &&
               garbage.state() == QLocalSocket::UnconnectedState;
    });
    EXPECT_EQ(oversized.state(), QLocalSocket::UnconnectedState) << "dropped by the first copy";
    EXPECT_EQ(garbage.state(), QLocalSocket::UnconnectedState) << "dropped by the first copy";
    // Dropped for what they sent, not for the time limit that ends the silent one.
    EXPECT_EQ(silent.state(), QLocalSocket::ConnectedState);
}

TEST_F(SingleInstanceTest, SocketIsForItsOwnerOnly) {
    SingleInstance first(key, dir.path());
    ASSERT_EQ(first.start(InstanceRequest{}), Role::Primary);
    const QFileInfo socket(first.socketPath());
    ASSERT_TRUE(socket.exists());
    // The socket must allow neither reading nor writing by group or others; the lock file only has
    // to be unwritable by them.
    EXPECT_FALSE(socket.permissions() & (QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                         QFileDevice::ReadOther | QFileDevice::WriteOther));
    const QFileInfo lock(first.lockPath());
    EXPECT_FALSE(lock.permissions() & (QFileDevice::WriteGroup | QFileDevice::WriteOther));
}

TEST_F(SingleInstanceTest, UnusableFolderIsAFailure) {
    // A plain file named "file" means the folder "file/below" cannot be created, which must give
    // Failed rather than Primary.
    QFile blocker(dir.filePath("file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    SingleInstance instance(key, dir.filePath("file/below"));
    EXPECT_EQ(instance.start(InstanceRequest{}), Role::Failed);
}

}  // namespace
