#include "noise_level.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

#include "threads.h"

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
// kAll takes every axis as active (a volume of extent 3 or more along each): the sums are then
// straight-line code, which a loop over a row can run in vector lanes, each lane as here.
template <bool kAll>
inline uint32_t residual_key(const float* u, int64_t i, const int64_t step[3],
                             const bool active[3]) {
    const float c = u[i];
    float L = 0.0f;
    for (int a = 0; a < 3; ++a)
        if (kAll || active[a]) L = L + ((u[i - step[a]] + u[i + step[a]]) - (c + c));
    uint32_t bits;
    std::memcpy(&bits, &L, sizeof bits);
    return bits & 0x7fffffffu;
}

// Voxels of a line whose keys are computed before they are counted.
constexpr int32_t kRun = 256;

// Along a box of `extent` voxels an axis, the axis its lines follow: x, whose voxels are the
// contiguous ones, unless it holds fewer than `enough`; then the axis of the most voxels. A
// volume of one or a few columns then goes in long lines, not in lines of a voxel or two.
// The residuals take their lines along x from kShortRow voxels on.
constexpr int64_t kShortRow = 64;
int line_axis(const int64_t extent[3], int64_t enough) {
    int axis = 0;
    if (extent[0] < enough)
        for (int a = 1; a < 3; ++a)
            if (extent[a] > extent[axis]) axis = a;
    return axis;
}

// Lines of `length` voxels handed to a thread at a time: about 4096 voxels, however short a line
// is (a voxel an item would cost more in handing out than in computing).
int64_t lines_per_item(int64_t length) {
    return length >= 4096 ? 1 : 4096 / (length > 0 ? length : 1);
}

// The two axes other than `axis`, lower first.
struct Across {
    int first;
    int second;
};
Across across(int axis) {
    return {axis == 0 ? 1 : 0, axis == 2 ? 1 : 2};
}

// The keys of the n voxels first, first + spacing, ... into keys. Spacing is the constant 1 along
// x, so that the loop runs in vector lanes there.
template <bool kAll, class Spacing>
void line_keys(const float* u, int64_t first, Spacing spacing, int32_t n, const int64_t step[3],
               const bool active[3], uint32_t* keys) {
    for (int32_t j = 0; j < n; ++j)
        keys[j] = residual_key<kAll>(u, first + j * spacing, step, active);
}

// Counts, over the finite keys whose bits above digit `level` equal those of `prefix`, how many
// fall on each value of the digit. The lines of the inner box are shared among `threads`
// threads, about 4096 voxels at a time, each counting into a table of its own (`tables` holds one
// of 2048 counts a thread); the tables are added up after, so the counts are the same for every
// thread count.
void count_digit(const float* u, const VolumeDims& d, const Inner& in, int level, uint32_t prefix,
                 int threads, uint64_t* tables, uint64_t* counts) {
    const int64_t step[3] = {1, int64_t{d.nx}, int64_t{d.nx} * d.ny};
    const Digit digit = kDigits[level];
    const uint32_t mask = digit.above();
    const int64_t extent[3] = {in.hi[0] - in.lo[0], in.hi[1] - in.lo[1], in.hi[2] - in.lo[2]};
    const int axis = line_axis(extent, kShortRow);
    const Across other = across(axis);
    const int64_t length = extent[axis];
    const int64_t lines = extent[other.first] * extent[other.second];
    const int64_t per_item = lines_per_item(length);
    const int64_t items = (lines + per_item - 1) / per_item;
    for (int64_t b = 0; b < int64_t{threads} * 2048; ++b) tables[b] = 0;
    for_each_item(threads, items, Interrupt{}, [&](int64_t item, int set) {
        uint64_t* table = tables + int64_t{set} * 2048;
        const int64_t end = std::min(lines, (item + 1) * per_item);
        for (int64_t line = item * per_item; line < end; ++line) {
            const int64_t start =
                (in.lo[other.first] + line % extent[other.first]) * step[other.first] +
                (in.lo[other.second] + line / extent[other.first]) * step[other.second] +
                in.lo[axis] * step[axis];
            // The keys of a run of the line first, then their counts.
            for (int64_t j0 = 0; j0 < length; j0 += kRun) {
                const int32_t n = static_cast<int32_t>(std::min<int64_t>(kRun, length - j0));
                const int64_t first = start + j0 * step[axis];
                uint32_t keys[kRun];
                if (axis != 0)
                    line_keys<false>(u, first, step[axis], n, step, in.active, keys);
                else if (in.axes == 3)
                    line_keys<true>(u, first, std::integral_constant<int64_t, 1>{}, n, step,
                                    in.active, keys);
                else
                    line_keys<false>(u, first, std::integral_constant<int64_t, 1>{}, n, step,
                                     in.active, keys);
                for (int32_t j = 0; j < n; ++j) {
                    const uint32_t key = keys[j];
                    if (key >= kNonFinite || (key & mask) != prefix) continue;
                    ++table[(key >> digit.shift) & (digit.bins() - 1u)];
                }
            }
        }
    });
    for (uint32_t b = 0; b < digit.bins(); ++b) {
        uint64_t sum = 0;
        for (int t = 0; t < threads; ++t) sum += tables[int64_t{t} * 2048 + b];
        counts[b] = sum;
    }
}

}  // namespace

