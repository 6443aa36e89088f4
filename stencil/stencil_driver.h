// The voxel driver of the stencil plug-ins, as templates that each per-voxel source instantiates
// with its own formula, so that one formula serves the plain per-voxel function and every lane
// width.
//
// A formula is a class with
//     template <class V, class Taps> static V value(const Taps& t, V dt);
// that reads its samples through t.at<volume, dx, dy, dz>() (and their absolute values through
// t.abs_at<...>()) and returns the new value of the voxel or voxels that t stands for. When
// kSharesXFace is set it also has
//     template <class V, class Taps> static V x_face(const Taps& t, V dt);
// the weight of the face between a voxel and its x+1 neighbour, and value() asks for its two x
// face weights through t.x_face<+1>(compute) and t.x_face<-1>(compute). Values of the formula
// that read the rows of one neighbouring plane are parts: part<ID>(t, dt) computes part ID,
// kPassOf[ID] names the pass of the sweep that computes it (0 .. kPasses-1, the last pass
// evaluating value() itself), and the formula asks for a part through t.part<ID>(compute).
// PointTaps computes every part and face in place, so the per-voxel function is the plain
// formula; RunTaps reads back what an earlier pass of the same chunk computed.
//
// PointTaps serves one voxel at the clamped coordinates of the per-voxel contract; RunTaps
// serves width<V> consecutive voxels of one row, none on the x border. The same formula text
// then performs the same operations on the same sample values lane by lane, so every path gives
// the same bits.
//
// Everything here lives in the instruction-set namespace of lanes.h: a translation unit built
// with AVX2 and a baseline one never share a definition.
#ifndef TENSORSTEP_STENCIL_DRIVER_H
#define TENSORSTEP_STENCIL_DRIVER_H

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <type_traits>
#include <utility>

#include "lanes.h"
#include "stencil_sweep.h"
#include "volume_dims.h"

// For a formula's value(): inlined into the loop over runs, where the compiler keeps the
// broadcast constants and row pointers in registers instead of setting up a call per run.
#if defined(__GNUC__) || defined(__clang__)
#define TENSORSTEP_STENCIL_INLINE inline __attribute__((always_inline))
#elif defined(_MSC_VER)
#define TENSORSTEP_STENCIL_INLINE __forceinline
#else
#define TENSORSTEP_STENCIL_INLINE inline
#endif

namespace stencil {
inline namespace TENSORSTEP_ISA {

// The seven input volumes, diagonal tensor components first.
enum Volume : int { kU, kDxx, kDyy, kDzz, kDxy, kDxz, kDyz, kVolumes };

struct Volumes {
    const float* v[kVolumes];
};

// The nine rows around a voxel's row, by their offsets dy and dz.
constexpr int row_of(int dy, int dz) {
    return 3 * (dz + 1) + (dy + 1);
}
constexpr uint16_t row_bit(int dy, int dz) {
    return static_cast<uint16_t>(1u << row_of(dy, dz));
}
constexpr uint16_t kAllRows = 0x1ff;

// a where a > b, else b (b also when either is NaN): the semantics of the SSE and AVX max
// instructions, one instruction for what would otherwise be a compare and a blend.
inline float greater_or_second(float a, float b) {
    return a > b ? a : b;
}
inline lanes::F32x4 greater_or_second(lanes::F32x4 a, lanes::F32x4 b) {
    return {_mm_max_ps(a.v, b.v)};
}
#if defined(__AVX__)
inline lanes::F32x8 greater_or_second(lanes::F32x8 a, lanes::F32x8 b) {
    return {_mm256_max_ps(a.v, b.v)};
}
#endif

// Both conditions, lane by lane.
inline bool both(bool a, bool b) {
    return a && b;
}
template <class M>
inline M both(M a, M b) {
    return a & b;
}

// |v| as the stencil defines it: v where v > -v, else -v (the exact negation). A zero or a NaN
// thus comes back with its sign flipped: |+0| is -0.
template <class V>
inline V abs_rule(V v) {
    return greater_or_second(v, -v);
}

// One voxel: the samples at the clamped coordinates (lower neighbour, voxel, upper neighbour on
// each axis), indexed in 64 bits.
// What the two scalar tap sources share: |v| of a sample, faces and parts computed in place.
// Taps supplies at<VOL, DX, DY, DZ>().
template <class Taps>
struct ScalarTaps {
    template <int VOL, int DX, int DY, int DZ>
    float abs_at() const {
        return abs_rule(static_cast<const Taps*>(this)->template at<VOL, DX, DY, DZ>());
    }
    template <int DX, class F>
    float x_face(F compute) const {
        return compute();
    }
    template <int ID, class F>
    float part(F compute) const {
        return compute();
    }
};

struct PointTaps : ScalarTaps<PointTaps> {
    const Volumes* in;
    const VolumeDims* dims;
    int32_t xs[3];
    int32_t ys[3];
    int32_t zs[3];

    template <int VOL, int DX, int DY, int DZ>
    float at() const {
        return in->v[VOL][voxel_index(*dims, xs[DX + 1], ys[DY + 1], zs[DZ + 1])];
    }
};

// One voxel of a row whose nine rows (y+dy, z+dz) are known, at the clamped x coordinates
// xs = {xm, x, xp}: the same samples as PointTaps without forming an index per sample.
struct RowPointTaps : ScalarTaps<RowPointTaps> {
    const Volumes* in;
    const int64_t* rows;  // offset of row (dy, dz) at rows[row_of(dy, dz)]
    int64_t xs[3];

    template <int VOL, int DX, int DY, int DZ>
    float at() const {
        return in->v[VOL][rows[row_of(DY, DZ)] + xs[DX + 1]];
    }
};

// The per-voxel function of the contract, as the scalar instantiation of a formula.
template <class Formula>
inline float voxel_value(const Volumes& in, float dt, int32_t x, int32_t y, int32_t z, int32_t xm,
                         int32_t ym, int32_t zm, int32_t xp, int32_t yp, int32_t zp,
                         const VolumeDims* dims) {
    const PointTaps t{{}, &in, dims, {xm, x, xp}, {ym, y, yp}, {zm, z, zp}};
    return Formula::template value<float>(t, dt);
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
                out[i++] = CalculateDiffusionNewGreyValue(
                    in.v[kU], in.v[kDxx], in.v[kDyy], in.v[kDzz], in.v[kDxy], in.v[kDxz],
                    in.v[kDyz], dt, x, y, z, xm, ym, zm, xp, yp, zp, dims);
            }
        }
    }
}

