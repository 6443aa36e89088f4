// What the two stencil formulas are written with, once for every lane type.
//
// A formula is a struct with
//     template <class V, class Taps> static V value(const Taps& t, const StepScalars<V>& s);
// that returns the new value of the voxel or voxels that t stands for. It reads samples through
// t.at<S, dx, dy, dz>() (S a Component, or kU) and their absolute values through
// t.abs_at<S, dx, dy, dz>(), and writes each of its long sums as a Sum of named terms, in the
// order they are added, which it evaluates through t.sum(Sum{}, s).
//
// A term is a struct with
//     static constexpr int kDz;  // the plane it reads besides plane z: -1, 0 or +1
//     template <class V, class Taps> static V eval(const Taps& t, const StepScalars<V>& s);
// and, when it reads a sum through t.sum(), `static constexpr bool kReadsSums = true`. The
// formula lists the sums whose terms read other planes as `using Sums = List<...>`: the fast
// driver computes those terms, or the prefixes of those sums, ahead, in a pass over the rows of
// planes z-1 and z, or of planes z and z+1, and reads them back when it adds up the sums
// (stencil_driver.h). The plain per-voxel function computes every term in place. Either way
// each sum adds the same values in the same order.
#ifndef TENSORSTEP_STENCIL_STENCIL_FORMULA_H
#define TENSORSTEP_STENCIL_STENCIL_FORMULA_H

#include "compiler.h"
#include "lanes.h"
#include "tensor_field.h"

namespace stencil {
inline namespace TENSORSTEP_ISA {

// The samples a formula reads: the tensor components by their Component value, and u after them.
constexpr int kU = kComponents;
constexpr int kSampleVolumes = kComponents + 1;

// The constants of both stencils.
constexpr float kHalf = 0.5f;
constexpr float kQuarter = 0.25f;

// dt and the two fractions of it that the weights use, each a single product formed once.
template <class V>
struct StepScalars {
    V dt;
    V h;  // 0.5 * dt
    V q;  // dt * 0.25
};
template <class V>
TENSORSTEP_ALWAYS_INLINE StepScalars<V> step_scalars(float dt) {
    const V d = lanes::broadcast<V>(dt);
    return {d, lanes::broadcast<V>(kHalf) * d, d * lanes::broadcast<V>(kQuarter)};
}

// |v| as the stencils define it: v where v > -v, else -v (the exact negation). A zero or a NaN
// thus comes back with its sign flipped: |+0| is -0.
template <class V>
TENSORSTEP_ALWAYS_INLINE V abs_rule(V v) {
    return lanes::greater_or_second(v, -v);
}

// A sum of terms added left to right: ((T1 + T2) + T3) + ...
template <class... Terms>
struct Sum {};

// A list of types.
template <class... T>
struct List {};

// Terms that several formulas use.

// One sample: S at the offset.
template <int S, int DX, int DY, int DZ>
struct Sample {
    static constexpr int kDz = DZ;
    template <class V, class Taps>
    TENSORSTEP_ALWAYS_INLINE static V eval(const Taps& t, const StepScalars<V>&) {
        return t.template at<S, DX, DY, DZ>();
    }
};

// S(c) + S(c).
template <int S>
struct Twice {
    static constexpr int kDz = 0;
    template <class V, class Taps>
    TENSORSTEP_ALWAYS_INLINE static V eval(const Taps& t, const StepScalars<V>&) {
        const V c = t.template at<S, 0, 0, 0>();
        return c + c;
    }
};

// +0, the start of a sum that must not take the sign of its first term's zero.
struct Zero {
    static constexpr int kDz = 0;
    template <class V, class Taps>
    TENSORSTEP_ALWAYS_INLINE static V eval(const Taps&, const StepScalars<V>&) {
        return lanes::broadcast<V>(0.0f);
    }
};

}  // namespace TENSORSTEP_ISA
}  // namespace stencil

#endif
