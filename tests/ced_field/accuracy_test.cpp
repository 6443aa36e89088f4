// tensor3_ced_field against the definition evaluated in double precision: every component within
// 1e-4 wherever the eigenvalue gap the result depends on is at least 1% of mu1. Also the two
// exponentials of the computation against std::exp.
#include <algorithm>
#include <cstdio>

#include "ced_field_test_support.h"
#include "ced_formula.h"

namespace ced_test {
namespace {

constexpr double kTolerance = 1e-4;
constexpr double kGap = 0.01;

struct Volume {
    const char* name;
    Grid g;
    std::vector<float> u;
};

// Random noise; shells around a centre; stripes along an oblique direction; a tube along an
// oblique line; each structure with a little noise.
std::vector<Volume> volumes() {
    std::vector<Volume> v;
    const Grid g{24, 22, 20};
    v.push_back({"noise", g, random_volume(g, 11)});
    v.push_back({"noise x 1000 + 500", g, random_volume(g, 12, 0.0f, 1000.0f)});
    const std::vector<float> noise = random_volume(g, 13, -0.05f, 0.05f);
    const auto make = [&](const char* name, auto f) {
        std::vector<float> u(g.size());
        for (int32_t z = 0; z < g.nz; ++z)
            for (int32_t y = 0; y < g.ny; ++y)
                for (int32_t x = 0; x < g.nx; ++x)
                    u[g.at(x, y, z)] = float(f(x, y, z)) + noise[g.at(x, y, z)];
        v.push_back({name, g, u});
    };
    make("shells", [](double x, double y, double z) {
        return std::sin(0.9 *
                        std::sqrt((x - 11) * (x - 11) + (y - 9) * (y - 9) + (z - 10) * (z - 10)));
    });
    make("stripes",
         [](double x, double y, double z) { return std::sin(0.5 * x + 0.3 * y - 0.2 * z); });
    make("tube", [](double x, double y, double z) {
        // distance to the line through (12, 11, 10) along (1, 2, 2)/3
        const double px = x - 12, py = y - 11, pz = z - 10;
        const double a = (px + 2 * py + 2 * pz) / 3;
        const double d2 = px * px + py * py + pz * pz - a * a;
        return std::exp(-d2 / 6);
    });
    return v;
}

TEST(CedFieldAccuracy, WithinTheToleranceOfTheDoubleDefinition) {
    const Params params[] = {
        {1.0, 2.5, 0.01f, 1e-6f, CedStructure::kPlane},
        {1.0, 2.5, 0.01f, 1e-6f, CedStructure::kLine},
        {0.0, 0.0, 0.1f, 1e-3f, CedStructure::kPlane},
        {0.0, 1.5, 0.001f, 1e-2f, CedStructure::kLine},
        {1.5, 0.0, 0.5f, 1e-8f, CedStructure::kPlane},
    };
    for (const Volume& vol : volumes())
        for (const Params& p : params) {
            SCOPED_TRACE(testing::Message() << vol.name << " sigma " << p.sigma << " rho " << p.rho
                                            << (p.structure == CedStructure::kLine ? " line" : ""));
            const Field<float> D = run(paths().back(), vol.u, vol.g, p);
            const ced_reference::DoubleField want = ced_reference::field_double(vol.u, vol.g, p);
            size_t checked = 0;
            double worst = 0;
            for (size_t i = 0; i < vol.g.size(); ++i) {
                if (want.gap[i] < kGap) continue;
                ++checked;
                for (int c = 0; c < 6; ++c) {
                    const double err = std::fabs(D[c][i] - want.D[c][i]);
                    worst = std::max(worst, err);
                    ASSERT_LE(err, kTolerance)
                        << kNames[c] << " at " << where(vol.g, i) << ", gap " << want.gap[i];
                }
            }
            // Enough voxels count for the check to mean something (a line field of sheets has
            // few with a gap between mu2 and mu3).
            EXPECT_GT(checked, vol.g.size() / 5) << "worst " << worst;
            std::printf("%-20s sigma %.1f rho %.1f %-5s: %5.1f%% of voxels checked, worst %.2e\n",
                        vol.name, p.sigma, p.rho,
                        p.structure == CedStructure::kLine ? "line" : "plane",
                        100.0 * checked / vol.g.size(), worst);
        }
}

TEST(CedFieldAccuracy, GaussianWeights) {
    for (double s : {0.2, 0.5, 1.0, 2.5, 7.3}) {
        const int32_t r = int32_t(std::ceil(3 * s));
        double sum = 0;
        for (int32_t k = -r; k <= r; ++k) sum += std::exp(-double(k) * k / (2 * s * s));
        const GaussianTaps t = gaussian_taps(s, 1000);
        ASSERT_EQ(t.radius, r);
        for (int32_t k = 0; k <= r; ++k) {
            const double want = std::exp(-double(k) * k / (2 * s * s)) / sum;
            EXPECT_NEAR(t.w[k], want, want * 1e-7 + 1e-30) << "s " << s << " k " << k;
        }
        // On an axis of extent 3 the taps from 2 on are gathered into tap 2.
        const GaussianTaps f = gaussian_taps(s, 3);
        ASSERT_EQ(f.radius, std::min(r, 2));
        double tail = 0;
        for (int32_t k = f.radius; k <= r; ++k) tail += std::exp(-double(k) * k / (2 * s * s));
        EXPECT_NEAR(f.w[f.radius], tail / sum, tail / sum * 1e-7);
    }
    // sigma = 0, and an axis of extent 1: the sample itself.
    for (const GaussianTaps& t : {gaussian_taps(0.0, 50), gaussian_taps(3.0, 1)}) {
        ASSERT_EQ(t.radius, 0);
        EXPECT_EQ(t.w[0], 1.0f);
    }
}

TEST(CedFieldAccuracy, ExponentialOfTheEigenvalueWeight) {
    for (float t = 0.0f; t < 95.0f; t = t * 1.01f + 1e-4f) {
        const float got = ced::exp_neg<float>(t);
        if (t >= 87.0f) {
            EXPECT_EQ(got, 0.0f) << t;
            continue;
        }
        const double want = std::exp(-double(t));
        EXPECT_NEAR(got, want, want * 4e-7 + 1e-44) << t;
    }
    EXPECT_EQ(ced::exp_neg<float>(std::numeric_limits<float>::infinity()), 0.0f);
    EXPECT_EQ(ced::exp_neg<float>(0.0f), 1.0f);
}

}  // namespace
}  // namespace ced_test
