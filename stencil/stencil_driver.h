// The voxel driver of the stencil plug-ins, as templates that each per-voxel source instantiates
// with its own formula, so that one formula serves the plain per-voxel function and every lane
// width.
//
// A formula is a class with a static member template
//     template <class V, class Taps> static V value(const Volumes& in, const Taps& t, V dt);
// that reads its samples through t.at<dx, dy, dz>(volume) and returns the new value of the
// voxel(s) that t stands for. PointTaps serves one voxel at the clamped coordinates of the
// per-voxel contract; RunTaps serves width<V> consecutive voxels of one row, none of them on the
// x border, so the same formula text gives the same operations on the same samples lane by lane.
//
// Everything here lives in the instruction-set namespace of lanes.h: a translation unit built
// with AVX2 and a baseline one never share a definition.
#ifndef TENSORSTEP_STENCIL_DRIVER_H
#define TENSORSTEP_STENCIL_DRIVER_H

#include <cstdint>

#include "lanes.h"
#include "stencil_sweep.h"
#include "volume_dims.h"

namespace stencil {
inline namespace TENSORSTEP_ISA {

// The seven input volumes, diagonal tensor components first.
struct Volumes {
    const float* u;
    const float* Dxx;
    const float* Dyy;
    const float* Dzz;
    const float* Dxy;
    const float* Dxz;
    const float* Dyz;
};

// |v| as the stencil defines it: v where v > -v, else -v (the exact negation). A zero or a NaN
// thus comes back with its sign flipped: |+0| is -0.
template <class V>
inline V abs_rule(V v) {
    const V n = -v;
    return lanes::select(lanes::gt(v, n), v, n);
}

// One voxel: the samples at the clamped coordinates (lower neighbour, voxel, upper neighbour on
// each axis), indexed in 64 bits.
struct PointTaps {
    const VolumeDims* dims;
    int32_t xs[3];
    int32_t ys[3];
    int32_t zs[3];

    template <int DX, int DY, int DZ>
    float at(const float* v) const {
        return v[voxel_index(*dims, xs[DX + 1], ys[DY + 1], zs[DZ + 1])];
    }
};

// width<V> voxels x .. x+width-1 of one row, with 0 < x and x+width < nx: their x neighbours
// are the unclamped x-1 and x+1. The nine rows (y+dy, z+dz) come with their clamped y and z
// already folded into their offsets.
template <class V>
struct RunTaps {
    const int64_t* rows;  // offset of row (dy, dz) at rows[3*(dz+1) + dy+1]
    int64_t x;

    template <int DX, int DY, int DZ>
    V at(const float* v) const {
        return lanes::load<V>(v + rows[3 * (DZ + 1) + DY + 1] + x + DX);
    }
};

// The per-voxel function of the contract, as the scalar instantiation of a formula.
template <class Formula>
inline float voxel_value(const Volumes& in, float dt, int32_t x, int32_t y, int32_t z, int32_t xm,
                         int32_t ym, int32_t zm, int32_t xp, int32_t yp, int32_t zp,
                         const VolumeDims* dims) {
    const PointTaps t{dims, {xm, x, xp}, {ym, y, yp}, {zm, z, zp}};
    return Formula::template value<float>(in, t, dt);
}

// The plain driver: every voxel through the per-voxel function, z outermost and x innermost, the
// clamped coordinates formed at each loop level, the output index growing by one per voxel.
inline void sweep_points(const Volumes& in, float dt, const VolumeDims* dims, float* out) {
    const int32_t nx = dims->nx, ny = dims->ny, nz = dims->nz;
    int64_t i = 0;
    for (int32_t z = 0; z < nz; ++z) {
        const int32_t zm = clamp_coord(z - 1, nz), zp = clamp_coord(z + 1, nz);
        for (int32_t y = 0; y < ny; ++y) {
            const int32_t ym = clamp_coord(y - 1, ny), yp = clamp_coord(y + 1, ny);
            for (int32_t x = 0; x < nx; ++x) {
                const int32_t xm = clamp_coord(x - 1, nx), xp = clamp_coord(x + 1, nx);
                out[i++] = CalculateDiffusionNewGreyValue(in.u, in.Dxx, in.Dyy, in.Dzz, in.Dxy,
                                                          in.Dxz, in.Dyz, dt, x, y, z, xm, ym, zm,
                                                          xp, yp, zp, dims);
            }
        }
    }
}

// The fast driver: in each row the voxels strictly inside the x border go through width<V>
// lanes at once, the two border voxels (and rows too short for one run) through the per-voxel
// function. The last run of a row is shifted back so that it ends at nx-2, its result goes
// through a small buffer, and only the voxels not yet written are stored: each output element is
// written once.
template <class Formula, class V>
void sweep_runs(const Volumes& in, float dt, const VolumeDims* dims, float* out) {
    constexpr int W = lanes::width<V>;
    const int32_t nx = dims->nx, ny = dims->ny, nz = dims->nz;
    if (nx < 1 || ny < 1 || nz < 1) return;
    const V vdt = lanes::broadcast<V>(dt);
    const int32_t last = nx - 1;  // the voxel on the upper x border
    int64_t rows[9];
    for (int32_t z = 0; z < nz; ++z) {
        const int32_t zm = clamp_coord(z - 1, nz), zp = clamp_coord(z + 1, nz);
        const int32_t zs[3] = {zm, z, zp};
        for (int32_t y = 0; y < ny; ++y) {
            const int32_t ym = clamp_coord(y - 1, ny), yp = clamp_coord(y + 1, ny);
            const int32_t ys[3] = {ym, y, yp};
            for (int dz = 0; dz < 3; ++dz)
                for (int dy = 0; dy < 3; ++dy)
                    rows[3 * dz + dy] = voxel_index(*dims, 0, ys[dy], zs[dz]);
            float* row_out = out + rows[4];
            const auto point = [&](int32_t x) {
                row_out[x] = CalculateDiffusionNewGreyValue(
                    in.u, in.Dxx, in.Dyy, in.Dzz, in.Dxy, in.Dxz, in.Dyz, dt, x, y, z,
                    clamp_coord(x - 1, nx), ym, zm, clamp_coord(x + 1, nx), yp, zp, dims);
            };
            point(0);
            // 64-bit, so that x + W cannot overflow next to the largest extents.
            int64_t x = 1;
            if (last - 1 >= W) {
                for (; x + W <= last; x += W)
                    lanes::store(row_out + x,
                                 Formula::template value<V>(in, RunTaps<V>{rows, x}, vdt));
                if (x < last) {
                    const int64_t start = last - W;
                    float tail[W];
                    lanes::store(tail,
                                 Formula::template value<V>(in, RunTaps<V>{rows, start}, vdt));
                    for (; x < last; ++x) row_out[x] = tail[x - start];
                }
            }
            for (; x < nx; ++x) point(static_cast<int32_t>(x));
        }
    }
}

}  // namespace TENSORSTEP_ISA
}  // namespace stencil

#endif
