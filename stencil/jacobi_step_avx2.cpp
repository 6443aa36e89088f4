// The AVX2 sweep of tensor3_jacobi_step. This file alone is compiled with AVX2 enabled; its
// border voxels take the same formula in scalar single precision.
#include "jacobi_formula.h"

#if !defined(__AVX2__)
#error "jacobi_step_avx2.cpp must be compiled with AVX2 enabled"
#endif

#define TENSORSTEP_STENCIL_FORMULA stencil::JacobiStep
#include "step_entry_points.h"
