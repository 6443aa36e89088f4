// The per-voxel function of tensor3_jacobi_step and its paths for the baseline instruction set: the
// plain driver and the SSE2 lanes, and the split of every path between threads. The AVX2 lanes
// are in jacobi_step_avx2.cpp.
#include "jacobi_step.h"

#include "jacobi_formula.h"
#include "stencil_scheme_paths.h"

template struct StencilScheme<jacobi::Scheme>;
