/*
 * Integration tests that build a full CMainDialog whose MessagingTerminalLink listens on the ports
 * listed in a temporary home, then drive it through Peer objects acting as terminals over loopback
 * sockets. The fixture fills a MainDialogSetup with the trace, announcements, link and a
 * message-box hook before constructing the window, because the setup is moved into it. A second
 * group tests NewsDownloads against Python's HTTP server run as a child process, a socket that
 * listens but never answers, and a port with nothing listening.
 */
#include "panel/ui/messaging_link.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>

#include "controls/controlid.h"
#include "controls/listctrlex.h"
#include "messaging/context.h"
#include "panel/ui/ids.h"
#include "panel/ui/news_downloads.h"
#include "terminal_peer.h"
#include "ui_test_support.h"

namespace {

using namespace meridan::panel;
using namespace meridan::panel::ui;
using namespace meridan::panel::ui::testing_support;
using meridan::controls::findControl;
namespace ids = meridan::panel::ui::ids;

class TerminalLink : public ::testing::Test {
  protected:
    // ports is declared before home, so it is initialised first and its values can go into home's
    // "name,port" entries.
    TerminalLink()
        : ports{freePort(), freePort()},
          home({"T1," + std::to_string(ports[0]), "T2," + std::to_string(ports[1])}) {
        // A raw pointer is kept because the unique_ptr is moved into setup, leaving the test no
        // other handle on the link.
        auto real = std::make_unique<MessagingTerminalLink>();
        link = real.get();
        MainDialogSetup setup;
        setup.home = home.path();
        setup.trace = &trace;
        setup.link = std::move(real);
        setup.announcements = &sounds;
        // Records each box's title and text in boxes.
        setup.messageBox = [this](QWidget*, const QString& title, const QString& text) {
            boxes.push_back({title, text});
        };
        window = std::make_unique<CMainDialog>(std::move(setup));
        window->show();
    }

    QString status(std::size_t page) { return window->page(page)->statusLine()->text(); }
    QTabWidget* tabs() { return findControl<QTabWidget>(window.get(), ids::kTabControl); }

