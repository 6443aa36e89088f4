// Portability macros for the computation code, one prefix for all: GCC and Clang spell these as
// attributes and pragmas, MSVC as declspecs; another compiler gets the plain form.
#ifndef TENSORSTEP_COMMON_COMPILER_H
#define TENSORSTEP_COMMON_COMPILER_H

#if defined(__GNUC__) || defined(__clang__)
#define TENSORSTEP_NOINLINE __attribute__((noinline))
#define TENSORSTEP_ALWAYS_INLINE inline __attribute__((always_inline))
#elif defined(_MSC_VER)
#define TENSORSTEP_NOINLINE __declspec(noinline)
#define TENSORSTEP_ALWAYS_INLINE __forceinline
#else
#define TENSORSTEP_NOINLINE
#define TENSORSTEP_ALWAYS_INLINE inline
#endif

// Asks for the loop that follows to be unrolled (its trip count is a small constant).
#if defined(__clang__)
#define TENSORSTEP_UNROLL _Pragma("unroll")
#elif defined(__GNUC__)
#define TENSORSTEP_UNROLL _Pragma("GCC unroll 8")
#else
#define TENSORSTEP_UNROLL
#endif

#endif
