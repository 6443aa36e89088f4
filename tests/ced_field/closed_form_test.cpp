// Fields known in closed form: a constant volume, structures that vary along one axis or across
// one axis only, and the field of a volume turned or mirrored, on every path.
#include "ced_field_test_support.h"

namespace ced_test {
namespace {

// A constant volume: J = 0, so kappa = 0 and mu1 = 0: alpha I for plane and line, I for edge.
TEST(CedFieldClosedForm, ConstantVolumeGivesAlphaTimesIdentityOrIdentity) {
    const Grid g{13, 6, 5};
    for (float value : {0.0f, -0.0f, 0.37f, -1e5f, 1e-39f})
        for (const Params& p : {Params{1.0, 2.5, 0.01f, 1e-6f, CedStructure::kPlane},
                                Params{0.0, 0.0, 0.3f, 1.0f, CedStructure::kLine},
                                Params{2.0, 1.0, 1.0f, 1e-3f, CedStructure::kPlane},
                                Params{1.0, 2.0, 0.01f, 1e-3f, CedStructure::kEdge},
                                Params{0.0, 0.0, 1e-12f, 1.0f, CedStructure::kEdge}})
            for (const Path<CedFieldFunction>& path : paths()) {
                const Field<float> D = run(path, std::vector<float>(g.size(), value), g, p);
                const float want = p.structure == CedStructure::kEdge ? 1.0f : p.alpha;
                for (size_t i = 0; i < g.size(); ++i) {
                    SCOPED_TRACE(testing::Message()
                                 << path.name << " u = " << value << " at " << where(g, i));
                    ASSERT_EQ(D[0][i], want);
                    ASSERT_EQ(D[3][i], want);
                    ASSERT_EQ(D[5][i], want);
                    ASSERT_EQ(D[1][i], 0.0f);
                    ASSERT_EQ(D[2][i], 0.0f);
                    ASSERT_EQ(D[4][i], 0.0f);
                }
            }
}

// The Gaussian of one axis in double precision with clamped taps.
std::vector<double> smooth_1d(const std::vector<double>& f, double s) {
    if (s == 0.0) return f;
    const int r = int(std::ceil(3 * s));
    const int n = int(f.size());
    double sum = 0;
    for (int k = -r; k <= r; ++k) sum += std::exp(-double(k * k) / (2 * s * s));
    std::vector<double> out(f.size());
    for (int x = 0; x < n; ++x) {
        double t = 0;
        for (int k = -r; k <= r; ++k)
            t += std::exp(-double(k * k) / (2 * s * s)) / sum * f[std::clamp(x + k, 0, n - 1)];
        out[x] = t;
    }
    return out;
}

void expect_diagonal_field_along_each_axis(int32_t n, const Params& p) {
    const bool edge = p.structure == CedStructure::kEdge;
    std::vector<double> f(n);
    for (int t = 0; t < n; ++t) f[t] = 0.5 * std::sin(0.35 * t) + 0.02 * t;
    std::vector<double> us = smooth_1d(f, p.sigma), g2(n);
    for (int t = 0; t < n; ++t) {
        const double g = (us[std::min(t + 1, n - 1)] - us[std::max(t - 1, 0)]) / 2;
        g2[t] = g * g;
    }
    const std::vector<double> mu1 = smooth_1d(g2, p.rho);
    const int diag[3] = {0, 3, 5};
    for (int axis = 0; axis < 3; ++axis) {
        const Grid g{axis == 0 ? n : 5, axis == 1 ? n : 6, axis == 2 ? n : 7};
        std::vector<float> u(g.size());
        for (int32_t z = 0; z < g.nz; ++z)
            for (int32_t y = 0; y < g.ny; ++y)
                for (int32_t x = 0; x < g.nx; ++x) {
                    const int c[3] = {x, y, z};
                    u[g.at(x, y, z)] = float(f[c[axis]]);
                }
        for (const Path<CedFieldFunction>& path : paths()) {
            const Field<float> D = run(path, u, g, p);
            for (size_t i = 0; i < g.size(); ++i) {
                const int c[3] = {int(i % g.nx), int((i / g.nx) % g.ny),
                                  int(i / (size_t(g.nx) * g.ny))};
                const double m = mu1[c[axis]];
                const double lam = p.alpha + (1 - p.alpha) * std::exp(-p.C / (2 * m * m));
                const double g_m =
                    m > 0
                        ? p.alpha + (1 - p.alpha) * (1 - std::exp(-3.31488 / std::pow(m / p.C, 4)))
                        : 1.0;
                SCOPED_TRACE(testing::Message() << path.name << " axis " << axis << " at "
                                                << where(g, i) << (edge ? " edge" : ""));
                ASSERT_EQ(D[1][i], 0.0f);
                ASSERT_EQ(D[2][i], 0.0f);
                ASSERT_EQ(D[4][i], 0.0f);
                const float l = D[diag[(axis + 1) % 3]][i];
                ASSERT_EQ(D[diag[(axis + 2) % 3]][i], l);
                if (edge) {
                    ASSERT_EQ(l, 1.0f);
                    ASSERT_NEAR(D[diag[axis]][i], g_m, 1e-5);
                } else {
                    ASSERT_EQ(D[diag[axis]][i], p.alpha);
                    ASSERT_NEAR(l, lam, 1e-5);
                }
            }
        }
    }
}

// u varies along axis a only: g and J have one non-zero entry, J_aa = mu1, so kappa = 2 mu1^2
// and D is diagonal, exactly: the eigen-analysis finds the unit vector of axis a. For plane,
// alpha at (a, a) and lam elsewhere; for edge, g(mu1) at (a, a) and 1 elsewhere.
TEST(CedFieldClosedForm, VolumeVaryingAlongOneAxis) {
    const int32_t n = 20;
    for (const Params& p : {Params{1.2, 2.0, 0.05f, 1e-4f, CedStructure::kPlane},
                            Params{1.2, 2.0, 0.05f, 2e-3f, CedStructure::kEdge},
                            Params{0.0, 0.0, 0.3f, 5e-3f, CedStructure::kEdge}})
        expect_diagonal_field_along_each_axis(n, p);
}

// u varies across axis a only (a tube along a): the smallest eigenvalue 0 belongs to the unit
// vector of a, and for line D is diagonal with lam at (a, a) and alpha elsewhere, exactly.
TEST(CedFieldClosedForm, VolumeConstantAlongOneAxis) {
    const Params p{1.0, 1.5, 0.1f, 1e-5f, CedStructure::kLine};
    for (int axis = 0; axis < 3; ++axis) {
        const Grid g{axis == 0 ? 4 : 15, axis == 1 ? 4 : 14, axis == 2 ? 4 : 13};
        std::vector<float> u(g.size());
        for (int32_t z = 0; z < g.nz; ++z)
            for (int32_t y = 0; y < g.ny; ++y)
                for (int32_t x = 0; x < g.nx; ++x) {
                    const double c[3] = {x - 7.3, y - 6.8, z - 6.1};
                    const double r2 = c[(axis + 1) % 3] * c[(axis + 1) % 3] +
                                      c[(axis + 2) % 3] * c[(axis + 2) % 3];
                    u[g.at(x, y, z)] = float(std::exp(-r2 / 8));
                }
        const ced_reference::DoubleField want = ced_reference::field_double(u, g, p);
        const int diag[3] = {0, 3, 5};
        for (const Path<CedFieldFunction>& path : paths()) {
            const Field<float> D = run(path, u, g, p);
            for (size_t i = 0; i < g.size(); ++i) {
                SCOPED_TRACE(testing::Message()
                             << path.name << " axis " << axis << " at " << where(g, i));
                if (want.gap[i] < 0.01) continue;
                const int off[3] = {4, 2, 1};  // the component not touching axis a
                ASSERT_EQ(D[diag[(axis + 1) % 3]][i], p.alpha);
                ASSERT_EQ(D[diag[(axis + 2) % 3]][i], p.alpha);
                ASSERT_EQ(D[off[axis]][i], 0.0f);
                ASSERT_NEAR(D[diag[axis]][i], want.D[diag[axis]][i], 1e-4);
            }
        }
    }
}

// A turned or mirrored volume. New coordinate i reads old axis perm[i], reversed where flip[i]:
// D'_ij = s_i s_j D_perm[i]perm[j] with s = -1 on the reversed axes. Mirrors (no axis swapped)
// keep every operation's operands, up to exact sign changes: bit for bit. Turns by 90 degrees
// change the order of the separable sums and of the rotations: within the tolerance, where the
// gap is at least 1%.
struct Turn {
    const char* name;
    int perm[3];
    bool flip[3];
};

TEST(CedFieldClosedForm, TurnedAndMirroredVolumes) {
    const Turn turns[] = {
        {"mirror x", {0, 1, 2}, {true, false, false}},
        {"mirror y", {0, 1, 2}, {false, true, false}},
        {"mirror z", {0, 1, 2}, {false, false, true}},
        {"half turn about z", {0, 1, 2}, {true, true, false}},
        {"quarter turn about z", {1, 0, 2}, {true, false, false}},
        {"quarter turn about x", {0, 2, 1}, {false, true, false}},
        {"quarter turn about y", {2, 1, 0}, {false, false, true}},
    };
    const Grid g{11, 9, 7};
    const int comp[3][3] = {{0, 1, 2}, {1, 3, 4}, {2, 4, 5}};
    for (const CedStructure st : {CedStructure::kPlane, CedStructure::kLine, CedStructure::kEdge}) {
        const Params p{1.0, 1.5, 0.02f, st == CedStructure::kEdge ? 2e-3f : 1e-5f, st};
        const std::vector<float> u = random_volume(g, 17);
        const Field<float> D = run(paths().back(), u, g, p);
        const ced_reference::DoubleField dbl = ced_reference::field_double(u, g, p);
        for (const Turn& t : turns) {
            const int32_t old_n[3] = {g.nx, g.ny, g.nz};
            const Grid h{old_n[t.perm[0]], old_n[t.perm[1]], old_n[t.perm[2]]};
            const bool exact = t.perm[0] == 0 && t.perm[1] == 1;
            std::vector<float> v(h.size());
            std::vector<size_t> from(h.size());
            for (int32_t z = 0; z < h.nz; ++z)
                for (int32_t y = 0; y < h.ny; ++y)
                    for (int32_t x = 0; x < h.nx; ++x) {
                        const int32_t c[3] = {x, y, z}, n[3] = {h.nx, h.ny, h.nz};
                        int32_t o[3];
                        for (int i = 0; i < 3; ++i)
                            o[t.perm[i]] = t.flip[i] ? n[i] - 1 - c[i] : c[i];
                        from[h.at(x, y, z)] = g.at(o[0], o[1], o[2]);
                        v[h.at(x, y, z)] = u[from[h.at(x, y, z)]];
                    }
            for (const Path<CedFieldFunction>& path : paths()) {
                SCOPED_TRACE(testing::Message()
                             << t.name << ", " << path.name << ", structure " << int(st));
                const Field<float> E = run(path, v, h, p);
                int checked = 0;
                for (int i = 0; i < 3; ++i)
                    for (int j = i; j < 3; ++j) {
                        const float s = (t.flip[i] != t.flip[j]) ? -1.0f : 1.0f;
                        const int a = comp[i][j], b = comp[t.perm[i]][t.perm[j]];
                        for (size_t k = 0; k < h.size(); ++k) {
                            const float want = s * D[b][from[k]];
                            if (exact) {
                                ASSERT_TRUE(same_value(E[a][k], want))
                                    << kNames[a] << " at " << where(h, k) << ": " << E[a][k]
                                    << " vs " << want;
                            } else if (dbl.gap[from[k]] >= 0.01) {
                                ASSERT_NEAR(E[a][k], want, 2e-4)
                                    << kNames[a] << " at " << where(h, k);
                                ++checked;
                            }
                        }
                    }
                if (!exact) {
                    EXPECT_GT(checked, int(h.size()));
                }
            }
        }
    }
}

}  // namespace
}  // namespace ced_test
