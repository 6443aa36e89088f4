// The per-voxel function of tensor3_nonneg_step and the sweeps built on it: the plain driver,
// the SSE2 lanes and the choice of path at run time. The AVX2 lanes are in nonneg_step_avx2.cpp.
#include "cpu_features.h"
#include "nonneg_formula.h"

float CalculateDiffusionNewGreyValue(const float* u, const float* Dxx, const float* Dyy,
                                     const float* Dzz, const float* Dxy, const float* Dxz,
                                     const float* Dyz, float dt, int32_t x, int32_t y, int32_t z,
                                     int32_t xm, int32_t ym, int32_t zm, int32_t xp, int32_t yp,
                                     int32_t zp, const VolumeDims* dims) {
    return stencil::voxel_value<stencil::NonnegStep>({{u, Dxx, Dyy, Dzz, Dxy, Dxz, Dyz}}, dt, x, y,
                                                     z, xm, ym, zm, xp, yp, zp, dims);
}

void stencil_sweep_scalar(const float* u, const float* Dxx, const float* Dyy, const float* Dzz,
                          const float* Dxy, const float* Dxz, const float* Dyz, float dt,
                          const VolumeDims* dims, float* out) {
    stencil::sweep_points({{u, Dxx, Dyy, Dzz, Dxy, Dxz, Dyz}}, dt, dims, out);
}

void stencil_sweep_sse2(const float* u, const float* Dxx, const float* Dyy, const float* Dzz,
                        const float* Dxy, const float* Dxz, const float* Dyz, float dt,
                        const VolumeDims* dims, float* out) {
    stencil::sweep_runs<stencil::NonnegStep, lanes::F32x4>({{u, Dxx, Dyy, Dzz, Dxy, Dxz, Dyz}}, dt,
                                                           dims, out);
}

void stencil_sweep(const float* u, const float* Dxx, const float* Dyy, const float* Dzz,
                   const float* Dxy, const float* Dxz, const float* Dyz, float dt,
                   const VolumeDims* dims, float* out) {
    if (cpu_has_avx2())
        stencil_sweep_avx2(u, Dxx, Dyy, Dzz, Dxy, Dxz, Dyz, dt, dims, out);
    else
        stencil_sweep_sse2(u, Dxx, Dyy, Dzz, Dxy, Dxz, Dyz, dt, dims, out);
}
