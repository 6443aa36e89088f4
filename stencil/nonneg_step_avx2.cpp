// The AVX2 sweep of tensor3_nonneg_step. This file alone is compiled with AVX2 enabled; its
// border voxels take the same formula in scalar single precision.
#include "nonneg_formula.h"

#if !defined(__AVX2__)
#error "nonneg_step_avx2.cpp must be compiled with AVX2 enabled"
#endif

void stencil_sweep_avx2(const float* u, const float* Dxx, const float* Dyy, const float* Dzz,
                        const float* Dxy, const float* Dxz, const float* Dyz, float dt,
                        const VolumeDims* dims, float* out) {
    stencil::sweep_runs<stencil::NonnegStep, lanes::F32x8>({{u, Dxx, Dyy, Dzz, Dxy, Dxz, Dyz}}, dt,
                                                           dims, out);
}
