// A volume of more than 2^31 voxels through both plug-ins: indexes past 2^31 must land where
// they belong. About 8.6 GB of output is written; the inputs stay mostly untouched zero pages.
#include "plugin_support.h"

namespace stencil_test {
namespace {

class LargeVolume : public testing::TestWithParam<Plugin> {};

TEST_P(LargeVolume, VoxelsPastTwoToTheThirtyFirstMatchTheReference) {
    const int32_t nx = 2048, ny = 1024, nz = 1025;  // 2^31 + 2^21 voxels
    testhost::Array u = testhost::make_single({nx, ny, nz});
    testhost::Array diag = testhost::make_single({nx, ny, nz});
    testhost::Array zero = testhost::make_single({nx, ny, nz});
    const auto at = [&](int32_t x, int32_t y, int32_t z) {
        return x + int64_t{nx} * (y + int64_t{ny} * z);
    };
    // An impulse far past index 2^31, in an isotropic neighbourhood.
    const int32_t cx = 1000, cy = 500, cz = 1024;
    ASSERT_GT(at(cx, cy, cz), int64_t{1} << 31);
    for (int32_t z = cz - 2; z < nz; ++z)
        for (int32_t y = cy - 2; y <= cy + 2; ++y)
            for (int32_t x = cx - 2; x <= cx + 2; ++x) diag.f32()[at(x, y, z)] = 1.0f;
    u.f32()[at(cx, cy, cz)] = 1.0f;
    u.f32()[at(nx - 1, ny - 1, nz - 1)] = 2.0f;  // the very last voxel

    testhost::Array dt = testhost::make_double_scalar(0.1);
    // Dxx, Dxy, Dxz, Dyy, Dyz, Dzz: the same isotropic field on the diagonal.
    const std::vector<const mxArray*> in = {u.get(),    diag.get(), zero.get(), zero.get(),
                                            diag.get(), zero.get(), diag.get(), dt.get()};
    const testhost::CallResult r = testhost::call(testhost::load_plugin(GetParam().name), 1, in);
    ASSERT_TRUE(r.ok) << r.error;
    const float* out = r.slots[0].f32();

    const Field f{u.f32(),    diag.f32(), zero.f32(), zero.f32(), diag.f32(),
                  zero.f32(), diag.f32(), nx,         ny,         nz};
    const auto want = [&](int32_t x, int32_t y, int32_t z) {
        return GetParam().scheme == Scheme::Nonneg
                   ? stencil_reference::nonneg_voxel(f, 0.1f, x, y, z)
                   : stencil_reference::jacobi_voxel(f, 0.1f, x, y, z);
    };
    for (int32_t z = cz - 1; z <= cz; ++z)
        for (int32_t y = cy - 1; y <= cy + 1; ++y)
            for (int32_t x = cx - 1; x <= cx + 1; ++x)
                EXPECT_PRED2(same_value, out[at(x, y, z)], want(x, y, z))
                    << "(" << x << ", " << y << ", " << z << ")";
    EXPECT_NE(out[at(cx, cy, cz)], 0.0f);
    for (int32_t x = nx - 3; x < nx; ++x)
        EXPECT_PRED2(same_value, out[at(x, ny - 1, nz - 1)], want(x, ny - 1, nz - 1));
    // Where a 32-bit index of the impulse would wrap to, nothing arrived.
    EXPECT_EQ(out[at(cx, cy, cz) - (int64_t{1} << 31)], 0.0f);
}

INSTANTIATE_TEST_SUITE_P(Plugins, LargeVolume, testing::ValuesIn(kPlugins), plugin_name);

}  // namespace
}  // namespace stencil_test
