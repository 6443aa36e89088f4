// The non-negative explicit stencil of tensor3_nonneg_step, once for every lane type.
//
// The new value is u(c) plus, for each of the 18 face and edge neighbours n in a fixed order,
// (u(n) - u(c)) * w(n), added one term after the other. Face weights carry the diagonal component
// and subtract the absolute off-diagonal couplings of their axis; edge weights are a quarter step
// times a sum that is never negative in exact arithmetic for dt >= 0.
#ifndef TENSORSTEP_STENCIL_NONNEG_FORMULA_H
#define TENSORSTEP_STENCIL_NONNEG_FORMULA_H

#include "nonneg_step.h"
#include "stencil_formula.h"

namespace stencil {
inline namespace TENSORSTEP_ISA {
namespace nonneg_terms {

// The weights, of the neighbour at offset (DX, DY, DZ).

// Face: ((P(n) + P(c)) * h - (|S1(n)| + |S1(c)|) * q) - (|S2(n)| + |S2(c)|) * q
template <int P, int S1, int S2>
struct FaceWeight {
    template <int DX, int DY, int DZ, class V, class Taps>
    TENSORSTEP_ALWAYS_INLINE static V weight(const Taps& t, const StepScalars<V>& s) {
        const V p = t.template at<P, DX, DY, DZ>() + t.template at<P, 0, 0, 0>();
        const V a1 = t.template abs_at<S1, DX, DY, DZ>() + t.template abs_at<S1, 0, 0, 0>();
        const V a2 = t.template abs_at<S2, DX, DY, DZ>() + t.template abs_at<S2, 0, 0, 0>();
        return (p * s.h - a1 * s.q) - a2 * s.q;
    }
};

// The x faces: the weight of c towards c+1 is that of c+1 towards c (each of its sums has two
// operands, taken in either order), so the fast driver computes it once per face and the formula
// asks its taps for it.
using XFaceWeight = FaceWeight<kDxx, kDxy, kDxz>;
struct XFace {
    template <int DX, int DY, int DZ, class V, class Taps>
    TENSORSTEP_ALWAYS_INLINE static V weight(const Taps& t, const StepScalars<V>& s) {
        return t.template x_face<DX>(
            [&] { return XFaceWeight::template weight<DX, DY, DZ>(t, s); });
    }
};

// Offsets of equal sign: ((|S(n)| + (S(c) + S(n))) + |S(c)|) * q
template <int S>
struct SameSign {
    template <int DX, int DY, int DZ, class V, class Taps>
    TENSORSTEP_ALWAYS_INLINE static V weight(const Taps& t, const StepScalars<V>& s) {
        const V sn = t.template at<S, DX, DY, DZ>(), sc = t.template at<S, 0, 0, 0>();
        return ((t.template abs_at<S, DX, DY, DZ>() + (sc + sn)) +
                t.template abs_at<S, 0, 0, 0>()) *
               s.q;
    }
};

// Offsets of opposite sign: ((((-S(n)) - S(c)) + |S(n)|) + |S(c)|) * q, formed as
// ((|S(n)| - (S(c) + S(n))) + |S(c)|) * q, one sign flip fewer. Rounding to nearest is
// symmetric, so with a = S(n), b = S(c) the first sum (-a) - b is -(a + b) exactly, and the
// two forms agree, unless a + b is a zero: a = -b. If a is not zero, |a| absorbs that zero.
// If both are zeros, the forms give the same sum after + |a| + |b| for each of the four
// sign pairs (with a = +0, b = -0: +0 and -0 after + |a| = -0, both +0 after + |b| = +0).
template <int S>
struct OppositeSign {
    template <int DX, int DY, int DZ, class V, class Taps>
    TENSORSTEP_ALWAYS_INLINE static V weight(const Taps& t, const StepScalars<V>& s) {
        const V sn = t.template at<S, DX, DY, DZ>(), sc = t.template at<S, 0, 0, 0>();
        return ((t.template abs_at<S, DX, DY, DZ>() - (sc + sn)) +
                t.template abs_at<S, 0, 0, 0>()) *
               s.q;
    }
};

// The term of the neighbour at (DX, DY, DZ): (u(n) - u(c)) * w(n).
template <int DX, int DY, int DZ, class Weight>
struct Term {
    static constexpr int kDz = DZ;
    template <class V, class Taps>
    TENSORSTEP_ALWAYS_INLINE static V eval(const Taps& t, const StepScalars<V>& s) {
        return (t.template at<kU, DX, DY, DZ>() - t.template at<kU, 0, 0, 0>()) *
               Weight::template weight<DX, DY, DZ>(t, s);
    }
};

// The first term: u(c).
using Centre = Sample<kU, 0, 0, 0>;

// u(c), then the terms k = 1 .. 18 of the 18 neighbours: the faces x+, x-, y+, y-, z-, z+; the
// edges in the x-y plane; the edges in the y-z and x-z planes, interleaved.
using NewValue = Sum<Centre,                                        // the voxel itself
                     Term<+1, 0, 0, XFace>,                         // 1
                     Term<-1, 0, 0, XFace>,                         // 2
                     Term<0, +1, 0, FaceWeight<kDyy, kDxy, kDyz>>,  // 3
                     Term<0, -1, 0, FaceWeight<kDyy, kDxy, kDyz>>,  // 4
                     Term<0, 0, -1, FaceWeight<kDzz, kDyz, kDxz>>,  // 5
                     Term<0, 0, +1, FaceWeight<kDzz, kDyz, kDxz>>,  // 6
                     Term<+1, +1, 0, SameSign<kDxy>>,               // 7
                     Term<-1, -1, 0, SameSign<kDxy>>,               // 8
                     Term<-1, +1, 0, OppositeSign<kDxy>>,           // 9
                     Term<+1, -1, 0, OppositeSign<kDxy>>,           // 10
                     Term<0, -1, -1, SameSign<kDyz>>,               // 11
                     Term<0, -1, +1, OppositeSign<kDyz>>,           // 12
                     Term<+1, 0, -1, OppositeSign<kDxz>>,           // 13
                     Term<+1, 0, +1, SameSign<kDxz>>,               // 14
                     Term<-1, 0, -1, SameSign<kDxz>>,               // 15
                     Term<-1, 0, +1, OppositeSign<kDxz>>,           // 16
                     Term<0, +1, -1, OppositeSign<kDyz>>,           // 17
                     Term<0, +1, +1, SameSign<kDyz>>>;              // 18

}  // namespace nonneg_terms

struct NonnegStep {
    using Sums = List<nonneg_terms::NewValue>;

    static constexpr bool kSharesXFace = true;
    // The weight of the face between the voxel and its x+1 neighbour.
    template <class V, class Taps>
    TENSORSTEP_ALWAYS_INLINE static V x_face(const Taps& t, const StepScalars<V>& s) {
        return nonneg_terms::XFaceWeight::weight<+1, 0, 0>(t, s);
    }

    template <class V, class Taps>
    TENSORSTEP_ALWAYS_INLINE static V value(const Taps& t, const StepScalars<V>& s) {
        return t.sum(nonneg_terms::NewValue{}, s);
    }
};

// The formula of the scheme tagged nonneg::Scheme (stencil_scheme_paths.h).
inline NonnegStep formula_of(nonneg::Scheme) {
    return {};
}

}  // namespace TENSORSTEP_ISA
}  // namespace stencil

#endif
