// The code paths of a computation and the choice among them.
//
// Each computation lists its paths in a table, plainest first and fastest last, each with what
// the processor must offer to run it. best_path() takes the last one this processor supports;
// tests and benchmarks loop over the whole table and skip what the processor cannot run.
#ifndef TENSORSTEP_COMMON_PATHS_H
#define TENSORSTEP_COMMON_PATHS_H

#include <cstddef>

#include "cpu_features.h"

// What a path needs beyond the x86-64 baseline (SSE2).
enum class Needs { Baseline, Avx2 };

inline bool processor_offers(Needs n) {
    switch (n) {
        case Needs::Baseline:
            return true;
        case Needs::Avx2:
            return cpu_has_avx2();
    }
    return false;
}

template <class Function>
struct Path {
    const char* name;
    Function* run;
    Needs needs;
};

template <class Function, size_t N>
const Path<Function>& best_path(const Path<Function> (&table)[N]) {
    static_assert(N > 0, "a computation has at least one path");
    for (size_t i = N; i-- > 1;)
        if (processor_offers(table[i].needs)) return table[i];
    return table[0];
}

#endif
