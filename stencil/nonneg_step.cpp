// The per-voxel function of tensor3_nonneg_step and its paths for the baseline instruction set: the
// plain driver and the SSE2 lanes, and the split of every path between threads. The AVX2 lanes
// are in nonneg_step_avx2.cpp.
#include "nonneg_step.h"

#include "nonneg_formula.h"
#include "stencil_scheme_paths.h"

template struct StencilScheme<nonneg::Scheme>;
