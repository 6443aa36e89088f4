// The check of stream_copy (common/streaming.h) on lane type V, for the sources of the lanes
// test: every length from 0 to 3 lines and a long one, into every offset within a cache line,
// from a source at an odd offset. Returns a message for each copy whose values or whose
// untouched neighbours differ from those of a plain copy.
#ifndef TENSORSTEP_TESTS_COMMON_STREAM_COPY_CHECK_H
#define TENSORSTEP_TESTS_COMMON_STREAM_COPY_CHECK_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "streaming.h"

namespace lane_check {

template <class V>
std::vector<std::string> stream_copy_failures() {
    constexpr ptrdiff_t kRoom = 320;
    alignas(64) float src[kRoom + 1], dst[kRoom + 32];
    for (ptrdiff_t i = 0; i <= kRoom; ++i) src[i] = static_cast<float>(i) + 0.25f;
    const float guard = -7.5f;
    std::vector<ptrdiff_t> lengths;
    for (ptrdiff_t n = 0; n <= 48; ++n) lengths.push_back(n);
    lengths.push_back(kRoom);
    std::vector<std::string> failures;
    for (ptrdiff_t offset = 0; offset < 16; ++offset)
        for (ptrdiff_t n : lengths) {
            for (float& d : dst) d = guard;
            lanes::stream_copy<V>(src + 1, dst + offset, n);
            lanes::stream_fence();
            for (ptrdiff_t i = 0; i < kRoom + 32; ++i) {
                const bool inside = i >= offset && i < offset + n;
                const float want = inside ? src[1 + i - offset] : guard;
                if (std::memcmp(&dst[i], &want, sizeof want) != 0) {
                    failures.push_back("stream_copy of " + std::to_string(n) + " to offset " +
                                       std::to_string(offset) + ": element " + std::to_string(i));
                    break;
                }
            }
        }
    return failures;
}

}  // namespace lane_check

#endif
