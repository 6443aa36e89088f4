// The noise estimate: the selection on bits against a plain sorted median of the same residuals
// (every extent from 1 to 5 and beyond, odd and even sample counts, signed zeros, subnormals,
// Inf and NaN), the closed forms, and how well it reads white noise.
#include "noise_level.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "float_bits.h"

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The residuals written out plainly: every inner voxel, L summed x, y, z, then sorted.
struct Plain {
    std::vector<float> sorted;  // the finite |L|
    int axes = 0;
};

Plain plain_residuals(const std::vector<float>& u, const VolumeDims& d) {
    const int32_t n[3] = {d.nx, d.ny, d.nz};
    Plain p;
    for (int a = 0; a < 3; ++a) p.axes += n[a] >= 3 ? 1 : 0;
    if (p.axes == 0) return p;  // no residual without an axis to take it along
    auto at = [&](int32_t x, int32_t y, int32_t z) { return u[voxel_index(d, x, y, z)]; };
    for (int32_t z = 0; z < d.nz; ++z)
        for (int32_t y = 0; y < d.ny; ++y)
            for (int32_t x = 0; x < d.nx; ++x) {
                const int32_t c[3] = {x, y, z};
                bool inner = true;
                for (int a = 0; a < 3; ++a)
                    if (n[a] >= 3 && (c[a] == 0 || c[a] == n[a] - 1)) inner = false;
                if (!inner) continue;
                const float v = at(x, y, z);
                float L = 0.0f;
                if (n[0] >= 3) L = L + ((at(x - 1, y, z) + at(x + 1, y, z)) - (v + v));
                if (n[1] >= 3) L = L + ((at(x, y - 1, z) + at(x, y + 1, z)) - (v + v));
                if (n[2] >= 3) L = L + ((at(x, y, z - 1) + at(x, y, z + 1)) - (v + v));
                if (std::isfinite(L)) p.sorted.push_back(std::fabs(L));
            }
    std::sort(p.sorted.begin(), p.sorted.end());
    return p;
}

// Random values, some of them replaced by the hard ones.
std::vector<float> volume(const VolumeDims& d, unsigned seed, bool adversarial) {
    std::mt19937 rng(seed);
    std::normal_distribution<float> normal(0.0f, 1.0f);
    std::uniform_int_distribution<int> pick(0, 15);
    const float hard[] = {0.0f, -0.0f, 1e-40f, -3e-42f, kInf, -kInf, kNaN, 3e38f};
    std::vector<float> u(static_cast<size_t>(voxel_count(d)));
    for (float& v : u) {
        v = normal(rng);
        const int k = pick(rng);
        if (adversarial && k < 8) v = hard[k];
    }
    return u;
}

TEST(NoiseLevel, TheMedianIsTheLowerMedianOfThePlainResiduals) {
    const VolumeDims shapes[] = {{1, 1, 1},   {2, 2, 2},   {3, 1, 1},    {1, 4, 1},
                                 {1, 1, 5},   {3, 3, 3},   {4, 3, 1},    {5, 1, 4},
                                 {17, 9, 6},  {2, 30, 7},  {33, 20, 12}, {64, 70, 21},
                                 {300, 3, 4}, {520, 1, 3}, {3, 2, 300},  {1, 700, 1}};
    // {64, 70, 21} has lines enough for many items of work, so that threads share them, and
    // along y, its rows being shorter than 64; {300, 3, 4} and {520, 1, 3} have rows longer than
    // a run of keys, on three axes and on two; the last two are columns along z and y.
    for (const VolumeDims& d : shapes)
        for (bool adversarial : {false, true})
            for (unsigned seed : {1u, 2u})
                for (int threads : {1, 3, 16}) {
                    SCOPED_TRACE(testing::Message()
                                 << d.nx << "x" << d.ny << "x" << d.nz
                                 << (adversarial ? " adversarial" : "") << " seed " << seed << ", "
                                 << threads << " threads");
                    const std::vector<float> u = volume(d, seed, adversarial);
                    const NoiseLevel got = noise_level_run({u.data(), d, threads});
                    const Plain want = plain_residuals(u, d);
                    EXPECT_EQ(got.axes, want.axes);
                    ASSERT_EQ(got.samples, want.sorted.size());
                    if (want.sorted.empty()) {
                        EXPECT_EQ(bits_of(got.sigma), bits_of(0.0f));
                        continue;
                    }
                    const float median = want.sorted[(want.sorted.size() - 1) / 2];
                    EXPECT_EQ(bits_of(got.median), bits_of(median));
                    const double spread = 0.6744897501960817 *
                                          std::sqrt(2.0 * want.axes + 4.0 * want.axes * want.axes);
                    EXPECT_EQ(bits_of(got.sigma), bits_of(static_cast<float>(median / spread)));
                }
}

