// Plain reference of the tensorconv3_step update, for tests and benchmarks: the algorithm as it
// reads, one voxel at a time in sweep order, twelve scalar accumulators, every window position
// clamped on access. It always runs on the calling thread; args.threads is not read.
//
// tensorconv3_step_from reads u from src and writes the new values to args.u. With src ==
// args.u it is the in-place update; with a separate src it is the out-of-place variant that tests
// use to show that the in-place sweep matters.
#ifndef TENSORSTEP_TESTS_REFERENCE_KERNEL_UPDATE_REFERENCE_H
#define TENSORSTEP_TESTS_REFERENCE_KERNEL_UPDATE_REFERENCE_H

#include <cstdint>

#include "tensorconv3_step.h"
#include "volume_dims.h"

namespace reference {

inline void tensorconv3_step_from(const float* src, const Tensorconv3StepArgs& args) {
    const float* u = src;
    float* dst = args.u;
    const VolumeDims d = args.dims;
    const TensorField& D = args.D;
    const DerivativeKernels& K = args.K;
    for (int32_t z = 0; z < d.nz; ++z) {
        for (int32_t y = 0; y < d.ny; ++y) {
            for (int32_t x = 0; x < d.nx; ++x) {
                auto at = [&d, x, y, z](int dx, int dy, int dz) {
                    return voxel_index(d, clamp_coord(x + dx, d.nx), clamp_coord(y + dy, d.ny),
                                       clamp_coord(z + dz, d.nz));
                };
                float ux = 0.0f, uy = 0.0f, uz = 0.0f;
                float divx = 0.0f, divy = 0.0f, divz = 0.0f;
                for (int dz = -1; dz <= 1; ++dz) {
                    for (int dy = -1; dy <= 1; ++dy) {
                        for (int dx = -1; dx <= 1; ++dx) {
                            const int e = (dx + 1) + 3 * (dy + 1) + 9 * (dz + 1);
                            const int64_t p = at(dx, dy, dz);
                            const float w = u[p];
                            ux = ux + w * K.x[e];
                            uy = uy + w * K.y[e];
                            uz = uz + w * K.z[e];
                            divx =
                                divx + ((D.xx[p] * K.x[e] + D.xy[p] * K.y[e]) + D.xz[p] * K.z[e]);
                            divy =
                                divy + ((D.xy[p] * K.x[e] + D.yy[p] * K.y[e]) + D.yz[p] * K.z[e]);
                            divz =
                                divz + ((D.xz[p] * K.x[e] + D.yz[p] * K.y[e]) + D.zz[p] * K.z[e]);
                        }
                    }
                }
                float uxx = 0.0f, uyy = 0.0f, uzz = 0.0f, uxy = 0.0f, uxz = 0.0f, uyz = 0.0f;
                for (int dz = -2; dz <= 2; ++dz) {
                    for (int dy = -2; dy <= 2; ++dy) {
                        for (int dx = -2; dx <= 2; ++dx) {
                            const int e = (dx + 2) + 5 * (dy + 2) + 25 * (dz + 2);
                            const float w = u[at(dx, dy, dz)];
                            uxx = uxx + w * K.xx[e];
                            uyy = uyy + w * K.yy[e];
                            uzz = uzz + w * K.zz[e];
                            uxy = uxy + w * K.xy[e];
                            uxz = uxz + w * K.xz[e];
                            uyz = uyz + w * K.yz[e];
                        }
                    }
                }
                const int64_t c = voxel_index(d, x, y, z);
                float sum_second = D.xx[c] * uxx + D.yy[c] * uyy;
                sum_second = sum_second + D.zz[c] * uzz;
                sum_second = sum_second + (2.0f * D.xy[c]) * uxy;
                sum_second = sum_second + (2.0f * D.xz[c]) * uxz;
                sum_second = sum_second + (2.0f * D.yz[c]) * uyz;
                const float sum_first = (ux * divx + uy * divy) + uz * divz;
                dst[c] = (sum_second + sum_first) * args.dt + u[c];
            }
        }
    }
}

// The in-place update.
inline void tensorconv3_step(const Tensorconv3StepArgs& args) {
    tensorconv3_step_from(args.u, args);
}

// The in-place update with the inputs of a MATLAB call in call order (u being the copy to
// advance), for callers that hold the inputs as a list of arrays, such as the fuzzer.
inline void tensorconv3_step(float* u, const float* Dxx, const float* Dxy, const float* Dxz,
                             const float* Dyy, const float* Dyz, const float* Dzz, const float* Kx,
                             const float* Ky, const float* Kz, const float* Kxx, const float* Kyy,
                             const float* Kzz, const float* Kxy, const float* Kxz, const float* Kyz,
                             float dt, const VolumeDims* dims) {
    tensorconv3_step(Tensorconv3StepArgs{u,
                                         {Dxx, Dxy, Dxz, Dyy, Dyz, Dzz},
                                         {Kx, Ky, Kz, Kxx, Kyy, Kzz, Kxy, Kxz, Kyz},
                                         dt,
                                         *dims,
                                         1});
}

}  // namespace reference

#endif
