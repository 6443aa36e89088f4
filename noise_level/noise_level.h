// The noise level of a volume, estimated from the volume itself.
//
// At every voxel whose neighbours exist on both sides along each axis of extent 3 or more, the
// residual L is the sum of the second differences along those axes, in single precision and in
// the order x, y, z: L = ((u[x-1] + u[x+1]) - (u + u)) + (the same along y) + (along z). Smooth
// structure leaves little in L; white Gaussian noise of standard deviation s gives L a standard
// deviation of sqrt(2d + 4d^2) s on d axes (sqrt(42) s in 3-D). The estimate is the exact lower
// median of |L| over the finite residuals, divided by 0.6744897501960817 (the median of |N(0,
// 1)|) and by sqrt(2d + 4d^2): the standard deviation of white Gaussian noise that would give
// that median. The median is selected on the bits of |L| (three counting passes of 11, 10 and 10
// bits), so the result is exact and the same everywhere, in time linear in the voxel count and
// with no working memory beyond a table of counts a thread. The counts are added up the same
// way on any number of threads, so the result is too.
#ifndef TENSORSTEP_NOISE_LEVEL_NOISE_LEVEL_H
#define TENSORSTEP_NOISE_LEVEL_NOISE_LEVEL_H

#include <cstdint>

#include "volume_dims.h"

struct NoiseLevelArgs {
    const float* u;
    VolumeDims dims;
    int threads = 1;  // the counting passes and the structure's lattice share at most this many
};

// The threads worth starting for the noise level of a volume of extents d when the thread
// setting allows `setting`.
int noise_level_threads(int setting, const VolumeDims& d);

struct NoiseLevel {
    float sigma;       // the estimate; 0 when there are no finite residuals
    float median;      // the lower median of |L| (0 when there are none)
    uint64_t samples;  // the number of finite residuals the median is taken over
    int axes;          // d: the axes of extent 3 or more
};

NoiseLevel noise_level_run(const NoiseLevelArgs& args);

// Two statistics of the volume's structure, from a lattice of at most kStructureSamples voxels
// (every k-th voxel along each axis, k the least stride that keeps within the count) inside
// a margin of 3 voxels along the axes of extent 7 or more, the "smoothing axes" (e axes):
//   gradient  the lower median of |grad (B u)|^2 over the finite samples, B the binomial
//             smoothing (1 4 6 4 1)/16 along each smoothing axis (close to a Gaussian of 1
//             voxel) and grad its central differences along them; each value summed in a
//             fixed order in single precision;
//   variance  the variance of the finite values of u at the lattice voxels (at every voxel
//             along an axis too short for the margin), in double precision, in lattice order.
// ratio is gradient over what white noise of the level `sigma` alone gives: sigma^2 times the
// sum of the squared taps of the smoothed difference times the median of chi-square on e degrees
// of freedom (0 when gradient is 0; +Inf when sigma is 0 and gradient is not).
constexpr int64_t kStructureSamples = int64_t{1} << 18;

struct Structure {
    double gradient;
    double ratio;
    double variance;
    int64_t samples;  // lattice voxels with a finite gradient
    int axes;         // e
};

Structure structure_run(const NoiseLevelArgs& args, float sigma);

#endif
