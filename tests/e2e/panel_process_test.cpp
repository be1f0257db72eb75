// The KT_Command program as a trader runs it, observed from outside: how it ends when the system asks it
// to, who can reach its ports, and how far a terminal's texts can grow its trace. Each test runs the program
// in a private folder with its own profile, working folder and runtime folder.
#include <QSettings>

#include <signal.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "testsupport/files.h"
#include "testsupport/net.h"
#include "testsupport/process.h"
#include "testsupport/tempdir.h"
#include "testsupport/wait.h"

namespace {

namespace fs = std::filesystem;
using namespace meridan::testsupport;

// Generous: the sanitizer build runs the panel several times slower.
constexpr std::chrono::seconds kWait{60};

// KT_Command with one terminal entry on a free port; the profile holds `profile` (INI text) before it starts.
class PanelProcess {
  public:
    explicit PanelProcess(const std::string& profile) : port_(freePort()) {
        writeFile(root_ / "home/experts/files/MR_Symbols.csv", "T1," + std::to_string(port_) + "\r\n");
        writeFile(settingsPath(), profile);
        fs::create_directories(root_ / "run");
        fs::permissions(root_ / "run", fs::perms::owner_all);
        fs::create_directories(root_ / "work");
        fs::copy_file(MESSAGING_CATALOG, root_ / "work/kestr.cod");
    }

    bool start() {
        ChildOptions options;
        options.environment = {"QT_QPA_PLATFORM=offscreen", "XDG_CONFIG_HOME=" + (root_ / "config").string(),
                               "XDG_RUNTIME_DIR=" + (root_ / "run").string(), "HOME=" + root_.string()};
        options.workingDirectory = root_ / "work";
        panel_ = std::make_unique<ChildProcess>(
            std::vector<std::string>{KT_COMMAND, "--home", (root_ / "home").string()}, options);
        return panel_->started() && waitForListening(port_, kWait);
    }

    int port() const { return port_; }
    ChildProcess& process() { return *panel_; }
    fs::path settingsPath() const {
        return root_ / "config/Local AppWizard-Generated Applications/KT_Command.conf";
    }
    fs::path workFile(const std::string& name) const { return root_ / "work" / name; }

  private:
    TempDir root_{"panel-process"};
    int port_;
    std::unique_ptr<ChildProcess> panel_;
};

// A terminal's side of the link: a plain socket that sends texts, each ended by its NUL.
class RawTerminal {
  public:
    explicit RawTerminal(int port) : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ =
            fd_ >= 0 && ::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    }
    ~RawTerminal() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    RawTerminal(const RawTerminal&) = delete;
    RawTerminal& operator=(const RawTerminal&) = delete;

    bool connected() const { return connected_; }
    bool send(const std::string& bytes) {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            done += static_cast<std::size_t>(n);
        }
        return true;
    }

  private:
    int fd_;
    bool connected_ = false;
};

struct StopCase {
    const char* label;
    int signalNumber;
};
void PrintTo(const StopCase& c, std::ostream* os) {
    *os << c.label;
}

class StopSignals : public testing::TestWithParam<StopCase> {};

TEST_P(StopSignals, EndThePanelAsItsWindowWouldAndKeepTheHistories) {
    // Blank entries are left out when the histories are read, so a history written back is told from one
    // left as it was.
    PanelProcess panel(
        "[EDIT]\nFINDSTRINGCOUNT=3\nFINDSTRING0=alpha\nFINDSTRING1=\nFINDSTRING2=beta\n"
        "REPLACESTRINGCOUNT=1\nREPLACESTRING0=gamma\n");
    ASSERT_TRUE(panel.start()) << panel.process().log();
    ASSERT_TRUE(panel.process().signal(GetParam().signalNumber));
    EXPECT_EQ(panel.process().wait(kWait), 0) << panel.process().log();

    QSettings settings(QString::fromStdString(panel.settingsPath().string()), QSettings::IniFormat);
    settings.beginGroup("EDIT");
    EXPECT_EQ(settings.value("FINDSTRINGCOUNT").toInt(), 2);
    EXPECT_EQ(settings.value("FINDSTRING0").toString(), "alpha");
    EXPECT_EQ(settings.value("FINDSTRING1").toString(), "beta");
    EXPECT_FALSE(settings.contains("FINDSTRING2"));
    EXPECT_EQ(settings.value("REPLACESTRING0").toString(), "gamma");
}

INSTANTIATE_TEST_SUITE_P(Signals, StopSignals,
                         testing::Values(StopCase{"term", SIGTERM}, StopCase{"interrupt", SIGINT}),
                         [](const auto& info) { return std::string(info.param.label); });

struct ReachCase {
    const char* label;
    std::string profile;
    bool fromOutside;
};
void PrintTo(const ReachCase& c, std::ostream* os) {
    *os << c.label;
}

class Reach : public testing::TestWithParam<ReachCase> {};

TEST_P(Reach, OtherMachinesReachThePanelOnlyWhenTheTraderOpensItUp) {
    PanelProcess panel(GetParam().profile);
    ASSERT_TRUE(panel.start()) << panel.process().log();
    EXPECT_TRUE(accepts("127.0.0.1", panel.port()));
    // Read from the sockets' bound addresses: every terminal port and the control port.
    const auto sockets = listeningSockets(panel.process().pid());
    ASSERT_GE(sockets.size(), 2u) << "a terminal port and the control port";
    for (const ListeningSocket& socket : sockets)
        EXPECT_EQ(socket.address, GetParam().fromOutside ? "0.0.0.0" : "127.0.0.1") << "port " << socket.port;
}

INSTANTIATE_TEST_SUITE_P(ListenAddress, Reach,
                         testing::Values(ReachCase{"by_default", "", false},
                                         ReachCase{"opened_up", "[Network]\nListenAddress=0.0.0.0\n", true},
                                         ReachCase{"unusable_setting_stays_local",
                                                   "[Network]\nListenAddress=every\n", false}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(TraceLimit, RefusedTextsLeaveTheTraceFilesUnderTheirLimit) {
    constexpr std::uintmax_t kLimit = 16384;
    PanelProcess panel("[Trace]\nMaxBytes=" + std::to_string(kLimit) + "\n");
    ASSERT_TRUE(panel.start()) << panel.process().log();
    RawTerminal terminal(panel.port());
    ASSERT_TRUE(terminal.connected());

    // Texts without a space after their verb are refused with a trace line each; alternating ones are all
    // written, a run of one and the same is counted.
    std::string flood;
    for (int i = 0; i < 4000; ++i)
        flood += std::string(i % 2 == 0 ? "*EVEN" : "*ODD") + std::string(1, '\0');
    for (int i = 0; i < 3000; ++i)
        flood += std::string("*SAME") + std::string(1, '\0');
    flood += std::string("*LAST") + std::string(1, '\0');
    ASSERT_TRUE(terminal.send(flood));
    const fs::path trace = panel.workFile("KT_Command.trace");
    ASSERT_TRUE(
        eventually([&] { return readFile(trace).value_or("").find("*LAST") != std::string::npos; }, kWait));

    EXPECT_EQ(panel.process().stop(), 0);
    const std::string current = readFile(trace).value_or("");
    EXPECT_NE(current.find("the same report 2999 more times"), std::string::npos) << current;
    for (const fs::path& part : {trace, panel.workFile("KT_Command.trace.1")}) {
        ASSERT_TRUE(fs::exists(part)) << part;
        EXPECT_LE(fs::file_size(part), kLimit) << part;
    }
}

}  // namespace
