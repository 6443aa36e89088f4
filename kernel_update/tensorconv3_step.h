// The in-place update of tensorconv3_step: one explicit step of tensor-driven diffusion,
// u = u + dt * div(D grad u), with every derivative taken by correlating a window of the volume
// (or of a tensor component) with a caller-supplied kernel.
//
// The volume is swept once, z outermost and x innermost; each voxel's windows read the new
// values of the voxels already visited and the old values of the others, clamping every window
// position to the volume. Kernels: x, y, z hold 27 elements (3x3x3), xx, yy, zz, xy, xz, yz hold
// 125 (5x5x5); element (a, b, c) lies at a + 3b + 9c (a + 5b + 25c) and weights the offset
// (a-1, b-1, c-1) (or (a-2, b-2, c-2)) along (x, y, z). Volumes hold nx*ny*nz elements.
#ifndef TENSORSTEP_KERNEL_UPDATE_TENSORCONV3_STEP_H
#define TENSORSTEP_KERNEL_UPDATE_TENSORCONV3_STEP_H

#include "paths.h"
#include "tensor_field.h"
#include "threads.h"
#include "volume_dims.h"

// The nine derivative kernels, read only: Kx, Ky, Kz (first derivatives of u and of the tensor
// components) and Kxx, Kyy, Kzz, Kxy, Kxz, Kyz (second derivatives of u), in the order callers
// pass them.
struct DerivativeKernels {
    const float* x;
    const float* y;
    const float* z;
    const float* xx;
    const float* yy;
    const float* zz;
    const float* xy;
    const float* xz;
    const float* yz;
};

// One step: the volume u (advanced in place), the tensor field, the kernels, the time step, the
// extents, the most threads the step may use (tensorconv3_threads; 1 or less: the calling thread
// alone, and no other thread is started), and the host's interrupt. Every thread count gives the
// same bits. A step stopped by the interrupt sets *interrupt.stopped and leaves u part-way.
struct Tensorconv3StepArgs {
    float* u;
    TensorField D;
    DerivativeKernels K;
    float dt;
    VolumeDims dims;
    int threads;
    Interrupt interrupt = {};
};

// The threads worth starting for a step of extents d when `requested` may run: no more than half
// as many threads as planes; a plane runs up to six rows behind the one before it (the AVX2
// path's four-row groups, every other plane staggered), so a plane of ny rows holds ny/6 planes
// in flight at the most: no more than one thread per 8 rows (at 128^3: 16 threads, against 21
// planes in flight), which leaves planes to the threads that are ready while others finish their
// groups; and at least 8192 voxels each (about half a millisecond of work, far more than a
// thread costs to start).
inline int tensorconv3_threads(int requested, const VolumeDims& d) {
    return loop_threads(requested, {voxel_count(d), 8192, d.nz, 2, d.ny / 8});
}

// The type of each path of the update.
using Tensorconv3StepFunction = void(const Tensorconv3StepArgs& args);

// The paths, plainest first: scalar lanes, four SSE2 lanes, eight AVX2 lanes. All give the same
// bits; best_path(kTensorconv3Paths) is the one to run.
extern const Path<Tensorconv3StepFunction> kTensorconv3Paths[3];

Tensorconv3StepFunction tensorconv3_step_scalar;
Tensorconv3StepFunction tensorconv3_step_sse2;
Tensorconv3StepFunction tensorconv3_step_avx2;

#endif
