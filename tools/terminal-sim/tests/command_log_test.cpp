/*
 * Checks that CommandLog writes each recorded text as one line. Line breaks inside a text are
 * written as \n and \r escapes, an empty text gives an empty line, and reopening the same path
 * appends. A folder path leaves the log closed, with an error that names the path.
 */
#include "termsim/run.h"

#include <gtest/gtest.h>

#include "platform/textfile.h"
#include "test_support.h"

namespace meridan::termsim {
namespace {

TEST(CommandLog, OneLinePerTextExactlyAsReceived) {
    test::TempDir dir;
    const auto path = dir.path() / "experts/files/received.log";
    {
        CommandLog log(path);
        ASSERT_TRUE(log.isOpen()) << log.error();
        EXPECT_TRUE(log.record("*BUY -1 = [0.05 20 40 ]*"));
        EXPECT_TRUE(log.record("*GET_NEWS *"));
        EXPECT_TRUE(log.record("*odd\ntext\r*"));
        EXPECT_TRUE(log.record(""));
    }
    {
        // A second run appends.
        CommandLog log(path);
        EXPECT_TRUE(log.record("*SET_PROPERTIES *"));
    }
    EXPECT_EQ(textfile::readBytes(path),
              "*BUY -1 = [0.05 20 40 ]*\n*GET_NEWS *\n*odd\\ntext\\r*\n\n*SET_PROPERTIES *\n");
}

TEST(CommandLog, SaysWhyItCannotOpen) {
    test::TempDir dir;
    const CommandLog log(dir.path());  // a folder
    EXPECT_FALSE(log.isOpen());
    EXPECT_NE(log.error().find(dir.path().string()), std::string::npos);
}

}  // namespace
}  // namespace meridan::termsim
