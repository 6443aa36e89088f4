// Every path of the update that this processor can run, against the plain reference, bit for bit
// (NaNs equal whatever their payload): shapes that produce every split between border and
// interior voxels, every remainder of the vector runs and of the row groups, and special values.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "first_difference.h"
#include "step_case.h"
#include "tensorconv3_step.h"

namespace {

using kernel_update_test::StepCase;
namespace kt = kernel_update_test;

using StepPath = Path<Tensorconv3StepFunction>;

std::vector<float> run(const StepPath& path, const StepCase& c) {
    std::vector<float> out = c.u;
    path.run(c.args(out.data()));
    return out;
}

// Every path of the table; those this processor cannot run are skipped.
class PathTest : public ::testing::TestWithParam<StepPath> {
  protected:
    void SetUp() override {
        if (!processor_offers(GetParam().needs))
            GTEST_SKIP() << "this processor cannot run the " << GetParam().name << " path";
    }
};

struct Shape {
    int32_t nx, ny, nz;
};

std::vector<Shape> shapes() {
    std::vector<Shape> s;
    for (int32_t n = 1; n <= 19; ++n) s.push_back({n, 6, 5});  // every x split and remainder
    for (int32_t n = 1; n <= 19; ++n) s.push_back({9, n, 3});  // every row group remainder
    for (int32_t n = 1; n <= 17; ++n) s.push_back({5, 4, n});
    // Runs across chunk boundaries of the divergence sums, a cube, a long plane of short rows.
    for (const Shape& big : {Shape{67, 5, 3}, Shape{130, 2, 2}, Shape{64, 9, 2}, Shape{8, 8, 8},
                             Shape{20, 13, 6}, Shape{3, 40, 4}})
        s.push_back(big);
    return s;
}

TEST_P(PathTest, MatchesThePlainReferenceOnEveryShape) {
    uint32_t seed = 1000;
    for (const Shape& s : shapes()) {
        const StepCase c = StepCase::random(s.nx, s.ny, s.nz, ++seed);
        EXPECT_EQ(first_difference(run(GetParam(), c), c.reference()), "")
            << s.nx << "x" << s.ny << "x" << s.nz;
    }
}

TEST_P(PathTest, EmptyOrNegativeExtentsTouchNothing) {
    for (const Shape& s : {Shape{0, 5, 5}, Shape{5, 0, 5}, Shape{5, 5, 0}, Shape{-1, 5, 5}}) {
        float u = 1.0f;  // one element, never touched
        GetParam().run(Tensorconv3StepArgs{&u, {}, {}, 1.0f, VolumeDims{s.nx, s.ny, s.nz}, 1});
        EXPECT_EQ(u, 1.0f);
    }
}

// Special values. Each case starts from random data on a shape with interior and border voxels
// and a partial row group.
struct Special {
    const char* name;
    void (*change)(StepCase&);
};

float pick(uint32_t i, std::initializer_list<float> v) {
    return v.begin()[i % v.size()];
}

const Special kSpecial[] = {
    // Signed zeros everywhere: the sign of every zero sum must come out as in the plain order.
    {"SignedZeros",
     [](StepCase& c) {
         uint32_t i = 0;
         for (float& v : c.u) v = pick(i++ * 7 + 1, {0.0f, -0.0f, 1.0f, -0.0f, -2.0f});
         for (auto& d : c.D)
             for (float& v : d) v = pick(i++ * 5 + 3, {-0.0f, 0.0f, 0.5f, -0.0f});
         for (auto& k : c.K)
             for (float& v : k) v = pick(i++ * 3 + 2, {0.0f, -0.0f, -1.0f, 0.0f, -0.0f, 1.0f});
         c.dt = -0.0f;
     }},
    {"SignedZerosPositiveDt",
     [](StepCase& c) {
         uint32_t i = 0;
         for (float& v : c.u) v = pick(i++, {-0.0f, 0.0f, -0.0f});
         for (auto& d : c.D)
             for (float& v : d) v = pick(i++, {-0.0f, 1.0f});
         c.dt = 0.25f;
     }},
    // Subnormal values, products and sums; no flush to zero.
    {"Subnormals",
     [](StepCase& c) {
         for (float& v : c.u) v *= 1e-38f;
         for (auto& k : c.K)
             for (float& v : k) v *= 1e-3f;
         c.K[kt::kKyy][62] = std::numeric_limits<float>::denorm_min();
         c.D[kt::kDxz][3] = -std::numeric_limits<float>::denorm_min();
     }},
    {"InfinityInU",
     [](StepCase& c) { c.u[c.u.size() / 2] = std::numeric_limits<float>::infinity(); }},
    {"NegativeInfinityInAKernel",
     [](StepCase& c) { c.K[kt::kKxz][40] = -std::numeric_limits<float>::infinity(); }},
    {"NaNInAComponent",
     [](StepCase& c) { c.D[kt::kDxy][17] = std::numeric_limits<float>::quiet_NaN(); }},
    {"NaNAtTheLastVoxel",
     [](StepCase& c) { c.u.back() = std::numeric_limits<float>::quiet_NaN(); }},
    {"ZeroDt", [](StepCase& c) { c.dt = 0.0f; }},
    {"NegativeDt", [](StepCase& c) { c.dt = -0.75f; }},
    {"LargeDt", [](StepCase& c) { c.dt = 3e37f; }},
    {"LargeValues",
     [](StepCase& c) {
         for (float& v : c.u) v *= 1e19f;
         c.dt = 1e3f;
     }},
};

TEST_P(PathTest, MatchesThePlainReferenceOnSpecialValues) {
    uint32_t seed = 2000;
    for (const Special& s : kSpecial) {
        for (const Shape& shape : {Shape{19, 6, 5}, Shape{5, 3, 2}}) {
            StepCase c = StepCase::random(shape.nx, shape.ny, shape.nz, ++seed);
            s.change(c);
            EXPECT_EQ(first_difference(run(GetParam(), c), c.reference()), "")
                << s.name << " on " << shape.nx << "x" << shape.ny << "x" << shape.nz;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, PathTest, ::testing::ValuesIn(kTensorconv3Paths),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
