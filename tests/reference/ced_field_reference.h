// Plain evaluations of the coherence-enhancing tensor field, for checking tensor3_ced_field:
//   - field_float: the single-precision computation written straightforwardly, whole volumes one
//     step after the other, every sample at clamped coordinates, every operation in the order of
//     the shipped formulas, so that it gives the same bits as every path;
//   - field_double: the definition itself in double precision (std::exp weights, a Jacobi
//     solver run to convergence, sorted eigenvalues, alpha as given), for the accuracy checks.
// Slow and obvious on purpose. The single-precision Gaussian weights come from gaussian_taps,
// which the tests check against std::exp on their own.
#ifndef TENSORSTEP_TESTS_CED_FIELD_REFERENCE_H
#define TENSORSTEP_TESTS_CED_FIELD_REFERENCE_H

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "ced_field.h"

namespace ced_reference {

struct Params {
    double sigma;
    double rho;
    float alpha;
    float C;
    CedStructure structure;
};

// Six volumes: xx, xy, xz, yy, yz, zz.
template <class T>
using Field = std::array<std::vector<T>, 6>;

struct Grid {
    int32_t nx, ny, nz;
    size_t size() const { return nx < 1 || ny < 1 || nz < 1 ? 0 : size_t(nx) * ny * nz; }
    // The index of (x, y, z) after clamping each coordinate into the volume.
    size_t at(int64_t x, int64_t y, int64_t z) const {
        x = x < 0 ? 0 : (x > nx - 1 ? nx - 1 : x);
        y = y < 0 ? 0 : (y > ny - 1 ? ny - 1 : y);
        z = z < 0 ? 0 : (z > nz - 1 ? nz - 1 : z);
        return size_t(x) + size_t(nx) * (size_t(y) + size_t(ny) * size_t(z));
    }
};

// ---- single precision, the shipped operation order ----

// One Gaussian along one axis (0 = x, 1 = y, 2 = z) with the weights of gaussian_taps:
//   s = w[r] (a(-r) + a(r)); s = s + w[k] (a(-k) + a(k)) for k = r-1 .. 1; s = s + w[0] a(0).
inline std::vector<float> smooth_axis(const std::vector<float>& in, const Grid& g, int axis,
                                      double s) {
    const int32_t extent[3] = {g.nx, g.ny, g.nz};
    const GaussianTaps t = gaussian_taps(s, extent[axis]);
    std::vector<float> out(in.size());
    for (int32_t z = 0; z < g.nz; ++z)
        for (int32_t y = 0; y < g.ny; ++y)
            for (int32_t x = 0; x < g.nx; ++x) {
                const auto a = [&](int32_t k) {
                    return in[g.at(x + (axis == 0 ? k : 0), y + (axis == 1 ? k : 0),
                                   z + (axis == 2 ? k : 0))];
                };
                float sum;
                if (t.radius == 0) {
                    sum = t.w[0] * a(0);
                } else {
                    sum = t.w[t.radius] * (a(-t.radius) + a(t.radius));
                    for (int32_t k = t.radius - 1; k >= 1; --k) sum = sum + t.w[k] * (a(-k) + a(k));
                    sum = sum + t.w[0] * a(0);
                }
                out[g.at(x, y, z)] = sum;
            }
    return out;
}

inline std::vector<float> smooth(const std::vector<float>& in, const Grid& g, double s) {
    return smooth_axis(smooth_axis(smooth_axis(in, g, 0, s), g, 1, s), g, 2, s);
}

// e^-t as the shipped formula forms it (see ced_formula.h).
inline float exp_neg(float t) {
    if (!(t < 87.0f)) return 0.0f;
    const float n = (t * 1.44269504f + 12582912.0f) - 12582912.0f;
    const float r = (t - n * 0.693359375f) - n * -2.12194440e-4f;
    const float y = -r, y2 = y * y;
    const float s = (y * (1.0f / 6.0f) + 0.5f) + y2 * ((y * (1.0f / 120.0f) + 1.0f / 24.0f) +
                                                       y2 * (y * (1.0f / 5040.0f) + 1.0f / 720.0f));
    const float p = 1.0f + (y + y2 * s);
    return p * std::ldexp(1.0f, -static_cast<int>(n));
}

// cos(acos(x) / 3) on [0, 1] as the shipped polynomial forms it.
inline float cos_third_acos(float x) {
    const float c[9] = {0.866025388f,    0.166666374f,   -0.0481044427f,
                        0.0246042963f,   -0.015107275f,  0.00938333012f,
                        -0.00492969109f, 0.00176485686f, -0.000302854198f};
    const float x2 = x * x, x4 = x2 * x2;
    float pair[4];
    for (int k = 0; k < 4; ++k) pair[k] = x * c[2 * k + 2] + c[2 * k + 1];
    const float q = (pair[0] + x2 * pair[1]) + x4 * (pair[2] + x2 * pair[3]);
    return c[0] + (x * q + 1.55436251e-8f);
}

// The unit eigenvector of the largest (largest) or smallest eigenvalue of J as the shipped
// closed form finds it (see ced_formula.h): the eigenvalue that stands apart from the cubic's
// trigonometric solution, its eigenvector from the adjugate of A - mu I, one rotation in the
// plane orthogonal to it, and one step of perturbation.
inline std::array<float, 3> eigenvector(const float* j, bool largest) {
    // max as the SSE instruction: a where a > b, else b.
    const auto mx = [](float a, float b) { return a > b ? a : b; };
    const float big =
        mx(mx(mx(std::fabs(j[0]), std::fabs(j[3])), mx(std::fabs(j[5]), std::fabs(j[1]))),
           mx(std::fabs(j[2]), std::fabs(j[4])));
    // The power of two that takes big, within [2^-100, 2^125], into [0.5, 1).
    const float clamped = std::min(mx(big, 0x1p-100f), 0x1p125f);
    const float scale = std::ldexp(1.0f, -std::ilogb(clamped) - 1);
    const float a00 = j[0] * scale, a01 = j[1] * scale, a02 = j[2] * scale;
    const float a11 = j[3] * scale, a12 = j[4] * scale, a22 = j[5] * scale;
    const float m = ((a00 + a11) + a22) * (1.0f / 3.0f);
    const float b0 = a00 - m, b1 = a11 - m, b2 = a22 - m;
    const float q = ((b0 * b0 + b1 * b1) + b2 * b2) + ((a01 * a01 + a02 * a02) + a12 * a12) * 2.0f;
    const float p = std::sqrt(q * (1.0f / 6.0f));
    const float det =
        (b0 * (b1 * b2 - a12 * a12) - a01 * (a01 * b2 - a12 * a02)) + a02 * (a01 * a12 - b1 * a02);
    const float r = q < 0x1p-40f ? 0.0f : det / ((q * (1.0f / 3.0f)) * p);
    const bool low_apart = r < 0.0f;
    const float ar = std::fabs(r);
    const float f = cos_third_acos(ar > 1.0f ? 1.0f : ar);
    const float mu = low_apart ? m - (p + p) * f : m + (p + p) * f;

    const float m0 = a00 - mu, m1 = a11 - mu, m2 = a22 - mu;
    const float adj[3][3] = {{m1 * m2 - a12 * a12, a02 * a12 - a01 * m2, a01 * a12 - a02 * m1},
                             {a02 * a12 - a01 * m2, m0 * m2 - a02 * a02, a01 * a02 - m0 * a12},
                             {a01 * a12 - a02 * m1, a01 * a02 - m0 * a12, m0 * m1 - a01 * a01}};
    int col = std::fabs(adj[1][1]) > std::fabs(adj[0][0]) ? 1 : 0;
    if (std::fabs(adj[2][2]) > std::fabs(adj[col][col])) col = 2;
    const float cx = adj[0][col], cy = adj[1][col], cz = adj[2][col];
    const float n2 = (cx * cx + cy * cy) + cz * cz;
    float v[3] = {1.0f, 0.0f, 0.0f};
    if (!(n2 < 0x1p-100f)) {
        const float norm = std::sqrt(n2);
        v[0] = cx / norm;
        v[1] = cy / norm;
        v[2] = cz / norm;
    }
    float u[3];
    if (std::fabs(v[0]) > std::fabs(v[1])) {
        u[0] = -v[2], u[1] = 0.0f, u[2] = v[0];
    } else {
        u[0] = 0.0f, u[1] = v[2], u[2] = -v[1];
    }
    // u and w of one length, unnormalised: n_u = |u|^2.
    const float nu = (u[0] * u[0] + u[1] * u[1]) + u[2] * u[2];
    const float w[3] = {v[1] * u[2] - v[2] * u[1], v[2] * u[0] - v[0] * u[2],
                        v[0] * u[1] - v[1] * u[0]};
    const float A[3][3] = {{m0, a01, a02}, {a01, m1, a12}, {a02, a12, m2}};  // A - mu I
    float au[3], aw[3];
    for (int i = 0; i < 3; ++i) {
        au[i] = (A[i][0] * u[0] + A[i][1] * u[1]) + A[i][2] * u[2];
        aw[i] = (A[i][0] * w[0] + A[i][1] * w[1]) + A[i][2] * w[2];
    }
    const float puu = (u[0] * au[0] + u[1] * au[1]) + u[2] * au[2];
    const float puw = (w[0] * au[0] + w[1] * au[1]) + w[2] * au[2];
    const float pww = (w[0] * aw[0] + w[1] * aw[1]) + w[2] * aw[2];
    const float d = pww - puu;
    const float e = puw + puw;
    const bool skip = std::fabs(e) < 0x1p-30f;
    const float er = skip ? 0.0f : e;
    const float dh = std::fabs(d) < 0x1p-60f ? 0.0f : d;
    const float h = std::sqrt(dh * dh + er * er);
    const float den = std::fabs(d) + h;
    const float k = 1.0f / std::sqrt(skip ? nu : ((h + h) * den) * nu);
    const float s = skip ? 0.0f : (d < 0.0f ? -e : e) * k;
    const float c = (skip ? 1.0f : den) * k;
    // u turns into c u - s w, w into s u + c w (c and s over |u|); the larger eigenvalue goes
    // to the second for d >= 0.
    const bool second = largest != (d < 0.0f);
    const float cu = second ? s : c, cw = second ? c : -s;
    // One step of perturbation towards the eigenvectors of A, for v and for the pair.
    const float beta = (v[0] * au[0] + v[1] * au[1]) + v[2] * au[2];
    const float gamma = (v[0] * aw[0] + v[1] * aw[1]) + v[2] * aw[2];
    const float inv_det = 1.0f / (puu * pww - puw * puw);
    const bool iso = q < 0x1p-40f;
    const float du = iso ? 0.0f : (gamma * puw - beta * pww) * inv_det;
    const float dw = iso ? 0.0f : (beta * puw - gamma * puu) * inv_det;
    if (largest != low_apart)
        return {(v[0] + du * u[0]) + dw * w[0], (v[1] + du * u[1]) + dw * w[1],
                (v[2] + du * u[2]) + dw * w[2]};
    const float dp = (cu * du + cw * dw) * nu;
    return {(cu * u[0] + cw * w[0]) - dp * v[0], (cu * u[1] + cw * w[1]) - dp * v[1],
            (cu * u[2] + cw * w[2]) - dp * v[2]};
}

// The tensor at one voxel from J = {xx, xy, xz, yy, yz, zz}.
inline std::array<float, 6> voxel_tensor(const float* j, const Params& p) {
    const float alpha = p.alpha > 0x1p-19f ? p.alpha : 0x1p-19f;
    const bool line = p.structure == CedStructure::kLine;
    const std::array<float, 3> v = eigenvector(j, !line);
    float lv, lo;
    if (p.structure == CedStructure::kEdge) {
        const float mu1 =
            ((j[0] * (v[0] * v[0]) + j[3] * (v[1] * v[1])) + j[5] * (v[2] * v[2])) +
            ((j[1] * (v[0] * v[1]) + j[2] * (v[0] * v[2])) + j[4] * (v[1] * v[2])) * 2.0f;
        // max as the SSE instruction, which keeps a NaN quotient.
        const float y = 0x1p-20f > p.C / mu1 ? 0x1p-20f : p.C / mu1;
        const float e = exp_neg(3.31488f * ((y * y) * (y * y)));
        lv = mu1 > 0.0f ? alpha + (1.0f - alpha) * (1.0f - e) : 1.0f;
        lo = 1.0f;
    } else {
        const float xx = j[0], xy = j[1], xz = j[2], yy = j[3], yz = j[4], zz = j[5];
        const float m = ((xx + yy) + zz) * (1.0f / 3.0f);
        const float bx = xx - m, by = yy - m, bz = zz - m;
        const float kappa =
            (((bx * bx + by * by) + bz * bz) + ((xy * xy + xz * xz) + yz * yz) * 2.0f) * 3.0f;
        const float lam = kappa > 0.0f ? alpha + (1.0f - alpha) * exp_neg(p.C / kappa) : alpha;
        lv = line ? lam : alpha;
        lo = line ? alpha : lam;
    }
    const auto diag = [&](float vi) { return lv * (vi * vi) + lo * (1.0f - vi * vi); };
    return {diag(v[0]), (lv - lo) * (v[0] * v[1]), (lv - lo) * (v[0] * v[2]),
            diag(v[1]), (lv - lo) * (v[1] * v[2]), diag(v[2])};
}

// u minus its level, which the computation smooths in place of u (the gradients are the same;
// the rounding errors are those of the distance from the level): the lower median of the finite
// values at the voxels (i, j, k) of 5 x 5 x 5 sample coordinates per axis, 0, (n-1)/4, (n-1)/2,
// 3(n-1)/4, n-1, rounded towards the nearer end, and +0 for a zero.
inline std::vector<float> less_level(const std::vector<float>& u, const Grid& g) {
    const auto at = [](int k, int32_t n) {
        const int64_t m = n - 1;
        return int64_t(k <= 2 ? k * m / 4 : m - (4 - k) * m / 4);
    };
    std::vector<float> v;
    for (int c = 0; c < 5; ++c)
        for (int b = 0; b < 5; ++b)
            for (int a = 0; a < 5; ++a) {
                const float x = u[g.at(at(a, g.nx), at(b, g.ny), at(c, g.nz))];
                if (std::isfinite(x)) v.push_back(x);
            }
    float level = 0.0f;
    if (!v.empty()) {
        std::sort(v.begin(), v.end());
        level = v[(v.size() - 1) / 2] + 0.0f;
    }
    std::vector<float> out(u.size());
    for (size_t i = 0; i < u.size(); ++i) out[i] = u[i] - level;
    return out;
}

inline Field<float> field_float(const std::vector<float>& u, const Grid& g, const Params& p) {
    const std::vector<float> us = p.sigma > 0.0 ? smooth(less_level(u, g), g, p.sigma) : u;
    Field<float> prod;
    for (auto& c : prod) c.resize(g.size());
    for (int32_t z = 0; z < g.nz; ++z)
        for (int32_t y = 0; y < g.ny; ++y)
            for (int32_t x = 0; x < g.nx; ++x) {
                const float gx = (us[g.at(x + 1, y, z)] - us[g.at(x - 1, y, z)]) * 0.5f;
                const float gy = (us[g.at(x, y + 1, z)] - us[g.at(x, y - 1, z)]) * 0.5f;
                const float gz = (us[g.at(x, y, z + 1)] - us[g.at(x, y, z - 1)]) * 0.5f;
                const size_t i = g.at(x, y, z);
                prod[0][i] = gx * gx;
                prod[1][i] = gx * gy;
                prod[2][i] = gx * gz;
                prod[3][i] = gy * gy;
                prod[4][i] = gy * gz;
                prod[5][i] = gz * gz;
            }
    Field<float> J;
    for (int c = 0; c < 6; ++c) J[c] = smooth(prod[c], g, p.rho);
    Field<float> D;
    for (auto& c : D) c.resize(g.size());
    for (size_t i = 0; i < g.size(); ++i) {
        const float j[6] = {J[0][i], J[1][i], J[2][i], J[3][i], J[4][i], J[5][i]};
        const std::array<float, 6> t = voxel_tensor(j, p);
        for (int c = 0; c < 6; ++c) D[c][i] = t[c];
    }
    return D;
}

// ---- the definition in double precision ----

inline std::vector<double> smooth_double(const std::vector<double>& in, const Grid& g, double s) {
    if (!(s > 0.0)) return in;
    const int32_t r = static_cast<int32_t>(std::ceil(3.0 * s));
    std::vector<double> w(size_t(r) + 1);
    double sum = 0.0;
    for (int32_t k = -r; k <= r; ++k) sum += std::exp(-double(k) * k / (2.0 * s * s));
    for (int32_t k = 0; k <= r; ++k) w[k] = std::exp(-double(k) * k / (2.0 * s * s)) / sum;
    std::vector<double> a = in, b(in.size());
    for (int axis = 0; axis < 3; ++axis) {
        for (int32_t z = 0; z < g.nz; ++z)
            for (int32_t y = 0; y < g.ny; ++y)
                for (int32_t x = 0; x < g.nx; ++x) {
                    double t = 0.0;
                    for (int32_t k = -r; k <= r; ++k)
                        t += w[k < 0 ? -k : k] *
                             a[g.at(x + (axis == 0 ? k : 0), y + (axis == 1 ? k : 0),
                                    z + (axis == 2 ? k : 0))];
                    b[g.at(x, y, z)] = t;
                }
        std::swap(a, b);
    }
    return a;
}

// Eigenvalues (descending) and eigenvectors (columns) of a symmetric 3x3 matrix: cyclic Jacobi
// until the off-diagonal part vanishes against the diagonal.
inline void eigen_double(double a[3][3], double mu[3], double v[3][3]) {
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) v[r][c] = r == c;
    for (int sweep = 0; sweep < 50; ++sweep) {
        const double off = std::fabs(a[0][1]) + std::fabs(a[0][2]) + std::fabs(a[1][2]);
        const double on = std::fabs(a[0][0]) + std::fabs(a[1][1]) + std::fabs(a[2][2]);
        if (!(off > 1e-300) || off < 1e-18 * on) break;
        const int pivots[3][2] = {{0, 1}, {0, 2}, {1, 2}};
        for (const auto& pq : pivots) {
            const int P = pq[0], Q = pq[1];
            if (a[P][Q] == 0.0) continue;
            const double theta = (a[Q][Q] - a[P][P]) / (2.0 * a[P][Q]);
            const double t =
                (theta >= 0 ? 1.0 : -1.0) / (std::fabs(theta) + std::sqrt(theta * theta + 1.0));
            const double c = 1.0 / std::sqrt(t * t + 1.0), s = t * c;
            for (int k = 0; k < 3; ++k) {  // A = A G
                const double kp = a[k][P], kq = a[k][Q];
                a[k][P] = c * kp - s * kq;
                a[k][Q] = s * kp + c * kq;
            }
            for (int k = 0; k < 3; ++k) {  // A = G^T A
                const double pk = a[P][k], qk = a[Q][k];
                a[P][k] = c * pk - s * qk;
                a[Q][k] = s * pk + c * qk;
            }
            for (int k = 0; k < 3; ++k) {
                const double kp = v[k][P], kq = v[k][Q];
                v[k][P] = c * kp - s * kq;
                v[k][Q] = s * kp + c * kq;
            }
        }
    }
    int order[3] = {0, 1, 2};
    for (int i = 0; i < 3; ++i)
        for (int j = i + 1; j < 3; ++j)
            if (a[order[j]][order[j]] > a[order[i]][order[i]]) std::swap(order[i], order[j]);
    double w[3][3];
    for (int i = 0; i < 3; ++i) {
        mu[i] = a[order[i]][order[i]];
        for (int k = 0; k < 3; ++k) w[k][i] = v[k][order[i]];
    }
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < 3; ++i) v[k][i] = w[k][i];
}

