// The AVX2 sweep of tensor3_nonneg_step. This file alone is compiled with AVX2 enabled; its
// border voxels take the same formula in scalar single precision.
#include "nonneg_formula.h"

#if !defined(__AVX2__)
#error "nonneg_step_avx2.cpp must be compiled with AVX2 enabled"
#endif

#define TENSORSTEP_STENCIL_FORMULA stencil::NonnegStep
#include "step_entry_points.h"
