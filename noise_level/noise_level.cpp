#include "noise_level.h"

#include <cmath>
#include <cstring>

namespace {

// The bits of |L| order like its values; those of Inf and NaN are at least kNonFinite.
constexpr uint32_t kNonFinite = 0x7f800000u;

// The digits of a key, high to low: bits 30..20, 19..10 and 9..0 (bit 31, the sign, is 0).
struct Digit {
    int shift;
    int width;
    uint32_t bins() const { return uint32_t{1} << width; }
    // The bits above the digit, those a key must share with the prefix found so far.
    uint32_t above() const { return ~((uint32_t{1} << (shift + width)) - 1u) & 0x7fffffffu; }
};
constexpr Digit kDigits[3] = {{20, 11}, {10, 10}, {0, 10}};

// Where the residual is taken: [lo, hi) along each axis, and whether the axis takes part.
struct Inner {
    int32_t lo[3];
    int32_t hi[3];
    bool active[3];
    int axes;
};

Inner inner_box(const VolumeDims& d) {
    const int32_t n[3] = {d.nx, d.ny, d.nz};
    Inner in{};
    for (int a = 0; a < 3; ++a) {
        in.active[a] = n[a] >= 3;
        in.lo[a] = in.active[a] ? 1 : 0;
        in.hi[a] = in.active[a] ? n[a] - 1 : n[a];
        in.axes += in.active[a] ? 1 : 0;
    }
    return in;
}

// The bits of |L| at voxel i, whose neighbours along the active axes are i - step and i + step.
inline uint32_t residual_key(const float* u, int64_t i, const int64_t step[3],
                             const bool active[3]) {
    const float c = u[i];
    float L = 0.0f;
    for (int a = 0; a < 3; ++a)
        if (active[a]) L = L + ((u[i - step[a]] + u[i + step[a]]) - (c + c));
    uint32_t bits;
    std::memcpy(&bits, &L, sizeof bits);
    return bits & 0x7fffffffu;
}

// Counts, over the finite keys whose bits above digit `level` equal those of `prefix`, how many
// fall on each value of the digit.
void count_digit(const float* u, const VolumeDims& d, const Inner& in, int level, uint32_t prefix,
                 uint64_t* counts) {
    const int64_t step[3] = {1, int64_t{d.nx}, int64_t{d.nx} * d.ny};
    const Digit digit = kDigits[level];
    const uint32_t mask = digit.above();
    for (uint32_t b = 0; b < digit.bins(); ++b) counts[b] = 0;
    for (int32_t z = in.lo[2]; z < in.hi[2]; ++z)
        for (int32_t y = in.lo[1]; y < in.hi[1]; ++y) {
            const int64_t row = voxel_index(d, 0, y, z);
            for (int32_t x = in.lo[0]; x < in.hi[0]; ++x) {
                const uint32_t key = residual_key(u, row + x, step, in.active);
                if (key >= kNonFinite || (key & mask) != prefix) continue;
                ++counts[(key >> digit.shift) & (digit.bins() - 1u)];
            }
        }
}

}  // namespace

NoiseLevel noise_level_run(const NoiseLevelArgs& args) {
    NoiseLevel out{0.0f, 0.0f, 0, 0};
    if (voxel_count(args.dims) == 0) return out;
    const Inner in = inner_box(args.dims);
    out.axes = in.axes;
    if (in.axes == 0) return out;

    uint64_t counts[2048];
    uint32_t prefix = 0;
    uint64_t rank = 0;  // of the wanted key among those that share the prefix
    for (int level = 0; level < 3; ++level) {
        count_digit(args.u, args.dims, in, level, prefix, counts);
        if (level == 0) {
            for (uint32_t b = 0; b < kDigits[0].bins(); ++b) out.samples += counts[b];
            if (out.samples == 0) return out;
            rank = (out.samples - 1) / 2;  // the lower median
        }
        uint32_t b = 0;
        while (rank >= counts[b]) rank -= counts[b++];
        prefix |= b << kDigits[level].shift;
    }
    float median;
    std::memcpy(&median, &prefix, sizeof median);
    out.median = median;
    // The standard deviation of L for unit white noise on d axes: sqrt(2d + 4d^2). Division and
    // square root are correctly rounded, so the quotient is the same bits on every platform.
    const double spread = 0.6744897501960817 * std::sqrt(2.0 * in.axes + 4.0 * in.axes * in.axes);
    out.sigma = static_cast<float>(static_cast<double>(median) / spread);
    return out;
}
