// What showing a terminal's snapshot costs the panel: a 500-session "ENGINE" text applied to the model
// through the entry point the terminal link calls, and the session list of the real main window redrawn
// offscreen, against splitting the same bytes into their items with the panel's own parser. Two cases:
//   - steady: the rows exist and the figures moved (what every tick after the first costs);
//   - fresh: the page held no session, so every row is created.
// The program prints the median time per snapshot of each (repetitions interleaved) and the ratio to the
// parser, in processor time of the process (what the work costs, whatever else the machine runs) and in
// elapsed time.
#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QTemporaryDir>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "controls/listctrlex.h"
#include "panel/terminal_text.h"
#include "panel/trace.h"
#include "panel/ui/commanddlg.h"
#include "panel/ui/maindialog.h"
#include "panel/ui/terminal_link.h"
#include "snapshot.h"

using namespace meridan;
using namespace meridan::panel;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kSessions = 500;

// Counts the paints of a widget, to show that every applied snapshot was drawn.
class PaintCounter : public QObject {
  public:
    int paints = 0;

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// The panel's main window with one terminal entry and a terminal bound to it, as the link binds one.
class Panel {
  public:
    Panel() {
        const QString files = home_.path() + "/experts/files";
        QDir().mkpath(files);
        QFile symbols(files + "/MR_Symbols.csv");
        if (!symbols.open(QIODevice::WriteOnly) || symbols.write("T1,5001\n") < 0)
            std::fprintf(stderr, "apply_bench: cannot write %s\n", qPrintable(symbols.fileName()));
        symbols.close();
        ui::MainDialogSetup setup;
        setup.home = home_.path().toStdString();
        setup.trace = &trace_;
        setup.messageBox = [](QWidget*, const QString& title, const QString& text) {
            std::fprintf(stderr, "apply_bench: %s: %s\n", qPrintable(title), qPrintable(text));
        };
        window_ = std::make_unique<ui::CMainDialog>(std::move(setup));
        window_->resize(1200, 800);
        window_->show();
        connection_ = ConnectionHandle{1};
        window_->model().OnTerminalConnected(connection_, 5001);
        list()->viewport()->installEventFilter(&paints_);
        QApplication::processEvents();
    }

    controls::CListCtrlEx* list() const { return window_->page(0)->sessionList(); }
    int paints() const { return paints_.paints; }
    std::size_t sessions() const { return window_->model().page(0).info.sessions.size(); }

    // What the link does with one received text, then what the event loop does before the next pass: the
    // pending updates are painted.
    void show(const std::string& text) {
        window_->model().DispatchTerminalText(connection_, std::string_view(text));
        QApplication::processEvents();
    }

