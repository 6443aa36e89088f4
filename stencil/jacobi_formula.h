// The implicit-centre stencil of tensor3_jacobi_step, once for every lane type.
//
// The weighted old neighbours, scaled by half the step, are added to the old centre value and the
// total is divided by one plus half the step times the sum of the face weights: one Jacobi sweep
// of the semi-implicit step. A denominator strictly between -1e-35 and 1e-35 becomes 1e-35.
#ifndef TENSORSTEP_STENCIL_JACOBI_FORMULA_H
#define TENSORSTEP_STENCIL_JACOBI_FORMULA_H

#include "jacobi_step.h"
#include "stencil_formula.h"

namespace stencil {
inline namespace TENSORSTEP_ISA {
namespace jacobi_terms {

// Edge neighbour displaced by (DX, DY, DZ) on two axes: w * u(e), where w is the sum of the
// off-diagonal component S at the two face neighbours it lies between (the first nonzero offset
// alone, then the second alone), negated when the two offsets differ in sign.
template <int DX, int DY, int DZ, int S>
struct Edge {
    static constexpr int kDz = DZ;
    template <class V, class Taps>
    TENSORSTEP_ALWAYS_INLINE static V eval(const Taps& t, const StepScalars<V>&) {
        constexpr int AY = DX != 0 ? 0 : DY;
        constexpr int BY = DX != 0 ? DY : 0;
        const V s = t.template at<S, DX, AY, 0>() + t.template at<S, 0, BY, DZ>();
        constexpr bool negative = (DX * DY + DX * DZ + DY * DZ) < 0;
        const V w = negative ? -s : s;
        return w * t.template at<kU, DX, DY, DZ>();
    }
};

// Face neighbour: (D(c) + D(n)) * u(n).
template <int DX, int DY, int DZ, int D>
struct Face {
    static constexpr int kDz = DZ;
    template <class V, class Taps>
    TENSORSTEP_ALWAYS_INLINE static V eval(const Taps& t, const StepScalars<V>&) {
        return (t.template at<D, 0, 0, 0>() + t.template at<D, DX, DY, DZ>()) *
               t.template at<kU, DX, DY, DZ>();
    }
};

// The sums of the face weights of each axis: ((D(c) + D(c)) + D(n-)) + D(n+).
using Sxx = Sum<Twice<kDxx>, Sample<kDxx, -1, 0, 0>, Sample<kDxx, +1, 0, 0>>;
using Syy = Sum<Twice<kDyy>, Sample<kDyy, 0, -1, 0>, Sample<kDyy, 0, +1, 0>>;
using Szz = Sum<Twice<kDzz>, Sample<kDzz, 0, 0, -1>, Sample<kDzz, 0, 0, +1>>;

// The mixed sum M: from +0, the twelve edges by z offset ascending, y descending, x ascending.
using Mixed = Sum<Zero,                    // +0
                  Edge<0, +1, -1, kDyz>,   // edge 1
                  Edge<-1, 0, -1, kDxz>,   // edge 2
                  Edge<+1, 0, -1, kDxz>,   // edge 3
                  Edge<0, -1, -1, kDyz>,   // edge 4
                  Edge<-1, +1, 0, kDxy>,   // edge 5
                  Edge<+1, +1, 0, kDxy>,   // edge 6
                  Edge<-1, -1, 0, kDxy>,   // edge 7
                  Edge<+1, -1, 0, kDxy>,   // edge 8
                  Edge<0, +1, +1, kDyz>,   // edge 9
                  Edge<-1, 0, +1, kDxz>,   // edge 10
                  Edge<+1, 0, +1, kDxz>,   // edge 11
                  Edge<0, -1, +1, kDyz>>;  // edge 12

// M * 0.5.
struct HalfMixed {
    static constexpr int kDz = 0;
    static constexpr bool kReadsSums = true;
    template <class V, class Taps>
    TENSORSTEP_ALWAYS_INLINE static V eval(const Taps& t, const StepScalars<V>& s) {
        return t.sum(Mixed{}, s) * lanes::broadcast<V>(kHalf);
    }
};

// The face sum F: the faces in the order of the edges, the mixed sum joining after the first.
using Faces = Sum<Face<0, 0, -1, kDzz>,   // face 1
                  HalfMixed,              // M * 0.5
                  Face<0, +1, 0, kDyy>,   // face 2
                  Face<-1, 0, 0, kDxx>,   // face 3
                  Face<+1, 0, 0, kDxx>,   // face 4
                  Face<0, -1, 0, kDyy>,   // face 5
                  Face<0, 0, +1, kDzz>>;  // face 6

}  // namespace jacobi_terms

struct JacobiStep {
    using Sums = List<jacobi_terms::Szz, jacobi_terms::Mixed, jacobi_terms::Faces>;

    static constexpr bool kSharesXFace = false;

    template <class V, class Taps>
    TENSORSTEP_ALWAYS_INLINE static V value(const Taps& t, const StepScalars<V>& s) {
        using namespace jacobi_terms;
        const V sxx = t.sum(Sxx{}, s), syy = t.sum(Syy{}, s), szz = t.sum(Szz{}, s);
        V den = lanes::broadcast<V>(1.0f) + s.h * ((syy + sxx) + szz);
        const V bound = lanes::broadcast<V>(1e-35f);
        den = lanes::select(lanes::both(lanes::lt(den, bound), lanes::gt(den, -bound)), bound, den);
        const V num = t.sum(Faces{}, s) * s.h + t.template at<kU, 0, 0, 0>();
        return num / den;
    }
};

// The formula of the scheme tagged jacobi::Scheme (stencil_scheme_paths.h).
inline JacobiStep formula_of(jacobi::Scheme) {
    return {};
}

}  // namespace TENSORSTEP_ISA
}  // namespace stencil

#endif
