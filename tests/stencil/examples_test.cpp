// Worked examples of the two stencils, exact to the bit, through the built plug-ins.
#include <cmath>

#include "plugin_support.h"

namespace stencil_test {
namespace {

const Plugin& nonneg() {
    return kPlugins[0];
}
const Plugin& jacobi() {
    return kPlugins[1];
}

// Runs the plug-in and returns the output volume, also checking it against the reference.
std::vector<float> run(const Plugin& p, const Volumes& v, double dt) {
    const testhost::CallResult r = call_plugin(p, v, dt);
    EXPECT_TRUE(r.ok) << r.error;
    if (!r.ok) return std::vector<float>(v.size(), NAN);
    const std::vector<float> out = values(r);
    const VolumeDims dims{v.nx, v.ny, v.nz};
    EXPECT_EQ(first_difference(out, reference_step(p.scheme, v, static_cast<float>(dt)), &dims),
              "");
    return out;
}

#define EXPECT_BITS(got, want) \
    EXPECT_PRED2(same_value, got, want) << describe_value(got) << " vs " << describe_value(want)

TEST(NonnegStep, IsotropicImpulse) {
    Volumes v(5, 5, 5);
    v.set_diagonal(1.0f);
    v.u[v.index(2, 2, 2)] = 1.0f;
    const std::vector<float> out = run(nonneg(), v, 0.1);
    // Three units in the last place below the single nearest to 0.4.
    const float below = std::nextafter(std::nextafter(std::nextafter(0.4f, 0.0f), 0.0f), 0.0f);
    EXPECT_BITS(out[v.index(2, 2, 2)], below);
    EXPECT_BITS(out[v.index(2, 2, 2)], 0.39999992f);
    for (const auto& n :
         {std::array<int, 3>{1, 2, 2}, {3, 2, 2}, {2, 1, 2}, {2, 3, 2}, {2, 2, 1}, {2, 2, 3}})
        EXPECT_BITS(out[v.index(n[0], n[1], n[2])], 0.1f);
    for (const auto& n : {std::array<int, 3>{1, 1, 2}, {3, 2, 1}, {2, 1, 3}, {1, 2, 3}})
        EXPECT_BITS(out[v.index(n[0], n[1], n[2])], 0.0f);
}

TEST(NonnegStep, OffDiagonalCouplingPerNeighbour) {
    struct Case {
        int dx, dy, dz;
        float want;
    };
    const Case cases[] = {{+1, +1, 0, 0.1f},
                          {-1, -1, 0, 0.1f},
                          {+1, -1, 0, 0.0f},
                          {-1, +1, 0, 0.0f},
                          {+1, 0, 0, 0.15f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "neighbour " << c.dx << "," << c.dy << "," << c.dz);
        Volumes v(5, 5, 5);
        v.set_diagonal(2.0f);
        v.Dxy.assign(v.size(), 1.0f);
        v.u[v.index(2 + c.dx, 2 + c.dy, 2 + c.dz)] = 1.0f;
        EXPECT_BITS(run(nonneg(), v, 0.1)[v.index(2, 2, 2)], c.want);
    }
}

TEST(NonnegStep, WeightsAreNeitherTestedNorLimited) {
    // Dxy alone: the x and y face weights are -dt/2.
    Volumes v(5, 5, 5);
    v.Dxy.assign(v.size(), 1.0f);
    v.u[v.index(3, 2, 2)] = 1.0f;
    v.u[v.index(2, 1, 2)] = 1.0f;
    const std::vector<float> out = run(nonneg(), v, 0.1);
    EXPECT_BITS(out[v.index(2, 2, 2)], -0.1f * 0.5f + -0.1f * 0.5f);
    // A large step gives face weights beyond 1.
    Volumes w(5, 5, 5);
    w.set_diagonal(1.0f);
    w.u[w.index(3, 2, 2)] = 1.0f;
    EXPECT_BITS(run(nonneg(), w, 10.0)[w.index(2, 2, 2)], 10.0f);
}

// With u = -0 at the voxel, -1 around it and no tensor, every term is a zero whose sign comes
// from its weight: the opposite-sign edge weights are (((-0) - 0) + |0|) + |0| = -0 with
// |+0| = -0, so their terms are +0 and the result is +0 (a plain fabs would leave -0).
TEST(NonnegStep, AbsoluteValueOfZeroFlipsItsSign) {
    Volumes v(3, 3, 3);
    v.u.assign(v.size(), -1.0f);
    v.u[v.index(1, 1, 1)] = -0.0f;
    EXPECT_BITS(run(nonneg(), v, 1.0)[v.index(1, 1, 1)], 0.0f);
}

TEST(NonnegStep, NegativeZeroInPositiveZeroOut) {
    Volumes v(3, 3, 3);
    v.u.assign(v.size(), -0.0f);
    const std::vector<float> out = run(nonneg(), v, 0.1);
    for (float x : out) EXPECT_BITS(x, 0.0f);
}

TEST(NonnegStep, InfinityAndNaNPropagate) {
    Volumes v(5, 5, 5);
    v.set_diagonal(1.0f);
    v.u[v.index(3, 2, 2)] = INFINITY;
    v.Dxz[v.index(1, 1, 1)] = NAN;
    const std::vector<float> out = run(nonneg(), v, 0.1);
    EXPECT_BITS(out[v.index(2, 2, 2)], INFINITY);
    EXPECT_TRUE(std::isnan(out[v.index(1, 1, 2)]));  // reads Dxz(1, 1, 1) through its z- face
}

TEST(JacobiStep, IsotropicImpulse) {
    Volumes v(3, 3, 3);
    v.set_diagonal(1.0f);
    v.u[v.index(1, 1, 1)] = 1.0f;
    const std::vector<float> out = run(jacobi(), v, 0.1);
    EXPECT_BITS(out[v.index(1, 1, 1)], 0.625f);
    EXPECT_BITS(out[v.index(0, 1, 1)], 0.0625f);
    EXPECT_BITS(out[v.index(2, 1, 1)], 0.0625f);
    EXPECT_BITS(out[v.index(0, 0, 0)], 0.0f);
}

// An off-diagonal component of 0.25 couples the centre to the edge neighbours of its plane:
// +1/128 where the offsets agree in sign, -1/128 where they differ.
TEST(JacobiStep, EdgeSignsInEachPlane) {
    struct Case {
        const char* component;
        int x, y, z;
        float want;
    };
    const Case cases[] = {
        {"Dxy", 2, 2, 1, 1.0f / 128},  {"Dxy", 0, 0, 1, 1.0f / 128},  {"Dxy", 0, 2, 1, -1.0f / 128},
        {"Dxy", 2, 0, 1, -1.0f / 128}, {"Dxz", 2, 1, 2, 1.0f / 128},  {"Dxz", 0, 1, 0, 1.0f / 128},
        {"Dxz", 0, 1, 2, -1.0f / 128}, {"Dxz", 2, 1, 0, -1.0f / 128}, {"Dyz", 1, 2, 2, 1.0f / 128},
        {"Dyz", 1, 0, 0, 1.0f / 128},  {"Dyz", 1, 0, 2, -1.0f / 128}, {"Dyz", 1, 2, 0, -1.0f / 128},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.component << " = 0.25, u = 1 at (" << c.x << ", "
                                        << c.y << ", " << c.z << ")");
        Volumes v(3, 3, 3);
        v.set_diagonal(1.0f);
        std::vector<float>& s = std::string(c.component) == "Dxy"   ? v.Dxy
                                : std::string(c.component) == "Dxz" ? v.Dxz
                                                                    : v.Dyz;
        s.assign(v.size(), 0.25f);
        v.u[v.index(c.x, c.y, c.z)] = 1.0f;
        EXPECT_BITS(run(jacobi(), v, 0.1)[v.index(1, 1, 1)], c.want);
    }
}

// dt = 2 and Dxx = -0.25 make h * ((Syy + Sxx) + Szz) exactly -1: den becomes the single
// nearest to 1e-35.
TEST(JacobiStep, ZeroDenominatorBecomesTheGuardBound) {
    const float bound = 1e-35f;
    EXPECT_LE(std::fabs(double{bound} - 1e-35),
              std::fabs(double{std::nextafter(bound, 0.0f)} - 1e-35));
    EXPECT_LE(std::fabs(double{bound} - 1e-35),
              std::fabs(double{std::nextafter(bound, 1.0f)} - 1e-35));
    struct Case {
        float centre, want;
    };
    const Case cases[] = {{4.0f, 4.0f / bound},
                          {-4.0f, -4.0f / bound},
                          {4000.0f, INFINITY},
                          {-4000.0f, -INFINITY},
                          {0.0f, 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "u(c) = " << c.centre);
        Volumes v(3, 3, 3);
        v.Dxx.assign(v.size(), -0.25f);
        v.u[v.index(1, 1, 1)] = c.centre;
        const std::vector<float> out = run(jacobi(), v, 2.0);
        EXPECT_BITS(out[v.index(1, 1, 1)], c.want);
        EXPECT_BITS(out[v.index(1, 0, 0)], 0.0f);  // num = 0
    }
}

TEST(JacobiStep, NegativeDenominatorIsUsedAsItIs) {
    Volumes v(3, 3, 3);
    v.Dxx.assign(v.size(), -0.375f);
    v.u[v.index(1, 1, 1)] = 1.0f;
    const std::vector<float> out = run(jacobi(), v, 2.0);
    EXPECT_BITS(out[v.index(1, 1, 1)], -2.0f);  // 1 / -0.5
}

TEST(JacobiStep, NaNInADiagonalSumMakesTheDenominatorNaN) {
    struct Case {
        const char* component;
        int x, y, z;
    };
    // Each NaN lies on the axis of its component, next to (1, 1, 1).
    const Case cases[] = {{"Dxx", 0, 1, 1}, {"Dxx", 1, 1, 1}, {"Dyy", 1, 2, 1}, {"Dzz", 1, 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.component << " NaN at (" << c.x << ", " << c.y << ", " << c.z << ")");
        Volumes v(4, 4, 4);
        v.set_diagonal(1.0f);
        std::vector<float>& d = std::string(c.component) == "Dxx"   ? v.Dxx
                                : std::string(c.component) == "Dyy" ? v.Dyy
                                                                    : v.Dzz;
        d[v.index(c.x, c.y, c.z)] = NAN;
        const std::vector<float> out = run(jacobi(), v, 0.1);
        EXPECT_TRUE(std::isnan(out[v.index(1, 1, 1)]));
        EXPECT_FALSE(std::isnan(out[v.index(3, 3, 3)]));  // too far to read it
    }
}

TEST(JacobiStep, SignOfAZeroCentre) {
    Volumes v(3, 3, 3);
    v.u.assign(v.size(), -0.0f);
    for (float x : run(jacobi(), v, 0.1)) EXPECT_BITS(x, 0.0f);
    // Only a negative step keeps the sign.
    for (float x : run(jacobi(), v, -0.1)) EXPECT_BITS(x, -0.0f);
}

TEST(JacobiStep, ZeroStepReturnsU) {
    const Volumes v = random_volumes(6, 5, 4, 77, 0.0);
    const std::vector<float> out = run(jacobi(), v, 0.0);
    for (size_t i = 0; i < v.size(); ++i) EXPECT_BITS(out[i], v.u[i] + 0.0f);
}

}  // namespace
}  // namespace stencil_test
