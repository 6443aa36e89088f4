// The definitions of StencilScheme's functions from the scheme's formula. The baseline source of
// a scheme includes this header after its formula and instantiates StencilScheme<Tag> (the
// per-voxel function, the plain and SSE2 rows, the three steps with their threads); the AVX2
// source defines the AVX2 rows alone (TENSORSTEP_STENCIL_AVX2_ROWS below).
#ifndef TENSORSTEP_STENCIL_STENCIL_SCHEME_PATHS_H
#define TENSORSTEP_STENCIL_STENCIL_SCHEME_PATHS_H

#include <cstdint>

#include "stencil_driver.h"
#include "stencil_scheme.h"

#if !defined(TENSORSTEP_ISA_AVX2)
#include "stencil_threads.h"

// The documented per-voxel contract, kept as a function of its own: it is what the plain path
// calls for every voxel, the reference the other paths are held to. It only maps the contract's
// diagonal-first pointers onto the samples of the formula.
template <class Tag>
float StencilScheme<Tag>::CalculateDiffusionNewGreyValue(
    const float* u, const float* Dxx, const float* Dyy, const float* Dzz, const float* Dxy,
    const float* Dxz, const float* Dyz, float dt, int32_t x, int32_t y, int32_t z, int32_t xm,
    int32_t ym, int32_t zm, int32_t xp, int32_t yp, int32_t zp, const VolumeDims* dims) {
    using Formula = decltype(stencil::formula_of(Tag{}));
    const TensorField D{Dxx, Dxy, Dxz, Dyy, Dyz, Dzz};
    return stencil::voxel_value<Formula>(stencil::samples_of(u, D), dt, x, y, z, xm, ym, zm, xp, yp,
                                         zp, dims);
}

template <class Tag>
void StencilScheme<Tag>::rows_plain(const StencilStepArgs& args, int64_t first_row,
                                    int64_t end_row) {
    stencil::sweep_points(args, &CalculateDiffusionNewGreyValue, first_row, end_row);
}

template <class Tag>
void StencilScheme<Tag>::rows_sse2(const StencilStepArgs& args, int64_t first_row,
                                   int64_t end_row) {
    using Formula = decltype(stencil::formula_of(Tag{}));
    stencil::sweep_runs<Formula, lanes::F32x4>(args, first_row, end_row);
}

// The paths: their rows, split between the threads here, in the baseline code.
template <class Tag>
void StencilScheme<Tag>::step_plain(const StencilStepArgs& args) {
    stencil_threads::split_rows(args, &rows_plain);
}
template <class Tag>
void StencilScheme<Tag>::step_sse2(const StencilStepArgs& args) {
    stencil_threads::split_rows(args, &rows_sse2);
}
template <class Tag>
void StencilScheme<Tag>::step_avx2(const StencilStepArgs& args) {
    stencil_threads::split_rows(args, &rows_avx2);
}

#else

template <class Tag>
void StencilScheme<Tag>::rows_avx2(const StencilStepArgs& args, int64_t first_row,
                                   int64_t end_row) {
    using Formula = decltype(stencil::formula_of(Tag{}));
    stencil::sweep_runs<Formula, lanes::F32x8>(args, first_row, end_row);
}

#endif

#endif