    std::array<int, 2> ports;
    TempHome home;
    MemoryTrace trace;
    RecordingAnnouncements sounds;
    std::vector<Box> boxes;
    MessagingTerminalLink* link = nullptr;
    // Declared last, so the window is destroyed first, before the trace, sounds and boxes it was
    // given pointers to.
    std::unique_ptr<CMainDialog> window;
};

TEST_F(TerminalLink, ListensOnEveryEntryPort) {
    ASSERT_GT(ports[0], 0);
    // listeningPort takes the entry index, in the order the home lists the terminals.
    EXPECT_EQ(link->listeningPort(0), ports[0]);
    EXPECT_EQ(link->listeningPort(1), ports[1]);
}

// A connection on the second port updates page 1's status and selects tab 1, while page 0's status
// stays empty; after the peer closes, the status reads "Not Connected" and tab 1 stays selected.
TEST_F(TerminalLink, ConnectionOnTheSecondPortBindsPageTwoAndItsCloseShowsNotConnected) {
    Peer terminal;
    ASSERT_TRUE(terminal.started());
    ASSERT_EQ(terminal.connectTo(ports[1]), "connected");
    WAIT_EQ(status(1), QString("T2 Connected"), 10000);
    EXPECT_EQ(tabs()->currentIndex(), 1);
    EXPECT_EQ(status(0), "");

    ASSERT_EQ(terminal.command("close"), "closed");
    WAIT_EQ(status(1), QString("Not Connected"), 10000);
    EXPECT_EQ(tabs()->currentIndex(), 1);
}

TEST_F(TerminalLink, OnlyTheSelectedTerminalIsListenedTo) {
    Peer first;
    Peer second;
    ASSERT_EQ(first.connectTo(ports[0]), "connected");
    WAIT_EQ(status(0), QString("T1 Connected"), 10000);
    ASSERT_EQ(second.connectTo(ports[1]), "connected");
    WAIT_EQ(status(1), QString("T2 Connected"), 10000);
    ASSERT_EQ(tabs()->currentIndex(), 1);

    // T1's tab is not selected: its text is dropped; T2's is shown.
    ASSERT_EQ(first.send("*NEWS Description = [from T1] *"), "sent");
    ASSERT_EQ(second.send("*NEWS Description = [from T2] *"), "sent");
    WAIT_EQ(status(1), QString("from T2"), 10000);
    // Once a later text of T2 is shown, T1's earlier one has been read (and dropped) too.
    ASSERT_EQ(second.send("*NEWS Description = [again from T2] *"), "sent");
    WAIT_EQ(status(1), QString("again from T2"), 10000);
    // Page 0 still shows its connect text, so T1's description never reached it.
    EXPECT_EQ(status(0), "T1 Connected");
}

TEST_F(TerminalLink, CommandsFromTheWindowArriveByteForByte) {
    Peer terminal;
    ASSERT_EQ(terminal.connectTo(ports[0]), "connected");
    WAIT_EQ(status(0), QString("T1 Connected"), 10000);

    QTest::mouseClick(findControl<QPushButton>(window.get(), ids::kNextNews), Qt::LeftButton);
    // Each command ends in a NUL byte; the length 12 keeps it, since a literal containing "\0"
    // would otherwise end there.
    EXPECT_EQ(terminal.receive(), std::string("*GET_NEWS *\0", 12));
    QTest::mouseClick(findControl<QWidget>(window.get(), ids::kChartPivotsMN), Qt::LeftButton);
    EXPECT_EQ(terminal.receive(), std::string("*SET_PROPERTIES GraphicPivotM1 = [true] *") + '\0');

    // A snapshot from the terminal, then a session command from the page's menu.
    ASSERT_EQ(terminal.send("*ENGINE Session = [7] StartDate = [1700000000] Engine = [2] "
                            "Property = [0000000000001102005000010010006] Engine = [-1] Profit = [5] *"),
              "sent");
    auto* list = window->page(0)->sessionList();
    WAIT_EQ(list->rowCount(), 1, 10000);
    list->selectRow(0);
    window->page(0)->runMenuCommand(ids::kMenuEnd);
    EXPECT_EQ(terminal.receive(), std::string("*EXITSESSION 7 = [-1] *") + '\0');
}

TEST_F(TerminalLink, ClosingTheWindowClosesTheTerminalConnections) {
    Peer terminal;
    ASSERT_EQ(terminal.connectTo(ports[0]), "connected");
    WAIT_EQ(status(0), QString("T1 Connected"), 10000);
    // The status is checked with no wait, so closing updates it before close returns.
    window->close();
    EXPECT_EQ(status(0), "Not Connected");
    EXPECT_EQ(terminal.receive(), "eof");
    EXPECT_FALSE(link->context().isInitialized());
}

// With two entries on one port only the first binds; the second has no listening port, and a
// connection shows on page 0 as "A Connected".
TEST(TerminalLinkPorts, EntriesSharingAPortBindToTheEarlierOne) {
    const int port = freePort();
    TempHome home({"A," + std::to_string(port), "B," + std::to_string(port)});
    MemoryTrace trace;
    auto real = std::make_unique<MessagingTerminalLink>();
    MessagingTerminalLink* link = real.get();
    MainDialogSetup setup;
    setup.home = home.path();
    setup.trace = &trace;
    setup.link = std::move(real);
    setup.messageBox = [](QWidget*, const QString&, const QString&) {};
    CMainDialog window(std::move(setup));
    window.show();
    EXPECT_EQ(link->listeningPort(0), port);
    EXPECT_FALSE(link->listeningPort(1).has_value()) << "the port is taken by the first entry";
    Peer terminal;
    ASSERT_EQ(terminal.connectTo(port), "connected");
    WAIT_EQ(window.page(0)->statusLine()->text(), QString("A Connected"), 10000);
    EXPECT_EQ(window.page(1)->statusLine()->text(), "");
}

}  // namespace

