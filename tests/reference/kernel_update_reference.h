// Plain reference of the tensorconv3_step update, for tests and benchmarks: the algorithm as it
// reads, one voxel at a time in sweep order, twelve scalar accumulators, every window position
// clamped on access.
//
// tensorconv3_step_from reads u from src and writes the new values to dst. With src == dst it is
// the in-place update; with a separate src it is the out-of-place variant that tests use to show
// that the in-place sweep matters.
#ifndef TENSORSTEP_TESTS_REFERENCE_KERNEL_UPDATE_REFERENCE_H
#define TENSORSTEP_TESTS_REFERENCE_KERNEL_UPDATE_REFERENCE_H

#include <cstdint>

#include "volume_dims.h"

namespace reference {

inline void tensorconv3_step_from(const float* src, float* dst, const float* Dxx, const float* Dxy,
                                  const float* Dxz, const float* Dyy, const float* Dyz,
                                  const float* Dzz, const float* Kx, const float* Ky,
                                  const float* Kz, const float* Kxx, const float* Kyy,
                                  const float* Kzz, const float* Kxy, const float* Kxz,
                                  const float* Kyz, float dt, const VolumeDims* dims) {
    const float* u = src;
    const VolumeDims d = *dims;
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
                            ux = ux + w * Kx[e];
                            uy = uy + w * Ky[e];
                            uz = uz + w * Kz[e];
                            divx = divx + ((Dxx[p] * Kx[e] + Dxy[p] * Ky[e]) + Dxz[p] * Kz[e]);
                            divy = divy + ((Dxy[p] * Kx[e] + Dyy[p] * Ky[e]) + Dyz[p] * Kz[e]);
                            divz = divz + ((Dxz[p] * Kx[e] + Dyz[p] * Ky[e]) + Dzz[p] * Kz[e]);
                        }
                    }
                }
                float uxx = 0.0f, uyy = 0.0f, uzz = 0.0f, uxy = 0.0f, uxz = 0.0f, uyz = 0.0f;
                for (int dz = -2; dz <= 2; ++dz) {
                    for (int dy = -2; dy <= 2; ++dy) {
                        for (int dx = -2; dx <= 2; ++dx) {
                            const int e = (dx + 2) + 5 * (dy + 2) + 25 * (dz + 2);
                            const float w = u[at(dx, dy, dz)];
                            uxx = uxx + w * Kxx[e];
                            uyy = uyy + w * Kyy[e];
                            uzz = uzz + w * Kzz[e];
                            uxy = uxy + w * Kxy[e];
                            uxz = uxz + w * Kxz[e];
                            uyz = uyz + w * Kyz[e];
                        }
                    }
                }
                const int64_t c = voxel_index(d, x, y, z);
                float sum_second = Dxx[c] * uxx + Dyy[c] * uyy;
                sum_second = sum_second + Dzz[c] * uzz;
                sum_second = sum_second + (2.0f * Dxy[c]) * uxy;
                sum_second = sum_second + (2.0f * Dxz[c]) * uxz;
                sum_second = sum_second + (2.0f * Dyz[c]) * uyz;
                const float sum_first = (ux * divx + uy * divy) + uz * divz;
                dst[c] = (sum_second + sum_first) * dt + u[c];
            }
        }
    }
}

inline void tensorconv3_step(float* u, const float* Dxx, const float* Dxy, const float* Dxz,
                             const float* Dyy, const float* Dyz, const float* Dzz, const float* Kx,
                             const float* Ky, const float* Kz, const float* Kxx, const float* Kyy,
                             const float* Kzz, const float* Kxy, const float* Kxz, const float* Kyz,
                             float dt, const VolumeDims* dims) {
    tensorconv3_step_from(u, u, Dxx, Dxy, Dxz, Dyy, Dyz, Dzz, Kx, Ky, Kz, Kxx, Kyy, Kzz, Kxy, Kxz,
                          Kyz, dt, dims);
}

}  // namespace reference

#endif
