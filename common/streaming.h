// Copies into memory that is not read again soon: the whole cache lines go out with streaming
// stores, which write a line to memory without reading it first (an ordinary store reads the
// line it misses before writing it back) and do not keep it in the caches. The values are those
// of a plain copy; only the way they reach memory differs.
//
// Streaming stores are weakly ordered: a thread that has made them calls stream_fence() before
// it tells other threads that the data are there.
#ifndef TENSORSTEP_COMMON_STREAMING_H
#define TENSORSTEP_COMMON_STREAMING_H

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "lanes.h"

namespace lanes {
inline namespace TENSORSTEP_ISA {

// The widest streaming store of lane type V: its own, or four SSE2 lanes for the scalar lane.
template <class V>
using StreamLanes = std::conditional_t<std::is_same_v<V, float>, F32x4, V>;

// dst[i] = src[i], i = 0 .. n-1 (the two do not overlap): the partial cache lines at either end
// of dst with ordinary stores, the whole lines between with streaming stores of V's width. dst
// holds floats (4-byte aligned); src may have any alignment.
template <class V>
void stream_copy(const float* src, float* dst, ptrdiff_t n) {
    using S = StreamLanes<V>;
    constexpr ptrdiff_t kLine = 16, W = width<S>;
    const ptrdiff_t misaligned = static_cast<ptrdiff_t>(reinterpret_cast<uintptr_t>(dst) % 64 / 4);
    const ptrdiff_t head = misaligned == 0 ? 0 : kLine - misaligned;
    if (n < head + kLine) {
        for (ptrdiff_t i = 0; i < n; ++i) dst[i] = src[i];
        return;
    }
    for (ptrdiff_t i = 0; i < head; ++i) dst[i] = src[i];
    const ptrdiff_t lines_end = head + (n - head) / kLine * kLine;
    for (ptrdiff_t i = head; i < lines_end; i += kLine) {
        TENSORSTEP_UNROLL_ALL for (ptrdiff_t k = 0; k < kLine; k += W)
            stream(dst + i + k, load<S>(src + i + k));
    }
    for (ptrdiff_t i = lines_end; i < n; ++i) dst[i] = src[i];
}

// Orders this thread's streaming stores before its later stores (the release of a count that
// tells others the data are written).
inline void stream_fence() {
    _mm_sfence();
}

}  // namespace TENSORSTEP_ISA
}  // namespace lanes

#endif
