// A stencil step split between threads, for the sources built for the baseline instruction set
// alone (the thread code must not be compiled with AVX2: the linker could hand its copy to a
// processor without it).
//
// Every output row depends on the inputs alone, so the rows may be computed in any order by any
// thread: items of consecutive rows are handed out (for_each_item), each computed by one thread
// exactly as the sequential step computes it.
#ifndef TENSORSTEP_STENCIL_STENCIL_THREADS_H
#define TENSORSTEP_STENCIL_STENCIL_THREADS_H

#include <cstdint>

#include "stencil_step.h"
#include "threads.h"
#include "volume_dims.h"

namespace stencil_threads {

// Voxels per work item, as far as there are enough items for every thread.
constexpr int64_t kItemVoxels = int64_t{1} << 15;

// Runs `rows` over every row of the step, on up to args.threads threads. With one thread and no
// interrupt to ask, the calling thread computes all rows in one call and no thread is started;
// otherwise the rows go in items, the interrupt asked between them.
inline void split_rows(const StencilStepArgs& a, StencilRowsFunction* rows) {
    if (voxel_count(a.dims) == 0) return;
    const int64_t n = int64_t{a.dims.ny} * a.dims.nz;
    const int threads = a.threads > 1 ? a.threads : 1;
    if (threads <= 1 && !a.interrupt.asked) return rows(a, 0, n);
    // Items of about kItemVoxels voxels, but at least four per thread where the rows allow it.
    int64_t per_item = kItemVoxels / a.dims.nx;
    const int64_t quarter_share = n / (int64_t{4} * threads);
    if (per_item > quarter_share) per_item = quarter_share;
    if (per_item < 1) per_item = 1;
    const int64_t items = (n + per_item - 1) / per_item;
    for_each_item(items < threads ? static_cast<int>(items) : threads, items, a.interrupt,
                  [&](int64_t item, int) {
                      const int64_t first = item * per_item;
                      rows(a, first, first + per_item < n ? first + per_item : n);
                  });
}

}  // namespace stencil_threads

#endif
