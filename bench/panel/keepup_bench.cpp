// Ten terminals and one panel: each terminal (a thread of this program with a plain socket, as a terminal
// would write) sends a 500-session "ENGINE" snapshot every second to its entry's port of the real main
// window with its real terminal link. Measured:
//   - for the shown page's terminal, the delay from the moment a snapshot's last byte was handed to the
//   socket
//     to the first paint of the session list that shows it (or a later snapshot), against the window's timer
//     period;
//   - the backlog when the run ends: bytes the terminals still hold (queued or unacknowledged in their
//     sockets) plus bytes waiting in the panel's sockets, and the largest queue a terminal held when a
//     snapshot was due.
// Arguments: --seconds N (default 30) besides Google Benchmark's own.
#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "controls/listctrlex.h"
#include "messaging/context.h"
#include "messaging/transport.h"
#include "panel/trace.h"
#include "panel/ui/commanddlg.h"
#include "panel/ui/maindialog.h"
#include "panel/ui/messaging_link.h"
#include "panel/ui/terminal_link.h"
#include "snapshot.h"
#include "testsupport/net.h"

using namespace meridan;
using namespace meridan::panel;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kTerminals = 10;
constexpr int kSessions = 500;
constexpr auto kSnapshotPeriod = std::chrono::seconds(1);
constexpr auto kConnectTime = std::chrono::seconds(2);  // before the first snapshot
constexpr auto kDrainTime = std::chrono::seconds(1);    // after the last one, before the backlog is taken
int runSeconds = 30;

double millis(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// One simulated terminal: connects, then queues a snapshot every period and writes whatever the socket takes.
class Terminal {
  public:
    Terminal(int index, int port, int rounds, Clock::time_point start)
        : index_(index),
          port_(port),
          rounds_(rounds),
          start_(start),
          lastByte_(static_cast<std::size_t>(rounds)) {}
    ~Terminal() {
        if (thread_.joinable())
            thread_.join();
        if (socket_ >= 0)
            ::close(socket_);
    }

    void run(const std::atomic<bool>& stop) {
        thread_ = std::thread([this, &stop] { work(stop); });
    }
    void join() {
        if (thread_.joinable())
            thread_.join();
    }

    // After join.
    const std::vector<Clock::time_point>& lastByte() const { return lastByte_; }
    std::size_t largestQueue() const { return largestQueue_; }
    std::size_t leftAtEnd() const { return leftAtEnd_; }
    const std::string& error() const { return error_; }

  private:
    void work(const std::atomic<bool>& stop) {
        if (!connectBefore(start_))
            return;
        for (int round = 0; round < rounds_ && !stop; ++round) {
            writeUntil(start_ + round * kSnapshotPeriod, stop);
            largestQueue_ = std::max(largestQueue_, queue_.size() - sent_);
            queue_ += bench::engineSnapshot(kSessions, round);
            ends_.push_back({queue_.size(), round});
        }
        writeUntil(Clock::time_point::max(), stop);
        // The backlog is taken when the run ends, not when this side has handed its last byte to the socket:
        // what the socket still held then was read by the panel a moment later.
        while (!stop)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        int unacknowledged = 0;
        if (::ioctl(socket_, SIOCOUTQ, &unacknowledged) != 0)
            unacknowledged = 0;
        leftAtEnd_ = queue_.size() - sent_ + static_cast<std::size_t>(unacknowledged);
    }

    bool connectBefore(Clock::time_point deadline) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port_));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        while (Clock::now() < deadline) {
            socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (::connect(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
                ::fcntl(socket_, F_SETFL, ::fcntl(socket_, F_GETFL) | O_NONBLOCK);
                return true;
            }
            ::close(socket_);
            socket_ = -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        error_ =
            "terminal " + std::to_string(index_ + 1) + " could not connect to port " + std::to_string(port_);
        return false;
    }

    // Writes queued bytes until `until`, or until the queue is empty when `until` is max, or until stopped.
    void writeUntil(Clock::time_point until, const std::atomic<bool>& stop) {
        while (!stop) {
            const auto now = Clock::now();
            const bool drainOnly = until == Clock::time_point::max();
            if (sent_ == queue_.size()) {
                if (drainOnly)
                    return;
                std::this_thread::sleep_until(until);
                return;
            }
            if (!drainOnly && now >= until)
                return;
            pollfd writable{socket_, POLLOUT, 0};
            const int wait = drainOnly ? 100 : static_cast<int>(std::ceil(millis(until - now)));
            if (::poll(&writable, 1, std::max(wait, 1)) <= 0)
                continue;
            const std::size_t chunk = std::min<std::size_t>(queue_.size() - sent_, 256 * 1024);
            const ssize_t n = ::send(socket_, queue_.data() + sent_, chunk, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0 && errno != EAGAIN && errno != EINTR) {
                error_ = "terminal " + std::to_string(index_ + 1) + ": " + std::strerror(errno);
                return;
            }
            if (n > 0)
                noteSent(static_cast<std::size_t>(n));
        }
    }

    void noteSent(std::size_t bytes) {
        sent_ += bytes;
        const auto now = Clock::now();
        while (!ends_.empty() && ends_.front().end <= sent_) {
            lastByte_[static_cast<std::size_t>(ends_.front().round)] = now;
            ends_.pop_front();
        }
        // What has gone leaves the queue now and then, not on every write.
        if (sent_ > (4u << 20)) {
            queue_.erase(0, sent_);
            for (auto& end : ends_)
                end.end -= sent_;
            sent_ = 0;
        }
    }

    struct End {
        std::size_t end;
        int round;
    };
    int index_;
    int port_;
    int rounds_;
    Clock::time_point start_;
    int socket_ = -1;
    std::string queue_;
    std::size_t sent_ = 0;
    std::deque<End> ends_;
    std::vector<Clock::time_point> lastByte_;
    std::size_t largestQueue_ = 0;
    std::size_t leftAtEnd_ = 0;
    std::string error_;
    std::thread thread_;
};

