// The AVX2 path of tensor3_nonneg_step. This file alone is compiled with AVX2 enabled; its border
// voxels take the same formula in scalar single precision.
#include "nonneg_formula.h"
#include "nonneg_step.h"
#include "stencil_driver.h"

#if !defined(__AVX2__)
#error "nonneg_step_avx2.cpp must be compiled with AVX2 enabled"
#endif

namespace nonneg {

void step_avx2(const StencilStepArgs& args) {
    stencil::sweep_runs<stencil::NonnegStep, lanes::F32x8>(args);
}

}  // namespace nonneg
