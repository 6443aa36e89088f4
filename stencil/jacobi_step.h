// The scheme of tensor3_jacobi_step: its tag, its per-voxel function and its code paths, plainest
// first (stencil_scheme.h). The per-voxel function, the plain path and the SSE2 path are built in
// jacobi_step.cpp for the baseline instruction set; each wider lane type has a source of its own
// (jacobi_step_avx2.cpp), the only one built for its instruction set.
#ifndef TENSORSTEP_STENCIL_JACOBI_STEP_H
#define TENSORSTEP_STENCIL_JACOBI_STEP_H

#include "stencil_scheme.h"

namespace jacobi {

// The tag of the scheme; its formula is stencil::JacobiStep (jacobi_formula.h).
struct Scheme {};
using Paths = StencilScheme<Scheme>;

inline constexpr PerVoxelFunction& CalculateDiffusionNewGreyValue =
    Paths::CalculateDiffusionNewGreyValue;
inline constexpr const auto& kPaths = Paths::kPaths;

}  // namespace jacobi

#endif
