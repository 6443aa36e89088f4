// Index arithmetic of common/volume_dims.h at extents where 32-bit products overflow: the linear
// index and the voxel count must come out exact, and the clamped neighbour rule must hold at the
// largest extent a host can report.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "volume_dims.h"

namespace {

constexpr int32_t kMax = std::numeric_limits<int32_t>::max();

struct IndexCase {
    VolumeDims dims;
    int32_t x, y, z;
    int64_t index;
};

// Expected indexes worked out by hand: x + nx*(y + ny*z).
const IndexCase kIndexCases[] = {
    {{2048, 1024, 1025}, 0, 0, 1024, int64_t{1} << 31},  // first voxel past 2^31
    {{2048, 1024, 1025}, 2047, 1023, 1023, (int64_t{1} << 31) - 1},
    {{2048, 1024, 1025}, 2047, 1023, 1024, 2149580800 - 1},  // last voxel
    {{kMax, 1, 1}, kMax - 1, 0, 0, kMax - 1},
    {{kMax, 2, 1}, kMax - 1, 1, 0, 2 * int64_t{kMax} - 1},
    {{1, kMax, 3}, 0, kMax - 1, 2, 3 * int64_t{kMax} - 1},
    {{1, 1, kMax}, 0, 0, kMax - 1, kMax - 1},
    {{65536, 65536, 4}, 65535, 65535, 3, (int64_t{1} << 34) - 1},
    {{46341, 46341, 1}, 46340, 46340, 0, int64_t{46341} * 46341 - 1},
    {{kMax, kMax, 2}, kMax - 1, kMax - 1, 1, 2 * int64_t{kMax} * kMax - 1},
    {{kMax, kMax, 2}, 5, 7, 1, 5 + int64_t{kMax} * (7 + int64_t{kMax})},
};

TEST(IndexArithmetic, LinearIndexIsExactBeyond32Bits) {
    for (const IndexCase& c : kIndexCases) {
        SCOPED_TRACE(testing::Message() << c.dims.nx << "x" << c.dims.ny << "x" << c.dims.nz
                                        << " at (" << c.x << ", " << c.y << ", " << c.z << ")");
        EXPECT_EQ(voxel_index(c.dims, c.x, c.y, c.z), c.index);
    }
}

TEST(IndexArithmetic, LastVoxelIndexIsCountMinusOne) {
    for (const IndexCase& c : kIndexCases) {
        const VolumeDims& d = c.dims;
        EXPECT_EQ(voxel_index(d, d.nx - 1, d.ny - 1, d.nz - 1), voxel_count(d) - 1)
            << d.nx << "x" << d.ny << "x" << d.nz;
    }
}

TEST(IndexArithmetic, VoxelCount) {
    struct CountCase {
        VolumeDims dims;
        int64_t count;
    };
    const CountCase cases[] = {
        {{2048, 1024, 1025}, 2149580800},
        {{65536, 32768, 1}, int64_t{1} << 31},
        {{kMax, 1, 1}, kMax},
        {{kMax, kMax, 2}, 2 * int64_t{kMax} * kMax},
        {{1024, 1024, 1024}, int64_t{1} << 30},
        // Beyond 64 bits the count saturates; such extents come only from empty arrays.
        {{1 << 30, 1 << 30, 7}, int64_t{7} << 60},
        {{1 << 30, 1 << 30, 8}, INT64_MAX},
        {{kMax, kMax, kMax}, INT64_MAX},
        // An extent below 1 anywhere leaves nothing to visit, however large the others are.
        {{kMax, kMax, 0}, 0},
        {{0, kMax, kMax}, 0},
        {{kMax, -1, kMax}, 0},
        {{-5, 3, 3}, 0},
        {{1, 1, 1}, 1},
    };
    for (const CountCase& c : cases)
        EXPECT_EQ(voxel_count(c.dims), c.count)
            << c.dims.nx << "x" << c.dims.ny << "x" << c.dims.nz;
}

TEST(IndexArithmetic, ClampAtTheLargestExtent) {
    struct ClampCase {
        int32_t c, n, clamped;
    };
    const ClampCase cases[] = {
        {-1, kMax, 0},
        {std::numeric_limits<int32_t>::min(), kMax, 0},
        {kMax, kMax, kMax - 1},  // x+1 of the last voxel
        {kMax - 1, kMax, kMax - 1},
        {kMax - 2, kMax, kMax - 2},
        {0, 1, 0},  // extent 1: both neighbours are the voxel itself
        {1, 1, 0},
        {-1, 1, 0},
        {2, 2, 1},
        {1, 2, 1},
    };
    for (const ClampCase& c : cases)
        EXPECT_EQ(clamp_coord(c.c, c.n), c.clamped) << "clamp_coord(" << c.c << ", " << c.n << ")";
}

}  // namespace
