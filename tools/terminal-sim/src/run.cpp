/*
 * Runs the simulator. It blocks the stop signals into a polled descriptor, opens the command log,
 * loads the rules library from the terminal folder, builds the Terminal, and then loops on poll
 * over the signal descriptor and the panel link. On each pass the link advances (connecting,
 * receiving, retrying); received bytes are split into texts, and each text is logged, parsed and
 * applied, with the replies framed and sent back. On a new connection the splitter is reset and
 * the greeting is sent. On each tick the terminal advances, and its texts are sent only while
 * connected. The function returns 0 on a stop signal and 1 when setup or poll fails.
 */
#include "termsim/run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>

#include "termsim/framing.h"
#include "termsim/link.h"
#include "termsim/terminal.h"
#include "termsim/terminal_folder.h"

namespace meridan::termsim {

CommandLog::CommandLog(const std::filesystem::path& path) {
    std::error_code ec;
    // Errors from create_directories are ignored on purpose: if the folder is still missing, the
    // open below fails and its errno gives the reason.
    if (path.has_parent_path())
        std::filesystem::create_directories(path.parent_path(), ec);
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd_ < 0)
        error_ = "cannot open " + path.string() + ": " + std::strerror(errno);
}

CommandLog::~CommandLog() {
    if (fd_ >= 0)
        ::close(fd_);
}

// Escapes carriage returns and line feeds as two characters, so each received text stays on one
// log line. For example, "a\nb" is written as a, backslash, n, b and then a real newline.
std::string CommandLog::line(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 1);
    for (const char c : text) {
        if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else
            out += c;
    }
    out += '\n';
    return out;
}

