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

    // What reads the rows at z-1 (pass 0), the running mixed sum through the edges at z (pass 1)
    // and what reads the rows at z+1 (pass 2), as parts: the sweep computes them in passes of
    // their own before the rest, so that no pass reads the rows of all three planes at once.
    static constexpr int kPassOf[7] = {0, 0, 0, 1, 2, 2, 2};
    static constexpr int kPasses = 3;

    template <int ID, class V, class Taps>
    static V part(const Taps& t, V dt) {
        if constexpr (ID == 0) {  // the mixed sum through the edges at z-1
            V m = lanes::broadcast<V>(0.0f);
            m = edge<0, +1, -1, kDyz>(t, m);
            m = edge<-1, 0, -1, kDxz>(t, m);
            m = edge<+1, 0, -1, kDxz>(t, m);
            return edge<0, -1, -1, kDyz>(t, m);
        }
        if constexpr (ID == 1) return face<0, 0, -1, kDzz, V>(t);
        if constexpr (ID == 2) {
            const V zc = t.template at<kDzz, 0, 0, 0>();
            return (zc + zc) + t.template at<kDzz, 0, 0, -1>();
        }
        if constexpr (ID == 3) {  // ... and on through the edges at z
            V m = from<0>(t, dt);
            m = edge<-1, +1, 0, kDxy>(t, m);
            m = edge<+1, +1, 0, kDxy>(t, m);
            m = edge<-1, -1, 0, kDxy>(t, m);
            return edge<+1, -1, 0, kDxy>(t, m);
        }
        if constexpr (ID == 4) {  // ... and through the edges at z+1
            V m = from<3>(t, dt);
            m = edge<0, +1, +1, kDyz>(t, m);
            m = edge<-1, 0, +1, kDxz>(t, m);
            m = edge<+1, 0, +1, kDxz>(t, m);
            return edge<0, -1, +1, kDyz>(t, m);
        }
        if constexpr (ID == 5) return from<2>(t, dt) + t.template at<kDzz, 0, 0, +1>();
        if constexpr (ID == 6) return face<0, 0, +1, kDzz, V>(t);
    }

    template <int ID, class V, class Taps>
    static V from(const Taps& t, V dt) {
        return t.template part<ID>([&] { return part<ID, V>(t, dt); });
    }

    template <class V, class Taps>
    static V value(const Taps& t, V dt) {
        const V h = dt * lanes::broadcast<V>(0.5f);
        const V xc = t.template at<kDxx, 0, 0, 0>();
        const V yc = t.template at<kDyy, 0, 0, 0>();
        const V sxx =
            ((xc + xc) + t.template at<kDxx, -1, 0, 0>()) + t.template at<kDxx, +1, 0, 0>();
        const V syy =
            ((yc + yc) + t.template at<kDyy, 0, -1, 0>()) + t.template at<kDyy, 0, +1, 0>();
        const V szz = from<5>(t, dt);  // ((zc + zc) + Dzz(z-1)) + Dzz(z+1)
        V den = lanes::broadcast<V>(1.0f) + h * ((syy + sxx) + szz);
        const V bound = lanes::broadcast<V>(1e-35f);
        den = lanes::select(both(lanes::lt(den, bound), lanes::gt(den, -bound)), bound, den);

        // Edges by z offset ascending, y descending, x ascending.
        const V m = from<4>(t, dt);

        // Faces in the same order, the mixed sum joining after the first.
        V f = from<1>(t, dt) + m * lanes::broadcast<V>(0.5f);
        f = f + face<0, +1, 0, kDyy, V>(t);
        f = f + face<-1, 0, 0, kDxx, V>(t);
        f = f + face<+1, 0, 0, kDxx, V>(t);
        f = f + face<0, -1, 0, kDyy, V>(t);
        f = f + from<6>(t, dt);
        const V num = f * h + t.template at<kU, 0, 0, 0>();
        return num / den;
    }
};

}  // namespace TENSORSTEP_ISA
}  // namespace stencil

#endif
