// Compile of the untouched rule kit as the rule page runs it (result file, SignalNames.h, "make all" through
// the output redirector, every piece of output handed over) against a baseline that runs the very compiler
// and linker commands of that build one after the other, without make and without reading their output.
// Both start from a folder without objects. The ratio is what the build adds over the compiler itself.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "rules/build.h"
#include "rules/redirector.h"
#include "rules/rule_files.h"
#include "rules/signal_names.h"

// Declared here so that posix_spawnp hands each child the benchmark's own environment.
extern char** environ;

namespace fs = std::filesystem;
using namespace meridan::rules;

namespace {

// The temporary folder main creates and fills with the rule kit; every command runs below it and
// main removes it before returning.
fs::path terminalFolder;
// Filled only by record, which keeps the smallest time per name across the repetitions; main reads
// it for the closing ratio line.
std::map<std::string, double> best;  // seconds per benchmark

// Spawns argv in folder (args[0] is searched on PATH), sends stdout and stderr to one log that
// each call truncates, and waits for the child; when output is given, the log's content is
// appended to it afterwards. Returns the exit status, or -1 when the spawn fails or the child did
// not exit normally.
int run(const std::vector<std::string>& argv, const fs::path& folder, std::string* output = nullptr) {
    const fs::path log = terminalFolder / "bench-command.log";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child changes into folder before exec, so the benchmark's own working directory is never
    // changed.
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Descriptor 2 is duplicated from 1 after the open action, so stderr lands in the same log;
    // swapping the two actions would break that.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    // exec needs the argument array to end with a null pointer.
    args.push_back(nullptr);
    pid_t pid = -1;
    const int error = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    if (output) {
        std::FILE* file = std::fopen(log.c_str(), "rb");
        char buffer[4096];
        std::size_t n = 0;
        // When the log cannot be opened the loop does not run and output keeps what it held.
        while (file && (n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
            output->append(buffer, n);
        if (file)
            std::fclose(file);
    }
    // A child ended by a signal yields -1, the same value as a failed spawn.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

fs::path input() {
    return ruleInputFolder(terminalFolder);
}

// Removes the objects so each timed round compiles everything; the status of make clean is
// ignored.
void cleanBuild() {
    run({"make", "clean"}, input());
}

// Waits for the build's end and counts what it handed over.
class Capture final : public CRedirector {
  public:
    ~Capture() override { Close(); }
    // Blocks until ShowExit has set done_; testing done_ under the mutex also covers an exit
    // reported before wait is called.
    ChildExit wait() {
        std::unique_lock lock(mutex_);
        ended_.wait(lock, [&] { return done_; });
        return exit_;
    }
    std::size_t bytes = 0;

  protected:
    // Only the size of each piece is counted; the text is dropped.
    void ShowOutput(std::string_view text) override { bytes += text.size(); }
    void ShowExit(const ChildExit& exit) override {
        std::lock_guard lock(mutex_);
        exit_ = exit;
        done_ = true;
        ended_.notify_all();
    }

  private:
    std::mutex mutex_;
    std::condition_variable ended_;
    bool done_ = false;
    ChildExit exit_;
};

// Reports the time to the benchmark as manual time and keeps the minimum per name: the first call
// inserts, later calls replace only a smaller value; e.g. 12.4, 11.9, 12.1 leaves 11.9.
void record(benchmark::State& state, const std::string& name, double seconds) {
    state.SetIterationTime(seconds);
    auto [at, inserted] = best.emplace(name, seconds);
    if (!inserted && seconds < at->second)
        at->second = seconds;
}

using Clock = std::chrono::steady_clock;

void BM_Compile_make_through_redirector(benchmark::State& state) {
    for (auto _ : state) {
        cleanBuild();
        // The clean happens before the clock starts; the timed part covers preparing the compile,
        // writing SignalNames.h and the redirected make until its exit.
        const auto start = Clock::now();
        const CompileStart prepared = prepareCompile(terminalFolder, kDefaultMakeCommand);
        writeSignalNames(terminalFolder, prepared.plan.input);
        Capture capture;
        capture.Open(prepared.plan.command, prepared.plan.input);
        const ChildExit exit = capture.wait();
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        if (exit.code != 0)
            state.SkipWithError("make all failed");
        state.counters["output_bytes"] = static_cast<double>(capture.bytes);
        record(state, "make", seconds);
    }
}

void BM_Bare_compiler_commands(benchmark::State& state) {
    // The commands make runs for this build, taken from make itself; its echo lines are left out.
    cleanBuild();
    std::string listing;
    // The dry run follows a clean, so it lists every step of a full build.
    run({"make", "-n", "all"}, input(), &listing);
    std::vector<std::vector<std::string>> commands;
    std::size_t from = 0;
    // Splits the listing at newlines; a last line without a newline runs to the end, e.g. "a\nb"
    // gives "a" and "b".
    while (from < listing.size()) {
        const std::size_t end = listing.find('\n', from);
        const std::string line = listing.substr(from, end - from);
        from = end == std::string::npos ? listing.size() : end + 1;
        auto split = splitCommandLine(line);
        // Lines that fail to split and make's echo lines are not run.
        if (split.error.empty() && split.arguments.front() != "echo")
            commands.push_back(std::move(split.arguments));
    }
    for (auto _ : state) {
        cleanBuild();
        const auto start = Clock::now();
        for (const auto& command : commands) {
            // Each command's output goes to the log only and is never read.
            if (run(command, input()) != 0)
                state.SkipWithError("a compiler command failed");
        }
        record(state, "bare", std::chrono::duration<double>(Clock::now() - start).count());
    }
    state.counters["commands"] = static_cast<double>(commands.size());
}

// One iteration per repetition and three repetitions each; the reported time is what record passes
// to SetIterationTime.
BENCHMARK(BM_Bare_compiler_commands)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(3)
    ->Unit(benchmark::kSecond);
BENCHMARK(BM_Compile_make_through_redirector)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(3)
    ->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
    // mkdtemp replaces the trailing XXXXXX in place, which is why the string's own buffer is
    // passed.
    std::string pattern = (fs::temp_directory_path() / "meridan-rule-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        return 1;
    terminalFolder = pattern;
    // Installs the rule kit into the fresh folder; a non-zero status ends the program before any
    // benchmark runs.
    if (run({"bash", MR_INSTALL_KIT, terminalFolder.string()}, terminalFolder) != 0)
        return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Printed only when both benchmarks ran; e.g. make 12.6 s and bare 12.0 s give ratio 1.050.
    if (best.count("make") && best.count("bare")) {
        std::printf(
            "\nbest of 3: make through the redirector %.2f s, bare compiler commands %.2f s, ratio %.3f\n",
            best["make"], best["bare"], best["make"] / best["bare"]);
    }
    fs::remove_all(terminalFolder);
    return 0;
}
