// What a stencil step takes, and the two kinds of function each stencil plug-in provides: the
// per-voxel function of the contract and the steps over the whole volume, one per code path.
#ifndef TENSORSTEP_STENCIL_STENCIL_STEP_H
#define TENSORSTEP_STENCIL_STENCIL_STEP_H

#include <cstdint>

#include "paths.h"
#include "tensor_field.h"
#include "threads.h"
#include "volume_dims.h"

// One step: out receives the new value of every voxel of u.
struct StencilStepArgs {
    const float* u;
    TensorField D;  // with the extents of u
    float dt;       // the time step, already converted to single precision
    VolumeDims dims;
    float* out;   // nx*ny*nz elements, each written once; never one of the inputs
    int threads;  // how many threads the step may use (stencil_step_threads); 1: the calling thread
    // The host's interrupt, asked between items of rows; a step it stops sets
    // *interrupt.stopped and leaves out part-way.
    Interrupt interrupt = {};
};

// A step over the whole volume. Every path of a plug-in gives the same bits, with any number of
// threads.
using StencilStepFunction = void(const StencilStepArgs& args);

// The same over rows first_row .. end_row-1 alone, the rows numbered y + ny*z: what a path is
// made of, a range of rows at a time (stencil_threads.h).
using StencilRowsFunction = void(const StencilStepArgs& args, int64_t first_row, int64_t end_row);

// Voxels per thread below which a step starts no further thread: a thread given less work would
// cost about as much to start as it saves.
constexpr int64_t kStencilVoxelsPerThread = int64_t{1} << 16;

// The threads worth starting for a step of extents d when the setting allows `setting`: at
// least kStencilVoxelsPerThread voxels each, and no more than there are rows.
inline int stencil_step_threads(int setting, const VolumeDims& d) {
    return loop_threads(setting, {voxel_count(d), kStencilVoxelsPerThread, int64_t{d.ny} * d.nz});
}

// The per-voxel function of the contract: the new value of voxel (x, y, z) from the clamped
// neighbour coordinates xm .. zp. The tensor components come diagonal first (Dxx, Dyy, Dzz, Dxy,
// Dxz, Dyz), which is not the call order.
using PerVoxelFunction = float(const float* u, const float* Dxx, const float* Dyy, const float* Dzz,
                               const float* Dxy, const float* Dxz, const float* Dyz, float dt,
                               int32_t x, int32_t y, int32_t z, int32_t xm, int32_t ym, int32_t zm,
                               int32_t xp, int32_t yp, int32_t zp, const VolumeDims* dims);

#endif