// Notes, at every paint of the watched page's session list, which snapshot the page holds.
class ShownWatcher : public QObject {
  public:
    ShownWatcher(const TerminalPage& page, int rounds)
        : page_(page), shown_(static_cast<std::size_t>(rounds)) {}
    const std::vector<Clock::time_point>& shown() const { return shown_; }

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::Paint || page_.info.balance.empty())
            return false;
        const auto round =
            std::lround(std::strtod(page_.info.balance.c_str(), nullptr) - bench::kBalanceOfRoundZero);
        const auto now = Clock::now();
        for (; lastShown_ < round && lastShown_ + 1 < static_cast<long>(shown_.size()); ++lastShown_)
            shown_[static_cast<std::size_t>(lastShown_ + 1)] = now;
        return false;
    }

  private:
    const TerminalPage& page_;
    std::vector<Clock::time_point> shown_;
    long lastShown_ = -1;
};

// Bytes waiting unread in the panel's terminal connections.
std::size_t unreadAtPanel(ui::MessagingTerminalLink& link) {
    std::size_t unread = 0;
    for (const auto& connection : link.context().connections()) {
        int bytes = 0;
        if (connection->link() != nullptr && ::ioctl(connection->link()->socket(), FIONREAD, &bytes) == 0)
            unread += static_cast<std::size_t>(bytes);
    }
    return unread;
}

struct Outcome {
    std::vector<double> delaysMs;  // per snapshot of the watched terminal that was shown
    int snapshots = 0;
    std::size_t leftAtTerminals = 0, unreadAtPanel = 0, largestQueue = 0;
    std::vector<std::string> errors;
};

