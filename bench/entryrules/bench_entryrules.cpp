// Cost of one MT4_SetEntryRules call of the shipped library on realistic random tables, next to a
// baseline that only touches the cells the same evaluation touches: every signal word, signal value,
// rule word and rule value it reads, and every rule word and value it writes. The ratio is the cost of
// the runtime itself (lock, bindings, predicates, calls) over bare memory access.
//
//   bench_entryrules                      Google Benchmark run
//   bench_entryrules --calls N            N library calls and nothing else (for callgrind)
//   bench_entryrules --baseline-calls N   N baseline passes and nothing else
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "EntryRules.h"
#include "entry_tables.h"
#include "trace.h"

CellTrace* activeTrace = nullptr;

// ---- Heap allocations ---------------------------------------------------------------------------------
// The program exports its symbols, so the loaded library's operator new would resolve to these.

namespace {
std::atomic<long> allocations{0};
}

// GCC cannot tell that these replace the global pair, and would flag free() on operator new's memory.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    return operator new(size);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

constexpr int kInputSets = 8;

// The library as the terminal loads it.
class Library {
  public:
    Library() : handle_(dlopen(MR_ENTRYRULES_LIBRARY, RTLD_NOW | RTLD_LOCAL)) {
        if (handle_ == nullptr)
            throw std::runtime_error(dlerror());
        entry_ = reinterpret_cast<EntryPoint>(dlsym(handle_, "MT4_SetEntryRules"));
        if (entry_ == nullptr)
            throw std::runtime_error("MT4_SetEntryRules not found");
    }
    ~Library() { dlclose(handle_); }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;
    EntryPoint entry() const { return entry_; }

  private:
    void* handle_;
    EntryPoint entry_ = nullptr;
};

// The traced rules of this program, bound the way the entry point binds them.
void tracedEvaluation(EntryTables& t, CellTrace& trace) {
    RuleTab = t.rule.data();
    BeforeRuleTab = t.beforeRule.data();
    RuleTabValue = t.ruleValue.data();
    BeforeRuleTabValue = t.beforeRuleValue.data();
    SignalTab = t.signal.data();
    BeforeSignalTab = t.beforeSignal.data();
    SignalTabValue = t.signalValue.data();
    BeforeSignalTabValue = t.beforeSignalValue.data();
    Ask = t.ask;
    Bid = t.bid;
    TimeCurrent = t.time;
    activeTrace = &trace;
    for (auto rule :
         {R_A_RULE, R_B_RULE, R_C_RULE, R_D_RULE, R_E_RULE, R_F_RULE, R_G_RULE, R_H_RULE, R_I_RULE, R_J_RULE,
          R_K_RULE, R_L_RULE, R_M_RULE, R_N_RULE, R_O_RULE, R_P_RULE, R_Q_RULE, R_R_RULE}) {
        rule();
    }
    activeTrace = nullptr;
}

struct Workload {
    Library library;
    std::vector<EntryTables> sets;
    std::vector<CellTrace> traces;

    Workload() {
        for (int i = 0; i < kInputSets; ++i)
            sets.push_back(EntryTables::random(1000 + i));
        // One call first: the rules only set bits, so from the second call on every evaluation of a set
        // sees the same words and writes the same cells again, which is what the trace records.
        for (auto& s : sets)
            s.run(library.entry());
        traces.resize(sets.size());
        for (size_t i = 0; i < sets.size(); ++i)
            tracedEvaluation(sets[i], traces[i]);
    }
};

Workload& workload() {
    static Workload w;
    return w;
}

__attribute__((noinline)) void callLibrary(EntryPoint entry, EntryTables& t) {
    t.run(entry);
}

__attribute__((noinline)) void touchCells(const CellTrace& trace) {
    uint32_t words = 0;
    double values = 0.0;
    for (const int32_t* p : trace.wordReads)
        words ^= static_cast<uint32_t>(*p);
    for (const double* p : trace.valueReads)
        values += *p;
    for (const auto& [word, bit] : trace.wordWrites)
        *word |= bit;
    for (const auto& [cell, value] : trace.valueWrites)
        *cell = value;
    benchmark::DoNotOptimize(words);
    benchmark::DoNotOptimize(values);
}

void reportCells(benchmark::State& state) {
    const auto& traces = workload().traces;
    double reads = 0, writes = 0;
    for (const auto& t : traces) {
        reads += static_cast<double>(t.wordReads.size() + t.valueReads.size());
        writes += static_cast<double>(t.wordWrites.size() + t.valueWrites.size());
    }
    state.counters["cell_reads"] = reads / static_cast<double>(traces.size());
    state.counters["cell_writes"] = writes / static_cast<double>(traces.size());
}

void BM_SetEntryRules(benchmark::State& state) {
    Workload& w = workload();
    const EntryPoint entry = w.library.entry();
    size_t i = 0;
    const long allocationsBefore = allocations.load();
    for (auto _ : state) {
        callLibrary(entry, w.sets[i]);
        i = (i + 1) % w.sets.size();
    }
    state.counters["allocs_per_call"] =
        static_cast<double>(allocations.load() - allocationsBefore) / static_cast<double>(state.iterations());
    reportCells(state);
}
BENCHMARK(BM_SetEntryRules);

void BM_BaselineSameCells(benchmark::State& state) {
    Workload& w = workload();
    size_t i = 0;
    for (auto _ : state) {
        touchCells(w.traces[i]);
        i = (i + 1) % w.traces.size();
    }
    reportCells(state);
}
BENCHMARK(BM_BaselineSameCells);

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 &&
        (std::strcmp(argv[1], "--calls") == 0 || std::strcmp(argv[1], "--baseline-calls") == 0)) {
        const long n = std::atol(argv[2]);
        Workload& w = workload();
        const bool baseline = std::strcmp(argv[1], "--baseline-calls") == 0;
        for (long k = 0; k < n; ++k) {
            const size_t i = static_cast<size_t>(k) % w.sets.size();
            if (baseline) {
                touchCells(w.traces[i]);
            } else {
                callLibrary(w.library.entry(), w.sets[i]);
            }
        }
        std::printf("%ld %s\n", n, baseline ? "baseline passes" : "library calls");
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