// The field in double precision and, per voxel, the eigenvalue gap the result depends on
// relative to mu1 (mu1 - mu2 for plane and edge, mu2 - mu3 for line; 0 where mu1 = 0).
struct DoubleField {
    Field<double> D;
    std::vector<double> gap;
};

inline DoubleField field_double(const std::vector<float>& u, const Grid& g, const Params& p) {
    const std::vector<double> us =
        smooth_double(std::vector<double>(u.begin(), u.end()), g, p.sigma);
    Field<double> prod;
    for (auto& c : prod) c.resize(g.size());
    for (int32_t z = 0; z < g.nz; ++z)
        for (int32_t y = 0; y < g.ny; ++y)
            for (int32_t x = 0; x < g.nx; ++x) {
                const double gx = (us[g.at(x + 1, y, z)] - us[g.at(x - 1, y, z)]) / 2;
                const double gy = (us[g.at(x, y + 1, z)] - us[g.at(x, y - 1, z)]) / 2;
                const double gz = (us[g.at(x, y, z + 1)] - us[g.at(x, y, z - 1)]) / 2;
                const size_t i = g.at(x, y, z);
                prod[0][i] = gx * gx;
                prod[1][i] = gx * gy;
                prod[2][i] = gx * gz;
                prod[3][i] = gy * gy;
                prod[4][i] = gy * gz;
                prod[5][i] = gz * gz;
            }
    DoubleField out;
    Field<double> J;
    for (int c = 0; c < 6; ++c) J[c] = smooth_double(prod[c], g, p.rho);
    for (auto& c : out.D) c.resize(g.size());
    out.gap.resize(g.size());
    const bool line = p.structure == CedStructure::kLine;
    const bool edge = p.structure == CedStructure::kEdge;
    for (size_t i = 0; i < g.size(); ++i) {
        double a[3][3] = {
            {J[0][i], J[1][i], J[2][i]}, {J[1][i], J[3][i], J[4][i]}, {J[2][i], J[4][i], J[5][i]}};
        double mu[3], v[3][3];
        eigen_double(a, mu, v);
        const double kappa = (mu[0] - mu[1]) * (mu[0] - mu[1]) + (mu[0] - mu[2]) * (mu[0] - mu[2]) +
                             (mu[1] - mu[2]) * (mu[1] - mu[2]);
        const double alpha = p.alpha;
        const double lam = kappa > 0 ? alpha + (1 - alpha) * std::exp(-double(p.C) / kappa) : alpha;
        const double g =
            mu[0] > 0 ? alpha + (1 - alpha) * (1 - std::exp(-3.31488 / std::pow(mu[0] / p.C, 4)))
                      : 1.0;
        const double l[3] = {edge ? g : alpha, edge ? 1.0 : line ? alpha : lam, edge ? 1.0 : lam};
        const int idx[6][2] = {{0, 0}, {0, 1}, {0, 2}, {1, 1}, {1, 2}, {2, 2}};
        for (int c = 0; c < 6; ++c) {
            double s = 0;
            for (int k = 0; k < 3; ++k) s += l[k] * v[idx[c][0]][k] * v[idx[c][1]][k];
            out.D[c][i] = s;
        }
        const double gap = line ? mu[1] - mu[2] : mu[0] - mu[1];
        out.gap[i] = mu[0] > 0 ? gap / mu[0] : 0.0;
    }
    return out;
}

}  // namespace ced_reference

#endif
