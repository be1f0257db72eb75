#pragma once
// Shared by the messaging tests: a private working folder with its own catalog and trace, and frame helpers.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "messaging/frame.h"
#include "platform/textfile.h"

namespace messaging_test {

namespace fs = std::filesystem;

// Runs each test in a folder of its own, so that the trace it reads is the one it wrote. The catalog there
// is built from the one installed beside the tests, with every code's text replaced by the code itself, so
// a trace line tells which code was reported: "    TEDAG013  (Name) $".
class TraceDir : public testing::Test {
  protected:
    void SetUp() override {
        original_ = fs::current_path();
        const fs::path installed = original_ / "kestr.cod";
        ASSERT_TRUE(fs::exists(installed)) << "kestr.cod is not installed in " << original_;
        static std::atomic<int> counter{0};
        dir_ = fs::temp_directory_path() /
               ("messaging_test_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        std::ifstream in(installed);
        std::string catalog;
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("TE", 0) != 0)
                continue;
            const std::string code = line.substr(0, line.find(' '));
            catalog += code + " " + code + "\n";
        }
        writeCatalog(catalog);
        fs::current_path(dir_);
    }

    void TearDown() override {
        fs::current_path(original_);
        fs::remove_all(dir_);
    }

    void writeCatalog(const std::string& text) {
        std::ofstream(dir_ / "kestr.cod", std::ios::binary) << text;
    }

    // Trace lines written so far, each checked for its time stamp and returned without it.
    std::vector<std::string> traceLines() const {
        std::vector<std::string> lines;
        const auto text = meridan::textfile::read(dir_ / "netprog.trace");
        if (!text)
            return lines;

        std::size_t start = 0;
        while (start < text->size()) {
            const std::size_t end = text->find('\n', start);
            std::string line = text->substr(start, end - start);
            EXPECT_TRUE(hasTimeStamp(line)) << "no time stamp: " << line;
            lines.push_back(line.size() >= 18 ? line.substr(18) : line);
            if (end == std::string::npos)
                break;
            start = end + 1;
        }
        return lines;
    }

    // "YYYYMMDD hh:mm:ss " at the start of a trace line.
    static bool hasTimeStamp(const std::string& line) {
        static constexpr std::string_view kForm = "00000000 00:00:00 ";
        if (line.size() < kForm.size())
            return false;
        for (std::size_t i = 0; i < kForm.size(); ++i) {
            const bool digit = line[i] >= '0' && line[i] <= '9';
            if (kForm[i] == '0' ? !digit : line[i] != kForm[i])
                return false;
        }
        return true;
    }

    // Lines written since the last call.
    std::vector<std::string> newReports() {
        std::vector<std::string> lines = traceLines();
        std::vector<std::string> fresh(lines.begin() + static_cast<std::ptrdiff_t>(seen_), lines.end());
        seen_ = lines.size();
        return fresh;
    }

    const fs::path& dir() const { return dir_; }

  private:
    fs::path original_;
    fs::path dir_;
    std::size_t seen_ = 0;
};

// Table cases print as their label in test names and failure messages.
template <typename Case>
requires requires(const Case& c) {
    c.label;
}
void PrintTo(const Case& c, std::ostream* out) {
    *out << c.label;
}

using Frame = std::vector<std::uint8_t>;

// Encodes a whole message into frames of at most `frameSize` bytes.
inline std::vector<Frame> encodeAll(
    meridan::messaging::Message& message, const meridan::messaging::DataConverter& converter,
    meridan::messaging::FileContent content = meridan::messaging::FileContent::Included,
    std::size_t frameSize = meridan::messaging::kMaxFrame) {
    std::vector<Frame> frames;
    message.setComplete(false);
    for (int guard = 0; guard < 100000; ++guard) {
        Frame frame(frameSize);
        const int n = meridan::messaging::encodeFrame(message, converter, frame, content);
        if (n < 0)
            return {};
        frame.resize(static_cast<std::size_t>(n));
        frames.push_back(std::move(frame));
        if (message.isComplete())
            return frames;
    }
    ADD_FAILURE() << "encoding did not end";
    return {};
}

}  // namespace messaging_test
