// One formula, several lane widths: the value types that let the same template code run on a
// scalar `float`, on four SSE2 lanes (`lanes::F32x4`) and, in translation units compiled with
// AVX2 enabled, on eight AVX lanes (`lanes::F32x8`). A new lane type goes here, with its own
// instruction-set guard, and is used by one more source file per computation.
//
// Every operation is the plain IEEE single-precision one, lane by lane, rounded on its own:
// `+ - * /` map to the packed add, subtract, multiply and divide, unary `-` flips the sign bit
// only, and the comparisons are ordered (false when either operand is NaN), exactly as the
// scalar operators. `sqrt` is the correctly rounded square root, `abs` clears the sign bit, `max`
// is the SSE/AVX max (a where a > b, else b), `exp2_int` builds 2^e from the exponent bits of
// an integer-valued e and `inverse_pow2_above` 1 / 2^(e+1) from those of x in [2^e, 2^(e+1)).
// Nothing here fuses, reorders or flushes.
//
// The code lives in a namespace named after the instruction-set role of the translation unit, and
// so must every template or inline function built on it: the AVX2 source of a computation and its
// baseline sources then never share a definition, and the linker cannot hand the baseline path a
// copy that uses AVX instructions. The role comes from the build (TENSORSTEP_ISA_AVX2, set by
// tensorstep_avx2_sources for the AVX2 sources alone; see common/compiler.h), not from what the
// compiler enables: a baseline source compiled with -march=native stays in the sse2 namespace.
#ifndef TENSORSTEP_COMMON_LANES_H
#define TENSORSTEP_COMMON_LANES_H

#include <emmintrin.h>

#include "compiler.h"
#if defined(TENSORSTEP_ISA_AVX2)
#include <immintrin.h>
#endif

#if defined(TENSORSTEP_ISA_AVX2)
#define TENSORSTEP_ISA avx2
#else
#define TENSORSTEP_ISA sse2
#endif

