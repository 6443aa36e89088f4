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
    // ((P(n) + P(c)) * h - (|S1(n)| + |S1(c)|) * q) - (|S2(n)| + |S2(c)|) * q
    template <int DX, int DY, int DZ, class V, class Taps>
    static V face(const Taps& t, const float* P, const float* S1, const float* S2, V h, V q) {
        const V p = t.template at<DX, DY, DZ>(P) + t.template at<0, 0, 0>(P);
        const V a1 = abs_rule(t.template at<DX, DY, DZ>(S1)) + abs_rule(t.template at<0, 0, 0>(S1));
        const V a2 = abs_rule(t.template at<DX, DY, DZ>(S2)) + abs_rule(t.template at<0, 0, 0>(S2));
        return (p * h - a1 * q) - a2 * q;
    }

    // Offsets of equal sign: ((|S(n)| + (S(c) + S(n))) + |S(c)|) * q
    template <int DX, int DY, int DZ, class V, class Taps>
    static V same_edge(const Taps& t, const float* S, V q) {
        const V sn = t.template at<DX, DY, DZ>(S), sc = t.template at<0, 0, 0>(S);
        return ((abs_rule(sn) + (sc + sn)) + abs_rule(sc)) * q;
    }

    // Offsets of opposite sign: ((((-S(n)) - S(c)) + |S(n)|) + |S(c)|) * q
    template <int DX, int DY, int DZ, class V, class Taps>
    static V opposite_edge(const Taps& t, const float* S, V q) {
        const V sn = t.template at<DX, DY, DZ>(S), sc = t.template at<0, 0, 0>(S);
        return ((((-sn) - sc) + abs_rule(sn)) + abs_rule(sc)) * q;
    }

    // (u(n) - u(c)) * w
    template <int DX, int DY, int DZ, class V, class Taps>
    static V term(const Taps& t, const float* u, V uc, V w) {
        return (t.template at<DX, DY, DZ>(u) - uc) * w;
    }

    template <class V, class Taps>
    static V value(const Volumes& in, const Taps& t, V dt) {
        const V h = lanes::broadcast<V>(0.5f) * dt;
        const V q = dt * lanes::broadcast<V>(0.25f);
        const float* u = in.u;
        const V uc = t.template at<0, 0, 0>(u);
        V acc = uc;
        // Faces: x+, x-, y+, y-, z-, z+.
        acc = acc + term<+1, 0, 0>(t, u, uc, face<+1, 0, 0>(t, in.Dxx, in.Dxy, in.Dxz, h, q));
        acc = acc + term<-1, 0, 0>(t, u, uc, face<-1, 0, 0>(t, in.Dxx, in.Dxy, in.Dxz, h, q));
        acc = acc + term<0, +1, 0>(t, u, uc, face<0, +1, 0>(t, in.Dyy, in.Dxy, in.Dyz, h, q));
        acc = acc + term<0, -1, 0>(t, u, uc, face<0, -1, 0>(t, in.Dyy, in.Dxy, in.Dyz, h, q));
        acc = acc + term<0, 0, -1>(t, u, uc, face<0, 0, -1>(t, in.Dzz, in.Dyz, in.Dxz, h, q));
        acc = acc + term<0, 0, +1>(t, u, uc, face<0, 0, +1>(t, in.Dzz, in.Dyz, in.Dxz, h, q));
        // Edges in the x-y plane.
        acc = acc + term<+1, +1, 0>(t, u, uc, same_edge<+1, +1, 0>(t, in.Dxy, q));
        acc = acc + term<-1, -1, 0>(t, u, uc, same_edge<-1, -1, 0>(t, in.Dxy, q));
        acc = acc + term<-1, +1, 0>(t, u, uc, opposite_edge<-1, +1, 0>(t, in.Dxy, q));
        acc = acc + term<+1, -1, 0>(t, u, uc, opposite_edge<+1, -1, 0>(t, in.Dxy, q));
        // Edges in the y-z and x-z planes, interleaved.
        acc = acc + term<0, -1, -1>(t, u, uc, same_edge<0, -1, -1>(t, in.Dyz, q));
        acc = acc + term<0, -1, +1>(t, u, uc, opposite_edge<0, -1, +1>(t, in.Dyz, q));
        acc = acc + term<+1, 0, -1>(t, u, uc, opposite_edge<+1, 0, -1>(t, in.Dxz, q));
        acc = acc + term<+1, 0, +1>(t, u, uc, same_edge<+1, 0, +1>(t, in.Dxz, q));
        acc = acc + term<-1, 0, -1>(t, u, uc, same_edge<-1, 0, -1>(t, in.Dxz, q));
        acc = acc + term<-1, 0, +1>(t, u, uc, opposite_edge<-1, 0, +1>(t, in.Dxz, q));
        acc = acc + term<0, +1, -1>(t, u, uc, opposite_edge<0, +1, -1>(t, in.Dyz, q));
        acc = acc + term<0, +1, +1>(t, u, uc, same_edge<0, +1, +1>(t, in.Dyz, q));
        return acc;
    }
};

}  // namespace TENSORSTEP_ISA
}  // namespace stencil

#endif
