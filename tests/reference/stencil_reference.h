// Plain per-voxel evaluation of the two stencil formulas, for checking the plug-ins: every
// neighbour index written out, every sum in the order of the formulas, nothing shared between
// voxels. Slow and obvious on purpose.
#ifndef TENSORSTEP_TESTS_STENCIL_REFERENCE_H
#define TENSORSTEP_TESTS_STENCIL_REFERENCE_H

#include <cstdint>
#include <vector>

#include "tensor_field.h"

namespace stencil_reference {

// The input volumes and their extents.
struct Field {
    // The pointers are borrowed, and u and each tensor component share the layout of clamped: x
    // runs fastest, then y, then z.
    const float* u;
    TensorField D;
    int32_t nx, ny, nz;
};

// v where v > -v, else -v.
inline float abs_rule(float v) {
    // The comparison fails for a zero, so +0 comes back as -0 and -0 as +0; a NaN stays NaN.
    return v > -v ? v : -v;
}

// The index of (x, y, z) after clamping each coordinate into the volume.
inline int64_t clamped(const Field& f, int32_t x, int32_t y, int32_t z) {
    x = x < 0 ? 0 : (x > f.nx - 1 ? f.nx - 1 : x);
    y = y < 0 ? 0 : (y > f.ny - 1 ? f.ny - 1 : y);
    z = z < 0 ? 0 : (z > f.nz - 1 ? f.nz - 1 : z);
    // The extents are widened to 64 bits before multiplying, so the index of a large volume does
    // not overflow int32_t.
    return x + int64_t{f.nx} * (y + int64_t{f.ny} * z);
}

// Explicit update: u at the centre plus weighted differences to 6 face and 12 edge neighbours. The
// eight corner neighbours take no part.
inline float nonneg_voxel(const Field& f, float dt, int32_t x, int32_t y, int32_t z) {
    const float h = 0.5f * dt;
    const float q = dt * 0.25f;
    const int64_t c = clamped(f, x, y, z);
    // P is the diagonal component along the face's axis, S1 and S2 the two off-diagonals involving
    // that axis. With dt = 1, P = 1, S1 = 0.5 and S2 = 0 at both voxels, w = 1 - 0.25 = 0.75.
    auto face = [&](const float* P, const float* S1, const float* S2, int64_t n) {
        float w = (P[n] + P[c]) * h;
        w = w - (abs_rule(S1[n]) + abs_rule(S1[c])) * q;
        w = w - (abs_rule(S2[n]) + abs_rule(S2[c])) * q;
        return w;
    };
    // Since |s| + s is 2s for positive s and 0 otherwise, only positive entries add weight: with
    // dt = 1, S = 0.5 at both voxels gives 0.5 and S = -0.5 gives 0. opposite mirrors this for
    // negative entries.
    auto same = [&](const float* S, int64_t n) {
        return ((abs_rule(S[n]) + (S[c] + S[n])) + abs_rule(S[c])) * q;
    };
    auto opposite = [&](const float* S, int64_t n) {
        return ((((-S[n]) - S[c]) + abs_rule(S[n])) + abs_rule(S[c])) * q;
    };
    const int64_t n1 = clamped(f, x + 1, y, z), n2 = clamped(f, x - 1, y, z);
    const int64_t n3 = clamped(f, x, y + 1, z), n4 = clamped(f, x, y - 1, z);
    const int64_t n5 = clamped(f, x, y, z - 1), n6 = clamped(f, x, y, z + 1);
    const int64_t n7 = clamped(f, x + 1, y + 1, z), n8 = clamped(f, x - 1, y - 1, z);
    const int64_t n9 = clamped(f, x - 1, y + 1, z), n10 = clamped(f, x + 1, y - 1, z);
    const int64_t n11 = clamped(f, x, y - 1, z - 1), n12 = clamped(f, x, y - 1, z + 1);
    const int64_t n13 = clamped(f, x + 1, y, z - 1), n14 = clamped(f, x + 1, y, z + 1);
    const int64_t n15 = clamped(f, x - 1, y, z - 1), n16 = clamped(f, x - 1, y, z + 1);
    const int64_t n17 = clamped(f, x, y + 1, z - 1), n18 = clamped(f, x, y + 1, z + 1);
    const int64_t n[18] = {n1,  n2,  n3,  n4,  n5,  n6,  n7,  n8,  n9,
                           n10, n11, n12, n13, n14, n15, n16, n17, n18};
    // Entry k belongs to n[k], so both tables must keep one order. Diagonals whose two offsets
    // have equal signs take same, the others opposite.
    const float w[18] = {
        face(f.D.xx, f.D.xy, f.D.xz, n1),
        face(f.D.xx, f.D.xy, f.D.xz, n2),
        face(f.D.yy, f.D.xy, f.D.yz, n3),
        face(f.D.yy, f.D.xy, f.D.yz, n4),
        face(f.D.zz, f.D.yz, f.D.xz, n5),
        face(f.D.zz, f.D.yz, f.D.xz, n6),
        same(f.D.xy, n7),
        same(f.D.xy, n8),
        opposite(f.D.xy, n9),
        opposite(f.D.xy, n10),
        same(f.D.yz, n11),
        opposite(f.D.yz, n12),
        opposite(f.D.xz, n13),
        same(f.D.xz, n14),
        same(f.D.xz, n15),
        opposite(f.D.xz, n16),
        opposite(f.D.yz, n17),
        same(f.D.yz, n18),
    };
    float acc = f.u[c];
    // A neighbour clamped onto the centre has a zero difference and, with a finite weight, adds
    // nothing. A diagonal one clamped along one axis can land on a face neighbour and still
    // counts.
    for (int k = 0; k < 18; ++k) acc = acc + (f.u[n[k]] - f.u[c]) * w[k];
    return acc;
}

// The centre's share of the diagonal terms goes into the denominator and the neighbours' into the
// numerator. For constant u the face coefficients sum to sxx + syy + szz and the edge terms
// cancel, so u is kept up to rounding.
inline float jacobi_voxel(const Field& f, float dt, int32_t x, int32_t y, int32_t z) {
    const float h = dt * 0.5f;
    const int64_t c = clamped(f, x, y, z);
    const int64_t xm = clamped(f, x - 1, y, z), xp = clamped(f, x + 1, y, z);
    const int64_t ym = clamped(f, x, y - 1, z), yp = clamped(f, x, y + 1, z);
    const int64_t zm = clamped(f, x, y, z - 1), zp = clamped(f, x, y, z + 1);
    const float sxx = ((f.D.xx[c] + f.D.xx[c]) + f.D.xx[xm]) + f.D.xx[xp];
    const float syy = ((f.D.yy[c] + f.D.yy[c]) + f.D.yy[ym]) + f.D.yy[yp];
    const float szz = ((f.D.zz[c] + f.D.zz[c]) + f.D.zz[zm]) + f.D.zz[zp];
    float den = 1.0f + h * ((syy + sxx) + szz);
    // Keeps the division away from zero, which negative diagonal entries could reach; a tiny
    // negative den also becomes +1e-35.
    if (den < 1e-35f && den > -1e-35f) den = 1e-35f;

    struct Edge {
        int dx, dy, dz;
        float sign;
        const float* S;
        int64_t a, b;
    };
    // The sign is the product of the two nonzero offsets; a and b are the face neighbours where S
    // is read, while u is read at the diagonal voxel itself.
    const Edge edges[12] = {
        {0, +1, -1, -1, f.D.yz, yp, zm}, {-1, 0, -1, +1, f.D.xz, xm, zm},
        {+1, 0, -1, -1, f.D.xz, xp, zm}, {0, -1, -1, +1, f.D.yz, ym, zm},
        {-1, +1, 0, -1, f.D.xy, xm, yp}, {+1, +1, 0, +1, f.D.xy, xp, yp},
        {-1, -1, 0, +1, f.D.xy, xm, ym}, {+1, -1, 0, -1, f.D.xy, xp, ym},
        {0, +1, +1, +1, f.D.yz, yp, zp}, {-1, 0, +1, -1, f.D.xz, xm, zp},
        {+1, 0, +1, +1, f.D.xz, xp, zp}, {0, -1, +1, -1, f.D.yz, ym, zp},
    };
    float m = 0.0f;
    for (const Edge& e : edges) {
        const float s = e.S[e.a] + e.S[e.b];
        const float w = e.sign > 0 ? s : -s;
        m = m + w * f.u[clamped(f, x + e.dx, y + e.dy, z + e.dz)];
    }
    // Together with h below, the factor 0.5 gives the mixed terms dt / 4. Float addition is not
    // associative, so reordering these sums can change the last bits.
    float F = (f.D.zz[c] + f.D.zz[zm]) * f.u[zm] + m * 0.5f;
    F = F + (f.D.yy[c] + f.D.yy[yp]) * f.u[yp];
    F = F + (f.D.xx[c] + f.D.xx[xm]) * f.u[xm];
    F = F + (f.D.xx[c] + f.D.xx[xp]) * f.u[xp];
    F = F + (f.D.yy[c] + f.D.yy[ym]) * f.u[ym];
    F = F + (f.D.zz[c] + f.D.zz[zp]) * f.u[zp];
    const float num = F * h + f.u[c];
    return num / den;
}

enum class Scheme { Nonneg, Jacobi };

// The whole step, voxel by voxel.
inline std::vector<float> step(Scheme s, const Field& f, float dt) {
    std::vector<float> out;
    // Must come before the loops' size arithmetic: a negative extent would turn into a huge size_t
    // in reserve.
    if (f.nx < 1 || f.ny < 1 || f.nz < 1) return out;
    out.reserve(static_cast<size_t>(f.nx) * f.ny * f.nz);
    // This nesting matches the index order of clamped, so out[i] is the new value of u[i]. Results
    // go to a separate vector, so each voxel sees old values.
    for (int32_t z = 0; z < f.nz; ++z)
        for (int32_t y = 0; y < f.ny; ++y)
            for (int32_t x = 0; x < f.nx; ++x)
                out.push_back(s == Scheme::Nonneg ? nonneg_voxel(f, dt, x, y, z)
                                                  : jacobi_voxel(f, dt, x, y, z));
    return out;
}

}  // namespace stencil_reference

#endif