// Closed forms on small fixtures.
TEST(NoiseLevel, ClosedForms) {
    {
        // Linear in x, y and z: every residual is 0 (the values are exact), so is the estimate.
        const VolumeDims d{6, 5, 4};
        std::vector<float> u;
        for (int z = 0; z < 4; ++z)
            for (int y = 0; y < 5; ++y)
                for (int x = 0; x < 6; ++x) u.push_back(0.5f * x - 2.0f * y + 0.25f * z);
        const NoiseLevel s = noise_level_run({u.data(), d});
        EXPECT_EQ(s.samples, 4u * 3u * 2u);
        EXPECT_EQ(bits_of(s.sigma), bits_of(0.0f));
    }
    {
        // A row 0 0 a 0 0 b 0: residuals of the inner voxels along x only.
        const VolumeDims d{7, 1, 1};
        const std::vector<float> u{0, 0, 4, 0, 0, -1, 0};
        // |L| at x = 1..5: 4, 8, 4, 1, 2 -> sorted 1 2 4 4 8, median 4.
        const NoiseLevel s = noise_level_run({u.data(), d});
        EXPECT_EQ(s.axes, 1);
        EXPECT_EQ(s.samples, 5u);
        EXPECT_EQ(s.median, 4.0f);
    }
    {
        // An even count takes the lower of the two middle values; NaN and Inf residuals do not
        // count. |L| at x = 1..6 of 0 0 1 0 3 NaN 0 0: 1, 2, 4, NaN, NaN, NaN -> 1 2 4, median 2.
        const VolumeDims d{8, 1, 1};
        const std::vector<float> u{0, 0, 1, 0, 3, kNaN, 0, 0};
        const NoiseLevel s = noise_level_run({u.data(), d});
        EXPECT_EQ(s.samples, 3u);
        EXPECT_EQ(s.median, 2.0f);
        const std::vector<float> even{0, 1, 0, 3, 0, 0};  // |L|: 2, 4, 6, 3 -> median 3
        EXPECT_EQ(noise_level_run({even.data(), VolumeDims{6, 1, 1}}).median, 3.0f);
    }
    {
        // No axis of extent 3, or no finite residual: 0.
        const std::vector<float> u(8, 1.0f);
        EXPECT_EQ(noise_level_run({u.data(), VolumeDims{2, 2, 2}}).sigma, 0.0f);
        const std::vector<float> nan(27, kNaN);
        const NoiseLevel s = noise_level_run({nan.data(), VolumeDims{3, 3, 3}});
        EXPECT_EQ(s.samples, 0u);
        EXPECT_EQ(s.sigma, 0.0f);
        EXPECT_EQ(noise_level_run({nullptr, VolumeDims{0, 4, 4}}).sigma, 0.0f);
    }
}

// A power of two scales every residual exactly, and with it the estimate.
TEST(NoiseLevel, ScalesExactlyWithPowersOfTwo) {
    const VolumeDims d{20, 18, 16};
    const std::vector<float> u = volume(d, 9, false);
    const float base = noise_level_run({u.data(), d}).sigma;
    for (int e : {-60, -10, 1, 40}) {
        std::vector<float> k(u);
        for (float& v : k) v = std::ldexp(v, e);
        EXPECT_EQ(bits_of(noise_level_run({k.data(), d}).sigma), bits_of(std::ldexp(base, e)))
            << "2^" << e;
    }
}

// White noise of known level on a ramp with one step edge reads within 8% (the edge alone,
// 4% of the residuals, moves the median by about 4.5%).
TEST(NoiseLevel, ReadsWhiteNoise) {
    const VolumeDims d{48, 40, 32};
    std::mt19937 rng(5);
    std::normal_distribution<float> normal(0.0f, 1.0f);
    for (float level : {0.01f, 0.1f, 1.0f}) {
        std::vector<float> u;
        for (int z = 0; z < d.nz; ++z)
            for (int y = 0; y < d.ny; ++y)
                for (int x = 0; x < d.nx; ++x) {
                    const float edge = x < 20 ? 0.0f : 1.0f;  // one step edge across x
                    u.push_back(0.02f * y + edge + level * normal(rng));
                }
        const float s = noise_level_run({u.data(), d}).sigma;
        EXPECT_NEAR(s, level, 0.08 * level) << "level " << level;
    }
}

}  // namespace

