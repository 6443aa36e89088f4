// A stencil step split between threads, for the sources built for the baseline instruction set
// alone (the thread code must not be compiled with AVX2: the linker could hand its copy to a
// processor without it).
//
// Every output row depends on the inputs alone, so the rows may be computed in any order by any
// thread: a WorkQueue hands out items of consecutive rows, each computed by one thread exactly as
// the sequential step computes it.
#ifndef TENSORSTEP_STENCIL_STENCIL_THREADS_H
#define TENSORSTEP_STENCIL_STENCIL_THREADS_H

#include <cstdint>

#include "stencil_step.h"
#include "threads.h"
#include "volume_dims.h"

namespace stencil_threads {

// Voxels per work item, as far as there are enough items for every thread.
constexpr int64_t kItemVoxels = int64_t{1} << 15;

// Runs `rows` over every row of the step, on args.threads threads. With one thread (or one item)
// the calling thread computes all rows in one call and no thread is started.
inline void split_rows(const StencilStepArgs& a, StencilRowsFunction* rows) {
    if (voxel_count(a.dims) == 0) return;
    const int64_t n = int64_t{a.dims.ny} * a.dims.nz;
    if (a.threads <= 1) return rows(a, 0, n);
    // Items of about kItemVoxels voxels, but at least four per thread where the rows allow it.
    int64_t per_item = kItemVoxels / a.dims.nx;
    const int64_t quarter_share = n / (int64_t{4} * a.threads);
    if (per_item > quarter_share) per_item = quarter_share;
    if (per_item < 1) per_item = 1;
    const int64_t items = (n + per_item - 1) / per_item;
    if (items <= 1) return rows(a, 0, n);
    WorkQueue queue(items);
    const int threads = items < a.threads ? static_cast<int>(items) : a.threads;
    run_parallel(threads, [&] {
        int64_t item;
        while (queue.take(&item)) {
            const int64_t first = item * per_item;
            rows(a, first, first + per_item < n ? first + per_item : n);
        }
    });
}

}  // namespace stencil_threads

#endif
