// The update on several threads gives the bits of the plain sequential sweep: every path of the
// table, for thread counts from 2 to 64 (more than there are planes or rows included), on odd
// extents; and the built plug-in with TENSORSTEP_NUM_THREADS set, through the test host.
//
// Quick enough to run under ThreadSanitizer, which then also checks that the planes of the
// pipeline share no value without an order.
#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "first_difference.h"
#include "loader.h"
#include "step_case.h"
#include "tensorconv3_step.h"
#include "testhost.h"
#include "thread_setting.h"

namespace {

using kernel_update_test::StepCase;

constexpr int kThreadCounts[] = {1, 2, 3, 4, 7, 16, 64};

class ThreadsTest : public ::testing::TestWithParam<Path<Tensorconv3StepFunction>> {
  protected:
    void SetUp() override {
        if (!processor_offers(GetParam().needs))
            GTEST_SKIP() << "this processor cannot run the " << GetParam().name << " path";
    }
};

// Small extents from 1 to 17, mixed, where the planes wait on each other at almost every row
// and some threads find no plane left; and one larger volume where many planes run at once.
TEST_P(ThreadsTest, EveryThreadCountGivesTheSequentialBits) {
    const int32_t shapes[][3] = {{1, 1, 1},   {17, 1, 9}, {3, 17, 5},  {9, 2, 17},
                                 {1, 13, 11}, {16, 7, 2}, {5, 11, 13}, {37, 29, 23}};
    uint32_t seed = 3000;
    for (const auto& s : shapes) {
        const StepCase c = StepCase::random(s[0], s[1], s[2], ++seed);
        const std::vector<float> want = c.reference();
        for (int threads : kThreadCounts) {
            std::vector<float> got = c.u;
            GetParam().run(c.args(got.data(), threads));
            EXPECT_EQ(first_difference(got, want), "")
                << s[0] << "x" << s[1] << "x" << s[2] << " on " << threads << " threads";
        }
    }
}

// A NaN early in the volume reaches every later voxel whose window reads it, and only those, in
// sweep order: a plane that ran ahead of the one before it would miss it or spread it further.
TEST_P(ThreadsTest, ANaNSpreadsAsInTheSequentialSweep) {
    StepCase c = StepCase::random(11, 19, 13, 3100);
    c.u[5 + 11 * (3 + 19 * 2)] = std::numeric_limits<float>::quiet_NaN();
    const std::vector<float> want = c.reference();
    for (int threads : kThreadCounts) {
        std::vector<float> got = c.u;
        GetParam().run(c.args(got.data(), threads));
        EXPECT_EQ(first_difference(got, want), "") << threads << " threads";
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, ThreadsTest, ::testing::ValuesIn(kTensorconv3Paths),
                         [](const auto& info) { return std::string(info.param.name); });

// The threads a step starts: no more than one per 8 rows (a plane runs six rows behind the one
// before it, and the pipeline keeps planes in flight beyond its threads), half as many as planes,
// and at least 8192 voxels each.
TEST(Tensorconv3Threads, BoundedByRowsPlanesAndVoxels) {
    struct Case {
        int requested;
        VolumeDims dims;
        int threads;
    };
    const Case cases[] = {
        {15, {128, 128, 128}, 15}, {64, {128, 128, 128}, 16}, {15, {256, 256, 256}, 15},
        {64, {256, 256, 256}, 32}, {64, {64, 56, 64}, 7},     {64, {33, 112, 28}, 12},
        {8, {64, 15, 64}, 1},      {8, {64, 64, 3}, 1},       {8, {64, 64, 7}, 3},
        {8, {8, 32, 32}, 1},       {8, {16, 32, 32}, 2},      {1, {128, 128, 128}, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tensorconv3_threads(c.requested, c.dims), c.threads)
            << c.requested << " requested, " << c.dims.nx << "x" << c.dims.ny << "x" << c.dims.nz;
}

// The 17 inputs of a case as host arrays, in call order.
std::vector<testhost::Array> host_inputs(const StepCase& c) {
    const std::vector<int64_t> dims{c.dims.nx, c.dims.ny, c.dims.nz};
    std::vector<testhost::Array> in;
    in.push_back(testhost::make_single(dims, c.u));
    for (const auto& d : c.D) in.push_back(testhost::make_single(dims, d));
    for (int k = 0; k < 9; ++k) {
        const int64_t e = k < 3 ? 3 : 5;
        in.push_back(testhost::make_single({e, e, e}, c.K[k]));
    }
    in.push_back(testhost::make_single_scalar(c.dt));
    return in;
}

// The plug-in with TENSORSTEP_NUM_THREADS=7, on a volume large enough for all seven threads.
TEST(PluginThreads, SevenThreadsGiveTheSequentialBits) {
    const StepCase c = StepCase::random(33, 112, 28, 3200);
    ASSERT_EQ(tensorconv3_threads(7, c.dims), 7) << "the volume is too small to run 7 threads";
    const std::vector<testhost::Array> in = host_inputs(c);
    std::vector<const mxArray*> list;
    for (const auto& a : in) list.push_back(a.get());

    const test_support::ThreadSettingScope threads(test_support::ThreadSetting::of("7"));
    const testhost::CallResult r =
        testhost::call(testhost::load_plugin("tensorconv3_step"), 1, list);
    ASSERT_TRUE(r.ok) << r.error;
    const float* out = r.slots.at(0).f32();
    EXPECT_EQ(first_difference(std::vector<float>(out, out + c.u.size()), c.reference()), "");
}

}  // namespace