Outcome runScenario(int rounds) {
    QTemporaryDir home;
    const QString files = home.path() + "/experts/files";
    QDir().mkpath(files);
    std::vector<int> ports;
    std::string table;
    for (int i = 0; i < kTerminals; ++i) {
        ports.push_back(testsupport::freePort());
        table += "T" + std::to_string(i + 1) + "," + std::to_string(ports.back()) + "\n";
    }
    QFile symbols(files + "/MR_Symbols.csv");
    if (!symbols.open(QIODevice::WriteOnly) ||
        symbols.write(table.data(), static_cast<qint64>(table.size())) < 0) {
        Outcome failed;
        failed.errors.push_back("cannot write " + symbols.fileName().toStdString());
        return failed;
    }
    symbols.close();

    MemoryTrace trace;
    ui::MainDialogSetup setup;
    setup.home = home.path().toStdString();
    setup.trace = &trace;
    auto link = std::make_unique<ui::MessagingTerminalLink>();
    ui::MessagingTerminalLink& terminalLink = *link;
    setup.link = std::move(link);
    setup.messageBox = [](QWidget*, const QString& title, const QString& text) {
        std::fprintf(stderr, "keepup_bench: %s: %s\n", qPrintable(title), qPrintable(text));
    };
    ui::CMainDialog window(std::move(setup));
    window.resize(1200, 800);
    window.show();

    const auto start = Clock::now() + kConnectTime;
    std::atomic<bool> stop{false};
    std::vector<std::unique_ptr<Terminal>> terminals;
    for (int i = 0; i < kTerminals; ++i) {
        terminals.push_back(std::make_unique<Terminal>(i, ports[static_cast<std::size_t>(i)], rounds, start));
        terminals.back()->run(stop);
    }
    // Every connection selects its page: the first page is shown once all are in.
    ShownWatcher watcher(window.model().page(0), rounds);
    QTimer::singleShot(kConnectTime - std::chrono::milliseconds(300), &window, [&] {
        window.model().SelectPage(0);
        window.page(0)->sessionList()->viewport()->installEventFilter(&watcher);
    });
    Outcome outcome;
    QEventLoop loop;
    QTimer::singleShot(kConnectTime + rounds * kSnapshotPeriod + kDrainTime, &loop, &QEventLoop::quit);
    loop.exec();
    // The panel reads no more from here on; once the terminals have stopped writing, nothing moves.
    stop = true;
    for (auto& terminal : terminals)
        terminal->join();
    outcome.unreadAtPanel = unreadAtPanel(terminalLink);
    for (auto& terminal : terminals) {
        outcome.leftAtTerminals += terminal->leftAtEnd();
        outcome.largestQueue = std::max(outcome.largestQueue, terminal->largestQueue());
        if (!terminal->error().empty())
            outcome.errors.push_back(terminal->error());
    }
    for (int i = 0; i < kTerminals; ++i) {
        if (!window.model().page(static_cast<std::size_t>(i)).info.connection)
            outcome.errors.push_back("page " + std::to_string(i + 1) + " has no terminal at the end");
    }
    outcome.snapshots = rounds;
    const auto& sent = terminals.front()->lastByte();
    const auto& shown = watcher.shown();
    for (std::size_t round = 0; round < sent.size(); ++round) {
        if (sent[round] != Clock::time_point{} && shown[round] != Clock::time_point{})
            outcome.delaysMs.push_back(millis(shown[round] - sent[round]));
    }
    return outcome;
}

double percentile(std::vector<double> values, double p) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(std::lround(p * static_cast<double>(values.size() - 1)))];
}

void BM_TenTerminals(benchmark::State& state) {
    Outcome outcome;
    for (auto _ : state) {
        const auto began = Clock::now();
        outcome = runScenario(runSeconds);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - began).count());
    }
    for (const std::string& error : outcome.errors)
        std::fprintf(stderr, "keepup_bench: %s\n", error.c_str());
    const double period = millis(kLinkTimerPeriod);
    const auto within = std::count_if(outcome.delaysMs.begin(), outcome.delaysMs.end(),
                                      [&](double d) { return d <= period; });
    state.counters["shown"] = static_cast<double>(outcome.delaysMs.size());
    state.counters["delay_median_ms"] = percentile(outcome.delaysMs, 0.5);
    state.counters["delay_max_ms"] = percentile(outcome.delaysMs, 1.0);
    state.counters["backlog_bytes"] = static_cast<double>(outcome.leftAtTerminals + outcome.unreadAtPanel);
    std::printf("\n%d terminals, each a %d-session snapshot (%zu bytes) every second for %d s\n", kTerminals,
                kSessions, bench::engineSnapshot(kSessions, 0).size(), runSeconds);
    std::printf("shown page's terminal: %zu of %d snapshots seen on screen\n", outcome.delaysMs.size(),
                outcome.snapshots);
    std::printf("delay from last byte to on screen, ms: median %.1f, 90th percentile %.1f, max %.1f\n",
                percentile(outcome.delaysMs, 0.5), percentile(outcome.delaysMs, 0.9),
                percentile(outcome.delaysMs, 1.0));
    std::printf(
        "  as a fraction of the %.0f ms timer period: median %.2f, max %.2f; within one period: %ld of %zu\n",
        period, percentile(outcome.delaysMs, 0.5) / period, percentile(outcome.delaysMs, 1.0) / period,
        static_cast<long>(within), outcome.delaysMs.size());
    std::printf(
        "backlog after the run: %zu bytes at the terminals, %zu unread at the panel; largest queue at a "
        "terminal when a snapshot was due: %zu bytes\n",
        outcome.leftAtTerminals, outcome.unreadAtPanel, outcome.largestQueue);
}
BENCHMARK(BM_TenTerminals)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Our own option first; Google Benchmark refuses what it does not know.
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) {
            runSeconds = std::max(1, std::atoi(argv[++i]));
            continue;
        }
        args.push_back(argv[i]);
    }
    int qtCount = 1;
    QApplication app(qtCount, argv);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
