// A group of N vectors of one lane type taken as a single lane type of N times its width: every
// operation is the operation of lanes.h applied to each vector in turn. The lanes compute
// exactly what they compute alone; the group only hands the processor N independent chains at
// once, which a formula with long dependent chains (divisions and square roots one after the
// other) needs to keep its units busy.
//
// Loads and broadcasts, which lanes.h declares as function templates, go through LaneIo.
#ifndef TENSORSTEP_COMMON_LANE_GROUP_H
#define TENSORSTEP_COMMON_LANE_GROUP_H

#include "compiler.h"
#include "lanes.h"

namespace lanes {
inline namespace TENSORSTEP_ISA {

template <class V, int N>
struct Group {
    V v[N];
};
template <class M, int N>
struct GroupMask {
    M m[N];
};
template <class V, int N>
struct Width<Group<V, N>> {
    static constexpr int value = N * Width<V>::value;
};

#define TENSORSTEP_GROUP_BINARY(OP)                                                                \
    template <class V, int N>                                                                      \
    TENSORSTEP_ALWAYS_INLINE Group<V, N> operator OP(const Group<V, N>& a, const Group<V, N>& b) { \
        Group<V, N> r;                                                                             \
        TENSORSTEP_UNROLL_ALL for (int i = 0; i < N; ++i) r.v[i] = a.v[i] OP b.v[i];               \
        return r;                                                                                  \
    }
TENSORSTEP_GROUP_BINARY(+)
TENSORSTEP_GROUP_BINARY(-)
TENSORSTEP_GROUP_BINARY(*)
TENSORSTEP_GROUP_BINARY(/)
#undef TENSORSTEP_GROUP_BINARY

#define TENSORSTEP_GROUP_UNARY(NAME, EXPR)                               \
    template <class V, int N>                                            \
    TENSORSTEP_ALWAYS_INLINE Group<V, N> NAME(const Group<V, N>& a) {    \
        Group<V, N> r;                                                   \
        TENSORSTEP_UNROLL_ALL for (int i = 0; i < N; ++i) r.v[i] = EXPR; \
        return r;                                                        \
    }
TENSORSTEP_GROUP_UNARY(operator-, -a.v[i])
TENSORSTEP_GROUP_UNARY(sqrt, sqrt(a.v[i]))
TENSORSTEP_GROUP_UNARY(abs, abs(a.v[i]))
TENSORSTEP_GROUP_UNARY(exp2_int, exp2_int(a.v[i]))
TENSORSTEP_GROUP_UNARY(inverse_pow2_above, inverse_pow2_above(a.v[i]))
#undef TENSORSTEP_GROUP_UNARY

template <class V, int N>
TENSORSTEP_ALWAYS_INLINE Group<V, N> max(const Group<V, N>& a, const Group<V, N>& b) {
    Group<V, N> r;
    TENSORSTEP_UNROLL_ALL for (int i = 0; i < N; ++i) r.v[i] = max(a.v[i], b.v[i]);
    return r;
}
template <class V, int N>
TENSORSTEP_ALWAYS_INLINE auto lt(const Group<V, N>& a, const Group<V, N>& b) {
    GroupMask<decltype(lt(a.v[0], b.v[0])), N> r;
    TENSORSTEP_UNROLL_ALL for (int i = 0; i < N; ++i) r.m[i] = lt(a.v[i], b.v[i]);
    return r;
}
template <class V, int N>
TENSORSTEP_ALWAYS_INLINE auto gt(const Group<V, N>& a, const Group<V, N>& b) {
    GroupMask<decltype(gt(a.v[0], b.v[0])), N> r;
    TENSORSTEP_UNROLL_ALL for (int i = 0; i < N; ++i) r.m[i] = gt(a.v[i], b.v[i]);
    return r;
}
template <class M, class V, int N>
TENSORSTEP_ALWAYS_INLINE Group<V, N> select(const GroupMask<M, N>& m, const Group<V, N>& a,
                                            const Group<V, N>& b) {
    Group<V, N> r;
    TENSORSTEP_UNROLL_ALL for (int i = 0; i < N; ++i) r.v[i] = select(m.m[i], a.v[i], b.v[i]);
    return r;
}
template <class V, int N>
TENSORSTEP_ALWAYS_INLINE void store(float* p, const Group<V, N>& g) {
    TENSORSTEP_UNROLL_ALL for (int i = 0; i < N; ++i) store(p + i * Width<V>::value, g.v[i]);
}

// Loads and broadcasts for every lane type, groups included.
template <class V>
struct LaneIo {
    TENSORSTEP_ALWAYS_INLINE static V load(const float* p) { return lanes::load<V>(p); }
    TENSORSTEP_ALWAYS_INLINE static V broadcast(float x) { return lanes::broadcast<V>(x); }
};
template <class V, int N>
struct LaneIo<Group<V, N>> {
    TENSORSTEP_ALWAYS_INLINE static Group<V, N> load(const float* p) {
        Group<V, N> r;
        TENSORSTEP_UNROLL_ALL for (int i = 0; i < N; ++i) r.v[i] =
            lanes::load<V>(p + i * Width<V>::value);
        return r;
    }
    TENSORSTEP_ALWAYS_INLINE static Group<V, N> broadcast(float x) {
        Group<V, N> r;
        TENSORSTEP_UNROLL_ALL for (int i = 0; i < N; ++i) r.v[i] = lanes::broadcast<V>(x);
        return r;
    }
};

}  // namespace TENSORSTEP_ISA
}  // namespace lanes

#endif
