// Runs of W lanes over a stretch of a row: the one loop every vector path uses.
#ifndef TENSORSTEP_COMMON_RUNS_H
#define TENSORSTEP_COMMON_RUNS_H

#include <cstdint>

#include "compiler.h"

// Calls run(x) for runs x .. x+W-1 that cover begin .. end-1, which holds at least W elements:
// at begin, begin+W, ..., the last one moved back to end at `end`, so that it may overlap the
// one before it (a run that computes its elements again computes them to the same values).
// Always inlined, with run(): the loop then keeps what run() captures in registers.
template <int W, class Run>
TENSORSTEP_ALWAYS_INLINE void for_each_run(int64_t begin, int64_t end, Run&& run) {
    int64_t x = begin;
    for (; x + W <= end; x += W) run(x);
    if (x < end) run(end - W);
}

#endif
