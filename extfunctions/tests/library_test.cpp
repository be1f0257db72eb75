/*
 * Checks the built library from outside: its exported symbols, version text, clock, behaviour
 * without an X display, and above all the news download. ExtNewsDownload gives each test an empty
 * terminal directory with its experts/files folder and a local news server script run as a child
 * process. The script reports its port on its first output line and records every raw request as a
 * numbered file in a log folder. Tests then compare the files left in the terminal directory and
 * the requests the server saw with what each call should have done.
 */
#include "extfunctions/MR_ExtFunctions.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <set>
#include <sstream>
#include <thread>

#include "support.h"

using namespace extfunctions_test;

namespace {

TEST(ExtExports, ExactlyTheSixFunctionsAreExported) {
    // Lists the dynamic symbols the library defines; the name is the last space-separated field of
    // each line, so the set holds every exported name whatever its symbol type.
    const auto nm = runCapturing({"nm", "-D", "--defined-only", MR_EXTFUNCTIONS_LIBRARY});
    ASSERT_TRUE(nm && nm->status == 0);
    const std::string& listing = nm->output;
    std::set<std::string> names;
    std::istringstream lines(listing);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty())
            names.insert(line.substr(line.find_last_of(' ') + 1));
    }
    const std::set<std::string> expected{"MT4_cfunctions_version", "MT4_time",           "MT4_LoadNewsFile",
                                         "MT4_GetCursorPos",       "MT4_ScreenToClient", "MT4_WinExec"};
    // Set equality fails on a missing export and on any extra one alike.
    EXPECT_EQ(names, expected);
}

TEST(ExtExports, VersionTextIsConstantAndBeginsWithTheVersion) {
    Library library;
    const char* text = library.version();
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(std::string_view(text).starts_with("cfunctions v1.0.1")) << text;
    EXPECT_GT(std::string_view(text).size(), std::string_view("cfunctions v1.0.1").size())
        << "the maker's notice follows";
    // The same pointer on a second call: the text is a constant of the library, not a fresh
    // buffer.
    EXPECT_EQ(library.version(), text);
}

TEST(ExtExports, TimeIsTheCalendarClock) {
    Library library;
    // The library's clock, read between two calendar-clock readings in seconds since the epoch,
    // must fall between them.
    const std::int64_t before = std::time(nullptr);
    const std::int64_t now = library.time();
    const std::int64_t after = std::time(nullptr);
    EXPECT_LE(before, now);
    EXPECT_LE(now, after);
}

// Without an X display the pointer cannot be asked, and the panel is started because no window of it can
// be found.
TEST(ExtExports, WithoutDisplay) {
    ::unsetenv("DISPLAY");
    Library library;
    std::int32_t point[2] = {-5, 77};
    // Without a display both pointer calls fail with 0.
    EXPECT_EQ(library.getCursorPos(point), 0);
    EXPECT_EQ(library.screenToClient(1234, point), 0);
    // A null point is refused before any display is sought.
    EXPECT_EQ(library.getCursorPos(nullptr), 0);

    PanelProgramDir panel;
    // No panel window can be found without a display, so the program is started, once, in its
    // folder.
    EXPECT_EQ(library.winExec(0, panel.path().c_str()), 1);
    EXPECT_TRUE(panel.isRunning());
    EXPECT_EQ(panel.starts(), std::vector<std::string>{panel.path().string()});
    // A directory without the program and a null directory both still give 1.
    EXPECT_EQ(library.winExec(0, (panel.path() / "missing").c_str()), 1) << "a failed start is not reported";
    EXPECT_EQ(library.winExec(0, nullptr), 1);
}

// Written before a download so that a failed one can be seen to leave the file as it was.
constexpr char kOld[] = "old file\r\n";

// A terminal directory with its file folder, the news server, and the library.
class ExtNewsDownload : public testing::Test {
  protected:
    void SetUp() override {
        ::unsetenv("MERIDAN_NEWS_HOST");
        files = terminal.path() / "experts/files";
        fs::create_directories(files);
        requests = logs.path();
        server = std::make_unique<ChildProcess>(
            std::vector<std::string>{"/usr/bin/python3", EXTFUNCTIONS_TEST_SOURCE_DIR "/news_server.py",
                                     requests.string()},
            meridan::testsupport::ChildOptions{.pipeStdout = true});
        const std::string line = server->readLine().value_or("");
        ASSERT_TRUE(line.starts_with("port ")) << line;
        host = "127.0.0.1:" + line.substr(5);
    }