// Voxels per chunk of a row, whose x face weights and parts are computed together.
constexpr int kChunk = 64;

// width<V> consecutive voxels x .. x+width-1 of one row, none on the x border: their x
// neighbours are the unclamped x-1 and x+1. The nine rows (y+dy, z+dz) come with their clamped y
// and z folded into their offsets. When the formula shares its x face weights, wx[k] holds the
// weight of the face between voxels x0-1+k and x0+k of the chunk. PASS is the pass of the sweep
// that these taps serve: parts of earlier passes are read back from parts[id*kChunk + x-x0].
template <class Formula, class V, int PASS>
struct RunTaps {
    const Volumes* in;
    const int64_t* rows;  // offset of row (dy, dz) at rows[row_of(dy, dz)]
    int64_t x;
    const float* wx;
    const float* parts;
    int64_t x0;

    template <int VOL, int DX, int DY, int DZ>
    V at() const {
        return lanes::load<V>(in->v[VOL] + rows[row_of(DY, DZ)] + x + DX);
    }
    template <int VOL, int DX, int DY, int DZ>
    V abs_at() const {
        return abs_rule(at<VOL, DX, DY, DZ>());
    }
    template <int DX, class F>
    V x_face(F compute) const {
        if constexpr (Formula::kSharesXFace)
            return lanes::load<V>(wx + (x - x0) + (DX > 0 ? 1 : 0));
        else
            return compute();
    }
    template <int ID, class F>
    V part(F compute) const {
        if constexpr (Formula::kPassOf[ID] < PASS)
            return lanes::load<V>(parts + ID * kChunk + (x - x0));
        else
            return compute();
    }
};

// Pass PASS over one run of lanes at chunk position b: every part of that pass, into `parts`.
template <class Formula, class V, int PASS, size_t... ID>
inline void run_parts(const RunTaps<Formula, V, PASS>& t, V dt, float* parts, int64_t b,
                      std::index_sequence<ID...>) {
    // All parts first, then all stores: a store into `parts` may alias the input volumes for
    // all the compiler knows, so storing each part at once would make it load and recompute
    // the samples the parts share (the voxel's own samples and their absolute values).
    const auto one = [&](auto id) {
        constexpr int I = decltype(id)::value;
        if constexpr (Formula::kPassOf[I] == PASS)
            return Formula::template part<I, V>(t, dt);
        else
            return V{};
    };
    const V values[] = {one(std::integral_constant<int, static_cast<int>(ID)>())...};
    const auto put = [&](auto id) {
        constexpr int I = decltype(id)::value;
        if constexpr (Formula::kPassOf[I] == PASS) lanes::store(parts + I * kChunk + b, values[I]);
    };
    (put(std::integral_constant<int, static_cast<int>(ID)>()), ...);
}

// Calls f(integral_constant<int, P>) for P = 0 .. N-1 in turn.
template <int N, class F, int P = 0>
inline void for_each_pass(F&& f) {
    if constexpr (P < N) {
        f(std::integral_constant<int, P>());
        for_each_pass<N, F, P + 1>(f);
    }
}

