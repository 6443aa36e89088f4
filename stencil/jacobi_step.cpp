// The per-voxel function of tensor3_jacobi_step and its paths for the baseline instruction set: the
// plain driver and the SSE2 lanes, and the split of every path between threads. The AVX2 lanes
// are in jacobi_step_avx2.cpp.
#include "jacobi_step.h"

#include "jacobi_formula.h"
#include "stencil_driver.h"
#include "stencil_threads.h"

namespace jacobi {

// The documented per-voxel contract, kept as a function of its own: it is what the plain path
// calls for every voxel, the reference the other paths are held to. It only maps the contract's
// diagonal-first pointers onto the samples of the formula.
float CalculateDiffusionNewGreyValue(const float* u, const float* Dxx, const float* Dyy,
                                     const float* Dzz, const float* Dxy, const float* Dxz,
                                     const float* Dyz, float dt, int32_t x, int32_t y, int32_t z,
                                     int32_t xm, int32_t ym, int32_t zm, int32_t xp, int32_t yp,
                                     int32_t zp, const VolumeDims* dims) {
    const TensorField D{Dxx, Dxy, Dxz, Dyy, Dyz, Dzz};
    return stencil::voxel_value<stencil::JacobiStep>(stencil::samples_of(u, D), dt, x, y, z, xm, ym,
                                                     zm, xp, yp, zp, dims);
}

void rows_plain(const StencilStepArgs& args, int64_t first_row, int64_t end_row) {
    stencil::sweep_points(args, &CalculateDiffusionNewGreyValue, first_row, end_row);
}

void rows_sse2(const StencilStepArgs& args, int64_t first_row, int64_t end_row) {
    stencil::sweep_runs<stencil::JacobiStep, lanes::F32x4>(args, first_row, end_row);
}

// The paths: their rows, split between the threads here, in the baseline code.
void step_plain(const StencilStepArgs& args) {
    stencil_threads::split_rows(args, &rows_plain);
}
void step_sse2(const StencilStepArgs& args) {
    stencil_threads::split_rows(args, &rows_sse2);
}
void step_avx2(const StencilStepArgs& args) {
    stencil_threads::split_rows(args, &rows_avx2);
}

}  // namespace jacobi