    int load(const std::string& path, const std::string& name) {
        return library.loadNewsFile(host.c_str(), path.c_str(), name.c_str(), terminal.path().c_str());
    }
    // The raw requests the server has seen, in arrival order.
    std::vector<std::string> seenRequests() const {
        std::vector<std::pair<int, std::string>> numbered;
        // Only .request files count; their stem is the arrival number, sorted as a number so that
        // 10 follows 9.
        for (const auto& entry : fs::directory_iterator(requests)) {
            if (entry.path().extension() == ".request")
                numbered.emplace_back(std::stoi(entry.path().stem()), *readFile(entry.path()));
        }
        std::sort(numbered.begin(), numbered.end());
        std::vector<std::string> out;
        for (auto& [n, text] : numbered)
            out.push_back(std::move(text));
        return out;
    }
    std::set<fs::path> filesNow() const {
        std::set<fs::path> out;
        // Everything under the terminal directory, recursively, so stray temporary or misplaced
        // files show up.
        for (const auto& entry : fs::recursive_directory_iterator(terminal.path()))
            out.insert(entry.path());
        return out;
    }

    Library library;
    TempDir terminal;
    TempDir logs;
    fs::path files;
    fs::path requests;
    std::unique_ptr<ChildProcess> server;
    std::string host;
};

// Numbered lines carrying the name, added until the next would pass 300000 bytes, then 'x' padding
// to exactly 300000, a body that takes many reads; with "a.csv" each line is 17 bytes.
std::string largeBody(const std::string& name) {
    std::string body;
    for (int i = 0;; ++i) {
        char line[64];
        std::snprintf(line, sizeof line, "line %05d %s\n", i, name.c_str());
        if (body.size() + std::strlen(line) > 300000)
            break;
        body += line;
    }
    return body + std::string(300000 - body.size(), 'x');
}

// Inserts CR before every LF, the form the library stores in text mode.
std::string withCrLf(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

struct AnswerCase {
    const char* label;
    const char* path;
    int result;
    std::optional<std::string> stored;  // the file's bytes afterwards; nothing: left as it was
};
void PrintTo(const AnswerCase& c, std::ostream* out) {
    *out << c.label;
}

class ExtNewsAnswers : public ExtNewsDownload, public testing::WithParamInterface<AnswerCase> {};

TEST_P(ExtNewsAnswers, StoreTheBodyOrTouchNothing) {
    const AnswerCase& c = GetParam();
    writeFile(files / "a.csv", kOld);
    EXPECT_EQ(load(c.path, "a.csv"), c.result);
    // An empty stored means the old contents must remain.
    EXPECT_EQ(readFile(files / "a.csv"), c.stored.value_or(kOld));
    // Exactly the experts folder, the files folder and a.csv: no temporary file survives a success
    // or a failure.
    EXPECT_EQ(filesNow(), (std::set<fs::path>{files.parent_path(), files, files / "a.csv"}))
        << "nothing else is left in the terminal directory";
    const auto seen = seenRequests();
    ASSERT_EQ(seen.size(), 1u);
    // The exact bytes of the single request: path and file name, Connection: close and the
    // built-in Host name, the same whatever the answer.
    EXPECT_EQ(seen[0], "GET " + std::string(c.path) +
                           "/a.csv  HTTP/1.1\r\nConnection: close\r\nHost: news.meridan.com\r\n\r\n");
}

// The request path picks the script's answer; the last three (no answer, empty body, connection
// closed inside the body) give -1 and keep the old file, and an error page is stored like any
// body.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExtNewsAnswers,
    testing::Values(AnswerCase{"file", "/x", 0, "news for a.csv\r\nsecond line\r\n"},
                    AnswerCase{"error_page_is_stored", "/missing", 0, "<html>a.csv is not here</html>\r\n"},
                    AnswerCase{"body_until_close", "/close", 0, "until close a.csv\r\n"},
                    AnswerCase{"body_over_many_reads", "/large", 0, withCrLf(largeBody("a.csv"))},
                    AnswerCase{"no_answer", "/silent", -1, std::nullopt},
                    AnswerCase{"empty_body", "/empty", -1, std::nullopt},
                    AnswerCase{"connection_ends_inside_body", "/short", -1, std::nullopt}),
    [](const testing::TestParamInfo<AnswerCase>& info) { return std::string(info.param.label); });

