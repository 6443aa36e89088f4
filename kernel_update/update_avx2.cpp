// The AVX2 path. Only this translation unit is built with AVX2 enabled; it is entered only after
// cpu_has_avx2() has said yes.
#include "tensorconv3_step.h"
#include "update_sweep.h"

void tensorconv3_step_avx2(float* u, const float* Dxx, const float* Dxy, const float* Dxz,
                           const float* Dyy, const float* Dyz, const float* Dzz, const float* Kx,
                           const float* Ky, const float* Kz, const float* Kxx, const float* Kyy,
                           const float* Kzz, const float* Kxy, const float* Kxz, const float* Kyz,
                           float dt, const VolumeDims* dims) {
    using namespace tensorconv3;
    using lanes::F32x8;
    sweep<Path<F32x8, F32x8, F32x8, 4>>(u, Tensor{Dxx, Dxy, Dxz, Dyy, Dyz, Dzz}, Kx, Ky, Kz, Kxx,
                                        Kyy, Kzz, Kxy, Kxz, Kyz, dt, dims);
}