namespace {

// A news server: Python's own HTTP server on a loopback port, serving <root>/news/.
class NewsServer {
  public:
    // root_ is declared before port_ and process_, so its path exists when the server's arguments
    // are built; waitForListening holds the constructor until the port accepts connections.
    NewsServer()
        : port_(freePort()),
          process_({"/usr/bin/python3", "-m", "http.server", std::to_string(port_), "--bind", "127.0.0.1",
                    "--directory", root_.path().toStdString()}) {
        QDir(root_.path()).mkpath("news");
        meridan::testsupport::waitForListening(port_);
    }
    int port() const { return port_; }
    // Does nothing if the file cannot be opened, leaving the server without it.
    void publish(const QString& name, const QByteArray& content) {
        QFile file(root_.filePath("news/" + name));
        if (file.open(QIODevice::WriteOnly))
            file.write(content);
    }

  private:
    QTemporaryDir root_;
    int port_;
    meridan::testsupport::ChildProcess process_;
};

QByteArray readAll(const QString& path) {
    QFile file(path);
    // An unreadable file yields "<missing>", which no expected content in these tests matches.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Page 0's terminalPath is set to the temporary folder before the DOWNLOAD message, and the file
// lands under its experts/files; the page then records the file name as newsFile.
TEST(NewsDownload, TheTerminalsDownloadRequestFetchesTheFileIntoItsFolder) {
    NewsServer server;
    server.publish("today.txt", "ECB 13:45\nNFP 14:30\n");
    QTemporaryDir terminal;
    QDir(terminal.path()).mkpath("experts/files");
    const int port = freePort();
    TempHome home({"T1," + std::to_string(port)});
    MemoryTrace trace;
    NewsServerSettings news;
    news.host = "127.0.0.1:" + std::to_string(server.port());
    MainDialogSetup setup;
    setup.home = home.path();
    setup.trace = &trace;
    setup.link = std::make_unique<MessagingTerminalLink>();
    setup.news = std::make_unique<NewsDownloads>(news, trace);
    setup.messageBox = [](QWidget*, const QString&, const QString&) {};
    CMainDialog window(std::move(setup));
    window.show();

    Peer peer;
    ASSERT_EQ(peer.connectTo(port), "connected");
    WAIT_EQ(window.page(0)->statusLine()->text(), QString("T1 Connected"), 10000);
    window.model().page(0).info.terminalPath = terminal.path().toStdString();
    ASSERT_EQ(peer.send("*DOWNLOAD file = [today.txt] *"), "sent");
    const QString written = terminal.filePath("experts/files/today.txt");
    WAIT_TRUE(QFile::exists(written), 10000);
    // Written in text mode: every line feed as carriage return and line feed.
    WAIT_EQ(readAll(written), QByteArray("ECB 13:45\r\nNFP 14:30\r\n"), 5000);
    EXPECT_EQ(window.model().page(0).newsFile, "today.txt");
}

// A loopback port whose connections the system takes and nobody ever answers.
class SilentServer {
  public:
    // The zeroed address asks the system for any free loopback port; listen lets the system
    // complete connections though nothing ever accepts them, and getsockname reads the chosen
    // port. If any step fails, port_ stays 0, which the test rejects.
    SilentServer() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            ::listen(fd_, 8) == 0 && ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            port_ = ntohs(address.sin_port);
    }
    // Closing the descriptor stops the listening.
    ~SilentServer() { ::close(fd_); }
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;
    int port() const { return port_; }

  private:
    int fd_;
    int port_ = 0;
};

// While the download waits (running() is 1), the second terminal is still connected and its text
// shown, and the trace has no DOWNLOAD entry; only after the 8 second answer limit does running()
// fall to 0, with a trace line and no file.
TEST(NewsDownload, ASilentServerLeavesThePanelServingItsTerminalsUntilTheTimeLimitEndsTheDownload) {
    SilentServer silent;
    ASSERT_GT(silent.port(), 0);
    QTemporaryDir terminal;
    QDir(terminal.path()).mkpath("experts/files");
    const std::array<int, 2> ports{freePort(), freePort()};
    TempHome home({"T1," + std::to_string(ports[0]), "T2," + std::to_string(ports[1])});
    MemoryTrace trace;
    NewsServerSettings news;
    news.host = "127.0.0.1:" + std::to_string(silent.port());
    // Long enough for the other terminal to be served several times over meanwhile.
    news.limits.answer = std::chrono::seconds(8);
    auto downloads = std::make_unique<NewsDownloads>(news, trace);
    NewsDownloads* running = downloads.get();
    MainDialogSetup setup;
    setup.home = home.path();
    setup.trace = &trace;
    setup.link = std::make_unique<MessagingTerminalLink>();
    setup.news = std::move(downloads);
    setup.messageBox = [](QWidget*, const QString&, const QString&) {};
    CMainDialog window(std::move(setup));
    window.show();

    Peer first;
    ASSERT_EQ(first.connectTo(ports[0]), "connected");
    WAIT_EQ(window.page(0)->statusLine()->text(), QString("T1 Connected"), 10000);
    window.model().page(0).info.terminalPath = terminal.path().toStdString();
    ASSERT_EQ(first.send("*DOWNLOAD file = [today.txt] *"), "sent");
    WAIT_EQ(running->running(), 1u, 10000);

    // The other terminal connects and is listened to while the download waits.
    Peer second;
    ASSERT_EQ(second.connectTo(ports[1]), "connected");
    WAIT_EQ(window.page(1)->statusLine()->text(), QString("T2 Connected"), 10000);
    ASSERT_EQ(second.send("*SYSTEM Code = [still here] *"), "sent");
    WAIT_EQ(window.page(1)->statusLine()->text(), QString("still here"), 10000);
    EXPECT_EQ(running->running(), 1u) << "served while the download was still waiting";
    EXPECT_FALSE(trace.contains("DOWNLOAD"));

    // Then the time limit ends it; nothing is written.
    WAIT_EQ(running->running(), 0u, 60000);
    EXPECT_TRUE(trace.contains("DOWNLOAD: today.txt: no complete answer within the time limit"));
    EXPECT_FALSE(QFile::exists(terminal.filePath("experts/files/today.txt")));
}

// NewsDownloads is used without a window: a free port with nothing listening yields ConnectFailed,
// and "../escape.txt" yields Refused; both finished signals are awaited before the folder is
// checked.
TEST(NewsDownload, AnUnreachableServerOrAnUnsafeNameWritesNothing) {
    QTemporaryDir terminal;
    QDir(terminal.path()).mkpath("experts/files");
    NewsServerSettings news;
    news.host = "127.0.0.1:" + std::to_string(freePort());
    MemoryTrace trace;
    NewsDownloads downloads(news, trace);
    std::vector<meridan::news::Outcome> outcomes;
    QObject::connect(&downloads, &NewsDownloads::finished,
                     [&](const QString&, meridan::news::Outcome outcome) { outcomes.push_back(outcome); });
    downloads.download(terminal.path().toStdString(), "today.txt");
    downloads.download(terminal.path().toStdString(), "../escape.txt");
    WAIT_EQ(outcomes.size(), 2u, 30000);
    EXPECT_EQ(std::count(outcomes.begin(), outcomes.end(), meridan::news::Outcome::ConnectFailed), 1);
    EXPECT_EQ(std::count(outcomes.begin(), outcomes.end(), meridan::news::Outcome::Refused), 1);
    EXPECT_TRUE(trace.contains("DOWNLOAD: today.txt: the news server could not be reached"));
    EXPECT_TRUE(QDir(terminal.filePath("experts/files")).isEmpty());
    EXPECT_FALSE(QFile::exists(terminal.filePath("experts/escape.txt")));
}

}  // namespace
