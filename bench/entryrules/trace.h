// The cells one traced evaluation touched, in the order it touched them per kind.
#ifndef MR_BENCH_TRACE_H
#define MR_BENCH_TRACE_H

#include <cstdint>
#include <vector>

struct CellTrace {
    std::vector<const int32_t*> wordReads;
    std::vector<const double*> valueReads;
    std::vector<std::pair<int32_t*, int32_t>> wordWrites;  // word and the bit set in it
    std::vector<std::pair<double*, double>> valueWrites;
};

// Where the traced accessors record; null outside a traced evaluation.
extern CellTrace* activeTrace;

inline void traceRead(const int32_t* p) {
    if (activeTrace != nullptr)
        activeTrace->wordReads.push_back(p);
}
inline void traceRead(const double* p) {
    if (activeTrace != nullptr)
        activeTrace->valueReads.push_back(p);
}
inline void traceRuleWrite(int32_t* word, int32_t bit, double* cell, double value) {
    if (activeTrace == nullptr)
        return;
    activeTrace->wordReads.push_back(word);
    activeTrace->wordWrites.emplace_back(word, bit);
    activeTrace->valueWrites.emplace_back(cell, value);
}

#endif  // MR_BENCH_TRACE_H
