// The entry points of one stencil plug-in, defined from its formula. A per-voxel source includes
// this header once, after naming its formula as the macro TENSORSTEP_STENCIL_FORMULA:
//   - built for the baseline instruction set, it defines CalculateDiffusionNewGreyValue, the
//     plain and SSE2 sweeps and the choice of sweep at run time;
//   - built with AVX2 enabled, it defines the AVX2 sweep alone.
// Every function of stencil_sweep.h is so defined exactly once per plug-in.
#ifndef TENSORSTEP_STENCIL_STEP_ENTRY_POINTS_H
#define TENSORSTEP_STENCIL_STEP_ENTRY_POINTS_H

#include "cpu_features.h"
#include "stencil_driver.h"
#include "stencil_sweep.h"

#if !defined(TENSORSTEP_STENCIL_FORMULA)
#error "name the plug-in's formula as TENSORSTEP_STENCIL_FORMULA before including this header"
#endif

#if defined(__AVX2__)

void stencil_sweep_avx2(const float* u, const float* Dxx, const float* Dyy, const float* Dzz,
                        const float* Dxy, const float* Dxz, const float* Dyz, float dt,
                        const VolumeDims* dims, float* out) {
    stencil::sweep_runs<TENSORSTEP_STENCIL_FORMULA, lanes::F32x8>(
        {{u, Dxx, Dyy, Dzz, Dxy, Dxz, Dyz}}, dt, dims, out);
}

#else

float CalculateDiffusionNewGreyValue(const float* u, const float* Dxx, const float* Dyy,
                                     const float* Dzz, const float* Dxy, const float* Dxz,
                                     const float* Dyz, float dt, int32_t x, int32_t y, int32_t z,
                                     int32_t xm, int32_t ym, int32_t zm, int32_t xp, int32_t yp,
                                     int32_t zp, const VolumeDims* dims) {
    return stencil::voxel_value<TENSORSTEP_STENCIL_FORMULA>({{u, Dxx, Dyy, Dzz, Dxy, Dxz, Dyz}}, dt,
                                                            x, y, z, xm, ym, zm, xp, yp, zp, dims);
}

void stencil_sweep_scalar(const float* u, const float* Dxx, const float* Dyy, const float* Dzz,
                          const float* Dxy, const float* Dxz, const float* Dyz, float dt,
                          const VolumeDims* dims, float* out) {
    stencil::sweep_points({{u, Dxx, Dyy, Dzz, Dxy, Dxz, Dyz}}, dt, dims, out);
}

void stencil_sweep_sse2(const float* u, const float* Dxx, const float* Dyy, const float* Dzz,
                        const float* Dxy, const float* Dxz, const float* Dyz, float dt,
                        const VolumeDims* dims, float* out) {
    stencil::sweep_runs<TENSORSTEP_STENCIL_FORMULA, lanes::F32x4>(
        {{u, Dxx, Dyy, Dzz, Dxy, Dxz, Dyz}}, dt, dims, out);
}

void stencil_sweep(const float* u, const float* Dxx, const float* Dyy, const float* Dzz,
                   const float* Dxy, const float* Dxz, const float* Dyz, float dt,
                   const VolumeDims* dims, float* out) {
    if (cpu_has_avx2())
        stencil_sweep_avx2(u, Dxx, Dyy, Dzz, Dxy, Dxz, Dyz, dt, dims, out);
    else
        stencil_sweep_sse2(u, Dxx, Dyy, Dzz, Dxy, Dxz, Dyz, dt, dims, out);
}

#endif

#endif