namespace {

// The structure statistics: a constant volume has none; the smoothing keeps a linear ramp, so
// every sample's squared gradient is the ramp's; the variance is that of the lattice values.
TEST(Structure, ClosedForms) {
    const VolumeDims d{12, 10, 9};
    const std::vector<float> flat(static_cast<size_t>(voxel_count(d)), 0.75f);
    Structure s = structure_run({flat.data(), d}, 0.1f);
    EXPECT_EQ(s.axes, 3);
    EXPECT_EQ(s.samples, 6 * 4 * 3);
    EXPECT_EQ(s.gradient, 0.0);
    EXPECT_EQ(s.ratio, 0.0);
    EXPECT_EQ(s.variance, 0.0);

    std::vector<float> ramp;
    for (int z = 0; z < d.nz; ++z)
        for (int y = 0; y < d.ny; ++y)
            for (int x = 0; x < d.nx; ++x) ramp.push_back(0.5f * x + 0.25f * y - 1.0f * z);
    s = structure_run({ramp.data(), d}, 0.0f);
    EXPECT_EQ(s.gradient, 0.25 + 0.0625 + 1.0);
    EXPECT_EQ(s.ratio, HUGE_VAL);  // structure and no noise
    // The lattice x in 3..8, y in 3..6, z in 3..5: each coordinate's mean square deviation.
    const double vx = 35.0 / 12.0, vy = 1.25, vz = 2.0 / 3.0;
    EXPECT_NEAR(s.variance, 0.25 * vx + 0.0625 * vy + 1.0 * vz, 1e-12);

    // Along an axis shorter than 7 nothing is smoothed nor differenced; none at all: no gradient.
    const std::vector<float> row{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    s = structure_run({row.data(), VolumeDims{10, 1, 1}}, 1.0f);
    EXPECT_EQ(s.axes, 1);
    EXPECT_EQ(s.gradient, 1.0);
    s = structure_run({row.data(), VolumeDims{2, 5, 1}}, 1.0f);
    EXPECT_EQ(s.axes, 0);
    EXPECT_EQ(s.samples, 0);
    EXPECT_NEAR(s.variance, 8.25, 1e-12);  // every value counts
}

// The median squared gradient against the plain one: every voxel inside the margin a sample
// (volumes below kStructureSamples), B u summed tap by tap at each voxel on its own, on random
// values and on values with hard ones among them, rows of fewer and more samples than a run, one
// to three smoothing axes.
TEST(Structure, TheGradientIsTheLowerMedianOfThePlainSquaredGradients) {
    // Lattice lines along x, y ({9, 70, 8}, {1, 80, 1}) and z ({8, 9, 80}, {1, 1, 90}).
    const VolumeDims shapes[] = {{17, 9, 12}, {20, 5, 9}, {30, 1, 1}, {9, 70, 8},
                                 {150, 8, 7}, {8, 9, 80}, {1, 80, 1}, {1, 1, 90}};
    const float taps[5] = {0.0625f, 0.25f, 0.375f, 0.25f, 0.0625f};
    for (const VolumeDims& d : shapes)
        for (bool adversarial : {false, true}) {
            SCOPED_TRACE(testing::Message() << d.nx << "x" << d.ny << "x" << d.nz
                                            << (adversarial ? " adversarial" : ""));
            // Hard values sparse enough that some 5x5x5 windows hold no infinity or NaN.
            std::vector<float> u = volume(d, 4, false);
            const float hard[] = {0.0f, -0.0f, 1e-40f, -3e-42f, kInf, -kInf, kNaN, 3e38f};
            if (adversarial)
                for (size_t i = 0; i < u.size(); i += 97) u[i] = hard[(i / 97) % 8];
            const int32_t n[3] = {d.nx, d.ny, d.nz};
            bool on[3];
            for (int a = 0; a < 3; ++a) on[a] = n[a] >= 7;
            const auto at = [&](const int32_t p[3]) { return u[voxel_index(d, p[0], p[1], p[2])]; };
            // B u at p: along x, then y, then z, each over its taps in order.
            const auto smooth = [&](const int32_t p[3]) {
                float total = 0.0f;
                for (int c = on[2] ? -2 : 0; c <= (on[2] ? 2 : 0); ++c) {
                    float plane = 0.0f;
                    for (int b = on[1] ? -2 : 0; b <= (on[1] ? 2 : 0); ++b) {
                        float row = 0.0f;
                        for (int a = on[0] ? -2 : 0; a <= (on[0] ? 2 : 0); ++a) {
                            const int32_t q[3] = {p[0] + a, p[1] + b, p[2] + c};
                            row = row + (on[0] ? taps[a + 2] * at(q) : at(q));
                        }
                        plane = plane + (on[1] ? taps[b + 2] * row : row);
                    }
                    total = total + (on[2] ? taps[c + 2] * plane : plane);
                }
                return total;
            };
            std::vector<float> plain;
            int32_t p[3];
            for (p[2] = on[2] ? 3 : 0; p[2] < (on[2] ? n[2] - 3 : n[2]); ++p[2])
                for (p[1] = on[1] ? 3 : 0; p[1] < (on[1] ? n[1] - 3 : n[1]); ++p[1])
                    for (p[0] = on[0] ? 3 : 0; p[0] < (on[0] ? n[0] - 3 : n[0]); ++p[0]) {
                        float g2 = 0.0f;
                        for (int a = 0; a < 3; ++a) {
                            if (!on[a]) continue;
                            int32_t lo[3] = {p[0], p[1], p[2]}, hi[3] = {p[0], p[1], p[2]};
                            --lo[a];
                            ++hi[a];
                            const float g = (smooth(hi) - smooth(lo)) * 0.5f;
                            g2 = g2 + g * g;
                        }
                        if (std::isfinite(g2)) plain.push_back(g2);
                    }
            std::sort(plain.begin(), plain.end());
            for (int threads : {1, 3}) {
                const Structure s = structure_run({u.data(), d, threads}, 0.5f);
                ASSERT_EQ(s.samples, static_cast<int64_t>(plain.size()));
                ASSERT_FALSE(plain.empty());
                EXPECT_EQ(bits_of(static_cast<float>(s.gradient)),
                          bits_of(plain[(plain.size() - 1) / 2]));
            }
        }
}

// The lattice's lines shared among threads give the statistics of one thread, bit for bit, on
// random and adversarial values (the hard ones leave gaps in the gradients), on lattices of a
// stride above 1 and on short lines along z, many to an item of work.
TEST(Structure, EveryThreadCountGivesTheBitsOfOne) {
    const VolumeDims shapes[] = {{17, 9, 6}, {33, 20, 12}, {90, 80, 70}, {6, 40, 300}};
    for (const VolumeDims& d : shapes)
        for (bool adversarial : {false, true}) {
            const std::vector<float> u = volume(d, 3, adversarial);
            const Structure one = structure_run({u.data(), d, 1}, 0.5f);
            for (int threads : {3, 16}) {
                SCOPED_TRACE(testing::Message()
                             << d.nx << "x" << d.ny << "x" << d.nz
                             << (adversarial ? " adversarial, " : ", ") << threads << " threads");
                const Structure got = structure_run({u.data(), d, threads}, 0.5f);
                EXPECT_EQ(got.samples, one.samples);
                EXPECT_EQ(got.axes, one.axes);
                EXPECT_EQ(std::memcmp(&got.gradient, &one.gradient, sizeof one.gradient), 0);
                EXPECT_EQ(std::memcmp(&got.ratio, &one.ratio, sizeof one.ratio), 0);
                EXPECT_EQ(std::memcmp(&got.variance, &one.variance, sizeof one.variance), 0);
            }
        }
}

// White noise alone: the ratio reads about 1 whatever its level; a large volume is sampled on a
// lattice of at most kStructureSamples voxels; NaN and Inf are left out of both statistics.
TEST(Structure, NoiseAloneReadsOne) {
    const VolumeDims d{90, 80, 70};
    std::mt19937 rng(8);
    std::normal_distribution<float> normal(0.0f, 1.0f);
    std::vector<float> u(static_cast<size_t>(voxel_count(d)));
    for (float& v : u) v = 0.2f * normal(rng);
    u[12345] = kNaN;
    u[23456] = kInf;
    const float sigma = noise_level_run({u.data(), d}).sigma;
    const Structure s = structure_run({u.data(), d}, sigma);
    EXPECT_LE(s.samples, kStructureSamples);
    EXPECT_GT(s.samples, kStructureSamples / 8);  // stride 2 here: 42 x 37 x 32
    EXPECT_NEAR(s.ratio, 1.0, 0.1);
    EXPECT_NEAR(std::sqrt(s.variance), 0.2, 0.005);
}

}  // namespace
