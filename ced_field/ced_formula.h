// The formulas of tensor3_ced_field, each written once over the lane types of lanes.h (float,
// F32x4, F32x8): the scalar instantiation is the plain computation, and the vector ones perform
// the same operations on the same values lane by lane, so every path gives the same bits.
//
// Everything here lives in the instruction-set namespace of lanes.h.
#ifndef TENSORSTEP_CED_FIELD_CED_FORMULA_H
#define TENSORSTEP_CED_FIELD_CED_FORMULA_H

#include <cstdint>
#include <limits>

#include "ced_field.h"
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
// and for r = 0, s = w[0] tap(0). The radius is an int32_t, or a std::integral_constant for a
// radius known when compiling: the loop is then unrolled, and taps that several sums of a lane
// group read at the same address are loaded once.
template <class V, class Radius, class Tap>
TENSORSTEP_ALWAYS_INLINE V gauss_sum(const float* w, Radius r, Tap tap) {
    if (r == 0) return splat<V>(w[0]) * tap(0);
    V s = splat<V>(w[r]) * (tap(-r) + tap(r));
    for (int32_t k = r - 1; k >= 1; --k) s = s + splat<V>(w[k]) * (tap(-k) + tap(k));
    return s + splat<V>(w[0]) * tap(0);
}

