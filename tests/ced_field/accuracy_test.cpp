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

// Random noise (also far from 0); shells around a centre; stripes along an oblique direction; a
// tube along an oblique line; each structure with a little noise.
std::vector<Volume> volumes() {
    std::vector<Volume> v;
    const Grid g{24, 22, 20};
    v.push_back({"noise", g, random_volume(g, 11)});
    v.push_back({"noise x 1000 + 500", g, random_volume(g, 12, 0.0f, 1000.0f)});
    // Values near 1000 that vary by 1: single-precision sums of u itself would round at 6e-5,
    // the size of the gradients' last digits.
    v.push_back({"noise + 1000", g, random_volume(g, 14, 1000.0f, 1001.0f)});
    // ... and values in [0, 1] with a few outliers, which must not decide that level. (Within
    // the window of an outlier its own rounding errors remain: with outliers of 1e4 the worst
    // voxel is 1.2e-4 off.)
    std::vector<float> spikes = random_volume(g, 15);
    for (size_t i = 0; i < spikes.size(); i += 997) spikes[i] = 1e3f;
    v.push_back({"noise, spikes of 1e3", g, spikes});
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
        // C about mu1 of the noise volumes, so that g spans (alpha, 1).
        {1.0, 2.5, 0.01f, 2e-3f, CedStructure::kEdge},
        {1.0, 0.0, 0.05f, 5e-3f, CedStructure::kEdge},
    };
    const char* const kStructure[] = {"plane", "line", "edge"};
    for (const Volume& vol : volumes())
        for (const Params& p : params) {
            SCOPED_TRACE(testing::Message() << vol.name << " sigma " << p.sigma << " rho " << p.rho
                                            << " " << kStructure[int(p.structure)]);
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
                        vol.name, p.sigma, p.rho, kStructure[int(p.structure)],
                        100.0 * checked / vol.g.size(), worst);
        }
}

// A random orthonormal basis (the columns of q).
void random_rotation(std::mt19937& rng, double q[3][3]) {
    std::normal_distribution<double> normal;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) q[r][c] = normal(rng);
    for (int i = 0; i < 3; ++i) {  // Gram-Schmidt on the columns
        for (int j = 0; j < i; ++j) {
            double dot = 0;
            for (int k = 0; k < 3; ++k) dot += q[k][i] * q[k][j];
            for (int k = 0; k < 3; ++k) q[k][i] -= dot * q[k][j];
        }
        double n = 0;
        for (int k = 0; k < 3; ++k) n += q[k][i] * q[k][i];
        for (int k = 0; k < 3; ++k) q[k][i] /= std::sqrt(n);
    }
}

constexpr int kIdx[6][2] = {{0, 0}, {0, 1}, {0, 2}, {1, 1}, {1, 2}, {2, 2}};

// J = scale Q diag(mu) Q^T, rounded to single precision.
ced::Tensor6<float> structure_tensor(const double q[3][3], const double mu[3], double scale) {
    float j[6];
    for (int c = 0; c < 6; ++c) {
        double s = 0;
        for (int k = 0; k < 3; ++k) s += q[kIdx[c][0]][k] * mu[k] * q[kIdx[c][1]][k];
        j[c] = float(s * scale);
    }
    return {j[0], j[1], j[2], j[3], j[4], j[5]};
}

ced::Tensor6<float> tensor_of(CedStructure st, const ced::Tensor6<float>& j,
                              const ced::FieldParams<float>& p) {
    switch (st) {
        case CedStructure::kPlane:
            return ced::field_tensor<CedStructure::kPlane>(j, p);
        case CedStructure::kLine:
            return ced::field_tensor<CedStructure::kLine>(j, p);
        case CedStructure::kEdge:
            break;
    }
    return ced::field_tensor<CedStructure::kEdge>(j, p);
}

// The eigenvalues (descending) and eigenvectors of a D in double precision.
void eigen_of(const ced::Tensor6<float>& t, double mu[3], double v[3][3]) {
    double d[3][3] = {{t.xx, t.xy, t.xz}, {t.xy, t.yy, t.yz}, {t.xz, t.yz, t.zz}};
    ced_reference::eigen_double(d, mu, v);
}

// The eigen-analysis alone on random symmetric matrices Q diag(mu) Q^T whose relevant gap is 1%
// to 100% of mu1, scaled over six decades: with C tiny, lam is 1 and g is alpha, so D is
// I - (1 - alpha) v1 v1^T (plane, edge) or alpha I + (1 - alpha) v3 v3^T (line), and D shows the
// eigenvector directly.
TEST(CedFieldAccuracy, EigenvectorsOfRandomMatrices) {
    std::mt19937 rng(2024);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const float alpha = 1e-5f;
    const ced::FieldParams<float> p = ced::field_params(alpha, 1e-30f);
    double worst = 0;
    for (const CedStructure st : {CedStructure::kPlane, CedStructure::kLine, CedStructure::kEdge})
        for (int it = 0; it < 200000; ++it) {
            const bool line = st == CedStructure::kLine;
            double q[3][3];
            random_rotation(rng, q);
            const double gap = std::pow(10.0, -2.0 + 2.0 * unit(rng));
            double mu[3] = {1.0, 0, 0};
            if (line) {
                mu[2] = unit(rng) * (1.0 - gap);
                mu[1] = mu[2] + gap;
            } else {
                mu[1] = 1.0 - gap;
                mu[2] = mu[1] * unit(rng);
            }
            const double scale = std::pow(10.0, -4.0 + 6.0 * unit(rng));
            const ced::Tensor6<float> t = tensor_of(st, structure_tensor(q, mu, scale), p);
            const float got[6] = {t.xx, t.xy, t.xz, t.yy, t.yz, t.zz};
            const int v = line ? 2 : 0;
            for (int c = 0; c < 6; ++c) {
                const int a = kIdx[c][0], b = kIdx[c][1];
                const double vv = q[a][v] * q[b][v];
                const double want =
                    line ? alpha * (a == b) + (1.0 - alpha) * vv : (a == b) - (1.0 - alpha) * vv;
                worst = std::max(worst, std::fabs(got[c] - want));
            }
        }
    std::printf("eigen-analysis: worst error %.2e over 600000 matrices\n", worst);
    EXPECT_LE(worst, 5e-5);
}

