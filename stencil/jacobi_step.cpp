// The per-voxel function of tensor3_jacobi_step and the sweeps built on it: the plain driver, the
// SSE2 lanes and the choice of path at run time. The AVX2 lanes are in jacobi_step_avx2.cpp.
#include "jacobi_formula.h"

#define TENSORSTEP_STENCIL_FORMULA stencil::JacobiStep
#include "step_entry_points.h"
