// The scalar and SSE2 paths, and the choice of path at run time. This translation unit is built
// for the baseline instruction set, so it runs on every x86-64 processor.
#include "cpu_features.h"
#include "tensorconv3_step.h"
#include "update_sweep.h"

void tensorconv3_step_scalar(float* u, const float* Dxx, const float* Dxy, const float* Dxz,
                             const float* Dyy, const float* Dyz, const float* Dzz, const float* Kx,
                             const float* Ky, const float* Kz, const float* Kxx, const float* Kyy,
                             const float* Kzz, const float* Kxy, const float* Kxz, const float* Kyz,
                             float dt, const VolumeDims* dims) {
    using namespace tensorconv3;
    sweep<Path<float, float, float, 1>>(u, Tensor{Dxx, Dxy, Dxz, Dyy, Dyz, Dzz}, Kx, Ky, Kz, Kxx,
                                        Kyy, Kzz, Kxy, Kxz, Kyz, dt, dims);
}

void tensorconv3_step_sse2(float* u, const float* Dxx, const float* Dxy, const float* Dxz,
                           const float* Dyy, const float* Dyz, const float* Dzz, const float* Kx,
                           const float* Ky, const float* Kz, const float* Kxx, const float* Kyy,
                           const float* Kzz, const float* Kxy, const float* Kxz, const float* Kyz,
                           float dt, const VolumeDims* dims) {
    using namespace tensorconv3;
    using lanes::F32x4;
    sweep<Path<F32x4, F32x4, F32x4, 2>>(u, Tensor{Dxx, Dxy, Dxz, Dyy, Dyz, Dzz}, Kx, Ky, Kz, Kxx,
                                        Kyy, Kzz, Kxy, Kxz, Kyz, dt, dims);
}

void tensorconv3_step(float* u, const float* Dxx, const float* Dxy, const float* Dxz,
                      const float* Dyy, const float* Dyz, const float* Dzz, const float* Kx,
                      const float* Ky, const float* Kz, const float* Kxx, const float* Kyy,
                      const float* Kzz, const float* Kxy, const float* Kxz, const float* Kyz,
                      float dt, const VolumeDims* dims) {
    if (cpu_has_avx2())
        tensorconv3_step_avx2(u, Dxx, Dxy, Dxz, Dyy, Dyz, Dzz, Kx, Ky, Kz, Kxx, Kyy, Kzz, Kxy, Kxz,
                              Kyz, dt, dims);
    else
        tensorconv3_step_sse2(u, Dxx, Dxy, Dxz, Dyy, Dyz, Dzz, Kx, Ky, Kz, Kxx, Kyy, Kzz, Kxy, Kxz,
                              Kyz, dt, dims);
}
