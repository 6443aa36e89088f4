// Every operation of lanes.h and lane_group.h on one lane type against the plain `float`
// operation, on each value of a list of ordinary and unusual ones (signed zeros, subnormals,
// +-Inf, NaN) and on every pair of them: lane_failures<V>() lists what differs, empty when
// nothing does. Bits are compared by the rule of float_bits.h.
//
// Built once per instruction set (the AVX2 types in a source compiled for AVX2), so it lives in
// the instruction-set namespace of lanes.h, as every template built on the lane types must.
#ifndef TENSORSTEP_TESTS_COMMON_LANE_OPS_CHECK_H
#define TENSORSTEP_TESTS_COMMON_LANE_OPS_CHECK_H

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

#include "float_bits.h"
#include "lane_group.h"
#include "lanes.h"

namespace lane_check {
inline namespace TENSORSTEP_ISA {

template <class V>
struct IsGroup : std::false_type {};
template <class V, int N>
struct IsGroup<lanes::Group<V, N>> : std::true_type {};

inline float from_bits(uint32_t b) {
    float v;
    std::memcpy(&v, &b, sizeof v);
    return v;
}

// Ordinary values of both signs and several magnitudes, then the unusual ones.
inline std::vector<float> check_values() {
    const float inf = std::numeric_limits<float>::infinity();
    return {1.0f,
            -1.0f,
            1.5f,
            -2.75f,
            3.0f,
            0.1f,
            -7.125e-3f,
            6.5e4f,
            -1.0e-30f,
            1.0e30f,
            0.0f,
            -0.0f,
            std::numeric_limits<float>::denorm_min(),
            -std::numeric_limits<float>::denorm_min(),
            from_bits(0x007fffffu),  // the largest subnormal
            from_bits(0x80400000u),
            std::numeric_limits<float>::min(),
            std::numeric_limits<float>::max(),
            -std::numeric_limits<float>::max(),
            inf,
            -inf,
            std::numeric_limits<float>::quiet_NaN(),
            from_bits(0xffc00001u)};  // a NaN with the sign set and a payload
}

// The first operand and the second of every pair of values, padded with the last pair to whole
// groups of the widest lane type.
struct Operands {
    std::vector<float> a, b;
};
inline Operands pairs(const std::vector<float>& v, size_t multiple) {
    Operands o;
    for (float x : v)
        for (float y : v) {
            o.a.push_back(x);
            o.b.push_back(y);
        }
    while (o.a.size() % multiple != 0) {
        o.a.push_back(o.a.back());
        o.b.push_back(o.b.back());
    }
    return o;
}

inline std::string mismatch(const char* what, size_t i, float a, float b, float got, float want) {
    char text[200];
    std::snprintf(text, sizeof text,
                  "%s at %zu, a = %.9g (0x%08x), b = %.9g (0x%08x): got %.9g "
                  "(0x%08x), want %.9g (0x%08x)",
                  what, i, a, bits_of(a), b, bits_of(b), got, bits_of(got), want, bits_of(want));
    return text;
}

// Applies op (lanes in, lanes out) to the operands W lanes at a time and compares each lane with
// ref on the same floats.
template <class V, class Op, class Ref>
void check(std::vector<std::string>& failures, const char* what, const Operands& o, Op op,
           Ref ref) {
    constexpr int W = lanes::width<V>;
    std::vector<float> out(o.a.size());
    for (size_t i = 0; i < o.a.size(); i += W) {
        const V a = lanes::LaneIo<V>::load(o.a.data() + i);
        const V b = lanes::LaneIo<V>::load(o.b.data() + i);
        lanes::store(out.data() + i, op(a, b));
    }
    for (size_t i = 0; i < out.size(); ++i) {
        const float want = ref(o.a[i], o.b[i]);
        if (!same_value(out[i], want)) {
            failures.push_back(mismatch(what, i, o.a[i], o.b[i], out[i], want));
            return;
        }
    }
}

template <class V>
std::vector<std::string> lane_failures() {
    constexpr size_t kWidest = 16;
    static_assert(kWidest % lanes::width<V> == 0, "whole vectors");
    std::vector<std::string> f;
    const Operands o = pairs(check_values(), kWidest);
    using Io = lanes::LaneIo<V>;
    const V one = Io::broadcast(1.0f), zero = Io::broadcast(0.0f);
    const auto as_value = [&](auto m) { return lanes::select(m, one, zero); };

    check<V>(
        f, "load, store", o, [](V a, V) { return a; }, [](float a, float) { return a; });
    check<V>(
        f, "broadcast", o, [](V, V) { return Io::broadcast(-0x1p-140f); },
        [](float, float) { return -0x1p-140f; });
    check<V>(
        f, "a + b", o, [](V a, V b) { return a + b; }, [](float a, float b) { return a + b; });
    check<V>(
        f, "a - b", o, [](V a, V b) { return a - b; }, [](float a, float b) { return a - b; });
    check<V>(
        f, "a * b", o, [](V a, V b) { return a * b; }, [](float a, float b) { return a * b; });
    check<V>(
        f, "a / b", o, [](V a, V b) { return a / b; }, [](float a, float b) { return a / b; });
    check<V>(
        f, "-a", o, [](V a, V) { return -a; },
        [](float a, float) { return from_bits(bits_of(a) ^ 0x80000000u); });
    check<V>(
        f, "sqrt(a)", o, [](V a, V) { return lanes::sqrt(a); },
        [](float a, float) { return std::sqrt(a); });
    check<V>(
        f, "abs(a)", o, [](V a, V) { return lanes::abs(a); },
        [](float a, float) { return from_bits(bits_of(a) & 0x7fffffffu); });
    check<V>(
        f, "max(a, b)", o, [](V a, V b) { return lanes::max(a, b); },
        [](float a, float b) { return a > b ? a : b; });
    check<V>(
        f, "lt(a, b)", o, [&](V a, V b) { return as_value(lanes::lt(a, b)); },
        [](float a, float b) { return a < b ? 1.0f : 0.0f; });
    check<V>(
        f, "gt(a, b)", o, [&](V a, V b) { return as_value(lanes::gt(a, b)); },
        [](float a, float b) { return a > b ? 1.0f : 0.0f; });
    check<V>(
        f, "select(lt(a, b), a, b)", o,
        [](V a, V b) { return lanes::select(lanes::lt(a, b), a, b); },
        [](float a, float b) { return a < b ? a : b; });
    check<V>(
        f, "select(gt(a, b), a, b)", o,
        [](V a, V b) { return lanes::select(lanes::gt(a, b), a, b); },
        [](float a, float b) { return a > b ? a : b; });

    // exp2_int takes integer-valued exponents in [-126, 127].
    std::vector<float> exponents;
    for (int e = -126; e <= 127; ++e) exponents.push_back(static_cast<float>(e));
    exponents.push_back(-0.0f);
    Operands e{exponents, exponents};
    while (e.a.size() % kWidest != 0) e.a.push_back(0.0f), e.b.push_back(0.0f);
    check<V>(
        f, "exp2_int(e)", e, [](V a, V) { return lanes::exp2_int(a); },
        [](float a, float) { return std::ldexp(1.0f, static_cast<int>(a)); });

    // inverse_pow2_above takes positive normal values below 2^126: the ends of each binade and
    // values within it, from the smallest normal to the largest allowed.
    std::vector<float> normals;
    for (int e = -126; e <= 125; ++e)
        for (float m : {1.0f, 1.25f, 1.7f, 2.0f - 0x1p-23f}) normals.push_back(std::ldexp(m, e));
    Operands n{normals, normals};
    while (n.a.size() % kWidest != 0) n.a.push_back(1.0f), n.b.push_back(1.0f);
    check<V>(
        f, "inverse_pow2_above(a)", n, [](V a, V) { return lanes::inverse_pow2_above(a); },
        [](float a, float) { return std::ldexp(1.0f, -std::ilogb(a) - 1); });

    if constexpr (!IsGroup<V>::value) {
        check<V>(
            f, "a += b", o, [](V a, V b) { return a += b; },
            [](float a, float b) { return a + b; });
        check<V>(
            f, "greater_or_second(a, b)", o,
            [](V a, V b) { return lanes::greater_or_second(a, b); },
            [](float a, float b) { return a > b ? a : b; });
        check<V>(
            f, "both(lt(a, b), gt(a, 0))", o,
            [&](V a, V b) { return as_value(lanes::both(lanes::lt(a, b), lanes::gt(a, zero))); },
            [](float a, float b) { return a < b && a > 0.0f ? 1.0f : 0.0f; });
        check<V>(
            f, "in_register(a)", o,
            [](V a, V) {
                lanes::in_register(a);
                return a;
            },
            [](float a, float) { return a; });
    }
    return f;
}

}  // namespace TENSORSTEP_ISA
}  // namespace lane_check

#endif
