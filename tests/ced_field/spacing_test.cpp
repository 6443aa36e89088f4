// The field of a volume of voxels with extents hx, hy, hz: the Gaussians and the gradient in
// physical units, the tensor of physical space, on every path.
#include "ced_field_test_support.h"

namespace ced_test {
namespace {

// u(x) = a . (x hx, y hy, z hz), linear in physical coordinates: the smoothed volume is the same
// ramp away from the border, its gradient is a, J = G_rho * (a a') = a a', and a is the
// eigenvector of the largest eigenvalue, whose diffusivity is alpha for both words: D a = alpha a
// wherever no window reaches the border. Were the differences or the Gaussians taken in voxels,
// the gradient would be (a_x hx, a_y hy, a_z hz), and D a would have a large part across a.
TEST(CedFieldSpacing, PhysicalRampHasAlphaAlongItsGradient) {
    const Grid g{24, 20, 14};
    const std::array<double, 3> h = {1.0, 1.5, 2.5};
    const double a[3] = {0.021, -0.013, 0.017};
    std::vector<float> u(g.size());
    for (int32_t z = 0; z < g.nz; ++z)
        for (int32_t y = 0; y < g.ny; ++y)
            for (int32_t x = 0; x < g.nx; ++x)
                u[g.at(x, y, z)] = float(a[0] * x * h[0] + a[1] * y * h[1] + a[2] * z * h[2]);
    const double norm = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
    for (CedStructure s : {CedStructure::kPlane, CedStructure::kLine}) {
        const Params p{1.0, 2.0, 0.01f, 1e-12f, s};
        // Voxels from the border within which a window of sigma and rho, plus the difference,
        // reaches it: ceil(3 sigma / h) + ceil(3 rho / h) + 1 along each axis.
        int32_t margin[3];
        for (int i = 0; i < 3; ++i)
            margin[i] = int32_t(std::ceil(3 * p.sigma / h[i]) + std::ceil(3 * p.rho / h[i]) + 1);
        for (const Path<CedFieldFunction>& path : paths()) {
            const Field<float> D = run(path, u, g, p, 1, h);
            int checked = 0;
            for (int32_t z = margin[2]; z < g.nz - margin[2]; ++z)
                for (int32_t y = margin[1]; y < g.ny - margin[1]; ++y)
                    for (int32_t x = margin[0]; x < g.nx - margin[0]; ++x) {
                        const size_t i = g.at(x, y, z);
                        const double Da[3] = {D[0][i] * a[0] + D[1][i] * a[1] + D[2][i] * a[2],
                                              D[1][i] * a[0] + D[3][i] * a[1] + D[4][i] * a[2],
                                              D[2][i] * a[0] + D[4][i] * a[1] + D[5][i] * a[2]};
                        for (int k = 0; k < 3; ++k)
                            ASSERT_NEAR(Da[k], p.alpha * a[k], 1e-4 * norm)
                                << path.name << " " << (s == CedStructure::kLine ? "line" : "plane")
                                << " at " << where(g, i) << ", component " << k;
                        ++checked;
                    }
            EXPECT_GT(checked, 0);
        }
    }
}

// Spacing 2^k in every axis with sigma and rho 2^k times larger and C 2^-4k times smaller is the
// call of unit spacing: the same taps, a gradient 2^-k times as large (exactly), so kappa / C
// and D keep every bit. That ties the spacing to the taps and to the gradient factor on every
// path against the reference of unit spacing.
TEST(CedFieldSpacing, PowerOfTwoSpacingWithScalesMatchesUnitSpacing) {
    const Grid g{11, 9, 7};
    const std::vector<float> u = random_volume(g, 21);
    const Params unit{0.9, 1.7, 0.02f, 1e-3f, CedStructure::kPlane};
    const Field<float> want = ced_reference::field_float(u, g, unit);
    for (int k : {-3, 1, 2}) {
        const double f = std::ldexp(1.0, k);
        const std::array<double, 3> h = {f, f, f};
        const Params p{unit.sigma * f, unit.rho * f, unit.alpha, std::ldexp(unit.C, -4 * k),
                       unit.structure};
        for (const Path<CedFieldFunction>& path : paths())
            EXPECT_TRUE(same_field(run(path, u, g, p, 1, h), want, g))
                << path.name << ", spacing 2^" << k;
    }
}

// Unequal spacing: every path and thread count gives the bits of the plain path on one thread.
TEST(CedFieldSpacing, EveryPathAndThreadCountAgree) {
    const Grid g{37, 19, 13};
    const std::vector<float> u = random_volume(g, 22, -2.0f, 3.0f);
    const std::array<double, 3> h = {0.7, 1.0, 2.3};
    const Params p{1.1, 1.9, 0.005f, 2e-4f, CedStructure::kLine};
    const Field<float> want = run(kCedFieldPaths[0], u, g, p, 1, h);
    for (const Path<CedFieldFunction>& path : paths())
        for (int threads : {1, 3, 8})
            EXPECT_TRUE(same_field(run(path, u, g, p, threads, h), want, g))
                << path.name << ", " << threads << " threads";
}

}  // namespace
}  // namespace ced_test