// The Gaussian sums of two neighbouring voxels along one axis at once, each exactly gauss_sum:
// tap(i), i = 0 .. 2r+1, is the sample at offset i - r of the first voxel (offset i - r - 1 of
// the second). Each sample is fetched once for both sums, not once for each.
template <class V, class Tap>
TENSORSTEP_ALWAYS_INLINE void gauss_sum_pair(const float* w, int32_t r, Tap tap, V* first,
                                             V* second) {
    if (r == 0) {
        *first = splat<V>(w[0]) * tap(0);
        *second = splat<V>(w[0]) * tap(1);
        return;
    }
    // At step k the first sum takes a = tap(r-k) and b = tap(r+k), the second c = tap(r+1-k) and
    // e = tap(r+1+k); the first's a at step k-1 is c, the second's e is b.
    V a = tap(0), b = tap(2 * r), c = tap(1), e = tap(2 * r + 1);
    V s = splat<V>(w[r]) * (a + b);
    V t = splat<V>(w[r]) * (c + e);
    for (int32_t k = r - 1; k >= 1; --k) {
        a = c;
        e = b;
        b = tap(r + k);
        c = tap(r + 1 - k);
        const V wk = splat<V>(w[k]);
        s = s + wk * (a + b);
        t = t + wk * (c + e);
    }
    // After the last step c = tap(r) and b = tap(r+1): the two centres.
    *first = s + splat<V>(w[0]) * c;
    *second = t + splat<V>(w[0]) * b;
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
// degree 7 (relative error below 1e-8), times 2^-n. With y = -r the polynomial is
//   1 + (y + y^2 S(y)),  S = (1/2 + y/6) + y^2 ((1/24 + y/120) + y^2 (1/720 + y/5040)),
// whose pairs are independent (Estrin's scheme): a chain of 9 operations rather than Horner's
// 14, and the terms past 1 + y are added below 0.35, where their roundings are small. Relative
// error below 9e-8 (under one unit in the last place) where e^-t is normal.
template <class V>
TENSORSTEP_ALWAYS_INLINE V exp_neg(V t) {
    const V zero = splat<V>(0.0f);
    const auto in_range = lanes::lt(t, splat<V>(87.0f));
    const V tc = lanes::select(in_range, t, zero);
    const V round = splat<V>(12582912.0f);
    const V n = (tc * splat<V>(1.44269504f) + round) - round;
    const V r = (tc - n * splat<V>(0.693359375f)) - n * splat<V>(-2.12194440e-4f);
    const V y = -r;
    const V y2 = y * y;
    const V s01 = splat<V>(1.0f / 6.0f) * y + splat<V>(0.5f);
    const V s23 = splat<V>(1.0f / 120.0f) * y + splat<V>(1.0f / 24.0f);
    const V s45 = splat<V>(1.0f / 5040.0f) * y + splat<V>(1.0f / 720.0f);
    const V s = s01 + y2 * (s23 + y2 * s45);
    const V p = splat<V>(1.0f) + (y + y2 * s);
    return lanes::select(in_range, p * lanes::exp2_int(-n), zero);
}

// The tensor of one voxel, or its structure tensor J.
template <class V>
struct Tensor6 {
    V xx, xy, xz, yy, yz, zz;
};

template <class V>
struct Vec3 {
    V x, y, z;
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

// cos(acos(x) / 3) for 0 <= x <= 1: its Chebyshev interpolant of degree 8 on [0, 1], in powers of
// x, as c0 + (x Q(x) + c0') with Q of degree 7 by Estrin's scheme (pairs, then pairs of pairs,
// each level independent: a chain of 9 operations rather than Horner's 16), and c0' the part of
// c0 = sqrt(3)/2 that its single-precision value drops. The function is analytic there (its
// branch point is at x = -1); the polynomial is within 2e-9 of it, and its evaluation within
// 5.7e-8 (below one unit in the last place of values in [0.866, 1]): x Q stays below 0.134, so
// only the last addition rounds at the scale of the result.
template <class V>
TENSORSTEP_ALWAYS_INLINE V cos_third_acos(V x) {
    const V x2 = x * x, x4 = x2 * x2;
    const V q01 = splat<V>(-0.0481044427f) * x + splat<V>(0.166666374f);
    const V q23 = splat<V>(-0.015107275f) * x + splat<V>(0.0246042963f);
    const V q45 = splat<V>(-0.00492969109f) * x + splat<V>(0.00938333012f);
    const V q67 = splat<V>(-0.000302854198f) * x + splat<V>(0.00176485686f);
    const V q = (q01 + x2 * q23) + x4 * (q45 + x2 * q67);
    return splat<V>(0.866025388f) + (x * q + splat<V>(1.55436251e-8f));
}

// Whether a mask is set in no lane (none_of) or in every lane (all_of): for work that no lane
// needs, never for a value.
inline bool none_of(bool m) {
    return !m;
}
inline bool all_of(bool m) {
    return m;
}
inline bool none_of(lanes::M32x4 m) {
    return _mm_movemask_ps(m.m) == 0;
}
inline bool all_of(lanes::M32x4 m) {
    return _mm_movemask_ps(m.m) == 0xf;
}
#if defined(TENSORSTEP_ISA_AVX2)
inline bool none_of(lanes::M32x8 m) {
    return _mm256_movemask_ps(m.m) == 0;
}
inline bool all_of(lanes::M32x8 m) {
    return _mm256_movemask_ps(m.m) == 0xff;
}
#endif
template <class M, int N>
TENSORSTEP_ALWAYS_INLINE bool none_of(const lanes::GroupMask<M, N>& g) {
    bool r = true;
    TENSORSTEP_UNROLL_ALL for (int i = 0; i < N; ++i) r = r && none_of(g.m[i]);
    return r;
}
template <class M, int N>
TENSORSTEP_ALWAYS_INLINE bool all_of(const lanes::GroupMask<M, N>& g) {
    bool r = true;
    TENSORSTEP_UNROLL_ALL for (int i = 0; i < N; ++i) r = r && all_of(g.m[i]);
    return r;
}

// The unit eigenvector of J for its largest eigenvalue (kLargest) or its smallest, in closed form:
//   1. A = J s with s the power of two that takes max|J_ij| (at least 2^-100, at most 2^125)
//      into [0.5, 1), from its exponent bits: the same eigenvectors, exactly, and entries below 1.
//   2. With m = tr A / 3, B = A - m I, q = |B|^2 = 6 p^2 and r = det B / (2 p^3) (0 where
//      q < 2^-40: A is a multiple of I to single precision), the eigenvalues are
//      m + 2 p cos((acos r + 2 pi k) / 3). For r >= 0 the largest stands apart from the other
//      two (its distance to the nearer is at least sqrt(3) p), for r < 0 the smallest, and that
//      one is mu_a = m + 2 p f(r) or m - 2 p f(-r), f = cos_third_acos. Only f on [0, 1] is
//      needed, where it is well conditioned: no libm.
//   3. Its eigenvector v_a: the columns of the adjugate of A - mu_a I are the cross products of
//      pairs of its rows, each a multiple of v_a; the one of the largest diagonal entry,
//      divided by its norm. Where all of them vanish (A is a multiple of I), v_a = (1, 0, 0).
//   4. The other two eigenvectors lie in the plane orthogonal to v_a: u, w an orthogonal basis of
//      it of one length, |u|^2 = n_u in [1/2, 1] (u = (-v_z, 0, v_x) or (0, v_z, -v_y), the
//      longer one; w = v_a x u), left unnormalised: one rotation diagonalises
//      P = [u w]^T (A - mu_a I) [u w] = n_u [u w]^T (A - mu_a I) [u w] / n_u exactly, as a Jacobi
//      rotation of at most 45 degrees (none where the off-diagonal entry is below 2^-30), and
//      its angle does not depend on n_u.
//   5. One step of perturbation on the basis (v_a, u, w) refines v_a and the pair.
//   6. The vector asked for is v_a or the rotated u or w of the eigenvalue wanted, divided by
//      |u| together with the rotation's own normalisation (one square root and one division).
//      Where v_a is the one asked for in every lane, the rotation is skipped.
// mu_a carries a few units in the last place of |A|, and the adjugate an error that grows with
// the square of the inverse gap of mu_a (at least sqrt(3) p); the perturbation step takes v_a to
// about 1e-7 over that gap. The pair comes from A - mu_a I itself, so its vectors leave their
// plane by the error of v_a alone (also where the pair is near-degenerate) and are off by about
// 1e-7 over their own relative gap within it. A NaN in J makes every component NaN.
template <bool kLargest, class V>
TENSORSTEP_ALWAYS_INLINE Vec3<V> eigenvector(const Tensor6<V>& j) {
    using lanes::abs;
    using lanes::gt;
    using lanes::lt;
    using lanes::max;
    using lanes::select;
    using lanes::sqrt;
    const V zero = splat<V>(0.0f), one = splat<V>(1.0f);
    const V big =
        max(max(max(abs(j.xx), abs(j.yy)), max(abs(j.zz), abs(j.xy))), max(abs(j.xz), abs(j.yz)));
    // A NaN big takes the floor (max gives its second operand), and its entry stays NaN.
    const V floored = max(big, splat<V>(0x1p-100f));
    const V top = splat<V>(0x1p125f);
    const V scale = lanes::inverse_pow2_above(select(lt(floored, top), floored, top));
    const V a00 = j.xx * scale, a01 = j.xy * scale, a02 = j.xz * scale;
    const V a11 = j.yy * scale, a12 = j.yz * scale, a22 = j.zz * scale;

    const V m = ((a00 + a11) + a22) * splat<V>(1.0f / 3.0f);
    const V b0 = a00 - m, b1 = a11 - m, b2 = a22 - m;
    const V q =
        ((b0 * b0 + b1 * b1) + b2 * b2) + ((a01 * a01 + a02 * a02) + a12 * a12) * splat<V>(2.0f);
    const V p = sqrt(q * splat<V>(1.0f / 6.0f));
    const V det =
        (b0 * (b1 * b2 - a12 * a12) - a01 * (a01 * b2 - a12 * a02)) + a02 * (a01 * a12 - b1 * a02);
    // 2 p^3 = (q / 3) p: one product after the root.
    const auto iso = lt(q, splat<V>(0x1p-40f));
    const V r = select(iso, zero, det / ((q * splat<V>(1.0f / 3.0f)) * p));
    const auto low_apart = lt(r, zero);
    const V ar = abs(r);
    const V f = cos_third_acos(select(gt(ar, one), one, ar));
    const V twopf = (p + p) * f;
    const V mu = select(low_apart, m - twopf, m + twopf);

    const V m0 = a00 - mu, m1 = a11 - mu, m2 = a22 - mu;
    const V c00 = m1 * m2 - a12 * a12, c11 = m0 * m2 - a02 * a02, c22 = m0 * m1 - a01 * a01;
    const V c01 = a02 * a12 - a01 * m2, c02 = a01 * a12 - a02 * m1, c12 = a01 * a02 - m0 * a12;
    const auto take1 = gt(abs(c11), abs(c00));
    const V d01 = select(take1, c11, c00);
    const auto take2 = gt(abs(c22), abs(d01));
    const V cx = select(take2, c02, select(take1, c01, c00));
    const V cy = select(take2, c12, select(take1, c11, c01));
    const V cz = select(take2, c22, select(take1, c12, c02));
    const V n2 = (cx * cx + cy * cy) + cz * cz;
    const auto none = lt(n2, splat<V>(0x1p-100f));
    // Divided by the norm, not multiplied by its reciprocal: a column along an axis gives that
    // axis exactly (sqrt(c^2) = |c|), and the divisions run side by side.
    const V norm = sqrt(n2);
    const V vx = select(none, one, cx / norm);
    const V vy = select(none, zero, cy / norm);
    const V vz = select(none, zero, cz / norm);

    const auto on_x = gt(abs(vx), abs(vy));
    const V ux = select(on_x, -vz, zero), uy = select(on_x, zero, vz);
    const V uz = select(on_x, vx, -vy);
    const V wx = vy * uz - vz * uy, wy = vz * ux - vx * uz, wz = vx * uy - vy * ux;
    // The block of M = A - mu_a I rather than of A: M has the eigenvectors of A, its diagonal
    // differences are exact where they cancel, and v_a^T M u carries no mu_a (v_a^T u) of
    // rounding.
    const V aux = (m0 * ux + a01 * uy) + a02 * uz;
    const V auy = (a01 * ux + m1 * uy) + a12 * uz;
    const V auz = (a02 * ux + a12 * uy) + m2 * uz;
    const V awx = (m0 * wx + a01 * wy) + a02 * wz;
    const V awy = (a01 * wx + m1 * wy) + a12 * wz;
    const V awz = (a02 * wx + a12 * wy) + m2 * wz;
    const V puu = (ux * aux + uy * auy) + uz * auz;
    const V puw = (wx * aux + wy * auy) + wz * auz;
    const V pww = (wx * awx + wy * awy) + wz * awz;

    // One step of perturbation on the basis (v_a, u, w): with M = A - mu_a I, beta = v_a^T M u,
    // gamma = v_a^T M w and P (its eigenvalues at least sqrt(3) p n_u from 0), v_a + du u + dw w
    // with P (du, dw) = -(beta, gamma) is an eigenvector to first order (du u and dw w do not
    // depend on n_u), and the pair (below) moves by the same rotation: x - (x.u du + x.w dw) v_a.
    // It takes the errors of the adjugate, which grow with the square of the inverse gap, down to
    // those of the entries of A (no step where A is a multiple of I).
    const V beta = (vx * aux + vy * auy) + vz * auz;
    const V gamma = (vx * awx + vy * awy) + vz * awz;
    const V inv_det = one / (puu * pww - puw * puw);
    const V du = select(iso, zero, (gamma * puw - beta * pww) * inv_det);
    const V dw = select(iso, zero, (beta * puw - gamma * puu) * inv_det);
    const V ax = (vx + du * ux) + dw * wx;
    const V ay = (vy + du * uy) + dw * wy;
    const V az = (vz + du * uz) + dw * wz;
    // Where the eigenvalue wanted stands apart in every lane (the largest in most of a volume of
    // sheets, the smallest in one of tubes), v_a is the answer in every lane and the rotation is
    // not needed: the lanes take the same values as the selection below gives them.
    if (kLargest ? none_of(low_apart) : all_of(low_apart)) return {ax, ay, az};

    // The rotation of angle atan(t), t = sign(d) e / (|d| + h), d = pww - puu, e = 2 puw,
    // h = sqrt(d^2 + e^2), sign(d) = -1 only for d < 0: with den = |d| + h and
    // k = 1 / sqrt(2 h den n_u), c = den k and s = sign(d) e k are its cosine and sine over |u|.
    // It takes u to c u - s w and w to s u + c w, and the larger eigenvalue to the second for
    // d >= 0, to the first for d < 0. In h, an e below 2^-30 (no rotation: c = 1 / |u|, s = 0)
    // and a d below 2^-60 count as 0: their squares would be subnormal, which costs a slow assist
    // per operation on common processors.
    const V nu = (ux * ux + uy * uy) + uz * uz;
    const V d = pww - puu;
    const V e = puw + puw;
    const V ad = abs(d);
    const auto skip = lt(abs(e), splat<V>(0x1p-30f));
    const V er = select(skip, zero, e);
    const V dh = select(lt(ad, splat<V>(0x1p-60f)), zero, d);
    const V h = sqrt(dh * dh + er * er);
    const V den = ad + h;
    const V k = one / sqrt(select(skip, nu, ((h + h) * den) * nu));
    const auto negative = lt(d, zero);
    const V s = select(skip, zero, select(negative, -e, e) * k);
    const V c = select(skip, one, den) * k;
    // The wanted one of the pair as cu u + cw w: the larger is c u - s w for d < 0, else
    // s u + c w; the smaller the other. Over |u| the perturbation's x.u du + x.w dw is
    // n_u (cu du + cw dw).
    const bool first = !kLargest;
    const V cu = first ? select(negative, s, c) : select(negative, c, s);
    const V cw = first ? select(negative, c, -s) : select(negative, -s, c);
    const V dp = (cu * du + cw * dw) * nu;
    const V px = (cu * ux + cw * wx) - dp * vx;
    const V py = (cu * uy + cw * wy) - dp * vy;
    const V pz = (cu * uz + cw * wz) - dp * vz;
    // The largest eigenvalue stands apart for r >= 0, the smallest for r < 0.
    if constexpr (kLargest)
        return {select(low_apart, px, ax), select(low_apart, py, ay), select(low_apart, pz, az)};
    else
        return {select(low_apart, ax, px), select(low_apart, ay, py), select(low_apart, az, pz)};
}

// Parameters of the field, broadcast once.
template <class V>
struct FieldParams {
    V alpha;            // max(alpha, kAlphaFloor)
    V one_minus_alpha;  // 1 - that alpha, rounded
    V C;
};

// The smallest alpha the field takes: every D is then positive semi-definite as stored. D is
// formed as lo I + (lv - lo) v v^T, and the rounding of its six components and of the unit
// vector v moves its eigenvalues by less than 7e-7 of the largest (at most 1); an alpha of at
// least 2^-19 (1.9e-6) keeps the smallest above zero. Against the definition this changes a
// component by less than 2e-6, far inside the accuracy of the field.
constexpr float kAlphaFloor = 0x1p-19f;

inline FieldParams<float> field_params(float alpha, float C) {
    const float a = alpha > kAlphaFloor ? alpha : kAlphaFloor;
    return {a, 1.0f - a, C};
}

// D at one voxel (or at width<V> voxels) from J: lv along the one unit eigenvector v the
// structure needs, lo across it,
//   D_ii = lv v_i^2 + lo (1 - v_i^2), D_ij = (lv - lo) (v_i v_j),
// that is D = lo I + (lv - lo) v v^T, exact where v is an axis:
//   plane: v = v1, lv = alpha, lo = lam  (eigenvalues alpha, lam, lam)
//   line:  v = v3, lv = lam, lo = alpha  (eigenvalues alpha, alpha, lam)
//     with kappa = coherence(J), lam = alpha + (1 - alpha) e^(-C / kappa) where kappa > 0, else
//     alpha;
//   edge:  v = v1, lv = g, lo = 1        (eigenvalues g, 1, 1)
//     with mu1 = v1^T J v1 (the Rayleigh quotient: its error is of second order in that of v1),
//     g = alpha + (1 - alpha) (1 - e^(-3.31488 (C / mu1)^4)) where mu1 > 0, else 1. C / mu1 is
//     taken at least 2^-20, below which (C / mu1)^4 would be subnormal and the exponential is 1
//     in single precision anyway.
template <CedStructure kStructure, class V>
TENSORSTEP_ALWAYS_INLINE Tensor6<V> field_tensor(const Tensor6<V>& j, const FieldParams<V>& p) {
    const V zero = splat<V>(0.0f), one = splat<V>(1.0f);
    constexpr bool kLine = kStructure == CedStructure::kLine;
    // For plane and line the diffusivity comes first: it reads J alone, which is then no longer
    // needed, so that J is not held (in memory, on a lane group) through the eigenvector.
    V lv, lo;
    Vec3<V> v;
    if constexpr (kStructure == CedStructure::kEdge) {
        v = eigenvector<true>(j);
        const V mu1 =
            ((j.xx * (v.x * v.x) + j.yy * (v.y * v.y)) + j.zz * (v.z * v.z)) +
            ((j.xy * (v.x * v.y) + j.xz * (v.x * v.z)) + j.yz * (v.y * v.z)) * splat<V>(2.0f);
        const V y = lanes::max(splat<V>(0x1p-20f), p.C / mu1);
        const V y2 = y * y;
        const V e = exp_neg(splat<V>(3.31488f) * (y2 * y2));
        lv = lanes::select(lanes::gt(mu1, zero), p.alpha + p.one_minus_alpha * (one - e), one);
        lo = one;
    } else {
        const V kappa = coherence(j);
        const V e = exp_neg(p.C / kappa);
        const V lam =
            lanes::select(lanes::gt(kappa, zero), p.alpha + p.one_minus_alpha * e, p.alpha);
        lv = kLine ? lam : p.alpha;
        lo = kLine ? p.alpha : lam;
        v = eigenvector<!kLine>(j);
    }
    const V diff = lv - lo;
    const auto diagonal = [&](V vi) {
        const V vi2 = vi * vi;
        return lv * vi2 + lo * (one - vi2);
    };
    return {diagonal(v.x), diff * (v.x * v.y), diff * (v.x * v.z),
            diagonal(v.y), diff * (v.y * v.z), diagonal(v.z)};
}

}  // namespace TENSORSTEP_ISA
}  // namespace ced

#endif
