// The rows of the AVX2 path of tensor3_nonneg_step. This file alone is compiled with AVX2 enabled;
// its border voxels take the same formula in scalar single precision. Its threads are started by
// the baseline code (nonneg_step.cpp).
#include "nonneg_formula.h"
#include "nonneg_step.h"
#include "stencil_scheme_paths.h"

#if !defined(TENSORSTEP_ISA_AVX2)
#error "nonneg_step_avx2.cpp is an AVX2 source: compile it with TENSORSTEP_ISA_AVX2 and -mavx2"
#endif

template void StencilScheme<nonneg::Scheme>::rows_avx2(const StencilStepArgs&, int64_t, int64_t);
