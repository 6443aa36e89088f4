// Every path of tensor3_ced_field against the plain single-precision reference, bit for bit, on
// every border/interior split, on adversarial values and on scales up to and beyond the extents.
#include <cmath>
#include <limits>

#include "ced_field_test_support.h"

namespace ced_test {
namespace {

void expect_all_paths_match(const std::vector<float>& u, const Grid& g, const Params& p) {
    const Field<float> want = ced_reference::field_float(u, g, p);
    for (const Path<CedFieldFunction>& path : paths()) {
        SCOPED_TRACE(path.name);
        EXPECT_TRUE(same_field(run(path, u, g, p), want, g));
    }
}

// Scales with radii 0 .. 4 along the way (sigma, rho), every structure; an alpha below the
// floor of the field.
const Params kParams[] = {
    {1.0, 1.5, 0.01f, 1e-6f, CedStructure::kPlane}, {0.0, 0.0, 0.2f, 1e-3f, CedStructure::kLine},
    {0.6, 0.0, 1.0f, 1e-4f, CedStructure::kPlane},  {0.0, 1.2, 0.5f, 1e-5f, CedStructure::kLine},
    {0.8, 1.0, 0.02f, 1e-3f, CedStructure::kEdge},  {0.0, 0.0, 1e-9f, 0.05f, CedStructure::kEdge},
};

// Every row length from 1 to 17 (no interior, short interiors, every remainder of 4 and 8
// lanes, windows wider than the row) against rows, planes and volumes of 1, 2, 3 and more.
TEST(CedFieldPaths, ExtentsFromOneToSeventeen) {
    std::vector<std::array<int32_t, 3>> e;
    for (int32_t nx = 1; nx <= 17; ++nx)
        for (int32_t ny : {1, 2, 5})
            for (int32_t nz : {1, 3}) e.push_back({nx, ny, nz});
    for (int32_t n = 1; n <= 17; n += 2) {
        e.push_back({10, n, 3});
        e.push_back({3, 4, n});
    }
    e.push_back({26, 17, 9});
    uint32_t seed = 1;
    for (const auto& d : e) {
        const Grid g{d[0], d[1], d[2]};
        const std::vector<float> u = random_volume(g, ++seed);
        for (const Params& p : kParams) {
            SCOPED_TRACE(testing::Message() << d[0] << "x" << d[1] << "x" << d[2] << " sigma "
                                            << p.sigma << " rho " << p.rho);
            expect_all_paths_match(u, g, p);
        }
    }
}

// Radii beyond the extents (the taps past the border gathered into the border tap) and a wide
// window on a long row.
TEST(CedFieldPaths, ScalesBeyondTheExtents) {
    const Grid small{7, 3, 2}, wide{67, 4, 3};
    for (double s : {2.0, 5.0, 40.0}) {
        SCOPED_TRACE(s);
        expect_all_paths_match(random_volume(small, 7), small,
                               {s, s, 0.05f, 1e-4f, CedStructure::kPlane});
        expect_all_paths_match(random_volume(wide, 8), wide,
                               {s / 2, s, 0.05f, 1e-4f, CedStructure::kLine});
    }
}

// Every radius the x sums take as a constant (1 .. 8) and the first two they take as a variable,
// sigma and rho alike, on rows of single vectors and of lane groups with a remainder (the y and
// z radii clamped by the extents).
TEST(CedFieldPaths, EveryFixedRadiusAlongX) {
    uint32_t seed = 40;
    for (int32_t r = 1; r <= 10; ++r)
        for (int32_t nx : {11, 45, 77}) {
            const Grid g{nx, 3, 2};
            const double s = (r - 0.5) / 3.0;  // radius ceil(3 s) = r
            SCOPED_TRACE(testing::Message() << "radius " << r << " nx " << nx);
            expect_all_paths_match(random_volume(g, ++seed), g,
                                   {s, s, 0.05f, 1e-4f, CedStructure::kPlane});
        }
}

// Rows longer than the largest piece the z sweeps take (three pieces, the last shorter), with
// as many planes as the window and more; an odd and an even plane count.
TEST(CedFieldPaths, RowsLongerThanAZPiece) {
    for (int32_t nz : {10, 13}) {
        const Grid g{4100, 1, nz};
        SCOPED_TRACE(nz);
        expect_all_paths_match(random_volume(g, 11), g,
                               {0.9, 1.2, 0.05f, 1e-4f, CedStructure::kPlane});
    }
}

// The smoothing of u over bands of rows on one thread, where the plane holds more values than the
// ring of u takes: bands of 6 rows and one of 5, thinner than the Gaussian's radius (6), so that
// each reads rows of several others, and a ring of fewer slices than the window (nz = 9); and
// two bands of 20 rows over three planes.
TEST(CedFieldPaths, SmoothingOfUInBands) {
    const struct {
        Grid g;
        double sigma;
    } kRows[] = {{{8200, 23, 9}, 2.0}, {{5000, 40, 3}, 0.7}};
    uint32_t seed = 60;
    for (const auto& row : kRows) {
        SCOPED_TRACE(testing::Message() << row.g.nx << "x" << row.g.ny << "x" << row.g.nz);
        expect_all_paths_match(random_volume(row.g, ++seed), row.g,
                               {row.sigma, 1.0, 0.05f, 1e-4f, CedStructure::kPlane});
    }
}

// The z sweep over pieces of a plane, on one and several threads: rings of fewer slices than the
// window (nz < 2r+2) and of one (nz = 1), pieces that do not divide the plane, chunks of a piece
// that end in a part of a vector, pieces shorter than a vector, and the smallest pieces a ring of
// many slices leaves (16 values).
TEST(CedFieldPaths, ZSweepPiecesAndRings) {
    const struct {
        Grid g;
        double rho;
    } kRows[] = {
        {{7, 5, 3}, 2.0},     {{9, 7, 1}, 1.5},  {{300, 7, 4}, 1.5},    {{37, 29, 23}, 6.0},
        {{61, 33, 40}, 12.0}, {{2, 3, 20}, 2.0}, {{20, 3, 700}, 150.0},
    };
    uint32_t seed = 70;
    for (const auto& row : kRows) {
        const std::vector<float> u = random_volume(row.g, ++seed);
        const Params p{0.7, row.rho, 0.05f, 1e-4f, CedStructure::kPlane};
        const Field<float> want = ced_reference::field_float(u, row.g, p);
        for (const Path<CedFieldFunction>& path : paths())
            for (int threads : {1, 4}) {
                SCOPED_TRACE(testing::Message()
                             << row.g.nx << "x" << row.g.ny << "x" << row.g.nz << " rho " << row.rho
                             << " " << path.name << ", " << threads << " threads");
                EXPECT_TRUE(same_field(run(path, u, row.g, p, threads), want, row.g));
            }
    }
}

// Smooth volumes, where whole runs of voxels have the same kind of structure tensor and the
// lanes of a vector skip the work none of them needs: a tube along x (the rows near its axis
// have their smallest eigenvalue apart, those farther out their largest), oblique sheets (the
// largest apart everywhere), and the two side by side with noise beside them, where the
// vectors of a row are of both kinds and mixed. Rows of 70: full groups of lanes and a rest.
TEST(CedFieldPaths, SmoothVolumes) {
    const Grid g{70, 9, 7};
    std::vector<float> tube(g.size()), sheets(g.size()), mixed = random_volume(g, 21);
    for (int32_t z = 0; z < g.nz; ++z)
        for (int32_t y = 0; y < g.ny; ++y)
            for (int32_t x = 0; x < g.nx; ++x) {
                const size_t i = g.at(x, y, z);
                const float dy = float(y) - 4.0f, dz = float(z) - 3.2f;
                tube[i] = std::exp(-(dy * dy + dz * dz) / 6.0f);
                sheets[i] = std::sin(0.45f * float(x) + 0.3f * float(y) + 0.8f * float(z));
                if (x < 24)
                    mixed[i] = tube[i];
                else if (x < 48)
                    mixed[i] = sheets[i];
            }
    for (const auto* u : {&tube, &sheets, &mixed})
        for (const CedStructure st :
             {CedStructure::kPlane, CedStructure::kLine, CedStructure::kEdge}) {
            SCOPED_TRACE(testing::Message()
                         << "volume " << (u - &tube) << " structure " << int(st));
            expect_all_paths_match(*u, g, {0.0, 1.5, 0.01f, 1e-4f, st});
        }
}

// Signed zeros, subnormals, huge and tiny values, Inf and NaN: every path spreads them the
// same way, and a NaN or Inf reaches the field around it.
TEST(CedFieldPaths, SpecialValues) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float tiny = std::numeric_limits<float>::denorm_min();
    const float specials[] = {0.0f,   -0.0f,  tiny,  -tiny, 1e-39f, 3e38f,
                              -3e38f, 1e-20f, 1e20f, inf,   -inf,   nan};
    const Grid g{19, 6, 5};
    uint32_t seed = 100;
    for (double share : {0.02, 0.3, 1.0}) {
        std::mt19937 rng(++seed);
        std::vector<float> u = random_volume(g, seed, -1.0f, 1.0f);
        for (float& v : u)
            if (std::uniform_real_distribution<double>(0, 1)(rng) < share)
                v = specials[rng() % std::size(specials)];
        for (const Params& p : kParams) {
            SCOPED_TRACE(testing::Message() << "share " << share << " sigma " << p.sigma);
            expect_all_paths_match(u, g, p);
        }
    }
    // Every value a zero of random sign; every value subnormal.
    std::mt19937 rng(5);
    std::vector<float> zeros(g.size()), sub(g.size());
    for (float& v : zeros) v = (rng() & 1) ? -0.0f : 0.0f;
    for (float& v : sub) v = tiny * float(rng() % 200) - tiny * 100;
    // A NaN on a sampled voxel (a corner) leaves an even count of finite samples, whose lower
    // median is the level.
    std::vector<float> holed = random_volume(g, 9, -1.0f, 1.0f);
    holed[g.at(0, 0, 0)] = nan;
    for (const Params& p : kParams) {
        expect_all_paths_match(zeros, g, p);
        expect_all_paths_match(sub, g, p);
        expect_all_paths_match(holed, g, p);
    }
}

TEST(CedFieldPaths, NanAndInfSpreadAndTheCallEnds) {
    const Grid g{12, 9, 9};
    for (float bad :
         {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        std::vector<float> u = random_volume(g, 3);
        u[g.at(6, 4, 4)] = bad;
        for (const CedStructure st :
             {CedStructure::kPlane, CedStructure::kLine, CedStructure::kEdge})
            for (const Path<CedFieldFunction>& path : paths()) {
                const Field<float> D = run(path, u, g, {0.0, 0.0, 0.1f, 1e-4f, st});
                // The gradient of (7, 4, 4) reads it, and every component there is NaN (not
                // alpha I); (10, 4, 4) reads nothing of it.
                for (int c = 0; c < 6; ++c) {
                    SCOPED_TRACE(testing::Message() << path.name << " " << bad << " structure "
                                                    << int(st) << " " << kNames[c]);
                    EXPECT_TRUE(std::isnan(D[c][g.at(7, 4, 4)]));
                    EXPECT_FALSE(std::isnan(D[c][g.at(10, 4, 4)]));
                }
            }
    }
}

// Zero extents: nothing is planned and nothing is written.
TEST(CedFieldPaths, ZeroExtents) {
    for (const auto& d : {std::array<int32_t, 3>{0, 4, 4}, {4, 0, 4}, {4, 4, 0}, {0, 0, 0}}) {
        const Grid g{d[0], d[1], d[2]};
        for (const Path<CedFieldFunction>& path : paths()) {
            const Field<float> D = run(path, {}, g, kParams[0]);
            for (const auto& c : D) EXPECT_TRUE(c.empty());
        }
    }
}

TEST(CedFieldPlan, ReportsScalesItCannotServe) {
    const float u[8] = {};
    float o[6][8];
    CedFieldArgs a{u,
                   {2, 2, 2},
                   1e8,
                   1.0,
                   0.1f,
                   1e-4f,
                   CedStructure::kPlane,
                   {o[0], o[1], o[2], o[3], o[4], o[5]}};
    CedFieldPlan plan;
    EXPECT_EQ(ced_field_plan(a, &plan), CedFieldStatus::kScaleTooLarge);
    EXPECT_EQ(plan.rows, nullptr);
    a.sigma = 1.0;
    a.rho = 1e8;
    EXPECT_EQ(ced_field_plan(a, &plan), CedFieldStatus::kScaleTooLarge);
    a.rho = 1e5;  // far beyond the extents, and served
    EXPECT_EQ(ced_field_plan(a, &plan), CedFieldStatus::kOk);
}

TEST(CedFieldPlan, ReportsMemoryItCannotGet) {
    // Rows of 2^31 - 1 values and a rho of 5e6 voxels (a radius of 1.5e7): the rings of rows
    // alone would take about 10^18 bytes, beyond any machine.
    const float u[1] = {};
    float o[6][1];
    const CedFieldArgs a{u,
                         {2147483647, 2147483647, 2147483647},
                         1.0,
                         5e6,
                         0.1f,
                         1e-4f,
                         CedStructure::kPlane,
                         {o[0], o[1], o[2], o[3], o[4], o[5]}};
    CedFieldPlan plan;
    EXPECT_EQ(ced_field_plan(a, &plan), CedFieldStatus::kOutOfMemory);
    EXPECT_EQ(plan.rows, nullptr);
}

}  // namespace
}  // namespace ced_test
