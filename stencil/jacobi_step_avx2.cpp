// The AVX2 path of tensor3_jacobi_step. This file alone is compiled with AVX2 enabled; its border
// voxels take the same formula in scalar single precision.
#include "jacobi_formula.h"
#include "jacobi_step.h"
#include "stencil_driver.h"

#if !defined(__AVX2__)
#error "jacobi_step_avx2.cpp must be compiled with AVX2 enabled"
#endif

namespace jacobi {

void step_avx2(const StencilStepArgs& args) {
    stencil::sweep_runs<stencil::JacobiStep, lanes::F32x8>(args);
}

}  // namespace jacobi
