// Portability macros for the computation code, one prefix for all: GCC and Clang spell these as
// attributes and pragmas, MSVC as declspecs; another compiler gets the plain form.
#ifndef TENSORSTEP_COMMON_COMPILER_H
#define TENSORSTEP_COMMON_COMPILER_H

// TENSORSTEP_ALWAYS_INLINE_LAMBDA asks the same for a lambda, written after its parameter list:
//     [&](int x) TENSORSTEP_ALWAYS_INLINE_LAMBDA { ... }
#if defined(__GNUC__) || defined(__clang__)
#define TENSORSTEP_NOINLINE __attribute__((noinline))
#define TENSORSTEP_ALWAYS_INLINE inline __attribute__((always_inline))
#define TENSORSTEP_ALWAYS_INLINE_LAMBDA __attribute__((always_inline))
#elif defined(_MSC_VER)
#define TENSORSTEP_NOINLINE __declspec(noinline)
#define TENSORSTEP_ALWAYS_INLINE __forceinline
#define TENSORSTEP_ALWAYS_INLINE_LAMBDA
#else
#define TENSORSTEP_NOINLINE
#define TENSORSTEP_ALWAYS_INLINE inline
#define TENSORSTEP_ALWAYS_INLINE_LAMBDA
#endif

// Asks for the loop that follows to be unrolled (its trip count is a small constant).
#if defined(__clang__)
#define TENSORSTEP_UNROLL _Pragma("unroll")
#elif defined(__GNUC__)
#define TENSORSTEP_UNROLL _Pragma("GCC unroll 8")
#else
#define TENSORSTEP_UNROLL
#endif

// Asks for every iteration of the loop that follows to be unrolled, so that the small arrays it
// indexes (the vectors of a lane group, a 3x3 matrix) live in registers rather than in memory.
#if defined(__GNUC__) || defined(__clang__)
#define TENSORSTEP_UNROLL_ALL _Pragma("GCC unroll 16")
#else
#define TENSORSTEP_UNROLL_ALL
#endif

// Asks for the cache line at address p to be brought into the cache, to be written, ahead of
// the stores to it; a hint that changes no value (a plain prefetch where the compiler has no
// spelling for a write, nothing where it has none at all).
#if defined(__GNUC__) || defined(__clang__)
#define TENSORSTEP_PREFETCH_WRITE(p) __builtin_prefetch(p, 1, 3)
#elif defined(_MSC_VER) && (defined(_M_X64) || defined(_M_IX86))
#include <xmmintrin.h>
#define TENSORSTEP_PREFETCH_WRITE(p) _mm_prefetch(reinterpret_cast<const char*>(p), _MM_HINT_T0)
#else
#define TENSORSTEP_PREFETCH_WRITE(p) ((void)(p))
#endif

// The instruction-set role of a translation unit is set by the build, one macro per role:
// TENSORSTEP_ISA_AVX2 for the AVX2 source of each computation (tensorstep_avx2_sources in
// cmake/Avx2.cmake, and likewise the Octave package's Makefile and tensorstep_build), none for the
// baseline sources. It keys the lane namespaces and the code each source holds; what the compiler
// enables (__AVX2__ and the like, which -march=native turns on for every source) keys nothing. A
// source given a role must be compiled with the instructions of that role enabled.
#if defined(TENSORSTEP_ISA_AVX2) && !defined(__AVX2__)
#error "TENSORSTEP_ISA_AVX2 is set but AVX2 is not enabled (-mavx2, /arch:AVX2)"
#endif

#endif