  private:
    QTemporaryDir home_;
    MemoryTrace trace_;
    std::unique_ptr<ui::CMainDialog> window_;
    ConnectionHandle connection_{};
    PaintCounter paints_;
};

// Made on first use, gone before the application object.
std::unique_ptr<Panel> thePanel;
Panel& panelWindow() {
    if (!thePanel)
        thePanel = std::make_unique<Panel>();
    return *thePanel;
}

const std::string& snapshotOfRound(int round) {
    static const std::vector<std::string> snapshots = {bench::engineSnapshot(kSessions, 1),
                                                       bench::engineSnapshot(kSessions, 2)};
    return snapshots[static_cast<std::size_t>(round % 2)];
}

double processorSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Processor and elapsed time of the measured parts of one repetition.
struct Spent {
    double processor = 0;
    double elapsed = 0;
};

// Measures one part; the benchmark's own figure is its processor time.
template <typename F>
void measure(benchmark::State& state, Spent& spent, F&& work) {
    const double processorStart = processorSeconds();
    const auto start = Clock::now();
    work();
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    const double processor = processorSeconds() - processorStart;
    state.SetIterationTime(processor);
    spent.processor += processor;
    spent.elapsed += elapsed;
}

struct PerSnapshot {
    std::vector<double> processor, elapsed;  // one entry per repetition
};
std::map<std::string, PerSnapshot> perSnapshot;  // by case

void record(benchmark::State& state, const char* name, const Spent& spent) {
    const auto n = static_cast<double>(state.iterations());
    perSnapshot[name].processor.push_back(spent.processor / n);
    perSnapshot[name].elapsed.push_back(spent.elapsed / n);
    state.counters["snapshot_bytes"] = static_cast<double>(snapshotOfRound(0).size());
    state.counters["elapsed_us"] = spent.elapsed / n * 1e6;
}

void BM_Parse(benchmark::State& state) {
    const std::string& text = snapshotOfRound(0);
    std::vector<Item> items;  // reused from text to text, as the panel does
    Spent spent;
    for (auto _ : state) {
        measure(state, spent, [&] {
            const SplitText split = splitTerminalText(std::string_view(text).substr(0, text.size() - 1));
            scanItems(split.arguments, items);
            benchmark::DoNotOptimize(items.data());
        });
    }
    record(state, "parse", spent);
}

void BM_ApplyAndRedraw_Steady(benchmark::State& state) {
    Panel& panel = panelWindow();
    panel.show(snapshotOfRound(0));
    int round = 1;
    const int paintsBefore = panel.paints();
    Spent spent;
    for (auto _ : state)
        measure(state, spent, [&] { panel.show(snapshotOfRound(round++)); });
    state.counters["paints_per_snapshot"] =
        static_cast<double>(panel.paints() - paintsBefore) / static_cast<double>(state.iterations());
    state.counters["rows"] = panel.list()->rowCount();
    record(state, "steady", spent);
}

void BM_ApplyAndRedraw_Fresh(benchmark::State& state) {
    Panel& panel = panelWindow();
    const std::string empty = bench::engineSnapshot(0, 0);
    Spent spent;
    for (auto _ : state) {
        panel.show(empty);  // every session ends: the rows go (not measured)
        measure(state, spent, [&] { panel.show(snapshotOfRound(0)); });
    }
    state.counters["rows"] = panel.list()->rowCount();
    record(state, "fresh", spent);
}

#define SNAPSHOTS(b) BENCHMARK(b)->UseManualTime()->Repetitions(9)->Unit(benchmark::kMicrosecond)
SNAPSHOTS(BM_Parse);
SNAPSHOTS(BM_ApplyAndRedraw_Steady);
SNAPSHOTS(BM_ApplyAndRedraw_Fresh);

double median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void printTable() {
    const double parse = median(perSnapshot["parse"].processor);
    const double parseElapsed = median(perSnapshot["parse"].elapsed);
    std::printf(
        "\n%d sessions, %zu bytes per snapshot; per snapshot, median of the repetitions; the baseline "
        "is the panel's parser on the same bytes\n",
        kSessions, snapshotOfRound(0).size());
    std::printf("%-32s %14s %10s %14s %10s\n", "", "processor us", "/parse", "elapsed us", "/parse");
    const auto row = [&](const char* label, const char* name) {
        const double processor = median(perSnapshot[name].processor);
        const double elapsed = median(perSnapshot[name].elapsed);
        std::printf("%-32s %14.1f %10.2f %14.1f %10.2f\n", label, processor * 1e6,
                    parse > 0 ? processor / parse : 0.0, elapsed * 1e6,
                    parseElapsed > 0 ? elapsed / parseElapsed : 0.0);
    };
    row("parse (split into items)", "parse");
    row("apply and redraw, rows exist", "steady");
    row("apply and redraw, rows created", "fresh");
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Repetitions of the benchmarks take turns, so that a change in the machine's load falls on all alike; a
    // flag on the command line still decides.
    std::vector<char*> args(argv, argv + argc);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave.data());
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    thePanel.reset();
    printTable();
    return 0;
}
