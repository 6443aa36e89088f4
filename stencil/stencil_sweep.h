// The interface between the stencil gateway, which is built once, and the per-voxel source of
// each stencil plug-in. Every per-voxel source defines all of these functions, so a plug-in is the
// gateway linked with exactly one per-voxel source.
#ifndef TENSORSTEP_STENCIL_SWEEP_H
#define TENSORSTEP_STENCIL_SWEEP_H

#include <cstdint>

#include "volume_dims.h"

// The per-voxel function: the new value of voxel (x, y, z) from the clamped neighbour coordinates
// xm..zp. Tensor components come diagonal first: Dxx, Dyy, Dzz, Dxy, Dxz, Dyz.
float CalculateDiffusionNewGreyValue(const float* u, const float* Dxx, const float* Dyy,
                                     const float* Dzz, const float* Dxy, const float* Dxz,
                                     const float* Dyz, float dt, int32_t x, int32_t y, int32_t z,
                                     int32_t xm, int32_t ym, int32_t zm, int32_t xp, int32_t yp,
                                     int32_t zp, const VolumeDims* dims);

// One step over the whole volume: out receives the new value of every voxel. The sweep functions
// below all give the same bits; stencil_sweep picks the fastest one this processor can run.
void stencil_sweep(const float* u, const float* Dxx, const float* Dyy, const float* Dzz,
                   const float* Dxy, const float* Dxz, const float* Dyz, float dt,
                   const VolumeDims* dims, float* out);

// The plain driver: CalculateDiffusionNewGreyValue for every voxel, z outermost, x innermost.
void stencil_sweep_scalar(const float* u, const float* Dxx, const float* Dyy, const float* Dzz,
                          const float* Dxy, const float* Dxz, const float* Dyz, float dt,
                          const VolumeDims* dims, float* out);

// Runs of voxels away from the x border through four SSE2 lanes.
void stencil_sweep_sse2(const float* u, const float* Dxx, const float* Dyy, const float* Dzz,
                        const float* Dxy, const float* Dxz, const float* Dyz, float dt,
                        const VolumeDims* dims, float* out);

// Runs through eight AVX lanes; only to be called when cpu_has_avx2() holds.
void stencil_sweep_avx2(const float* u, const float* Dxx, const float* Dyy, const float* Dzz,
                        const float* Dxy, const float* Dxz, const float* Dyz, float dt,
                        const VolumeDims* dims, float* out);

#endif
