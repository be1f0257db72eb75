/*
 * Tests StopRequests, which turns SIGTERM and SIGINT into stopRequested signals that carry the
 * signal number and are delivered in the Qt event loop. The suite builds one QCoreApplication
 * shared by all its tests. argc and argv are static because the application keeps referring to
 * them after construction.
 */
#include "platform/stop_requests.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>

#include <signal.h>

#include <memory>

namespace {

using meridan::StopRequests;

class StopRequestsTest : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "stop_requests_test";
        static char* argv[] = {name, nullptr};
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    static void TearDownTestSuite() { app.reset(); }

    static std::unique_ptr<QCoreApplication> app;
};
std::unique_ptr<QCoreApplication> StopRequestsTest::app;

// Passing a null new action only queries the installed handler and leaves it unchanged.
sighandler_t currentHandler(int number) {
    struct sigaction now = {};
    ::sigaction(number, nullptr, &now);
    return now.sa_handler;
}

TEST_F(StopRequestsTest, TermAndIntArriveInTheEventLoopInTheirOrder) {
    StopRequests stops;
    ASSERT_TRUE(stops.active());
    QSignalSpy spy(&stops, &StopRequests::stopRequested);
    ASSERT_EQ(::raise(SIGTERM), 0);
    ASSERT_EQ(::raise(SIGINT), 0);
    ASSERT_EQ(::raise(SIGTERM), 0);
    // Each wait runs the event loop for up to ten seconds. The loop ends once three signals have
    // arrived or one wait times out.
    while (spy.count() < 3 && spy.wait(10000)) {
    }
    ASSERT_EQ(spy.count(), 3);
    EXPECT_EQ(spy[0][0].toInt(), SIGTERM);
    EXPECT_EQ(spy[1][0].toInt(), SIGINT);
    EXPECT_EQ(spy[2][0].toInt(), SIGTERM);
}

// Only the first instance takes the signals. Destroying it restores the handlers that were
// installed before, so a later instance can take them again.
TEST_F(StopRequestsTest, OneAtATimeAndTheEarlierHandlersComeBack) {
    const sighandler_t termBefore = currentHandler(SIGTERM);
    const sighandler_t intBefore = currentHandler(SIGINT);
    {
        StopRequests first;
        StopRequests second;
        EXPECT_TRUE(first.active());
        EXPECT_FALSE(second.active()) << "the signals belong to the first one";
        EXPECT_NE(currentHandler(SIGTERM), termBefore);
        EXPECT_NE(currentHandler(SIGINT), intBefore);
    }
    EXPECT_EQ(currentHandler(SIGTERM), termBefore);
    EXPECT_EQ(currentHandler(SIGINT), intBefore);
    StopRequests again;
    EXPECT_TRUE(again.active()) << "free again once the first one has gone";
}

}  // namespace
