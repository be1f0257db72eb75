// The panel program's DG control port, spoken to by a peer written in Python with the standard library.
// The panel loads no definition file: it binds no connection, so its file service serves nothing, but it
// answers handshakes and acknowledges flagged messages.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "testsupport/files.h"
#include "testsupport/net.h"
#include "testsupport/process.h"
#include "testsupport/tempdir.h"
#include "testsupport/wait.h"

using namespace meridan::testsupport;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

std::string hex(std::string_view bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (const unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// "recv TYPE id=N flags=N Field=VALUE ..." as the peer prints a message it received.
std::map<std::string, std::string> fieldsOf(const std::string& line) {
    std::map<std::string, std::string> fields;
    std::istringstream words(line);
    std::string word;
    words >> word >> fields["type"];
    while (words >> word) {
        const std::size_t eq = word.find('=');
        fields[word.substr(0, eq)] = eq == std::string::npos ? "" : word.substr(eq + 1);
    }
    return fields;
}

// Every file below `top` with its content.
std::map<std::string, std::string> snapshot(const fs::path& top) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(top))
        files[fs::relative(entry.path(), top).string()] = readFile(entry.path()).value_or("<folder>");
    return files;
}

TEST(PanelControlPort, RefusesHandshakesServesNoFilesAndAcknowledges) {
    TempDir root("dg_panel");
    const int terminalPort = freePort();
    ASSERT_TRUE(writeFile(root / "home" / "experts" / "files" / "MR_Symbols.csv",
                          "T1," + std::to_string(terminalPort) + "\r\n"));
    ASSERT_TRUE(writeFile(root / "work" / "kestr.cod",
                          readFile(fs::path(KT_COMMAND_DIR) / "kestr.cod").value_or("")));
    ASSERT_TRUE(writeFile(root / "work" / "victim.txt", "still here"));
    fs::create_directories(root / "runtime");
    fs::permissions(root / "runtime", fs::perms::owner_all);

    ChildOptions options;
    options.workingDirectory = root / "work";
    options.environment = {"QT_QPA_PLATFORM=offscreen", "XDG_RUNTIME_DIR=" + (root / "runtime").string(),
                           "XDG_CONFIG_HOME=" + (root / "config").string()};
    ChildProcess panel({std::string(KT_COMMAND_DIR) + "/KT_Command", "--home", (root / "home").string()},
                       options);
    ASSERT_TRUE(panel.started()) << panel.error();

    // The control port is the one the system chose besides the terminal's.
    std::vector<int> ports;
    ASSERT_TRUE(eventually([&] {
        ports = listeningPorts(panel.pid());
        return ports.size() == 2;
    })) << panel.log();
    ports.erase(std::remove(ports.begin(), ports.end(), terminalPort), ports.end());
    ASSERT_EQ(ports.size(), 1u) << "the terminal's port and one more";
    const std::map<std::string, std::string> before = snapshot(root / "work");

    ChildOptions peerOptions;
    peerOptions.pipeStdin = true;
    peerOptions.pipeStdout = true;
    ChildProcess peer({"/usr/bin/python3", DG_PEER, std::to_string(ports[0])}, peerOptions);
    ASSERT_TRUE(peer.started());
    const auto next = [&] {
        const std::optional<std::string> line = peer.readLine(30s);
        EXPECT_TRUE(line) << peer.log();
        return fieldsOf(line.value_or(""));
    };

    // No definition file: there is no application to bind to.
    peer.writeLine("send SendClassConnection Name=" + hex("Files") + " Port=7000 Code=3 FromTo=00");
    std::map<std::string, std::string> reply = next();
    EXPECT_EQ(reply["type"], "ReplyClassConnection");
    EXPECT_EQ(reply["Name"], hex("Files"));
    EXPECT_EQ(reply["Error"], "-1");

    // File requests on the unbound connection change nothing and get no answer: the acknowledgement of the
    // flagged message after them is the first thing back.
    peer.writeLine("send RemoveFiles FileNames=" + hex("*"));
    peer.writeLine("send RenameFile OldName=" + hex("victim.txt") + " NewName=" + hex("moved.txt"));
    peer.writeLine("send MakeDir Dir=" + hex("made"));
    peer.writeLine("send SendFile File=" + hex("s") + ":" + hex("written.txt") +
                   ":4c:4c:42:0:" + hex("data"));
    peer.writeLine("send GetDir");
    peer.writeLine("send PutError id=321 flags=1 Param=" + hex("probe"));
    reply = next();
    EXPECT_EQ(reply["type"], "AckMessage");
    EXPECT_EQ(reply["Identity"], "321");
    EXPECT_EQ(reply["Error"], "0");

    std::map<std::string, std::string> after = snapshot(root / "work");
    ASSERT_TRUE(after.count("netprog.trace"));
    EXPECT_NE(after["netprog.trace"].find("(Files)"), std::string::npos) << "the refusal is in the trace";
    after.erase("netprog.trace");
    EXPECT_EQ(after, before);

    peer.writeLine("close");
    EXPECT_TRUE(panel.running()) << "the panel carries on";
    panel.stop();
}

}  // namespace
