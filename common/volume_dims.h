// Extents of a volume and the index arithmetic shared by every plug-in.
//
// A volume is stored column-major: voxel (x, y, z) lies at x + nx*(y + ny*z), x fastest.
// Extents and coordinates are 32-bit signed; linear indexes and element counts are formed in
// 64 bits so that volumes of 2^31 voxels or more index correctly.
#ifndef TENSORSTEP_COMMON_VOLUME_DIMS_H
#define TENSORSTEP_COMMON_VOLUME_DIMS_H

#include <cstddef>
#include <cstdint>

// Laid out exactly like an array of three 32-bit integers, so that its address can serve as the
// extents list of mxCreateNumericArray_700.
struct VolumeDims {
    int32_t nx;
    int32_t ny;
    int32_t nz;
};
static_assert(sizeof(VolumeDims) == 3 * sizeof(int32_t), "VolumeDims must be three int32");
static_assert(offsetof(VolumeDims, ny) == sizeof(int32_t), "VolumeDims must be three int32");
static_assert(offsetof(VolumeDims, nz) == 2 * sizeof(int32_t), "VolumeDims must be three int32");

// Linear index of (x, y, z); all coordinates inside the volume.
inline int64_t voxel_index(const VolumeDims& d, int32_t x, int32_t y, int32_t z) {
    return x + int64_t{d.nx} * (y + int64_t{d.ny} * z);
}

// nx*ny*nz, or 0 when any extent is below 1. Three 32-bit extents can span more than 64 bits
// (an empty 2^30 x 2^30 x 8 x 0 array reports such extents), so the count saturates at
// INT64_MAX, which no array holds.
inline int64_t voxel_count(const VolumeDims& d) {
    if (d.nx < 1 || d.ny < 1 || d.nz < 1) return 0;
    const int64_t plane = int64_t{d.nx} * d.ny;  // below 2^62
    if (plane > INT64_MAX / d.nz) return INT64_MAX;
    return plane * d.nz;
}

// Clamped neighbour rule: a coordinate below 0 becomes 0, one above n-1 becomes n-1.
inline int32_t clamp_coord(int32_t c, int32_t n) {
    return c < 0 ? 0 : (c > n - 1 ? n - 1 : c);
}

#endif
