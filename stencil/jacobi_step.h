// The code paths of tensor3_jacobi_step, plainest first. The per-voxel function, the plain path
// and the SSE2 path are in jacobi_step.cpp, built for the baseline instruction set; each wider lane
// type has a source of its own (jacobi_step_avx2.cpp), the only one built for its instruction set.
#ifndef TENSORSTEP_STENCIL_JACOBI_STEP_H
#define TENSORSTEP_STENCIL_JACOBI_STEP_H

#include "stencil_step.h"

namespace jacobi {

// The per-voxel function of the contract. The plain path calls it for every voxel; the other
// paths evaluate the same formula on runs of lanes.
PerVoxelFunction CalculateDiffusionNewGreyValue;

// What each path computes, a range of rows at a time; all but the AVX2 one in the baseline
// source.
StencilRowsFunction rows_plain;
StencilRowsFunction rows_sse2;
StencilRowsFunction rows_avx2;  // only where processor_offers(Needs::Avx2)

// The paths: each of the above over the whole volume, split between args.threads threads.
StencilStepFunction step_plain;
StencilStepFunction step_sse2;
StencilStepFunction step_avx2;  // only where processor_offers(Needs::Avx2)

inline constexpr Path<StencilStepFunction> kPaths[] = {
    {"plain", &step_plain, Needs::Baseline},
    {"sse2", &step_sse2, Needs::Baseline},
    {"avx2", &step_avx2, Needs::Avx2},
};

}  // namespace jacobi

#endif
