// Comparing a computed volume with the expected one bit for bit, by the rule of float_bits.h.
// Plain C++ (no test framework), so that the fuzzer uses it too:
//
//   EXPECT_EQ(first_difference(got, want), "");
//   EXPECT_EQ(first_difference(got, want, &dims), "");  // also names the voxel (x, y, z)
#ifndef TENSORSTEP_TESTS_FIRST_DIFFERENCE_H
#define TENSORSTEP_TESTS_FIRST_DIFFERENCE_H

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "float_bits.h"
#include "volume_dims.h"

// Empty when got[i] and want[i] are the same value for every i below count; otherwise how many
// elements differ and the first of them: its index (and coordinates, given the extents) and both
// values with their bits.
inline std::string first_difference(const float* got, const float* want, size_t count,
                                    const VolumeDims* dims = nullptr) {
    size_t first = count, differ = 0;
    for (size_t i = 0; i < count; ++i)
        if (!same_value(got[i], want[i])) {
            if (differ++ == 0) first = i;
        }
    if (differ == 0) return "";
    char where[96] = "";
    if (dims && dims->nx > 0 && dims->ny > 0) {
        const size_t nx = static_cast<size_t>(dims->nx), ny = static_cast<size_t>(dims->ny);
        std::snprintf(where, sizeof where, " (%zu, %zu, %zu)", first % nx, first / nx % ny,
                      first / (nx * ny));
    }
    char text[256];
    std::snprintf(text, sizeof text,
                  "%zu of %zu elements differ; first element %zu%s: got %.9g (0x%08x), want %.9g "
                  "(0x%08x)",
                  differ, count, first, where, got[first], bits_of(got[first]), want[first],
                  bits_of(want[first]));
    return text;
}

// The same for two vectors, which must also have one length.
inline std::string first_difference(const std::vector<float>& got, const std::vector<float>& want,
                                    const VolumeDims* dims = nullptr) {
    if (got.size() != want.size())
        return "got " + std::to_string(got.size()) + " elements, want " +
               std::to_string(want.size());
    return first_difference(got.data(), want.data(), got.size(), dims);
}

#endif
