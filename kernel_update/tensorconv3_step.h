// The in-place update of tensorconv3_step: one explicit step of tensor-driven diffusion,
// u = u + dt * div(D grad u), with every derivative taken by correlating a window of the volume
// (or of a tensor component) with a caller-supplied kernel.
//
// The volume is swept once, z outermost and x innermost; each voxel's windows read the new
// values of the voxels already visited and the old values of the others, clamping every window
// position to the volume. Kernels: Kx, Ky, Kz hold 27 elements (3x3x3), Kxx, Kyy, Kzz, Kxy, Kxz,
// Kyz hold 125 (5x5x5); element (a, b, c) lies at a + 3b + 9c (a + 5b + 25c) and weights the
// offset (a-1, b-1, c-1) (or (a-2, b-2, c-2)) along (x, y, z). Volumes hold nx*ny*nz elements.
#ifndef TENSORSTEP_KERNEL_UPDATE_TENSORCONV3_STEP_H
#define TENSORSTEP_KERNEL_UPDATE_TENSORCONV3_STEP_H

#include "volume_dims.h"

// The type of tensorconv3_step and of each of its paths.
using Tensorconv3StepFunction = void(float* u, const float* Dxx, const float* Dxy, const float* Dxz,
                                     const float* Dyy, const float* Dyz, const float* Dzz,
                                     const float* Kx, const float* Ky, const float* Kz,
                                     const float* Kxx, const float* Kyy, const float* Kzz,
                                     const float* Kxy, const float* Kxz, const float* Kyz, float dt,
                                     const VolumeDims* dims);

// Runs the fastest of the paths below that this processor supports.
Tensorconv3StepFunction tensorconv3_step;

// The same update on scalar lanes, on four SSE2 lanes and on eight AVX2 lanes; all three give
// the same bits. tensorconv3_step_avx2 may be called only when cpu_has_avx2() is true.
Tensorconv3StepFunction tensorconv3_step_scalar;
Tensorconv3StepFunction tensorconv3_step_sse2;
Tensorconv3StepFunction tensorconv3_step_avx2;

#endif
