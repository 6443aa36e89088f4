// Comparing a computed volume with the expected one bit for bit, by the rule of float_bits.h: the
// one report of a difference that every test gives. Plain C++ (no test framework), so that the
// fuzzer uses it too:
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

// A value and its bits: "0.100000001 (0x3dcccccd)".
inline std::string describe_value(float v) {
    char text[48];
    std::snprintf(text, sizeof text, "%.9g (0x%08x)", v, bits_of(v));
    return text;
}

// Empty when got[i] and want[i] are the same value for every i below count; otherwise how many
// elements differ and the first few of them: the index (and coordinates, given the extents) and
// both values with their bits.
inline std::string first_difference(const float* got, const float* want, size_t count,
                                    const VolumeDims* dims = nullptr) {
    constexpr size_t kShown = 5;
    size_t differ = 0;
    std::string shown;
    for (size_t i = 0; i < count; ++i) {
        if (same_value(got[i], want[i]) || ++differ > kShown) continue;
        char where[96] = "";
        if (dims && dims->nx > 0 && dims->ny > 0) {
            const size_t nx = static_cast<size_t>(dims->nx), ny = static_cast<size_t>(dims->ny);
            std::snprintf(where, sizeof where, " (%zu, %zu, %zu)", i % nx, i / nx % ny,
                          i / (nx * ny));
        }
        shown += "\n  element " + std::to_string(i) + where + ": got " + describe_value(got[i]) +
                 ", want " + describe_value(want[i]);
    }
    if (differ == 0) return "";
    return std::to_string(differ) + " of " + std::to_string(count) + " elements differ" + shown;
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