namespace lanes {
inline namespace TENSORSTEP_ISA {

// Number of lanes of a value type.
template <class V>
struct Width;
template <>
struct Width<float> {
    static constexpr int value = 1;
};
template <class V>
constexpr int width = Width<V>::value;

// The scalar lane: a float, with the language's own operators.
template <class V>
inline V load(const float* p);
template <class V>
inline V broadcast(float x);

template <>
inline float load<float>(const float* p) {
    return *p;
}
template <>
inline float broadcast<float>(float x) {
    return x;
}
inline void store(float* p, float v) {
    *p = v;
}
inline bool gt(float a, float b) {
    return a > b;
}
inline bool lt(float a, float b) {
    return a < b;
}
inline float select(bool m, float a, float b) {
    return m ? a : b;
}
// The correctly rounded square root, |v| (the sign bit cleared), and a where a > b, else b (b
// also when either is NaN, as the SSE and AVX max instructions).
inline float sqrt(float v) {
    return _mm_cvtss_f32(_mm_sqrt_ss(_mm_set_ss(v)));
}
inline float abs(float v) {
    return _mm_cvtss_f32(_mm_andnot_ps(_mm_set_ss(-0.0f), _mm_set_ss(v)));
}
inline float max(float a, float b) {
    return a > b ? a : b;
}
// 2^e for an integer-valued e in [-126, 127], built from its exponent bits.
inline float exp2_int(float e) {
    return _mm_cvtss_f32(_mm_castsi128_ps(
        _mm_slli_epi32(_mm_add_epi32(_mm_cvttps_epi32(_mm_set_ss(e)), _mm_set1_epi32(127)), 23)));
}

// 1 / 2^(e+1) for a positive normal x in [2^e, 2^(e+1)) below 2^126, built from the exponent
// bits of x: x times it lies in [0.5, 1), exactly.
inline __m128 inverse_pow2_above_bits(__m128 x) {
    return _mm_castsi128_ps(_mm_sub_epi32(
        _mm_set1_epi32(253 << 23), _mm_and_si128(_mm_castps_si128(x), _mm_set1_epi32(0x7f800000))));
}
inline float inverse_pow2_above(float x) {
    return _mm_cvtss_f32(inverse_pow2_above_bits(_mm_set_ss(x)));
}

// Four SSE2 lanes.
struct F32x4 {
    __m128 v;
};
struct M32x4 {
    __m128 m;
};
template <>
struct Width<F32x4> {
    static constexpr int value = 4;
};

inline F32x4 operator+(F32x4 a, F32x4 b) {
    return {_mm_add_ps(a.v, b.v)};
}
inline F32x4 operator-(F32x4 a, F32x4 b) {
    return {_mm_sub_ps(a.v, b.v)};
}
inline F32x4 operator*(F32x4 a, F32x4 b) {
    return {_mm_mul_ps(a.v, b.v)};
}
inline F32x4 operator/(F32x4 a, F32x4 b) {
    return {_mm_div_ps(a.v, b.v)};
}
inline F32x4 operator-(F32x4 a) {
    return {_mm_xor_ps(a.v, _mm_set1_ps(-0.0f))};
}
inline F32x4& operator+=(F32x4& a, F32x4 b) {
    return a = a + b;
}
template <>
inline F32x4 load<F32x4>(const float* p) {
    return {_mm_loadu_ps(p)};
}
template <>
inline F32x4 broadcast<F32x4>(float x) {
    return {_mm_set1_ps(x)};
}
inline void store(float* p, F32x4 v) {
    _mm_storeu_ps(p, v.v);
}
// A streaming store to p, aligned to 16 bytes: the line is written to memory without being read
// first, and leaves the caches.
inline void stream(float* p, F32x4 v) {
    _mm_stream_ps(p, v.v);
}
inline M32x4 gt(F32x4 a, F32x4 b) {
    return {_mm_cmpgt_ps(a.v, b.v)};
}
inline M32x4 lt(F32x4 a, F32x4 b) {
    return {_mm_cmplt_ps(a.v, b.v)};
}
inline M32x4 operator&(M32x4 a, M32x4 b) {
    return {_mm_and_ps(a.m, b.m)};
}
inline F32x4 select(M32x4 m, F32x4 a, F32x4 b) {
    return {_mm_or_ps(_mm_and_ps(m.m, a.v), _mm_andnot_ps(m.m, b.v))};
}
inline F32x4 sqrt(F32x4 v) {
    return {_mm_sqrt_ps(v.v)};
}
inline F32x4 abs(F32x4 v) {
    return {_mm_andnot_ps(_mm_set1_ps(-0.0f), v.v)};
}
inline F32x4 max(F32x4 a, F32x4 b) {
    return {_mm_max_ps(a.v, b.v)};
}
inline F32x4 exp2_int(F32x4 e) {
    return {_mm_castsi128_ps(
        _mm_slli_epi32(_mm_add_epi32(_mm_cvttps_epi32(e.v), _mm_set1_epi32(127)), 23))};
}

inline F32x4 inverse_pow2_above(F32x4 x) {
    return {inverse_pow2_above_bits(x.v)};
}

// Eight AVX lanes, in the AVX2 sources alone (AVX would be enough for most operations, but the
// namespace, and so the path, is the AVX2 one).
#if defined(TENSORSTEP_ISA_AVX2)
struct F32x8 {
    __m256 v;
};
struct M32x8 {
    __m256 m;
};
template <>
struct Width<F32x8> {
    static constexpr int value = 8;
};

inline F32x8 operator+(F32x8 a, F32x8 b) {
    return {_mm256_add_ps(a.v, b.v)};
}
inline F32x8 operator-(F32x8 a, F32x8 b) {
    return {_mm256_sub_ps(a.v, b.v)};
}
inline F32x8 operator*(F32x8 a, F32x8 b) {
    return {_mm256_mul_ps(a.v, b.v)};
}
inline F32x8 operator/(F32x8 a, F32x8 b) {
    return {_mm256_div_ps(a.v, b.v)};
}
inline F32x8 operator-(F32x8 a) {
    return {_mm256_xor_ps(a.v, _mm256_set1_ps(-0.0f))};
}
inline F32x8& operator+=(F32x8& a, F32x8 b) {
    return a = a + b;
}
template <>
inline F32x8 load<F32x8>(const float* p) {
    return {_mm256_loadu_ps(p)};
}
template <>
inline F32x8 broadcast<F32x8>(float x) {
    return {_mm256_set1_ps(x)};
}
inline void store(float* p, F32x8 v) {
    _mm256_storeu_ps(p, v.v);
}
// p aligned to 32 bytes.
inline void stream(float* p, F32x8 v) {
    _mm256_stream_ps(p, v.v);
}
inline M32x8 gt(F32x8 a, F32x8 b) {
    return {_mm256_cmp_ps(a.v, b.v, _CMP_GT_OQ)};
}
inline M32x8 lt(F32x8 a, F32x8 b) {
    return {_mm256_cmp_ps(a.v, b.v, _CMP_LT_OQ)};
}
inline M32x8 operator&(M32x8 a, M32x8 b) {
    return {_mm256_and_ps(a.m, b.m)};
}
inline F32x8 select(M32x8 m, F32x8 a, F32x8 b) {
    return {_mm256_blendv_ps(b.v, a.v, m.m)};
}
inline F32x8 sqrt(F32x8 v) {
    return {_mm256_sqrt_ps(v.v)};
}
inline F32x8 abs(F32x8 v) {
    return {_mm256_andnot_ps(_mm256_set1_ps(-0.0f), v.v)};
}
inline F32x8 max(F32x8 a, F32x8 b) {
    return {_mm256_max_ps(a.v, b.v)};
}
inline F32x8 exp2_int(F32x8 e) {
    return {_mm256_castsi256_ps(
        _mm256_slli_epi32(_mm256_add_epi32(_mm256_cvttps_epi32(e.v), _mm256_set1_epi32(127)), 23))};
}
inline F32x8 inverse_pow2_above(F32x8 x) {
    return {_mm256_castsi256_ps(_mm256_sub_epi32(
        _mm256_set1_epi32(253 << 23),
        _mm256_and_si256(_mm256_castps_si256(x.v), _mm256_set1_epi32(0x7f800000))))};
}
#endif

// Hands v to the compiler as a value in a register and takes it back, unchanged: an empty
// statement that changes no value and emits no instruction, but that the compiler cannot look
// through, so it cannot regroup the work on either side of it (with MSVC, which has no such
// statement, it does nothing).
#if defined(__GNUC__) || defined(__clang__)
inline void in_register(float& v) {
    __asm__("" : "+x"(v));
}
inline void in_register(F32x4& v) {
    __asm__("" : "+x"(v.v));
}
#if defined(TENSORSTEP_ISA_AVX2)
inline void in_register(F32x8& v) {
    __asm__("" : "+x"(v.v));
}
#endif
#else
template <class V>
inline void in_register(V&) {}
#endif

// a where a > b, else b (b also when either is NaN): the semantics of the SSE and AVX max
// instructions, one instruction for what would otherwise be a compare and a select.
inline float greater_or_second(float a, float b) {
    return a > b ? a : b;
}
inline F32x4 greater_or_second(F32x4 a, F32x4 b) {
    return {_mm_max_ps(a.v, b.v)};
}
#if defined(TENSORSTEP_ISA_AVX2)
inline F32x8 greater_or_second(F32x8 a, F32x8 b) {
    return {_mm256_max_ps(a.v, b.v)};
}
#endif

// Both conditions, lane by lane.
inline bool both(bool a, bool b) {
    return a && b;
}
inline M32x4 both(M32x4 a, M32x4 b) {
    return a & b;
}
#if defined(TENSORSTEP_ISA_AVX2)
inline M32x8 both(M32x8 a, M32x8 b) {
    return a & b;
}
#endif

}  // namespace TENSORSTEP_ISA
}  // namespace lanes

#endif
