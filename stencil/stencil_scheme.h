// The per-voxel function and the code paths of one stencil scheme, written once for both schemes.
//
// A scheme is named by a tag type outside the instruction-set namespaces (nonneg::Scheme,
// jacobi::Scheme); each source that defines its functions finds the scheme's formula through
// stencil::formula_of(tag), declared in the formula's header inside the instruction-set namespace
// of that source. So the baseline source and the AVX2 source each instantiate only their own
// functions (stencil_scheme_paths.h), and no definition is shared between code built for
// different instruction sets.
#ifndef TENSORSTEP_STENCIL_STENCIL_SCHEME_H
#define TENSORSTEP_STENCIL_STENCIL_SCHEME_H

#include <cstdint>

#include "paths.h"
#include "stencil_step.h"

template <class Tag>
struct StencilScheme {
    // The per-voxel function of the contract. The plain path calls it for every voxel; the other
    // paths evaluate the same formula on runs of lanes.
    static PerVoxelFunction CalculateDiffusionNewGreyValue;

    // What each path computes, a range of rows at a time: the first two in the baseline source,
    // the AVX2 one in the source built for AVX2.
    static StencilRowsFunction rows_plain;
    static StencilRowsFunction rows_sse2;
    static StencilRowsFunction rows_avx2;  // only where processor_offers(Needs::Avx2)

    // The paths: each of the above over the whole volume, split between args.threads threads
    // (in the baseline source).
    static StencilStepFunction step_plain;
    static StencilStepFunction step_sse2;
    static StencilStepFunction step_avx2;  // only where processor_offers(Needs::Avx2)

    // Plainest first.
    static constexpr Path<StencilStepFunction> kPaths[] = {
        {"plain", &step_plain, Needs::Baseline},
        {"sse2", &step_sse2, Needs::Baseline},
        {"avx2", &step_avx2, Needs::Avx2},
    };
};

#endif
