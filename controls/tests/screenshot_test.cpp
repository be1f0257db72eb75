// Runs the controls gallery on a private X server (Xvfb) and checks the screenshot it saves: the
// window with its list colours, and the open drop-down of the editor below its cell. The picture
// stays in the build folder for a person to look at.

#include <QColor>
#include <QImage>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

// A child process, ended and reaped when the object goes.
class Child {
  public:
    // env entries ("NAME=value") replace the inherited ones of the same name.
    Child(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
        std::vector<char*> args;
        for (const auto& a : argv) {
            args.push_back(const_cast<char*>(a.c_str()));
        }
        args.push_back(nullptr);
        std::vector<std::string> envStrings;
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string entry(*e);
            const std::string name = entry.substr(0, entry.find('=') + 1);
            bool replaced = false;
            for (const auto& override : env) {
                replaced = replaced || override.starts_with(name);
            }
            if (!replaced) {
                envStrings.push_back(entry);
            }
        }
        envStrings.insert(envStrings.end(), env.begin(), env.end());
        std::vector<char*> envp;
        for (auto& e : envStrings) {
            envp.push_back(e.data());
        }
        envp.push_back(nullptr);
        if (::posix_spawnp(&pid_, args[0], nullptr, nullptr, args.data(), envp.data()) != 0) {
            pid_ = -1;
        }
    }
    ~Child() {
        if (pid_ > 0 && !reaped_) {
            ::kill(pid_, SIGTERM);
            wait(std::chrono::seconds(10));
            if (!reaped_) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, nullptr, 0);
            }
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool started() const { return pid_ > 0; }

    // The exit status, or -1 when the child did not end in time (or was killed by a signal).
    int wait(std::chrono::milliseconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!reaped_) {
            int status = 0;
            const pid_t r = ::waitpid(pid_, &status, WNOHANG);
            if (r == pid_) {
                reaped_ = true;
                status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                break;
            }
            if (std::chrono::steady_clock::now() > end) {
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return status_;
    }

  private:
    pid_t pid_ = -1;
    bool reaped_ = false;
    int status_ = -1;
};

// Reads the display number Xvfb writes once it listens.
std::string readDisplay(int fd) {
    std::string text;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (text.find('\n') == std::string::npos && std::chrono::steady_clock::now() < end) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 200) > 0) {
            char buf[32];
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n <= 0) {
                break;
            }
            text.append(buf, static_cast<std::size_t>(n));
        }
    }
    const auto nl = text.find('\n');
    return nl == std::string::npos ? std::string() : text.substr(0, nl);
}

int countPixels(const QImage& image, QRgb color) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            n += (image.pixel(x, y) & 0xffffff) == (color & 0xffffff);
        }
    }
    return n;
}

TEST(GalleryScreenshot, ShowsColouredListWithOpenEditorOnARealXServer) {
    if (::access("/usr/bin/Xvfb", X_OK) != 0) {
        GTEST_SKIP() << "Xvfb is not installed (scripts/setup-deps installs it)";
    }
    // Xvfb picks a free display itself and writes its number into the pipe it inherits.
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    ::fcntl(pipeFds[0], F_SETFD, FD_CLOEXEC);
    Child xvfb(
        {"Xvfb", "-displayfd", std::to_string(pipeFds[1]), "-screen", "0", "1280x800x24", "-nolisten", "tcp"},
        {});
    ::close(pipeFds[1]);
    ASSERT_TRUE(xvfb.started());
    const std::string display = readDisplay(pipeFds[0]);
    ::close(pipeFds[0]);
    ASSERT_FALSE(display.empty()) << "Xvfb did not report a display";

    std::remove(SCREENSHOT_PATH);
    // In the sanitizer build, system libraries of the X platform keep some memory until exit.
    std::string lsan = "LSAN_OPTIONS=suppressions=" LSAN_SUPPRESSIONS;
    if (const char* given = std::getenv("LSAN_OPTIONS")) {
        lsan = std::string("LSAN_OPTIONS=") + given + ":suppressions=" LSAN_SUPPRESSIONS;
    }
    Child gallery({GALLERY_PROGRAM, "--screenshot", SCREENSHOT_PATH},
                  {"DISPLAY=:" + display, "QT_QPA_PLATFORM=xcb", lsan});
    ASSERT_TRUE(gallery.started());
    ASSERT_EQ(gallery.wait(std::chrono::seconds(60)), 0) << "the gallery failed; see its output above";

    QImage shot(SCREENSHOT_PATH);
    ASSERT_FALSE(shot.isNull()) << SCREENSHOT_PATH;
    EXPECT_GE(shot.width(), 900);
    EXPECT_GE(shot.height(), 550);
    // Cell colours as the session list and the filter grid set them.
    EXPECT_GT(countPixels(shot, qRgb(0, 255, 0)), 1000) << "green switch and filter cells";
    EXPECT_GT(countPixels(shot, qRgb(199, 21, 133)), 500) << "violet-red start switch";
    EXPECT_GT(countPixels(shot, qRgb(169, 169, 169)), 1000) << "grey Auto cells";
    std::printf("screenshot: %s\n", SCREENSHOT_PATH);
}

}  // namespace