// The fast driver. In each row the voxels strictly inside the x border go through width<V>
// lanes at once, in chunks of up to kChunk voxels; the two border voxels (and rows too short for
// one run of lanes) go through the scalar formula on the row offsets already formed.
//
// For each chunk, a formula that shares its x face weights gets them first, once per face: the
// weight of c towards c+1 is the weight of c+1 towards c, since each of its sums has two operands
// taken in either order. Then come the passes of its parts, and last the formula itself, each pass
// over the whole chunk. When nx*ny is a multiple of 1024 the rows at z-1, z and z+1 of all seven
// volumes fall into the same L1 cache sets, more of them than the cache has ways; a pass that
// reads only the rows of two planes, or of one, keeps its lines in the cache.
//
// The last run of a chunk is shifted back so that it ends at the chunk's end; only voxels not yet
// written are stored, so each output element is written once.
template <class Formula, class V>
void sweep_runs(const Volumes& volumes, float dt, const VolumeDims* dims, float* out) {
    // Local copies of the volume pointers and, below, of the row offsets, whose addresses reach
    // no call: a vector store may alias anything the compiler cannot prove local, and would make
    // it load them again after every store.
    const Volumes in = volumes;
    constexpr int W = lanes::width<V>;
    static_assert(kChunk % W == 0, "a chunk holds whole runs");
    const int32_t nx = dims->nx, ny = dims->ny, nz = dims->nz;
    if (nx < 1 || ny < 1 || nz < 1) return;
    const V vdt = lanes::broadcast<V>(dt);
    const int64_t last = nx - 1;  // the voxel on the upper x border
    alignas(32) float wx[kChunk + 1 + W];
    alignas(32) float parts[std::size(Formula::kPassOf) * kChunk];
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
            // By value, so that `in` and `rows` stay local to this function (see above).
            const auto point = [=](int32_t x) {
                const RowPointTaps t{
                    {}, &in, rows, {clamp_coord(x - 1, nx), x, clamp_coord(x + 1, nx)}};
                row_out[x] = Formula::template value<float>(t, dt);
            };
            point(0);
            // 64-bit positions, so that nothing overflows next to the largest extents.
            int64_t next = 1;  // the first voxel not yet written
            if (last - 1 >= W) {
                while (next < last) {
                    // This chunk: n voxels from `start`, shifted back when fewer than W remain.
                    int64_t n = last - next < kChunk ? last - next : kChunk;
                    int64_t start = next;
                    if (n < W) start = last - W, n = W;
                    if constexpr (Formula::kSharesXFace) {
                        // wx[k], k = 0 .. n: the face between voxels start-1+k and start+k.
                        const auto faces = [&](int64_t k) {
                            const RunTaps<Formula, V, 0> t{&in, rows,  start - 1 + k,
                                                           wx,  parts, start};
                            lanes::store(wx + k, Formula::template x_face<V>(t, vdt));
                        };
                        int64_t k = 0;
                        for (; k + W <= n + 1; k += W) faces(k);
                        if (k < n + 1) faces(n + 1 - W);
                    }
                    // The passes before the last, each over the whole chunk.
                    const auto pass = [&](auto which) {
                        constexpr int P = decltype(which)::value;
                        const auto at = [&](int64_t b) {
                            const RunTaps<Formula, V, P> t{&in, rows, start + b, wx, parts, start};
                            run_parts<Formula, V, P>(
                                t, vdt, parts, b,
                                std::make_index_sequence<std::size(Formula::kPassOf)>());
                        };
                        int64_t b = 0;
                        for (; b + W <= n; b += W) at(b);
                        if (b < n) at(n - W);
                    };
                    for_each_pass<Formula::kPasses>(pass);
                    // The formula itself, written in the loop rather than in a lambda with a
                    // second call for the last run, so that it is inlined here.
                    for (int64_t b = 0; b < n; b += W) {
                        const int64_t p = start + (b + W <= n ? b : n - W);  // p .. p+W-1
                        const V r = Formula::template value<V>(
                            RunTaps<Formula, V, Formula::kPasses>{&in, rows, p, wx, parts, start},
                            vdt);
                        if (p == next) {
                            lanes::store(row_out + p, r);
                        } else {
                            float tail[W];
                            lanes::store(tail, r);
                            for (int64_t x = next; x < p + W; ++x) row_out[x] = tail[x - p];
                        }
                        next = p + W;
                    }
                }
            }
            for (int64_t x = next; x < nx; ++x) point(static_cast<int32_t>(x));
        }
    }
}

}  // namespace TENSORSTEP_ISA
}  // namespace stencil

#endif
