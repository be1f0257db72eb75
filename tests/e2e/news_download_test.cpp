// The panel's news downloads against a real HTTP server (Python's http.server in a
// process of its own), which records every request exactly as it arrived.
#include "panel/ui/news_downloads.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "panel/panel_model.h"
#include "testsupport/process.h"

using namespace meridan::panel;
using namespace meridan::panel::ui;

namespace {

// Returns "<missing>" when the file cannot be opened, so a comparison with expected content fails
// showing that marker rather than passing as if the file were empty.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

class NewsServer {
  public:
    // The server script gets the folder it serves and the log it appends each request to, and
    // prints its port as its first line on stdout.
    NewsServer()
        : process_({"/usr/bin/python3", NEWS_SERVER, root_.filePath("www").toStdString(),
                    root_.filePath("requests.log").toStdString()},
                   meridan::testsupport::ChildOptions{.pipeStdout = true}) {
        QDir(root_.path()).mkpath("www/news");
        // Without a line the port stays 0, which each test catches with ASSERT_GT before it
        // downloads.
        port_ = std::stoi(process_.readLine().value_or("0"));
    }
    int port() const { return port_; }
    void publish(const QString& name, const QByteArray& content) {
        QFile file(root_.filePath("www/news/" + name));
        // A short write only marks the test failed and lets it go on, so the later checks show
        // what the download did.
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
            ADD_FAILURE() << "cannot publish " << name.toStdString();
    }
    QByteArray requests() const { return readFile(root_.filePath("requests.log")); }

  private:
    // Declared before process_ so that it exists when process_'s initializer asks it for paths.
    QTemporaryDir root_;
    meridan::testsupport::ChildProcess process_;
    int port_ = 0;
};

// The panel's news downloads, their server given by address and port.
class NewsDownload : public ::testing::Test {
  protected:
    NewsDownload() {
        NewsServerSettings settings;
        settings.host = "127.0.0.1:" + std::to_string(server.port());
        // Kept in an optional so it is built in the body, once the server's port is known for the
        // settings.
        downloads.emplace(settings, trace);
        QObject::connect(
            &*downloads, &NewsDownloads::finished,
            [this](const QString&, meridan::news::Outcome outcome) { outcomes.push_back(outcome); });
        // The downloads write into experts/files below the terminal folder given to download().
        QDir(terminal.path()).mkpath("experts/files");
    }

    // Starts a download and runs the event loop until it has ended.
    std::optional<meridan::news::Outcome> download(const std::string& fileName) {
        // Counting outcomes first tells this download's finished signal from earlier ones on the
        // same object.
        const std::size_t before = outcomes.size();
        downloads->download(terminal.path().toStdString(), fileName);
        // Gives up after 60 s with nullopt, which compares unequal to every Outcome.
        if (!QTest::qWaitFor([&] { return outcomes.size() > before; }, 60000))
            return std::nullopt;
        return outcomes.back();
    }
    QString written(const QString& fileName) const { return terminal.filePath("experts/files/" + fileName); }

    NewsServer server;
    MemoryTrace trace;
    std::optional<NewsDownloads> downloads;
    std::vector<meridan::news::Outcome> outcomes;
    QTemporaryDir terminal;
};

using meridan::news::Outcome;

TEST_F(NewsDownload, AsksForTheFileWithTheServersRequestLineAndWritesItInTextMode) {
    ASSERT_GT(server.port(), 0);
    server.publish("today.txt", "ECB 13:45\nNFP 14:30\n");
    EXPECT_EQ(download("today.txt"), Outcome::Written);
    // The request line has two spaces before the version, and Host carries the address without the
    // port.
    EXPECT_EQ(server.requests(),
              "GET /news/today.txt  HTTP/1.1\r\nConnection: close\r\nHost: 127.0.0.1\r\n\r\n");
    // Each "\n" from the server is written as "\r\n".
    EXPECT_EQ(readFile(written("today.txt")), "ECB 13:45\r\nNFP 14:30\r\n");

    // A later download replaces the file whole.
    server.publish("today.txt", "none\n");
    EXPECT_EQ(download("today.txt"), Outcome::Written);
    EXPECT_EQ(readFile(written("today.txt")), "none\r\n");
    // A successful download leaves no trace line.
    EXPECT_TRUE(trace.lines().empty());
}

TEST_F(NewsDownload, AnErrorPageIsStoredLikeAnAnswer) {
    ASSERT_GT(server.port(), 0);
    // The server's 404 page counts as an answer and is written like any file.
    EXPECT_EQ(download("missing.txt"), Outcome::Written);
    const QByteArray page = readFile(written("missing.txt"));
    EXPECT_TRUE(page.contains("404")) << page.toStdString();
    EXPECT_TRUE(page.contains("\r\n")) << "written in text mode";
}

TEST_F(NewsDownload, AFileThatCannotBeWrittenIsTraced) {
    ASSERT_GT(server.port(), 0);
    server.publish("today.txt", "ECB 13:45\n");
    // With the folder gone, the write has nowhere to go.
    ASSERT_TRUE(QDir(terminal.filePath("experts/files")).removeRecursively());
    EXPECT_EQ(download("today.txt"), Outcome::WriteFailed);
    EXPECT_FALSE(QFile::exists(written("today.txt")));
    EXPECT_TRUE(trace.contains("DOWNLOAD: today.txt: the file could not be written"));
    // The exchange itself took place.
    EXPECT_TRUE(server.requests().startsWith("GET /news/today.txt  HTTP/1.1\r\n"));
}

}  // namespace
