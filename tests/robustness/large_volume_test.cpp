// A stencil step on a volume of more than 2^31 voxels (2048 x 1024 x 1025): every linear index
// of the last plane lies beyond 2^31, so 32-bit index arithmetic would read and write in the
// wrong place or outside the arrays.
//
// The host allocates the input volumes lazily (untouched pages cost nothing) and only a few
// small blocks are filled: at the first corner, across the plane where the linear index passes
// 2^31, and at the last corner. Around each block, and at a few voxels of the zero background,
// the output is compared bit for bit with a plain per-voxel evaluation. The output itself is
// written in full: about 8.6 GB of memory. Each plug-in runs twice: with TENSORSTEP_NUM_THREADS
// unset (one thread) and set to auto, where the work of the threads meets across 2^31.
//
// Labelled `large`: run it with `ctest -L large`.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "float_bits.h"
#include "loader.h"
#include "stencil_reference.h"
#include "testhost.h"
#include "thread_setting.h"

namespace {

using stencil_reference::Scheme;

constexpr int32_t kNx = 2048, kNy = 1024, kNz = 1025;
static_assert(int64_t{kNx} * kNy * kNz > (int64_t{1} << 31), "the volume must pass 2^31 voxels");

struct Block {
    int32_t x0, y0, z0, size;
};

// Blocks of filled values; the first voxel of plane z = 1024 has linear index exactly 2^31.
const Block kBlocks[] = {
    {0, 0, 0, 5},
    {1000, 500, 1021, 4},
    {kNx - 5, kNy - 5, kNz - 5, 5},
};

uint64_t next(uint64_t& s) {
    s = s * 6364136223846793005ull + 1442695040888963407ull;
    return s >> 33;
}

// A value in [lo, lo + span), on a grid of 2^-12 so that sums stay exact enough to be readable.
float value(uint64_t& s, float lo, float span) {
    return lo + span * static_cast<float>(next(s) & 4095) / 4096.0f;
}

int64_t index_of(int32_t x, int32_t y, int32_t z) {
    return x + int64_t{kNx} * (y + int64_t{kNy} * z);
}

struct Param {
    const char* plugin;
    Scheme scheme;
};

void PrintTo(const Param& p, std::ostream* os) {
    *os << p.plugin;
}

// TENSORSTEP_NUM_THREADS during the call.
struct Threads {
    const char* name;
    const char* value;  // nullptr: unset
};

void PrintTo(const Threads& t, std::ostream* os) {
    *os << t.name;
}

class LargeVolume : public testing::TestWithParam<std::tuple<Param, Threads>> {};

TEST_P(LargeVolume, IndexesBeyond2To31) {
    const Param& param = std::get<0>(GetParam());
    const char* threads = std::get<1>(GetParam()).value;
    const testhost::MexFunction fn = testhost::load_plugin(param.plugin);
    const std::vector<int64_t> dims{kNx, kNy, kNz};
    // u, Dxx, Dxy, Dxz, Dyy, Dyz, Dzz in the order of the call.
    std::vector<testhost::Array> in;
    for (int i = 0; i < 7; ++i) in.push_back(testhost::make_single(dims));
    uint64_t seed = 12345;
    for (const Block& b : kBlocks)
        for (int32_t z = b.z0; z < b.z0 + b.size; ++z)
            for (int32_t y = b.y0; y < b.y0 + b.size; ++y)
                for (int32_t x = b.x0; x < b.x0 + b.size; ++x) {
                    const int64_t k = index_of(x, y, z);
                    in[0].f32()[k] = value(seed, -1.0f, 2.0f);
                    for (int i : {1, 4, 6}) in[i].f32()[k] = value(seed, 0.0f, 1.0f);
                    for (int i : {2, 3, 5}) in[i].f32()[k] = value(seed, -0.25f, 0.5f);
                }
    testhost::Array dt = testhost::make_double_scalar(0.1);

    std::vector<const mxArray*> args;
    for (const testhost::Array& a : in) args.push_back(a.get());
    args.push_back(dt.get());
    testhost::CallResult r;
    {
        const test_support::ThreadSettingScope scope(threads
                                                         ? test_support::ThreadSetting::of(threads)
                                                         : test_support::ThreadSetting::unset());
        r = testhost::call(fn, 1, args);
    }
    ASSERT_TRUE(r.ok) << r.error;
    const mxArray* out = r.slots[0].get();
    ASSERT_EQ(testhost::dims_of(out), dims);
    const float* got = static_cast<const float*>(testhost::data_of(out));

    const stencil_reference::Field f{
        in[0].f32(),
        {in[1].f32(), in[2].f32(), in[3].f32(), in[4].f32(), in[5].f32(), in[6].f32()},
        kNx,
        kNy,
        kNz};
    const float step = static_cast<float>(0.1);
    auto check = [&](int32_t x, int32_t y, int32_t z) {
        const float want = param.scheme == Scheme::Nonneg
                               ? stencil_reference::nonneg_voxel(f, step, x, y, z)
                               : stencil_reference::jacobi_voxel(f, step, x, y, z);
        return same_value(got[index_of(x, y, z)], want);
    };

    int nonzero = 0;
    for (const Block& b : kBlocks)
        // The block and one voxel around it, where the filled values reach the neighbours.
        for (int32_t z = std::max(b.z0 - 1, 0); z <= std::min(b.z0 + b.size, kNz - 1); ++z)
            for (int32_t y = std::max(b.y0 - 1, 0); y <= std::min(b.y0 + b.size, kNy - 1); ++y)
                for (int32_t x = std::max(b.x0 - 1, 0); x <= std::min(b.x0 + b.size, kNx - 1);
                     ++x) {
                    ASSERT_TRUE(check(x, y, z))
                        << "voxel (" << x << ", " << y << ", " << z << "), index "
                        << index_of(x, y, z) << ": " << got[index_of(x, y, z)];
                    nonzero += got[index_of(x, y, z)] != 0.0f;
                }
    EXPECT_GT(nonzero, 100) << "the filled blocks should leave their mark on the output";

    // The background, including the first voxel past 2^31 and the last voxel.
    const int32_t background[][3] = {
        {0, 0, 1024},    {1, 0, 1024},  {kNx - 1, kNy - 1, 1023}, {kNx - 1, kNy - 1, 1024},
        {1500, 7, 1024}, {3, 900, 512}, {kNx - 1, 0, kNz - 1}};
    for (const auto& p : background)
        EXPECT_TRUE(check(p[0], p[1], p[2])) << "(" << p[0] << ", " << p[1] << ", " << p[2] << ")";
}

INSTANTIATE_TEST_SUITE_P(
    Stencil, LargeVolume,
    testing::Combine(testing::Values(Param{"tensor3_nonneg_step", Scheme::Nonneg},
                                     Param{"tensor3_jacobi_step", Scheme::Jacobi}),
                     testing::Values(Threads{"one_thread", nullptr},
                                     Threads{"threads_auto", "auto"})),
    [](const testing::TestParamInfo<LargeVolume::ParamType>& p) {
        return std::string(std::get<0>(p.param).plugin) + "_" + std::get<1>(p.param).name;
    });

}  // namespace
