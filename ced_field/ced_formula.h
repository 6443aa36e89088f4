// The formulas of tensor3_ced_field, each written once over the lane types of lanes.h (float,
// F32x4, F32x8): the scalar instantiation is the plain computation, and the vector ones perform
// the same operations on the same values lane by lane, so every path gives the same bits.
//
// Everything here lives in the instruction-set namespace of lanes.h.
#ifndef TENSORSTEP_CED_FIELD_CED_FORMULA_H
#define TENSORSTEP_CED_FIELD_CED_FORMULA_H

#include <cstdint>
#include <limits>

#include "compiler.h"
#include "lane_group.h"
#include "lanes.h"

namespace ced {
inline namespace TENSORSTEP_ISA {

template <class V>
inline V splat(float x) {
    return lanes::LaneIo<V>::broadcast(x);
}

// The Gaussian sum of one voxel: tap(k) is the sample at offset k, w[k] the weight of the
// offsets +k and -k. The pairs are added from the outside in, the centre last:
//   s = w[r] (tap(-r) + tap(r)); s = s + w[k] (tap(-k) + tap(k)), k = r-1 .. 1; s = s + w[0] tap(0)
// and for r = 0, s = w[0] tap(0).
template <class V, class Tap>
TENSORSTEP_ALWAYS_INLINE V gauss_sum(const float* w, int32_t r, Tap tap) {
    if (r == 0) return splat<V>(w[0]) * tap(0);
    V s = splat<V>(w[r]) * (tap(-r) + tap(r));
    for (int32_t k = r - 1; k >= 1; --k) s = s + splat<V>(w[k]) * (tap(-k) + tap(k));
    return s + splat<V>(w[0]) * tap(0);
}

// One of the six products g_I g_J (0 = x, 1 = y, 2 = z) of the central differences g of a voxel,
// from its six neighbours: g_x = (xp - xm) * f[0] with f[i] = 0.5 / h_i for the spacing h_i of
// axis i (0.5, the same as / 2, for unit spacing), and so on.
template <int I, int J, class V>
inline V gradient_product(V xm, V xp, V ym, V yp, V zm, V zp, const float (&f)[3]) {
    const V g[3] = {(xp - xm) * splat<V>(f[0]), (yp - ym) * splat<V>(f[1]),
                    (zp - zm) * splat<V>(f[2])};
    return g[I] * g[J];
}

// e^-t for t >= 0 (0 for t >= 87, where e^-t < 2e-38, and for NaN). t = n ln2 + r with n an
// integer (rounded by adding and subtracting 1.5 * 2^23) and |r| <= ln2/2 (ln2 in two parts,
// the first exact in 9 bits so that n times it is exact); e^-r by its Taylor polynomial of
// degree 7 (relative error below 1e-8), times 2^-n. Relative error within a few units in the
// last place.
template <class V>
TENSORSTEP_ALWAYS_INLINE V exp_neg(V t) {
    const V zero = splat<V>(0.0f);
    const auto in_range = lanes::lt(t, splat<V>(87.0f));
    const V tc = lanes::select(in_range, t, zero);
    const V round = splat<V>(12582912.0f);
    const V n = (tc * splat<V>(1.44269504f) + round) - round;
    const V r = (tc - n * splat<V>(0.693359375f)) - n * splat<V>(-2.12194440e-4f);
    const V y = -r;
    V p = splat<V>(1.0f / 5040.0f);
    p = p * y + splat<V>(1.0f / 720.0f);
    p = p * y + splat<V>(1.0f / 120.0f);
    p = p * y + splat<V>(1.0f / 24.0f);
    p = p * y + splat<V>(1.0f / 6.0f);
    p = p * y + splat<V>(0.5f);
    p = p * y + splat<V>(1.0f);
    p = p * y + splat<V>(1.0f);
    return lanes::select(in_range, p * lanes::exp2_int(-n), zero);
}

// A symmetric 3x3 matrix held in full and the matrix of its eigenvectors (columns).
template <class V>
struct Eigen3 {
    V a[3][3];
    V v[3][3];
};

// One Jacobi rotation in the plane (P, Q) that zeroes a[P][Q], the rotation of angle atan(t),
// at most 45 degrees, with t = sign(d) e / (|d| + h), d = a_QQ - a_PP, e = 2 a_PQ,
// h = sqrt(d^2 + e^2) and sign(d) = -1 only for d < 0. Its cosine and sine come with one more
// root and one division: 1 + t^2 = 2h / (|d| + h), so with den = |d| + h and
// inv = 1 / sqrt(2h den),
//   c = den inv, s = sign(d) e inv, t a_PQ = sign(d) h s^2.
// Where |e| < 2^-30 (of entries of at most 1) there is no rotation (c = 1, s = 0): the entry is
// below what single precision resolves against the matrix. In h, such an e and a d below 2^-60
// count as 0: their squares would be subnormal, which costs a slow assist per operation on
// common processors and changes nothing that matters. A NaN in the matrix spreads through s
// into every later rotation and the eigenvectors.
template <int P, int Q, bool kFromIdentity = false, class V>
TENSORSTEP_ALWAYS_INLINE void jacobi_rotate(Eigen3<V>& m) {
    constexpr int R = 3 - P - Q;
    const V zero = splat<V>(0.0f), one = splat<V>(1.0f);
    const V d = m.a[Q][Q] - m.a[P][P];
    const V e = m.a[P][Q] + m.a[P][Q];
    const V ad = lanes::abs(d);
    const auto skip = lanes::lt(lanes::abs(e), splat<V>(0x1p-30f));
    const V er = lanes::select(skip, zero, e);
    const V dh = lanes::select(lanes::lt(ad, splat<V>(0x1p-60f)), zero, d);
    const V h = lanes::sqrt(dh * dh + er * er);
    const V den = ad + h;
    const V inv = one / lanes::sqrt((h + h) * den);
    const auto negative = lanes::lt(d, zero);
    const V s = lanes::select(skip, zero, lanes::select(negative, -e, e) * inv);
    const V c = lanes::select(skip, one, den * inv);
    const V hs2 = h * (s * s);
    const V tq = lanes::select(negative, -hs2, hs2);
    m.a[P][P] = m.a[P][P] - tq;
    m.a[Q][Q] = m.a[Q][Q] + tq;
    m.a[P][Q] = zero;
    m.a[Q][P] = zero;
    const V arp = m.a[R][P], arq = m.a[R][Q];
    m.a[R][P] = c * arp - s * arq;
    m.a[P][R] = m.a[R][P];
    m.a[R][Q] = s * arp + c * arq;
    m.a[Q][R] = m.a[R][Q];
    if constexpr (kFromIdentity) {
        // V = I: the products below with its ones and zeros, written out. They are the same
        // values (s is never -0; c and s are NaN together), so the plain formula stands.
        static_assert(P == 0 && Q == 1, "the first rotation");
        m.v[0][0] = c;
        m.v[0][1] = s;
        m.v[0][2] = zero;
        m.v[1][0] = zero - s;
        m.v[1][1] = c;
        m.v[1][2] = zero;
        m.v[2][0] = zero;
        m.v[2][1] = zero;
        m.v[2][2] = one;
    } else {
        TENSORSTEP_UNROLL_ALL
        for (int k = 0; k < 3; ++k) {
            const V vp = m.v[k][P], vq = m.v[k][Q];
            m.v[k][P] = c * vp - s * vq;
            m.v[k][Q] = s * vp + c * vq;
        }
    }
}

// Cyclic sweeps of rotations (0,1), (0,2), (1,2), a fixed count, so that no test can loop. On
// random matrices whose relevant gap is 1% to 100% of the largest eigenvalue, v v^T of the chosen
// eigenvector comes within 2.3e-5 of the exact one after three sweeps (worst of 2e7; 1.1e-5
// after four, the single-precision floor, at an eighth more time for the whole field).
constexpr int kJacobiSweeps = 3;

// The tensor of one voxel from its smoothed structure tensor J.
template <class V>
struct Tensor6 {
    V xx, xy, xz, yy, yz, zz;
};

// kappa = (mu1-mu2)^2 + (mu1-mu3)^2 + (mu2-mu3)^2 = 3 |J - (tr J / 3) I|^2 (Frobenius), formed
// from the entries of J so that no eigenvalue enters:
//   m = ((xx + yy) + zz) * (1/3), b_i = J_ii - m,
//   kappa = ((((bx^2 + by^2) + bz^2) + ((xy^2 + xz^2) + yz^2) * 2) * 3.
template <class V>
inline V coherence(const Tensor6<V>& j) {
    const V m = ((j.xx + j.yy) + j.zz) * splat<V>(1.0f / 3.0f);
    const V bx = j.xx - m, by = j.yy - m, bz = j.zz - m;
    const V diag = (bx * bx + by * by) + bz * bz;
    const V off = (j.xy * j.xy + j.xz * j.xz) + j.yz * j.yz;
    return (diag + off * splat<V>(2.0f)) * splat<V>(3.0f);
}

// Parameters of the field, broadcast once.
template <class V>
struct FieldParams {
    V alpha;
    V one_minus_alpha;  // 1 - alpha, rounded
    V C;
};

// D at one voxel (or at width<V> voxels) from J:
//   1. lam = alpha + (1 - alpha) e^(-C / kappa) where kappa > 0, else alpha.
//   2. A = J * (1 / max(max|J_ij|, 2^-100)): the eigenvectors of J, entries of at most 1.
//   3. kJacobiSweeps sweeps of rotations on A, from V = I.
//   4. v = the column of V of the largest diagonal entry of A (plane) or the smallest (line),
//      the first one on a tie; lv = its lambda (alpha for plane, lam for line), lo = the other.
//   5. D_ii = lv v_i^2 + lo (1 - v_i^2), D_ij = (lv - lo) (v_i v_j).
template <bool kLine, class V>
inline Tensor6<V> field_tensor(const Tensor6<V>& j, const FieldParams<V>& p) {
    const V zero = splat<V>(0.0f), one = splat<V>(1.0f);
    const V kappa = coherence(j);
    const V e = exp_neg(p.C / kappa);
    const V lam = lanes::select(lanes::gt(kappa, zero), p.alpha + p.one_minus_alpha * e, p.alpha);

    using lanes::abs;
    using lanes::max;
    const V big =
        max(max(max(abs(j.xx), abs(j.yy)), max(abs(j.zz), abs(j.xy))), max(abs(j.xz), abs(j.yz)));
    const V scale = one / max(big, splat<V>(0x1p-100f));
    Eigen3<V> m;
    m.a[0][0] = j.xx * scale;
    m.a[0][1] = j.xy * scale;
    m.a[0][2] = j.xz * scale;
    m.a[1][1] = j.yy * scale;
    m.a[1][2] = j.yz * scale;
    m.a[2][2] = j.zz * scale;
    m.a[1][0] = m.a[0][1];
    m.a[2][0] = m.a[0][2];
    m.a[2][1] = m.a[1][2];
    // The first rotation starts from V = I and sets V.
    jacobi_rotate<0, 1, true>(m);
    jacobi_rotate<0, 2>(m);
    jacobi_rotate<1, 2>(m);
    TENSORSTEP_UNROLL_ALL
    for (int sweep = 1; sweep < kJacobiSweeps; ++sweep) {
        jacobi_rotate<0, 1>(m);
        jacobi_rotate<0, 2>(m);
        jacobi_rotate<1, 2>(m);
    }

    V best = m.a[0][0];
    V v0 = m.v[0][0], v1 = m.v[1][0], v2 = m.v[2][0];
    TENSORSTEP_UNROLL_ALL
    for (int c = 1; c < 3; ++c) {
        const auto take = kLine ? lanes::lt(m.a[c][c], best) : lanes::gt(m.a[c][c], best);
        best = lanes::select(take, m.a[c][c], best);
        v0 = lanes::select(take, m.v[0][c], v0);
        v1 = lanes::select(take, m.v[1][c], v1);
        v2 = lanes::select(take, m.v[2][c], v2);
    }
    const V lv = kLine ? lam : p.alpha;
    const V lo = kLine ? p.alpha : lam;
    const V diff = lv - lo;
    const auto diagonal = [&](V vi) {
        const V vi2 = vi * vi;
        return lv * vi2 + lo * (one - vi2);
    };
    return {diagonal(v0), diff * (v0 * v1), diff * (v0 * v2),
            diagonal(v1), diff * (v1 * v2), diagonal(v2)};
}

}  // namespace TENSORSTEP_ISA
}  // namespace ced

#endif