NoiseLevel noise_level_run(const NoiseLevelArgs& args) {
    NoiseLevel out{0.0f, 0.0f, 0, 0};
    if (voxel_count(args.dims) == 0) return out;
    const Inner in = inner_box(args.dims);
    out.axes = in.axes;
    if (in.axes == 0) return out;

    // A table of counts a thread; one thread, the calling one, where they cannot be had.
    int threads = args.threads > 1 ? args.threads : 1;
    std::unique_ptr<uint64_t[]> tables(new (std::nothrow) uint64_t[size_t(threads) * 2048]);
    uint64_t one_table[2048];
    if (!tables) threads = 1;
    uint64_t counts[2048];
    uint32_t prefix = 0;
    uint64_t rank = 0;  // of the wanted key among those that share the prefix
    for (int level = 0; level < 3; ++level) {
        count_digit(args.u, args.dims, in, level, prefix, threads,
                    tables ? tables.get() : one_table, counts);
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

namespace {

constexpr int kMargin = 3;
constexpr float kBinomial[5] = {0.0625f, 0.25f, 0.375f, 0.25f, 0.0625f};

// Lattice voxels of a row whose squared gradients are computed together.
constexpr int kSampleRun = 64;

// (B u) at the n voxels i, i + k, i + 2k, ... (n <= kSampleRun) into out: the 5-tap binomial
// along each smoothing axis, innermost axis first, each sum over its taps in order. The voxels
// go side by side through every tap, so that their sums overlap.
void smoothed_run(const float* u, int64_t i, int64_t k, int n, const int64_t step[3],
                  const bool active[3], float* out) {
    const int r[3] = {active[0] ? 2 : 0, active[1] ? 2 : 0, active[2] ? 2 : 0};
    float plane[kSampleRun], row[kSampleRun];
    for (int j = 0; j < n; ++j) out[j] = 0.0f;
    for (int c = -r[2]; c <= r[2]; ++c) {
        for (int j = 0; j < n; ++j) plane[j] = 0.0f;
        for (int b = -r[1]; b <= r[1]; ++b) {
            for (int j = 0; j < n; ++j) row[j] = 0.0f;
            for (int a = -r[0]; a <= r[0]; ++a) {
                const float* v = u + i + a * step[0] + b * step[1] + c * step[2];
                const float w = kBinomial[a + 2];
                if (r[0])
                    for (int j = 0; j < n; ++j) row[j] = row[j] + w * v[j * k];
                else
                    for (int j = 0; j < n; ++j) row[j] = row[j] + v[j * k];
            }
            const float w = kBinomial[b + 2];
            for (int j = 0; j < n; ++j) plane[j] = plane[j] + (r[1] ? w * row[j] : row[j]);
        }
        const float w = kBinomial[c + 2];
        for (int j = 0; j < n; ++j) out[j] = out[j] + (r[2] ? w * plane[j] : plane[j]);
    }
}

// |grad (B u)|^2 at the n voxels i, i + k, ... (n <= kSampleRun) into g2: the central
// differences of B u along the active axes, squared and summed in the order x, y, z.
void squared_gradients(const float* u, int64_t i, int64_t k, int n, const int64_t step[3],
                       const bool active[3], float* g2) {
    float below[kSampleRun], above[kSampleRun];
    for (int j = 0; j < n; ++j) g2[j] = 0.0f;
    for (int a = 0; a < 3; ++a) {
        if (!active[a]) continue;
        smoothed_run(u, i + step[a], k, n, step, active, above);
        smoothed_run(u, i - step[a], k, n, step, active, below);
        for (int j = 0; j < n; ++j) {
            const float g = (above[j] - below[j]) * 0.5f;
            g2[j] = g2[j] + g * g;
        }
    }
}

// The lattice of samples: every k-th voxel from lo along each axis, count of them. Its lines run
// along `run` (see line_axis, a line holding a run of samples); `other` are the two other axes.
struct Lattice {
    int32_t lo[3];
    int32_t k;
    int64_t count[3];
    int run;
    Across other;
};

Lattice lattice_of(const int32_t lo[3], const int32_t hi[3], int32_t k) {
    Lattice l{};
    l.k = k;
    for (int a = 0; a < 3; ++a) {
        l.lo[a] = lo[a];
        l.count[a] = (hi[a] - lo[a] + k - 1) / k;
    }
    l.run = line_axis(l.count, kSampleRun);
    l.other = across(l.run);
    return l;
}

// |grad (B u)|^2 at the samples of lattice line `line` into their places in g2, which holds the
// lattice in its own order (x fastest), kSampleRun samples at a time.
void lattice_line(const float* u, const Lattice& l, int64_t line, const int64_t step[3],
                  const bool active[3], float* g2) {
    const int64_t place[3] = {1, l.count[0], l.count[0] * l.count[1]};
    int64_t at[3];
    at[l.other.first] = line % l.count[l.other.first];
    at[l.other.second] = line / l.count[l.other.first];
    const int64_t spacing = int64_t{l.k} * step[l.run];
    float run[kSampleRun];
    for (int64_t t = 0; t < l.count[l.run]; t += kSampleRun) {
        const int n = static_cast<int>(std::min<int64_t>(kSampleRun, l.count[l.run] - t));
        at[l.run] = t;
        int64_t voxel = 0, first = 0;
        for (int a = 0; a < 3; ++a) {
            voxel += (l.lo[a] + at[a] * l.k) * step[a];
            first += at[a] * place[a];
        }
        squared_gradients(u, voxel, spacing, n, step, active, run);
        for (int j = 0; j < n; ++j) g2[first + j * place[l.run]] = run[j];
    }
}

// The median of chi-square on 1, 2 and 3 degrees of freedom.
constexpr double kChiSquareMedian[4] = {0.0, 0.454936423119573, 1.386294361119891,
                                        2.365973884375338};

}  // namespace

Structure structure_run(const NoiseLevelArgs& args, float sigma) {
    Structure out{0.0, 0.0, 0.0, 0, 0};
    const VolumeDims& d = args.dims;
    if (voxel_count(d) == 0) return out;
    const int32_t n[3] = {d.nx, d.ny, d.nz};
    bool active[3];
    int32_t lo[3], hi[3];
    for (int a = 0; a < 3; ++a) {
        active[a] = n[a] >= 2 * kMargin + 1;
        lo[a] = active[a] ? kMargin : 0;
        hi[a] = active[a] ? n[a] - kMargin : n[a];
        out.axes += active[a] ? 1 : 0;
    }
    int64_t stride = 1;
    auto lattice = [&](int64_t k) {
        int64_t count = 1;
        for (int a = 0; a < 3; ++a) count *= (hi[a] - lo[a] + k - 1) / k;
        return count;
    };
    while (lattice(stride) > kStructureSamples) ++stride;

    const int64_t step[3] = {1, int64_t{d.nx}, int64_t{d.nx} * d.ny};
    const int32_t k = static_cast<int32_t>(stride);
    // The squared gradients of the lattice, in lattice order, its lines shared among the threads;
    // the finite ones are then gathered in that order, so the median is the same on any number.
    const Lattice l = lattice_of(lo, hi, k);
    std::vector<float> lattice_g2;
    if (out.axes > 0) {
        lattice_g2.resize(static_cast<size_t>(l.count[0] * l.count[1] * l.count[2]));
        const int64_t lines = l.count[l.other.first] * l.count[l.other.second];
        const int64_t per_item = lines_per_item(l.count[l.run]);
        for_each_item(args.threads, (lines + per_item - 1) / per_item, Interrupt{},
                      [&](int64_t item, int) {
                          const int64_t end = std::min(lines, (item + 1) * per_item);
                          for (int64_t line = item * per_item; line < end; ++line)
                              lattice_line(args.u, l, line, step, active, lattice_g2.data());
                      });
    }
    std::vector<float> gradients;
    gradients.reserve(lattice_g2.size());
    for (const float g2 : lattice_g2)
        if (std::isfinite(g2)) gradients.push_back(g2);
    double sum = 0.0;
    int64_t values = 0;
    for (int32_t z = lo[2]; z < hi[2]; z += k)
        for (int32_t y = lo[1]; y < hi[1]; y += k)
            for (int32_t x = lo[0]; x < hi[0]; x += k) {
                const float v = args.u[voxel_index(d, x, y, z)];
                if (std::isfinite(v)) {
                    sum += v;
                    ++values;
                }
            }
    if (values > 0) {
        const double mean = sum / static_cast<double>(values);
        double squares = 0.0;
        for (int32_t z = lo[2]; z < hi[2]; z += k)
            for (int32_t y = lo[1]; y < hi[1]; y += k)
                for (int32_t x = lo[0]; x < hi[0]; x += k) {
                    const float v = args.u[voxel_index(d, x, y, z)];
                    if (std::isfinite(v)) squares += (v - mean) * (v - mean);
                }
        out.variance = squares / static_cast<double>(values);
    }
    out.samples = static_cast<int64_t>(gradients.size());
    if (gradients.empty()) return out;
    const size_t lower = (gradients.size() - 1) / 2;
    std::nth_element(gradients.begin(), gradients.begin() + static_cast<std::ptrdiff_t>(lower),
                     gradients.end());
    out.gradient = gradients[lower];
    // White noise of unit level: each smoothed difference has the variance of the sum of its
    // squared taps, (sum of the squared differences of B's taps / 4) * (sum of B's squared
    // taps)^(e - 1) = (84/1024) * (70/256)^(e - 1).
    double taps = 84.0 / 1024.0;
    for (int a = 1; a < out.axes; ++a) taps *= 70.0 / 256.0;
    const double noise = static_cast<double>(sigma) * sigma * taps * kChiSquareMedian[out.axes];
    if (out.gradient == 0.0)
        out.ratio = 0.0;
    else
        out.ratio = noise > 0.0 ? out.gradient / noise : HUGE_VAL;
    return out;
}

int noise_level_threads(int setting, const VolumeDims& d) {
    // Items of about 4096 voxels (see count_digit), at least four a thread; a thread of fewer
    // than 2^16 voxels costs more to start than it saves.
    const int64_t voxels = voxel_count(d);
    return loop_threads(setting, LoopWork{voxels, int64_t{1} << 16, voxels / 4096 + 1, 4});
}
