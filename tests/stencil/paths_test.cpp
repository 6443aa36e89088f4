// Every path of both stencil plug-ins against the plain reference, bit for bit, by linking their
// path objects directly.
#include "paths.h"

#include <cmath>
#include <iterator>
#include <limits>
#include <ostream>

#include "jacobi_step.h"
#include "nonneg_step.h"
#include "stencil_test_support.h"

namespace stencil_test {
namespace {

using StepPath = Path<StencilStepFunction>;

// A plug-in's paths and its per-voxel function.
struct Stencil {
    const char* name;
    stencil_reference::Scheme reference;
    const StepPath* paths;
    size_t count;
    PerVoxelFunction* voxel;
};
const Stencil kSchemes[] = {
    {"nonneg", stencil_reference::Scheme::Nonneg, nonneg::kPaths, std::size(nonneg::kPaths),
     &nonneg::CalculateDiffusionNewGreyValue},
    {"jacobi", stencil_reference::Scheme::Jacobi, jacobi::kPaths, std::size(jacobi::kPaths),
     &jacobi::CalculateDiffusionNewGreyValue},
};
void PrintTo(const Stencil& s, std::ostream* os) {
    *os << s.name;
}

// The paths of a scheme this processor can run.
std::vector<StepPath> paths(const Stencil& s) {
    std::vector<StepPath> p;
    for (size_t i = 0; i < s.count; ++i)
        if (processor_offers(s.paths[i].needs)) p.push_back(s.paths[i]);
    return p;
}

std::vector<float> run(const StepPath& p, const Volumes& v, float dt) {
    // One spare element on each side shows a write outside the volume.
    const float guard = 1234.5f;
    std::vector<float> out(v.size() + 2, guard);
    p.run(v.step_args(dt, out.data() + 1));
    EXPECT_EQ(out.front(), guard) << "write before the volume";
    EXPECT_EQ(out.back(), guard) << "write after the volume";
    return std::vector<float>(out.begin() + 1, out.end() - 1);
}

class StencilPaths : public testing::TestWithParam<Stencil> {
  protected:
    void expect_all_paths_match(const Volumes& v, float dt) const {
        const std::vector<float> want = reference_step(GetParam().reference, v, dt);
        for (const StepPath& p : paths(GetParam())) {
            SCOPED_TRACE(p.name);
            const VolumeDims dims = v.dims();
            EXPECT_EQ(first_difference(run(p, v, dt), want, &dims), "");
        }
    }
};

// Every row length from 1 to 17 (no interior, short interiors, every remainder of 4 and 8 lanes)
// against rows, planes and volumes of 1, 2, 3 and more, so every border/interior split occurs.
std::vector<std::array<int32_t, 3>> extents() {
    std::vector<std::array<int32_t, 3>> e;
    for (int32_t nx = 1; nx <= 17; ++nx)
        for (int32_t ny : {1, 2, 3, 5})
            for (int32_t nz : {1, 2, 3, 4}) e.push_back({nx, ny, nz});
    for (int32_t n = 1; n <= 17; ++n) {
        e.push_back({10, n, 3});
        e.push_back({3, n, 2});
        e.push_back({11, 3, n});
        e.push_back({1, 2, n});
    }
    e.push_back({26, 17, 17});
    return e;
}

TEST_P(StencilPaths, ExtentsFromOneToSeventeen) {
    uint32_t seed = 1;
    for (const auto& d : extents()) {
        SCOPED_TRACE(testing::Message() << d[0] << "x" << d[1] << "x" << d[2]);
        expect_all_paths_match(random_volumes(d[0], d[1], d[2], ++seed, 0.0), 0.3f);
    }
}

TEST_P(StencilPaths, SpecialValuesAndSteps) {
    const float steps[] = {0.1f, 0.0f,  -0.0f,  -0.7f,
                           3.0f, 1e30f, -1e30f, std::numeric_limits<float>::denorm_min()};
    uint32_t seed = 1000;
    for (float dt : steps)
        for (double special : {0.05, 0.3, 1.0}) {
            SCOPED_TRACE(testing::Message() << "dt " << dt << ", special share " << special);
            expect_all_paths_match(random_volumes(21, 6, 5, ++seed, special), dt);
        }
}

TEST_P(StencilPaths, SignedZeros) {
    // u = -1, with -0 where all three coordinates are multiples of 3, and no tensor: there the
    // nonneg result hangs on the sign rule of |v| (see the worked example); jacobi on the sign
    // of zero products.
    Volumes v(19, 7, 7);
    v.u.assign(v.size(), -1.0f);
    for (int32_t z = 0; z < v.nz; z += 3)
        for (int32_t y = 0; y < v.ny; y += 3)
            for (int32_t x = 0; x < v.nx; x += 3) v.u[v.index(x, y, z)] = -0.0f;
    for (float dt : {1.0f, -1.0f, 0.0f}) {
        SCOPED_TRACE(dt);
        expect_all_paths_match(v, dt);
    }
    // Every value a zero of random sign.
    std::mt19937 rng(5);
    Volumes z(19, 4, 4);
    for (std::vector<float>* f : z.all())
        for (float& x : *f) x = (rng() & 1) ? -0.0f : 0.0f;
    for (float dt : {0.5f, -0.5f, 0.0f, -0.0f}) {
        SCOPED_TRACE(dt);
        expect_all_paths_match(z, dt);
    }
    if (GetParam().reference == stencil_reference::Scheme::Nonneg) {
        // The interior voxels with u = -0 come out +0, where a plain fabs leaves -0.
        for (const StepPath& p : paths(GetParam())) {
            const std::vector<float> out = run(p, v, 1.0f);
            for (int32_t x : {3, 6, 9, 12, 15})
                EXPECT_PRED2(same_value, out[v.index(x, 3, 3)], 0.0f) << p.name << " x " << x;
        }
    }
}

TEST_P(StencilPaths, OffDiagonalSamplesThatCancel) {
    // Dxy and Dxz flip sign from one x to the next, Dyz from one y to the next, so the two
    // samples of every edge weight are a and -a: their sum is a zero whose sign the weight
    // formulas must keep track of. The magnitudes are nonzero or zeros of either sign.
    struct Case {
        const char* name;
        float a;
    };
    const Case cases[] = {{"nonzero", 0.375f}, {"+0", 0.0f}, {"-0", -0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Volumes v = random_volumes(19, 6, 5, 77, 0.0);
        for (int32_t z = 0; z < v.nz; ++z)
            for (int32_t y = 0; y < v.ny; ++y)
                for (int32_t x = 0; x < v.nx; ++x) {
                    const size_t i = v.index(x, y, z);
                    v.Dxy[i] = v.Dxz[i] = x % 2 ? -c.a : c.a;
                    v.Dyz[i] = y % 2 ? -c.a : c.a;
                    if ((x + y + z) % 4 == 0) v.u[i] = -0.0f;
                }
        for (float dt : {0.5f, -0.5f, 0.0f}) {
            SCOPED_TRACE(dt);
            expect_all_paths_match(v, dt);
        }
    }
}

TEST_P(StencilPaths, SubnormalsAreNotFlushed) {
    Volumes v(20, 5, 4);
    std::mt19937 rng(9);
    const float tiny = std::numeric_limits<float>::min();
    for (std::vector<float>* f : v.all())
        for (float& x : *f) x = tiny * std::uniform_real_distribution<float>(-1.0f, 1.0f)(rng);
    for (float dt : {1.0f, 1e20f, 0.5f}) {
        SCOPED_TRACE(dt);
        expect_all_paths_match(v, dt);
    }
}

// Rows handed out to threads: every path gives the same bits with any number of threads, more
// threads than rows and planes included (3 x 5 x 7 has 35 rows; 64 threads, items of one row),
// and rows long enough for items of a few rows, the last one shorter (1001, 257).
TEST_P(StencilPaths, SameBitsForEveryThreadCount) {
    struct Extent {
        int32_t nx, ny, nz;
    };
    const Extent extents[] = {{3, 5, 7},    {1, 1, 3},    {17, 3, 2},
                              {37, 29, 23}, {1001, 5, 3}, {257, 23, 5}};
    uint32_t seed = 300;
    for (const Extent& e : extents) {
        SCOPED_TRACE(testing::Message() << e.nx << "x" << e.ny << "x" << e.nz);
        const Volumes v = random_volumes(e.nx, e.ny, e.nz, ++seed, 0.05);
        const std::vector<float> want = reference_step(GetParam().reference, v, 0.3f);
        for (const StepPath& p : paths(GetParam()))
            for (int threads : {1, 2, 3, 4, 7, 16, 64}) {
                SCOPED_TRACE(testing::Message() << p.name << ", " << threads << " threads");
                std::vector<float> out(v.size());
                p.run(v.step_args(0.3f, out.data(), threads));
                const VolumeDims dims = v.dims();
                EXPECT_EQ(first_difference(out, want, &dims), "");
            }
    }
}

// The per-voxel function on its own: the argument order (diagonal components first) and the
// clamped coordinates it is handed at every voxel, border ones included.
TEST_P(StencilPaths, PerVoxelFunctionContract) {
    const Volumes v = random_volumes(4, 3, 2, 42, 0.0);
    const Field f = v.field();
    const auto clamp = [](int32_t c, int32_t n) { return c < 0 ? 0 : (c > n - 1 ? n - 1 : c); };
    const VolumeDims dims{v.nx, v.ny, v.nz};
    for (int32_t z = 0; z < v.nz; ++z)
        for (int32_t y = 0; y < v.ny; ++y)
            for (int32_t x = 0; x < v.nx; ++x) {
                const float got = GetParam().voxel(
                    v.u.data(), v.Dxx.data(), v.Dyy.data(), v.Dzz.data(), v.Dxy.data(),
                    v.Dxz.data(), v.Dyz.data(), 0.4f, x, y, z, clamp(x - 1, v.nx),
                    clamp(y - 1, v.ny), clamp(z - 1, v.nz), clamp(x + 1, v.nx), clamp(y + 1, v.ny),
                    clamp(z + 1, v.nz), &dims);
                const float want = GetParam().reference == stencil_reference::Scheme::Nonneg
                                       ? stencil_reference::nonneg_voxel(f, 0.4f, x, y, z)
                                       : stencil_reference::jacobi_voxel(f, 0.4f, x, y, z);
                EXPECT_PRED2(same_value, got, want) << "(" << x << ", " << y << ", " << z << ")";
            }
}

INSTANTIATE_TEST_SUITE_P(, StencilPaths, testing::ValuesIn(kSchemes),
                         [](const testing::TestParamInfo<Stencil>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace stencil_test
