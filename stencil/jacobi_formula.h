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
    static constexpr bool kSharesXFace = false;

    // Edge neighbour displaced by (DX, DY, DZ) on two axes: its weight is the sum of the
    // off-diagonal component S at the two face neighbours it lies between, negated when the two
    // offsets differ in sign.
    template <int DX, int DY, int DZ, int S, class V, class Taps>
    static V edge(const Taps& t, V m) {
        // The face neighbours: the first nonzero offset alone, then the second alone.
        constexpr int AY = DX != 0 ? 0 : DY;
        constexpr int BY = DX != 0 ? DY : 0;
        const V s = t.template at<S, DX, AY, 0>() + t.template at<S, 0, BY, DZ>();
        constexpr bool negative = (DX * DY + DX * DZ + DY * DZ) < 0;
        const V w = negative ? -s : s;
        return m + w * t.template at<kU, DX, DY, DZ>();
    }

    // Face neighbour: (D(c) + D(n)) * u(n).
    template <int DX, int DY, int DZ, int D, class V, class Taps>
    static V face(const Taps& t) {
        return (t.template at<D, 0, 0, 0>() + t.template at<D, DX, DY, DZ>()) *
               t.template at<kU, DX, DY, DZ>();
    }

    template <class V, class Taps>
    static V value(const Taps& t, V dt) {
        const V h = dt * lanes::broadcast<V>(0.5f);
        const V xc = t.template at<kDxx, 0, 0, 0>();
        const V yc = t.template at<kDyy, 0, 0, 0>();
        const V zc = t.template at<kDzz, 0, 0, 0>();
        const V sxx =
            ((xc + xc) + t.template at<kDxx, -1, 0, 0>()) + t.template at<kDxx, +1, 0, 0>();
        const V syy =
            ((yc + yc) + t.template at<kDyy, 0, -1, 0>()) + t.template at<kDyy, 0, +1, 0>();
        const V szz =
            ((zc + zc) + t.template at<kDzz, 0, 0, -1>()) + t.template at<kDzz, 0, 0, +1>();
        V den = lanes::broadcast<V>(1.0f) + h * ((syy + sxx) + szz);
        const V bound = lanes::broadcast<V>(1e-35f);
        den = lanes::select(lanes::lt(den, bound) & lanes::gt(den, -bound), bound, den);

        // Edges by z offset ascending, y descending, x ascending.
        V m = lanes::broadcast<V>(0.0f);
        m = edge<0, +1, -1, kDyz>(t, m);
        m = edge<-1, 0, -1, kDxz>(t, m);
        m = edge<+1, 0, -1, kDxz>(t, m);
        m = edge<0, -1, -1, kDyz>(t, m);
        m = edge<-1, +1, 0, kDxy>(t, m);
        m = edge<+1, +1, 0, kDxy>(t, m);
        m = edge<-1, -1, 0, kDxy>(t, m);
        m = edge<+1, -1, 0, kDxy>(t, m);
        m = edge<0, +1, +1, kDyz>(t, m);
        m = edge<-1, 0, +1, kDxz>(t, m);
        m = edge<+1, 0, +1, kDxz>(t, m);
        m = edge<0, -1, +1, kDyz>(t, m);

        // Faces in the same order, the mixed sum joining after the first.
        V f = face<0, 0, -1, kDzz, V>(t) + m * lanes::broadcast<V>(0.5f);
        f = f + face<0, +1, 0, kDyy, V>(t);
        f = f + face<-1, 0, 0, kDxx, V>(t);
        f = f + face<+1, 0, 0, kDxx, V>(t);
        f = f + face<0, -1, 0, kDyy, V>(t);
        f = f + face<0, 0, +1, kDzz, V>(t);
        const V num = f * h + t.template at<kU, 0, 0, 0>();
        return num / den;
    }
};

}  // namespace TENSORSTEP_ISA
}  // namespace stencil

#endif
