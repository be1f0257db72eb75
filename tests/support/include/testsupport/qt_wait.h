#pragma once
// Waiting checks for GoogleTest tests of Qt code: the event loop runs until the condition holds or the time
// is up, then the condition is asserted. (QTest's QTRY_ macros would only return from a GoogleTest body,
// which then passes.) Needs Qt6::Test.
#include <QTest>

#include <gtest/gtest.h>

#define WAIT_TRUE(expr, ms)                                                   \
    do {                                                                      \
        (void)QTest::qWaitFor([&] { return static_cast<bool>(expr); }, (ms)); \
        ASSERT_TRUE(expr) << "waited " << (ms) << " ms for " #expr;           \
    } while (0)

#define WAIT_EQ(actual, expected, ms)                                        \
    do {                                                                     \
        (void)QTest::qWaitFor([&] { return (actual) == (expected); }, (ms)); \
        ASSERT_EQ(actual, expected);                                         \
    } while (0)