TEST_F(ExtNewsDownload, HostHeaderComesFromTheSettingNotFromTheHostArgument) {
    ::setenv("MERIDAN_NEWS_HOST", "feeds.example.org", 1);
    EXPECT_EQ(load("/x/2024", "b.csv"), 0);
    ::setenv("MERIDAN_NEWS_HOST", "bad\r\nX-Injected: 1", 1);
    // Only the first request reaches the server: the second is refused before connecting because
    // the setting holds CR LF.
    EXPECT_EQ(load("/x", "c.csv"), -1) << "a value that is no header value is not sent";
    EXPECT_FALSE(fs::exists(files / "c.csv"));
    ::unsetenv("MERIDAN_NEWS_HOST");

    const auto seen = seenRequests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], "GET /x/2024/b.csv  HTTP/1.1\r\nConnection: close\r\nHost: feeds.example.org\r\n\r\n");
}

TEST_F(ExtNewsDownload, UnsafeNamesArePutOnNeitherTheWireNorTheDisk) {
    fs::create_directories(terminal.path() / "experts/other");
    // Each pair must be refused before anything is sent: names leaving the folder or entering a
    // subfolder with either slash, "..", an empty name, a name or path holding CR LF.
    // experts/other exists so that a write escaping the files folder would show.
    const std::vector<std::pair<std::string, std::string>> refused = {
        {"/x", "../other.csv"}, {"/x", "sub/a.csv"},          {"/x", "..\\a.csv"}, {"/x", ".."}, {"/x", ""},
        {"/x", "a\r\n.csv"},    {"/x\r\nHost: evil", "a.csv"}};
    for (const auto& [path, name] : refused)
        EXPECT_EQ(load(path, name), -1) << name;
    // Null arguments give -1 and reach no server.
    EXPECT_EQ(library.loadNewsFile(nullptr, "/x", "a.csv", terminal.path().c_str()), -1);
    EXPECT_EQ(library.loadNewsFile(host.c_str(), "/x", nullptr, terminal.path().c_str()), -1);
    EXPECT_TRUE(seenRequests().empty());
    EXPECT_EQ(filesNow(),
              (std::set<fs::path>{files.parent_path(), files, terminal.path() / "experts/other"}));
}

TEST_F(ExtNewsDownload, UnreachableHostTouchesNoFile) {
    // A port that is bound but not listening refuses connections, and no other test can take it meanwhile.
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port; getsockname then reads which one it is.
    ASSERT_EQ(::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t length = sizeof address;
    ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length);
    host = "127.0.0.1:" + std::to_string(ntohs(address.sin_port));
    writeFile(files / "a.csv", kOld);

    EXPECT_EQ(load("/x", "a.csv"), -1);
    EXPECT_EQ(readFile(files / "a.csv"), kOld);
    ::close(socket);

    // Hosts that cannot be parsed: port 0, a port above 65535, an empty port, an empty name and an
    // empty text.
    for (const char* bad : {"127.0.0.1:0", "127.0.0.1:65536", "127.0.0.1:", ":80", ""}) {
        host = bad;
        EXPECT_EQ(load("/x", "a.csv"), -1) << bad;
    }
    EXPECT_EQ(filesNow(), (std::set<fs::path>{files.parent_path(), files, files / "a.csv"}));
}

TEST_F(ExtNewsDownload, FolderThatCannotBeWrittenGivesFailure) {
    // Without experts/files the body cannot be stored, and the call must not create the folder.
    fs::remove_all(files);
    EXPECT_EQ(load("/x", "a.csv"), -1);
    EXPECT_FALSE(fs::exists(files));
    EXPECT_EQ(seenRequests().size(), 1u) << "the answer was fetched, only storing it failed";
}

// Experts of several charts download at once, some the same file: every call gets its own answer and every
// file ends whole.
TEST_F(ExtNewsDownload, ConcurrentCallsShareNothing) {
    constexpr int kThreads = 8;
    std::vector<int> results(kThreads, 99);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            // Odd threads share same.csv, even ones get own0, own2, own4 and own6; threads 3 and 7
            // fetch same.csv from /large, so it must end as one whole body of the two, never a
            // mix.
            const std::string name = i % 2 ? "same.csv" : "own" + std::to_string(i) + ".csv";
            results[i] = load(i % 4 == 3 ? "/large" : "/x", name);
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(results, std::vector<int>(kThreads, 0));
    for (int i = 0; i < kThreads; i += 2) {
        const std::string name = "own" + std::to_string(i) + ".csv";
        EXPECT_EQ(readFile(files / name), withCrLf("news for " + name + "\nsecond line\n"));
    }
    const auto same = readFile(files / "same.csv");
    EXPECT_TRUE(same == withCrLf("news for same.csv\nsecond line\n") ||
                same == withCrLf(largeBody("same.csv")));
    // Four own files plus same.csv: 8 / 2 + 1 = 5 entries, and no temporary file besides.
    EXPECT_EQ(std::distance(fs::directory_iterator(files), fs::directory_iterator()), kThreads / 2 + 1);
}

}  // namespace
