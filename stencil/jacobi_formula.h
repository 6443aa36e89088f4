// The implicit-centre stencil of tensor3_jacobi_step, once for every lane type.
//
// The weighted old neighbours, scaled by half the step, are added to the old centre value and the
// total is divided by one plus half the step times the sum of the face weights: one Jacobi sweep
// of the semi-implicit step. A denominator strictly between -1e-35 and 1e-35 becomes 1e-35.
#ifndef TENSORSTEP_STENCIL_JACOBI_FORMULA_H
#define TENSORSTEP_STENCIL_JACOBI_FORMULA_H

#include "stencil_driver.h"

namespace stencil {
inline namespace TENSORSTEP_ISA {

struct JacobiStep {
    // Edge neighbour displaced by (DX, DY, DZ) on two axes: its weight is the sum of the
    // off-diagonal component S at the two face neighbours it lies between, negated when the two
    // offsets differ in sign.
    template <int DX, int DY, int DZ, class V, class Taps>
    static V edge(const Taps& t, const float* u, const float* S, V m) {
        // The face neighbours: the first nonzero offset alone, then the second alone.
        constexpr int AX = DX != 0 ? DX : 0, AY = DX != 0 ? 0 : DY;
        constexpr int BX = 0, BY = DX != 0 ? DY : 0, BZ = DZ;
        const V s = t.template at<AX, AY, 0>(S) + t.template at<BX, BY, BZ>(S);
        constexpr bool negative = (DX * DY + DX * DZ + DY * DZ) < 0;
        const V w = negative ? -s : s;
        return m + w * t.template at<DX, DY, DZ>(u);
    }

    // Face neighbour: (D(c) + D(n)) * u(n).
    template <int DX, int DY, int DZ, class V, class Taps>
    static V face(const Taps& t, const float* u, const float* D) {
        return (t.template at<0, 0, 0>(D) + t.template at<DX, DY, DZ>(D)) *
               t.template at<DX, DY, DZ>(u);
    }

    template <class V, class Taps>
    static V value(const Volumes& in, const Taps& t, V dt) {
        const float* u = in.u;
        const V h = dt * lanes::broadcast<V>(0.5f);
        const V xc = t.template at<0, 0, 0>(in.Dxx);
        const V yc = t.template at<0, 0, 0>(in.Dyy);
        const V zc = t.template at<0, 0, 0>(in.Dzz);
        const V sxx =
            ((xc + xc) + t.template at<-1, 0, 0>(in.Dxx)) + t.template at<+1, 0, 0>(in.Dxx);
        const V syy =
            ((yc + yc) + t.template at<0, -1, 0>(in.Dyy)) + t.template at<0, +1, 0>(in.Dyy);
        const V szz =
            ((zc + zc) + t.template at<0, 0, -1>(in.Dzz)) + t.template at<0, 0, +1>(in.Dzz);
        V den = lanes::broadcast<V>(1.0f) + h * ((syy + sxx) + szz);
        const V bound = lanes::broadcast<V>(1e-35f);
        den = lanes::select(lanes::lt(den, bound) & lanes::gt(den, -bound), bound, den);

        // Edges by z offset ascending, y descending, x ascending.
        V m = lanes::broadcast<V>(0.0f);
        m = edge<0, +1, -1>(t, u, in.Dyz, m);
        m = edge<-1, 0, -1>(t, u, in.Dxz, m);
        m = edge<+1, 0, -1>(t, u, in.Dxz, m);
        m = edge<0, -1, -1>(t, u, in.Dyz, m);
        m = edge<-1, +1, 0>(t, u, in.Dxy, m);
        m = edge<+1, +1, 0>(t, u, in.Dxy, m);
        m = edge<-1, -1, 0>(t, u, in.Dxy, m);
        m = edge<+1, -1, 0>(t, u, in.Dxy, m);
        m = edge<0, +1, +1>(t, u, in.Dyz, m);
        m = edge<-1, 0, +1>(t, u, in.Dxz, m);
        m = edge<+1, 0, +1>(t, u, in.Dxz, m);
        m = edge<0, -1, +1>(t, u, in.Dyz, m);

        // Faces in the same order, the mixed sum joining after the first.
        V f = face<0, 0, -1, V>(t, u, in.Dzz) + m * lanes::broadcast<V>(0.5f);
        f = f + face<0, +1, 0, V>(t, u, in.Dyy);
        f = f + face<-1, 0, 0, V>(t, u, in.Dxx);
        f = f + face<+1, 0, 0, V>(t, u, in.Dxx);
        f = f + face<0, -1, 0, V>(t, u, in.Dyy);
        f = f + face<0, 0, +1, V>(t, u, in.Dzz);
        const V num = f * h + t.template at<0, 0, 0>(u);
        return num / den;
    }
};

}  // namespace TENSORSTEP_ISA
}  // namespace stencil

#endif
