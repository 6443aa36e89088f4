// The non-negative explicit stencil of tensor3_nonneg_step, once for every lane type.
//
// The new value is u(c) plus, for each of the 18 face and edge neighbours n in a fixed order,
// (u(n) - u(c)) * w(n), added one term after the other. Face weights carry the diagonal component
// and subtract the absolute off-diagonal couplings of their axis; edge weights are a quarter step
// times a sum that is never negative in exact arithmetic for dt >= 0.
#ifndef TENSORSTEP_STENCIL_NONNEG_FORMULA_H
#define TENSORSTEP_STENCIL_NONNEG_FORMULA_H

#include "stencil_driver.h"

namespace stencil {
inline namespace TENSORSTEP_ISA {

struct NonnegStep {
    static constexpr bool kSharesXFace = true;

    // ((P(n) + P(c)) * h - (|S1(n)| + |S1(c)|) * q) - (|S2(n)| + |S2(c)|) * q
    template <int DX, int DY, int DZ, int P, int S1, int S2, class V, class Taps>
    static V face(const Taps& t, V h, V q) {
        const V p = t.template at<P, DX, DY, DZ>() + t.template at<P, 0, 0, 0>();
        const V a1 = t.template abs_at<S1, DX, DY, DZ>() + t.template abs_at<S1, 0, 0, 0>();
        const V a2 = t.template abs_at<S2, DX, DY, DZ>() + t.template abs_at<S2, 0, 0, 0>();
        return (p * h - a1 * q) - a2 * q;
    }

    // Offsets of equal sign: ((|S(n)| + (S(c) + S(n))) + |S(c)|) * q
    template <int DX, int DY, int DZ, int S, class V, class Taps>
    static V same_edge(const Taps& t, V q) {
        const V sn = t.template at<S, DX, DY, DZ>(), sc = t.template at<S, 0, 0, 0>();
        return ((t.template abs_at<S, DX, DY, DZ>() + (sc + sn)) +
                t.template abs_at<S, 0, 0, 0>()) *
               q;
    }

    // Offsets of opposite sign: ((((-S(n)) - S(c)) + |S(n)|) + |S(c)|) * q, formed as
    // ((|S(n)| - (S(c) + S(n))) + |S(c)|) * q, one sign flip fewer. Rounding to nearest is
    // symmetric, so with a = S(n), b = S(c) the first sum (-a) - b is -(a + b) exactly, and the
    // two forms agree, unless a + b is a zero: a = -b. If a is not zero, |a| absorbs that zero.
    // If both are zeros, the forms give the same sum after + |a| + |b| for each of the four
    // sign pairs (with a = +0, b = -0: +0 and -0 after + |a| = -0, both +0 after + |b| = +0).
    template <int DX, int DY, int DZ, int S, class V, class Taps>
    static V opposite_edge(const Taps& t, V q) {
        const V sn = t.template at<S, DX, DY, DZ>(), sc = t.template at<S, 0, 0, 0>();
        return ((t.template abs_at<S, DX, DY, DZ>() - (sc + sn)) +
                t.template abs_at<S, 0, 0, 0>()) *
               q;
    }

    // (u(n) - u(c)) * w
    template <int DX, int DY, int DZ, class V, class Taps>
    static V term(const Taps& t, V uc, V w) {
        return (t.template at<kU, DX, DY, DZ>() - uc) * w;
    }

    static constexpr float kHalf = 0.5f;
    static constexpr float kQuarter = 0.25f;

    // The weight of the face between the voxel and its x+1 neighbour.
    template <class V, class Taps>
    static V x_face(const Taps& t, V dt) {
        const V h = lanes::broadcast<V>(kHalf) * dt;
        const V q = dt * lanes::broadcast<V>(kQuarter);
        return face<+1, 0, 0, kDxx, kDxy, kDxz>(t, h, q);
    }

    // The terms that read the rows at z-1 (pass 0) and at z+1 (pass 1), each a part of its own:
    // the sweep computes them in passes of their own before the rest, so that no pass reads the
    // rows of all three planes at once.
    static constexpr int kPassOf[10] = {0, 1, 0, 1, 0, 1, 0, 1, 0, 1};
    static constexpr int kPasses = 2;

    template <int ID, class V, class Taps>
    static V part(const Taps& t, V dt) {
        const V h = lanes::broadcast<V>(kHalf) * dt;
        const V q = dt * lanes::broadcast<V>(kQuarter);
        const V uc = t.template at<kU, 0, 0, 0>();
        if constexpr (ID == 0)
            return term<0, 0, -1>(t, uc, face<0, 0, -1, kDzz, kDyz, kDxz>(t, h, q));
        if constexpr (ID == 1)
            return term<0, 0, +1>(t, uc, face<0, 0, +1, kDzz, kDyz, kDxz>(t, h, q));
        if constexpr (ID == 2) return term<0, -1, -1>(t, uc, same_edge<0, -1, -1, kDyz>(t, q));
        if constexpr (ID == 3) return term<0, -1, +1>(t, uc, opposite_edge<0, -1, +1, kDyz>(t, q));
        if constexpr (ID == 4) return term<+1, 0, -1>(t, uc, opposite_edge<+1, 0, -1, kDxz>(t, q));
        if constexpr (ID == 5) return term<+1, 0, +1>(t, uc, same_edge<+1, 0, +1, kDxz>(t, q));
        if constexpr (ID == 6) return term<-1, 0, -1>(t, uc, same_edge<-1, 0, -1, kDxz>(t, q));
        if constexpr (ID == 7) return term<-1, 0, +1>(t, uc, opposite_edge<-1, 0, +1, kDxz>(t, q));
        if constexpr (ID == 8) return term<0, +1, -1>(t, uc, opposite_edge<0, +1, -1, kDyz>(t, q));
        if constexpr (ID == 9) return term<0, +1, +1>(t, uc, same_edge<0, +1, +1, kDyz>(t, q));
    }

    template <int ID, class V, class Taps>
    static V from(const Taps& t, V dt) {
        return t.template part<ID>([&] { return part<ID, V>(t, dt); });
    }

    template <class V, class Taps>
    TENSORSTEP_STENCIL_INLINE static V value(const Taps& t, V dt) {
        const V h = lanes::broadcast<V>(kHalf) * dt;
        const V q = dt * lanes::broadcast<V>(kQuarter);
        const V uc = t.template at<kU, 0, 0, 0>();
        const V wxp = t.template x_face<+1>([&] { return x_face<V>(t, dt); });
        const V wxm =
            t.template x_face<-1>([&] { return face<-1, 0, 0, kDxx, kDxy, kDxz>(t, h, q); });
        V acc = uc;
        // Faces: x+, x-, y+, y-, z-, z+.
        acc = acc + term<+1, 0, 0>(t, uc, wxp);
        acc = acc + term<-1, 0, 0>(t, uc, wxm);
        acc = acc + term<0, +1, 0>(t, uc, face<0, +1, 0, kDyy, kDxy, kDyz>(t, h, q));
        acc = acc + term<0, -1, 0>(t, uc, face<0, -1, 0, kDyy, kDxy, kDyz>(t, h, q));
        acc = acc + from<0>(t, dt);
        acc = acc + from<1>(t, dt);
        // Edges in the x-y plane.
        acc = acc + term<+1, +1, 0>(t, uc, same_edge<+1, +1, 0, kDxy>(t, q));
        acc = acc + term<-1, -1, 0>(t, uc, same_edge<-1, -1, 0, kDxy>(t, q));
        acc = acc + term<-1, +1, 0>(t, uc, opposite_edge<-1, +1, 0, kDxy>(t, q));
        acc = acc + term<+1, -1, 0>(t, uc, opposite_edge<+1, -1, 0, kDxy>(t, q));
        // Edges in the y-z and x-z planes, interleaved.
        acc = acc + from<2>(t, dt);  // (0, -1, -1)
        acc = acc + from<3>(t, dt);  // (0, -1, +1)
        acc = acc + from<4>(t, dt);  // (+1, 0, -1)
        acc = acc + from<5>(t, dt);  // (+1, 0, +1)
        acc = acc + from<6>(t, dt);  // (-1, 0, -1)
        acc = acc + from<7>(t, dt);  // (-1, 0, +1)
        acc = acc + from<8>(t, dt);  // (0, +1, -1)
        acc = acc + from<9>(t, dt);  // (0, +1, +1)
        return acc;
    }
};

}  // namespace TENSORSTEP_ISA
}  // namespace stencil

#endif