// Loops until all the bytes are written, because write may take only part of them. An interrupted
// write is retried; an error or a zero-byte write gives false.
bool CommandLog::record(std::string_view text) {
    if (fd_ < 0)
        return false;
    const std::string bytes = line(text);
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

namespace {

// Calendar seconds for the terminal's own time, separate from the Clock used to schedule ticks and
// retries.
std::int64_t wallClock() {
    return static_cast<std::int64_t>(std::time(nullptr));
}

// SIGINT and SIGTERM arrive as readable data on a descriptor the loop polls, so a signal never interrupts
// the terminal half-way through a command.
class StopSignals {
  public:
    // The signals must be blocked before the signalfd is made, or their default action would end
    // the process before the loop could read them. If blocking fails, fd_ stays -1, and
    // runSimulator stops on that.
    StopSignals() {
        sigemptyset(&set_);
        sigaddset(&set_, SIGINT);
        sigaddset(&set_, SIGTERM);
        if (sigprocmask(SIG_BLOCK, &set_, &previous_) == 0)
            fd_ = signalfd(-1, &set_, SFD_NONBLOCK | SFD_CLOEXEC);
    }
    // The old mask is restored only after the descriptor is closed, so no stop signal can be
    // delivered in between.
    ~StopSignals() {
        if (fd_ >= 0)
            ::close(fd_);
        sigprocmask(SIG_SETMASK, &previous_, nullptr);
    }
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;
    int fd() const { return fd_; }

  private:
    sigset_t set_{};
    sigset_t previous_{};
    int fd_ = -1;
};

}  // namespace

int runSimulator(const SimulatorSettings& settings, std::ostream& diagnostics) {
    using Clock = PanelLink::Clock;
    const auto say = [&](std::string_view text) { diagnostics << "terminal-sim: " << text << std::endl; };

    // Created first, so SIGINT and SIGTERM stay blocked for the whole run and can only be seen
    // through poll.
    StopSignals stop;
    if (stop.fd() < 0) {
        say(std::string("cannot watch for SIGINT and SIGTERM: ") + std::strerror(errno));
        return 1;
    }
    CommandLog log(settings.log);
    if (!log.isOpen()) {
        say(log.error());
        return 1;
    }

    // The panel keeps 249 characters of the folder it reads every terminal file from, and "]" would end the
    // value early: such a folder cannot be reported as it is.
    const std::string folder = settings.terminal.folder.string();
    // Only a warning: the terminal still runs, but the folder it reports may not be usable by the
    // panel.
    if (folder.size() > 249 || folder.find(']') != std::string::npos)
        say("warning: the panel cannot take the folder " + folder +
            " (over 249 characters or holding \"]\")");

    const auto library = settings.terminal.folder / kRulesLibraryName;
    RulesHost rules = RulesHost::load(library);
    // A missing library does not stop the run; the Terminal records the load error and repeats it
    // in every greeting.
    if (rules.loaded())
        say("entry rules from " + library.string());
    else
        say("no entry rules: " + rules.error());

    // The host is moved into the terminal, which then owns the library handle; the local rules
    // object is left empty.
    Terminal terminal(settings.terminal, std::move(rules));
    terminal.setNotes(say);
    terminal.loadFiles();
    say("terminal " + settings.terminal.folder.string() + ", panel " + settings.panel.host + ":" +
        std::to_string(settings.panel.port) + ", commands logged to " + settings.log.string());

    PanelLink link(settings.panel.host, settings.panel.port);
    TextSplitter splitter;
    // Texts that frameText cannot frame are dropped without a note.
    const auto sendAll = [&](const std::vector<std::string>& texts) {
        for (const auto& text : texts) {
            if (const auto bytes = frameText(text))
                link.send(*bytes);
        }
    };

    const auto tick = std::chrono::milliseconds(settings.tickMs);
    // Ticks follow a fixed grid from the start time rather than from when each tick was handled,
    // so slow passes do not shift later ticks.
    auto nextTick = Clock::now() + tick;
    std::size_t overlong = 0;
    bool logFailed = false;
    for (;;) {
        auto now = Clock::now();
        auto wake = nextTick;
        if (const auto retry = link.retryAt())
            wake = std::min(wake, *retry);
        // Rounding up means poll never wakes a moment before the deadline and spins. An overdue
        // deadline gives a negative wait, which is clamped to 0 below.
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(wake - now).count();

        pollfd fds[2] = {{stop.fd(), POLLIN, 0}, {link.fd(), link.events(), 0}};
        // With no link descriptor, only the signal entry is polled; the link entry's revents are
        // then ignored and step gets 0.
        const nfds_t count = link.fd() >= 0 ? 2 : 1;
        // An interrupted poll counts as an empty wake-up; the pass still steps the link and checks
        // the tick.
        if (::poll(fds, count, static_cast<int>(std::max<long long>(0, wait))) < 0 && errno != EINTR) {
            say(std::string("poll failed: ") + std::strerror(errno));
            return 1;
        }
        // The stop signal is checked before any link work, so no further command is applied once
        // it arrives. info starts zeroed, so a failed read reports signal 0.
        if ((fds[0].revents & POLLIN) != 0) {
            signalfd_siginfo info{};
            [[maybe_unused]] const ssize_t n = ::read(stop.fd(), &info, sizeof info);
            say("stopping on signal " + std::to_string(info.ssi_signo));
            return 0;
        }

        now = Clock::now();
        const PanelLink::Step step = link.step(count == 2 ? fds[1].revents : 0, now);
        if (!step.problem.empty())
            say(step.problem);
        // Resetting on connect throws away any partial text left from an earlier connection, so it
        // cannot become the start of the first new text.
        if (step.connected) {
            say("connected to the panel");
            splitter.reset();
            sendAll(terminal.greeting());
        }
        for (const auto& text : splitter.feed(step.received)) {
            // logFailed makes the failure be reported once; later failed writes are silent, but
            // commands are still applied.
            if (!log.record(text) && !logFailed) {
                logFailed = true;
                say("cannot write to " + settings.log.string() + ": received texts are no longer logged");
            }
            const ParsedCommand parsed = parseCommand(text);
            if (!parsed.command) {
                // The text is cut to 80 characters in the note, so a long bad text cannot flood
                // the diagnostics.
                say("text ignored (" + parsed.error + "): " + text.substr(0, 80));
                continue;
            }
            sendAll(terminal.apply(*parsed.command, wallClock()));
        }
        // Only a rise in the splitter's count is reported, so several drops in one pass give a
        // single note.
        if (splitter.overlongTexts() != overlong) {
            overlong = splitter.overlongTexts();
            say("a text longer than " + std::to_string(kMaxIncomingText) + " bytes was dropped");
        }
        if (step.disconnected)
            splitter.reset();

        now = Clock::now();
        if (now >= nextTick) {
            // The terminal advances even while disconnected; the texts of that tick are then lost
            // rather than queued.
            const auto texts = terminal.tick(wallClock());
            if (link.connected())
                sendAll(texts);
            nextTick += tick;
            // A loop held up (a stopped process, a slow disk) does not try to catch up with a burst.
            if (nextTick < now)
                nextTick = now + tick;
        }
    }
}

}  // namespace meridan::termsim
