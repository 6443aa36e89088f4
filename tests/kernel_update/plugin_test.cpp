// tensorconv3_step through the built MATLAB plug-in, called by the test host as MATLAB calls it.
// What every plug-in's gateway shares (output counts, failed output creation, inputs left as
// they were, the thread setting) is tested over all plug-ins in tests/plugins.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "first_difference.h"
#include "loader.h"
#include "step_case.h"
#include "testhost.h"

namespace {

using kernel_update_test::StepCase;
using testhost::Array;
using testhost::CallResult;
using testhost::ClassId;
namespace kt = kernel_update_test;

constexpr int kUIndex = 0, kDtIndex = 16;

testhost::MexFunction plugin() {
    return testhost::load_plugin("tensorconv3_step");
}

// The 17 inputs of a case as host arrays: volumes with the case's extents, kernels 3x3x3 and
// 5x5x5, dt a scalar.
std::vector<Array> host_inputs(const StepCase& c) {
    const std::vector<int64_t> dims{c.dims.nx, c.dims.ny, c.dims.nz};
    std::vector<Array> in;
    in.push_back(testhost::make_single(dims, c.u));
    for (const auto& d : c.D) in.push_back(testhost::make_single(dims, d));
    for (int k = 0; k < 9; ++k)
        in.push_back(testhost::make_single(
            k < 3 ? std::vector<int64_t>{3, 3, 3} : std::vector<int64_t>{5, 5, 5}, c.K[k]));
    in.push_back(testhost::make_single_scalar(c.dt));
    return in;
}

std::vector<const mxArray*> list(const std::vector<Array>& in) {
    std::vector<const mxArray*> l;
    for (const Array& a : in) l.push_back(a.get());
    return l;
}

std::vector<float> values(const mxArray* a) {
    const float* p = static_cast<const float*>(testhost::data_of(a));
    return std::vector<float>(p, p + testhost::numel(a));
}

// Calls the plug-in with one output and returns it; fails the test when the call fails.
std::vector<float> step(const std::vector<Array>& in) {
    CallResult r = testhost::call(plugin(), 1, list(in));
    EXPECT_TRUE(r.ok) << r.error;
    if (!r.ok || !r.slots[0].get()) return {};
    return values(r.slots[0].get());
}
std::vector<float> step(const StepCase& c) {
    return step(host_inputs(c));
}

// ---------------------------------------------------------------------------------------------
// Worked examples along each axis.

struct AxisLayout {
    const char* name;
    int32_t n[3];       // extents of a 3-voxel line along the axis
    int component;      // Dxx, Dyy or Dzz
    int first;          // Kx, Ky or Kz
    int second;         // Kxx, Kyy or Kzz
    int minus1, plus1;  // 3x3x3 positions of the offsets -1 and +1 along the axis
    int m1, c0, p1;     // 5x5x5 positions of the offsets -1, 0 and +1 along the axis
};
// Test names carry the case name; this keeps ctest's listing free of raw parameter bytes.
void PrintTo(const AxisLayout& a, std::ostream* os) {
    *os << a.name;
}

const AxisLayout kAxes[] = {
    {"x", {3, 1, 1}, kt::kDxx, kt::kKx, kt::kKxx, 12, 14, 61, 62, 63},
    {"y", {1, 3, 1}, kt::kDyy, kt::kKy, kt::kKyy, 10, 16, 57, 62, 67},
    {"z", {1, 1, 3}, kt::kDzz, kt::kKz, kt::kKzz, 4, 22, 37, 62, 87},
};

class AxisTest : public ::testing::TestWithParam<AxisLayout> {};

// Central differences on a line of three voxels: the middle voxel reads the new value of the
// first, both ends read clamped neighbours.
TEST_P(AxisTest, CentralDifferencesOnALine) {
    const AxisLayout& a = GetParam();
    StepCase c = StepCase::zeros(a.n[0], a.n[1], a.n[2]);
    c.u = {1.0f, 2.0f, 4.0f};
    c.D[a.component] = {1.0f, 2.0f, 3.0f};
    c.K[a.first][a.minus1] = -0.5f;
    c.K[a.first][a.plus1] = 0.5f;
    c.K[a.second][a.m1] = 1.0f;
    c.K[a.second][a.c0] = -2.0f;
    c.K[a.second][a.p1] = 1.0f;
    c.dt = 0.5f;
    EXPECT_EQ(first_difference(step(c), {1.625f, 4.21875f, 4.30078125f}), "");
}

// A one-sided kernel weights the neighbour on the positive side; at the last voxel the clamped
// neighbour is the voxel itself.
TEST_P(AxisTest, KernelIsACorrelationAndTheBorderClamps) {
    const AxisLayout& a = GetParam();
    StepCase c = StepCase::zeros(a.n[0], a.n[1], a.n[2]);
    c.u = {1.0f, 2.0f, 4.0f};
    c.D[a.component] = {0.0f, 1.0f, 2.0f};
    c.K[a.first][a.plus1] = 1.0f;
    c.dt = 1.0f;
    EXPECT_EQ(first_difference(step(c), {3.0f, 10.0f, 12.0f}), "");
}

INSTANTIATE_TEST_SUITE_P(Axes, AxisTest, ::testing::ValuesIn(kAxes),
                         [](const auto& info) { return std::string(info.param.name); });

// The mixed terms count twice: 1 + 0.25 * (2 * 1) * 1 on a single voxel.
TEST(PluginTest, MixedTermsAreWeightedByTwiceTheComponent) {
    const struct {
        int kernel, component;
    } mixed[] = {{kt::kKxy, kt::kDxy}, {kt::kKxz, kt::kDxz}, {kt::kKyz, kt::kDyz}};
    for (const auto& m : mixed) {
        StepCase c = StepCase::zeros(1, 1, 1);
        c.u = {1.0f};
        c.K[m.kernel][62] = 1.0f;
        c.D[m.component] = {1.0f};
        c.dt = 0.25f;
        EXPECT_EQ(first_difference(step(c), {1.5f}), "") << "kernel " << m.kernel;
    }
}

TEST(PluginTest, ZeroKernelsOrZeroStepKeepEveryValue) {
    StepCase zero_kernels = StepCase::random(5, 4, 3, 11);
    for (auto& k : zero_kernels.K) k.assign(k.size(), 0.0f);
    EXPECT_EQ(first_difference(step(zero_kernels), zero_kernels.u), "");

    StepCase zero_dt = StepCase::random(5, 4, 3, 12);
    zero_dt.dt = 0.0f;
    EXPECT_EQ(first_difference(step(zero_dt), zero_dt.u), "");
}

// Random data through the plug-in against the plain reference, on shapes with extents of 1 and
// 2 (windows larger than the volume), odd shapes and a 2-D u (a single plane).
TEST(PluginTest, MatchesThePlainReference) {
    const int32_t shapes[][3] = {{1, 1, 1},  {2, 2, 2},  {2, 1, 1}, {1, 2, 1},  {1, 1, 2},
                                 {2, 1, 2},  {1, 2, 5},  {7, 5, 3}, {9, 6, 11}, {13, 1, 4},
                                 {3, 17, 2}, {70, 3, 2}, {6, 5, 1}};
    uint32_t seed = 100;
    for (const auto& s : shapes) {
        const StepCase c = StepCase::random(s[0], s[1], s[2], ++seed);
        CallResult r = testhost::call(plugin(), 1, list(host_inputs(c)));
        ASSERT_TRUE(r.ok) << r.error;
        std::vector<int64_t> want_dims{s[0], s[1], s[2]};
        while (want_dims.size() > 2 && want_dims.back() == 1) want_dims.pop_back();
        EXPECT_EQ(testhost::dims_of(r.slots[0].get()), want_dims);
        EXPECT_EQ(first_difference(values(r.slots[0].get()), c.reference()), "")
            << s[0] << "x" << s[1] << "x" << s[2];
    }
}

// Each window reads the new values of the voxels already visited: the plain out-of-place sweep
// over the same data gives other values.
TEST(PluginTest, SweepIsInPlace) {
    const StepCase c = StepCase::random(6, 5, 4, 7);
    std::vector<float> out_of_place(c.u.size());
    const float* src = c.u.data();
    c.run([src](float* dst, auto... rest) { reference::tensorconv3_step_from(src, dst, rest...); },
          out_of_place.data());
    const std::vector<float> got = step(c);
    EXPECT_EQ(first_difference(got, c.reference()), "");
    EXPECT_NE(first_difference(got, out_of_place), "");
}

// ---------------------------------------------------------------------------------------------
// The calling contract.

TEST(PluginTest, InputsAfterTheSeventeenthAreIgnored) {
    const StepCase c = StepCase::random(4, 3, 5, 22);
    std::vector<Array> in = host_inputs(c);
    const std::vector<float> want = step(in);
    in.push_back(testhost::make_double_scalar(3.0));
    in.push_back(testhost::make_single({2, 2}));
    EXPECT_EQ(first_difference(step(in), want), "");
}

TEST(PluginTest, OnlyTheFirstElementOfDtCounts) {
    const StepCase c = StepCase::random(4, 3, 5, 23);
    std::vector<Array> in = host_inputs(c);
    in[kDtIndex] = testhost::make_single({1, 3}, {c.dt, 7.0f, -3.0f});
    EXPECT_EQ(first_difference(step(in), c.reference()), "");
}

TEST(PluginTest, ZeroExtentGivesAnEmptyOutputOfTheSameExtents) {
    const int32_t shapes[][3] = {{0, 4, 4}, {4, 0, 4}, {4, 4, 0}};
    for (const auto& s : shapes) {
        StepCase c = StepCase::zeros(s[0], s[1], s[2]);
        c.dt = 1.0f;
        CallResult r = testhost::call(plugin(), 1, list(host_inputs(c)));
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(testhost::class_of(r.slots[0].get()), ClassId::Single);
        EXPECT_FALSE(testhost::is_complex(r.slots[0].get()));
        EXPECT_EQ(testhost::dims_of(r.slots[0].get()), (std::vector<int64_t>{s[0], s[1], s[2]}));
        EXPECT_EQ(testhost::numel(r.slots[0].get()), 0u);
    }
}

// A u of four dimensions: the output has its first three extents and is computed from the
// first nx*ny*nz elements of u and of each component.
TEST(PluginTest, FourDimensionalUUsesItsFirstThreeExtents) {
    const StepCase c = StepCase::random(3, 4, 5, 24);
    std::vector<Array> in = host_inputs(c);
    std::vector<float> u4 = c.u;
    u4.resize(2 * c.u.size(), 9.0f);
    in[kUIndex] = testhost::make_single({3, 4, 5, 2}, u4);
    CallResult r = testhost::call(plugin(), 1, list(in));
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(testhost::dims_of(r.slots[0].get()), (std::vector<int64_t>{3, 4, 5}));
    EXPECT_EQ(first_difference(values(r.slots[0].get()), c.reference()), "");
}

TEST(PluginTest, ComponentsMayHoldMoreElementsThanU) {
    const StepCase c = StepCase::random(3, 4, 2, 26);
    std::vector<Array> in = host_inputs(c);
    std::vector<float> longer = c.D[kt::kDyz];
    longer.push_back(5.0f);
    in[1 + kt::kDyz] = testhost::make_single({1, static_cast<int64_t>(longer.size())}, longer);
    EXPECT_EQ(first_difference(step(in), c.reference()), "");
}

struct Rejected {
    const char* name;
    std::function<void(std::vector<Array>&)> change;
    const char* message;
    const char* mnemonic;  // of the identifier tensorstep:tensorconv3_step:<mnemonic>
};
void PrintTo(const Rejected& r, std::ostream* os) {
    *os << r.name;
}

// The base call is a valid 3x4x5 one; each case breaks one rule of the calling contract.
const Rejected kRejected[] = {
    {"SixteenInputs", [](std::vector<Array>& in) { in.pop_back(); },
     "17 inputs are required: u, Dxx, Dxy, Dxz, Dyy, Dyz, Dzz, Kx, Ky, Kz, Kxx, Kyy, Kzz, Kxy, "
     "Kxz, Kyz, dt",
     "nargin"},
    {"NoInputs", [](std::vector<Array>& in) { in.clear(); },
     "17 inputs are required: u, Dxx, Dxy, Dxz, Dyy, Dyz, Dzz, Kx, Ky, Kz, Kxx, Kyy, Kzz, Kxy, "
     "Kxz, Kyz, dt",
     "nargin"},
    {"DoubleU",
     [](std::vector<Array>& in) {
         in[0] = testhost::make_double({3, 4, 5});
     },
     "Input u must be a real single-precision array", "notRealSingle"},
    {"ComplexDxy",
     [](std::vector<Array>& in) {
         in[2] = testhost::make(ClassId::Single, {3, 4, 5}, true);
     },
     "Input Dxy must be a real single-precision array", "notRealSingle"},
    {"Int32Kz",
     [](std::vector<Array>& in) {
         in[9] = testhost::make(ClassId::Int32, {3, 3, 3});
     },
     "Input Kz must be a real single-precision array", "notRealSingle"},
    {"DoubleDt", [](std::vector<Array>& in) { in[16] = testhost::make_double_scalar(0.1); },
     "Input dt must be a real single-precision array", "notRealSingle"},
    {"ShortDxz",
     [](std::vector<Array>& in) {
         in[3] = testhost::make_single({59, 1});
     },
     "Input Dxz must have at least as many elements as u", "tooFewElements"},
    {"EmptyDzz",
     [](std::vector<Array>& in) {
         in[6] = testhost::make_single({0, 0});
     },
     "Input Dzz must have at least as many elements as u", "tooFewElements"},
    {"ShortKx",
     [](std::vector<Array>& in) {
         in[7] = testhost::make_single({26, 1});
     },
     "Input Kx must have 27 elements (a 3x3x3 kernel)", "kernelSize"},
    {"FiveCubeKy",
     [](std::vector<Array>& in) {
         in[8] = testhost::make_single({5, 5, 5});
     },
     "Input Ky must have 27 elements (a 3x3x3 kernel)", "kernelSize"},
    {"ThreeCubeKxx",
     [](std::vector<Array>& in) {
         in[10] = testhost::make_single({3, 3, 3});
     },
     "Input Kxx must have 125 elements (a 5x5x5 kernel)", "kernelSize"},
    {"LongKyz",
     [](std::vector<Array>& in) {
         in[15] = testhost::make_single({126, 1});
     },
     "Input Kyz must have 125 elements (a 5x5x5 kernel)", "kernelSize"},
    {"EmptyDt",
     [](std::vector<Array>& in) {
         in[16] = testhost::make_single({0, 0});
     },
     "Input dt must not be empty", "dtEmpty"},
    {"ZeroFourthExtentOfU",
     [](std::vector<Array>& in) {
         in[0] = testhost::make_single({3, 4, 5, 0});
     },
     "Input u must have no zero extent beyond the third", "zeroExtent"},
};

class RejectedTest : public ::testing::TestWithParam<Rejected> {};

TEST_P(RejectedTest, RaisesAnErrorBeforeAnyOutputExists) {
    std::vector<Array> in = host_inputs(StepCase::random(3, 4, 5, 30));
    GetParam().change(in);
    CallResult r = testhost::call(plugin(), 1, list(in));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, GetParam().message);
    EXPECT_EQ(r.identifier, std::string("tensorstep:tensorconv3_step:") + GetParam().mnemonic);
    EXPECT_EQ(r.arrays_created, 0);
}

INSTANTIATE_TEST_SUITE_P(Contract, RejectedTest, ::testing::ValuesIn(kRejected),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