// Where two eigenvalues nearly coincide (1e-8 to 1e-3 of mu1 apart) the vector chosen may turn
// freely within their plane but must not leave it: D keeps the eigenvector outside the pair,
// of the double-precision analysis of the same single-precision J, with its eigenvalue (1 for
// plane with mu1 ~ mu2, alpha for line with mu2 ~ mu3), up to about 1e-7 over the distance of
// the third eigenvalue (here at least 10% of mu1).
TEST(CedFieldAccuracy, NearDegeneratePairsStayInTheirPlane) {
    std::mt19937 rng(99);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const float alpha = 0.01f;
    const ced::FieldParams<float> p = ced::field_params(alpha, 1e-30f);
    for (const CedStructure st : {CedStructure::kPlane, CedStructure::kLine}) {
        const bool line = st == CedStructure::kLine;
        double worst = 0;
        for (int it = 0; it < 100000; ++it) {
            double q[3][3];
            random_rotation(rng, q);
            const double gap = std::pow(10.0, -8.0 + 5.0 * unit(rng));
            const double apart = 0.9 * unit(rng);
            const double mu[3] = {1.0, line ? apart + gap : 1.0 - gap, apart};
            const ced::Tensor6<float> j = structure_tensor(q, mu, 1.0);
            double a[3][3] = {{j.xx, j.xy, j.xz}, {j.xy, j.yy, j.yz}, {j.xz, j.yz, j.zz}};
            double m[3], v[3][3];
            ced_reference::eigen_double(a, m, v);
            const ced::Tensor6<float> t = tensor_of(st, j, p);
            const double D[3][3] = {{t.xx, t.xy, t.xz}, {t.xy, t.yy, t.yz}, {t.xz, t.yz, t.zz}};
            const int o = line ? 0 : 2;
            const double l = line ? alpha : 1.0;
            double err = 0;
            for (int r = 0; r < 3; ++r) {
                double s = 0;
                for (int k = 0; k < 3; ++k) s += D[r][k] * v[k][o];
                err += (s - l * v[r][o]) * (s - l * v[r][o]);
            }
            worst = std::max(worst, std::sqrt(err));
        }
        std::printf("near-degenerate pairs, %s: worst leak %.2e\n", line ? "line" : "plane", worst);
        EXPECT_LE(worst, 6e-7) << (line ? "line" : "plane");
    }
}

// Every D is positive semi-definite, for every alpha > 0: its eigenvalues (of the stored
// components, in double precision) lie within 7e-7 of [max(alpha, 2^-19), 1]. J of rank 1 to 3
// over eight decades, as the smoothing of few or many gradients gives it.
TEST(CedFieldAccuracy, EigenvaluesOfDWithinAlphaAndOne) {
    std::mt19937 rng(7);
    std::normal_distribution<double> normal;
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const double kRounding = 7e-7;
    for (const float alpha : {1e-30f, 1e-9f, 1e-3f, 0.5f, 1.0f})
        for (const CedStructure st :
             {CedStructure::kPlane, CedStructure::kLine, CedStructure::kEdge}) {
            const ced::FieldParams<float> p =
                ced::field_params(alpha, st == CedStructure::kEdge ? 1e-3f : 1e-6f);
            const double floor = std::max(double(alpha), 0x1p-19);
            double lo = 2, hi = -1;
            for (int it = 0; it < 20000; ++it) {
                double a[6] = {};
                const int rank = 1 + int(rng() % 3);
                for (int k = 0; k < rank; ++k) {
                    const double g[3] = {normal(rng), normal(rng), normal(rng)};
                    const double w = std::pow(10.0, -3.0 * unit(rng));
                    for (int c = 0; c < 6; ++c) a[c] += w * g[kIdx[c][0]] * g[kIdx[c][1]];
                }
                const double scale = std::pow(10.0, -6.0 + 8.0 * unit(rng));
                const ced::Tensor6<float> j{float(a[0] * scale), float(a[1] * scale),
                                            float(a[2] * scale), float(a[3] * scale),
                                            float(a[4] * scale), float(a[5] * scale)};
                double mu[3], v[3][3];
                eigen_of(tensor_of(st, j, p), mu, v);
                lo = std::min(lo, mu[2]);
                hi = std::max(hi, mu[0]);
            }
            SCOPED_TRACE(testing::Message() << "alpha " << alpha << " structure " << int(st));
            EXPECT_GT(lo, 0.0);
            EXPECT_GE(lo, floor - kRounding);
            EXPECT_LE(hi, 1.0 + kRounding);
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

// The polynomial of the cubic's solution against std::cos(std::acos(x) / 3) on [0, 1], the ends
// included: within one unit in the last place (6e-8 for values in [0.866, 1]).
TEST(CedFieldAccuracy, CosineOfAThirdOfTheArcCosine) {
    double worst = 0;
    for (int k = 0; k <= 1 << 20; ++k) {
        const float x = float(k) / float(1 << 20);
        worst = std::max(
            worst, std::fabs(ced::cos_third_acos<float>(x) - std::cos(std::acos(double(x)) / 3)));
    }
    EXPECT_LE(worst, 6e-8);
}

}  // namespace
}  // namespace ced_test
