// The passes of tensor3_ced_field over the volume, as templates over a lane type V. Each pass
// reads volumes that earlier passes have finished and writes other ones, or in place what it has
// read, and is a function of a range of z planes or, sweeping along z, of a piece or a band of
// rows of every plane, so that the work of one pass may be shared out among threads with a
// barrier between passes; the result does not depend on how.
//
//   smoothing of u:     u - level -> O0 = u_s (sigma): a band of rows of every plane swept along
//                       z, each plane's band smoothed along x, then along y, into a ring of
//                       planes that the z sums read; level is a median of samples of u (see
//                       level_of)
//   products xy pass:   u_s -> O1..O5, five gradient products smoothed along x and y (rho),
//                       one product after the other, then g_x^2 over u_s in O0, each plane in
//                       place (it reads only the plane it replaces); u_s = u where sigma = 0,
//                       and all six at once
//   z and field pass:   O0..O5 -> O0..O5 = D: a piece of every plane swept along z, the six
//                       products smoothed along z (rho) into J and D formed from J at once,
//                       written over the products once the sweep no longer needs them
//
// So the outputs hold every volume of the call, and the plan no volume of its own: a volume
// fewer to fault in and move through memory (at 256^3 a call took about 3% longer on eight
// threads, 1.5% on one, with u_s in a working volume of its own).
//
// The products pass writes whole volumes that are read again only after other whole volumes have
// gone through the caches: as the plan says (CedFieldPlan::streaming, on unless switched off), it
// writes them with streaming stores, which do not read each line before writing it. The passes in
// place write over lines they have just read, which are still in the caches: ordinary stores. So
// does the smoothing of u: at 256^3 it was as fast with streaming stores on one and seven threads
// (the pass alone), and whole calls in Octave on eight threads, whose outputs are fresh, took
// about 6% longer with them.
//
// Runs of voxels go through V, or groups of vectors of V, width<V> or more at a time, the last
// run of a row or plane moved back to end at its end (its overlap computed twice to the same
// values); rows shorter than one vector go through the scalar formula. The x sums read rows
// padded with copies of their end values, the values of the clamped neighbours, so they need
// no clamping, nor do the y and z sums and the field; only the x differences of the two end
// voxels of a row are formed on their own, with clamped coordinates. A thread sharing in a
// pass needs row buffers of its own (RowBuffers; the plan holds one set a thread).
#ifndef TENSORSTEP_CED_FIELD_CED_PASSES_H
#define TENSORSTEP_CED_FIELD_CED_PASSES_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <limits>
#include <optional>
#include <thread>
#include <type_traits>

#include "ced_field.h"
#include "ced_formula.h"
#include "lanes.h"
#include "runs.h"
#include "streaming.h"
#include "threads.h"
#include "volume_dims.h"

namespace ced {
inline namespace TENSORSTEP_ISA {

// The weights of one Gaussian along one axis.
struct Taps {
    const float* w;
    int32_t r;
};
inline Taps taps_of(const GaussianTaps& g) {
    return {g.w.data(), g.radius};
}

inline ptrdiff_t clamp_index(ptrdiff_t c, ptrdiff_t n) {
    return c < 0 ? 0 : (c > n - 1 ? n - 1 : c);
}

// Runs of a smoothing pass go through G vectors at a time: each weight and each row pointer is
// then loaded once for several vectors, and the chains of additions of the G sums hide one
// another's latency. Rows and whole planes take groups of 8 (the x sums of the products pass
// took 1.5% longer on groups of 4, 3% longer on groups of 16).
template <class V, int G>
struct Wide {
    using type = lanes::Group<V, G>;
};
template <int G>
struct Wide<float, G> {
    using type = float;
};
constexpr int kRowGroup = 8;
constexpr int kPlaneGroup = 8;
// Two sums at once (smooth_across_pair) hold twice the vectors: groups of 2.
constexpr int kPairGroup = 2;

// Calls f(p, L{}) for runs of lane type L that cover [0, n): groups of vectors of V while they
// fit, else single vectors, else single voxels (rows shorter than one vector).
template <class V, int Group, class F>
inline void for_lanes(ptrdiff_t n, F f) {
    using G = typename Wide<V, Group>::type;
    constexpr int WG = lanes::width<G>, W = lanes::width<V>;
    if (n >= WG)
        for_each_run<WG>(0, n, [&](ptrdiff_t p) TENSORSTEP_ALWAYS_INLINE_LAMBDA { f(p, G{}); });
    else if (n >= W)
        for_each_run<W>(0, n, [&](ptrdiff_t p) TENSORSTEP_ALWAYS_INLINE_LAMBDA { f(p, V{}); });
    else
        for (ptrdiff_t x = 0; x < n; ++x) f(x, 0.0f);
}

// Calls f(radius) with r as a std::integral_constant where it is one of the radii of the usual
// scales (1 .. kFixedRadii), else as an int32_t.
constexpr int32_t kFixedRadii = 8;
template <int32_t R = 1, class F>
TENSORSTEP_ALWAYS_INLINE void with_radius(int32_t r, F&& f) {
    if constexpr (R > kFixedRadii)
        f(r);
    else if (r == R)
        f(std::integral_constant<int32_t, R>{});
    else
        with_radius<R + 1>(r, f);
}

// One row smoothed along x: out[x] = the Gaussian sum of in[x + k]. The row is padded: in[-r]
// .. in[-1] hold in[0] and in[nx] .. in[nx-1+r] hold in[nx-1], the values the clamped
// neighbours read, so that every voxel of the row can go through the lanes. The usual radii
// are taken as constants: the sums are then unrolled and the vectors of a group share their
// loads (a group of G vectors of W lanes loads (G-1) W + 2r + 1 vectors, not G (2r+1)), which
// with the output lines fetched ahead (smooth_plane_xy) makes the products pass about 4%
// faster; the fetches alone, or the constants alone, gain nothing measurable.
template <class V>
void smooth_row_x(const float* in, Taps t, float* out, ptrdiff_t nx) {
    with_radius(t.r, [&](auto r) {
        for_lanes<V, kRowGroup>(nx, [&](ptrdiff_t p, auto tag) TENSORSTEP_ALWAYS_INLINE_LAMBDA {
            using L = decltype(tag);
            lanes::store(out + p,
                         gauss_sum<L>(t.w, r, [&](int32_t k) TENSORSTEP_ALWAYS_INLINE_LAMBDA {
                             return lanes::LaneIo<L>::load(in + p + k);
                         }));
        });
    });
}

// Pads a row of nx values by r copies of its end values on each side (see smooth_row_x).
inline void pad_row(float* row, ptrdiff_t nx, int32_t r) {
    for (int32_t k = 1; k <= r; ++k) {
        row[-k] = row[0];
        row[nx - 1 + k] = row[nx - 1];
    }
}

// n values smoothed across rows: out[x] = the Gaussian sum of rows[t.r + k][x], k = -r..r.
template <class V, int Group>
void smooth_across(const float* const* rows, Taps t, float* out, ptrdiff_t n) {
    const float* const* mid = rows + t.r;
    for_lanes<V, Group>(n, [&](ptrdiff_t p, auto tag) TENSORSTEP_ALWAYS_INLINE_LAMBDA {
        using L = decltype(tag);
        lanes::store(out + p,
                     gauss_sum<L>(t.w, t.r, [&](int32_t k) TENSORSTEP_ALWAYS_INLINE_LAMBDA {
                         return lanes::LaneIo<L>::load(mid[k] + p);
                     }));
    });
}

// Two neighbouring rows of n values smoothed across rows at once: out0[x] = the Gaussian sum of
// rows[t.r + k][x], out1[x] that of rows[t.r + 1 + k][x], k = -r..r; each of the 2r+2 rows is
// loaded once for both (see gauss_sum_pair).
template <class V, int Group>
void smooth_across_pair(const float* const* rows, Taps t, float* out0, float* out1, ptrdiff_t n) {
    for_lanes<V, Group>(n, [&](ptrdiff_t p, auto tag) TENSORSTEP_ALWAYS_INLINE_LAMBDA {
        using L = decltype(tag);
        L first, second;
        gauss_sum_pair<L>(
            t.w, t.r,
            [&](int32_t i)
                TENSORSTEP_ALWAYS_INLINE_LAMBDA { return lanes::LaneIo<L>::load(rows[i] + p); },
            &first, &second);
        lanes::store(out0 + p, first);
        lanes::store(out1 + p, second);
    });
}

// How a pass writes the volume it makes: with ordinary stores, or with streaming stores where the
// volume is read again only after much else, out of the caches by then (see streaming.h). The
// sums then go to a buffer of two rows of kStreamChunk values and are copied out from there. The
// kind of store changes no value. At 256^3 streaming stores make the products pass about 5%
// faster on one thread and 6% on eight (the output prefetches of smooth_plane_xy, which would
// read the lines, are left out).
enum class Stores { kOrdinary, kStreaming };
constexpr ptrdiff_t kStreamChunk = 1024;

// Two neighbouring rows of n values smoothed across rows (smooth_across_pair), or one without a
// pair (smooth_across, groups of Group), into out and out + n: rows_at(s) sets the row pointers
// of the values from s on and returns them. With streaming stores the sums go through the buffer
// b (2 * kStreamChunk floats), both rows at once where they fit, else kStreamChunk values of
// each at a time.
template <class V, int Group, Stores kStores, class RowsAt>
void sums_out(RowsAt rows_at, Taps t, bool pair, float* out, ptrdiff_t n, float* b) {
    const auto sums = [&](const float* const* rows, float* out0, float* out1, ptrdiff_t m) {
        if (pair)
            smooth_across_pair<V, kPairGroup>(rows, t, out0, out1, m);
        else
            smooth_across<V, Group>(rows, t, out0, m);
    };
    if constexpr (kStores == Stores::kOrdinary) {
        sums(rows_at(0), out, out + n, n);
    } else if (n <= kStreamChunk) {
        sums(rows_at(0), b, b + n, n);
        lanes::stream_copy<V>(b, out, pair ? 2 * n : n);
    } else {
        for (ptrdiff_t s = 0; s < n; s += kStreamChunk) {
            const ptrdiff_t m = std::min(kStreamChunk, n - s);
            sums(rows_at(s), b, b + kStreamChunk, m);
            lanes::stream_copy<V>(b, out + s, m);
            if (pair) lanes::stream_copy<V>(b + kStreamChunk, out + n + s, m);
        }
    }
}

// The product g_I g_J of one row, from the row c, its y neighbours ym, yp and its z neighbours
// zm, zp (clamped rows), with the gradient factors f of the plan.
template <class V, int I, int J>
void product_row_one(const float* c, const float* ym, const float* yp, const float* zm,
                     const float* zp, ptrdiff_t nx, const float (&f)[3], float* prod) {
    constexpr int W = lanes::width<V>;
    const auto value = [&f](auto xm, auto xp, auto ym_, auto yp_, auto zm_, auto zp_) {
        return gradient_product<I, J>(xm, xp, ym_, yp_, zm_, zp_, f);
    };
    const auto point = [&](ptrdiff_t x) {
        prod[x] =
            value(c[clamp_index(x - 1, nx)], c[clamp_index(x + 1, nx)], ym[x], yp[x], zm[x], zp[x]);
    };
    if (W == 1 || nx - 2 < W) {
        for (ptrdiff_t x = 0; x < nx; ++x) point(x);
        return;
    }
    point(0);
    for_each_run<W>(1, nx - 1, [&](ptrdiff_t p) {
        using lanes::load;
        lanes::store(prod + p, value(load<V>(c + p - 1), load<V>(c + p + 1), load<V>(ym + p),
                                     load<V>(yp + p), load<V>(zm + p), load<V>(zp + p)));
    });
    point(nx - 1);
}

// The z sweeps take a piece of every plane at a time and copy each slice of it (the piece of one
// plane) once into a ring of the last slices the sums read: min(2r+2, nz) slices of each
// component. The six rings of the products stay in the second-level cache (512 KiB) as the
// piece moves along z: the ring takes at most kZRingFloats, which sets the size of a piece.
constexpr int64_t kZRingFloats = 98304;  // 384 KiB
// The ring of the smoothing of u takes at most kURingFloats, which sets the height of its bands.
// Tall bands pay: at 256^3 on one thread the smoothing took about 11% longer on bands of 43 rows
// (the ring in the second-level cache) than on whole planes (the ring of 2 MiB beyond it), and 4%
// longer on bands of 128 rows. The ring is a block of its own: within the row buffers it made
// them a block of 2 MiB or more, aligned to 2 MiB, and the products pass about 2% slower.
constexpr int64_t kURingFloats = 524288;  // 2 MiB
constexpr ptrdiff_t kZPieceMost = 4096;
// The values of a piece whose J is formed at a time, before the field is formed from it. The J
// of two planes (twelve rows of kJChunk, 48 KiB) stays in the second-level cache beside the
// rings. Long chunks take fewer set-ups and leave fewer runs of the field moved back over values
// already formed (its lane groups are 24 wide on AVX2, and a chunk of 256 forms 16 values twice):
// the z and field pass took about 6% longer on chunks of 256 and 1.5% longer on 512 at 256^3,
// whose pieces are then one chunk each. Shorter chunks cost more even in whole lane groups: a
// piece of 864 in chunks of 432 or 288 took about 3% longer, in chunks of 216 about 5%.
constexpr ptrdiff_t kJChunk = 1024;
// Pieces and chunks are whole multiples of 48 values (but the last piece of a plane, and pieces
// of planes smaller than that): whole cache lines and whole lane groups of the field (24 values
// on AVX2, 12 on SSE2), so that no group of it is moved back over values already formed.
constexpr int64_t kPieceAlign = 48;
constexpr int kComponents = 6;

inline int64_t ring_rows(int32_t ry) {
    return 2 * int64_t{ry} + 2;
}
// The slices of a z ring for a Gaussian of radius r: the 2r+2 slices two neighbouring sums read,
// or all nz where there are fewer.
inline int64_t ring_slices(int32_t r, int32_t nz) {
    return std::min<int64_t>(ring_rows(r), nz);
}

// Row buffers of one thread: for the plane passes a ring of 2*ry+2 x-smoothed rows per component
// (the rows two neighbouring y sums read), the raw rows of one y, and room for the row pointers
// of two neighbouring sums; for the z sweeps the rings of the slices of the components (see
// ring_slices), slices zslot floats apart, and the J of two planes of a chunk (2 * kComponents
// rows of jstride floats); for the smoothing of u the ring of the slices of its bands.
struct RowBuffers {
    float* ring;  // kComponents * ring_rows * nx
    float* raw;   // kComponents rows of raw_stride, padded by raw_pad on each side
    ptrdiff_t raw_stride;
    int32_t raw_pad;
    const float** ptrs;  // at least ring_rows, and twice 2*rz+2 for the z sweeps
    float* zring;
    ptrdiff_t zslot;  // floats from one slice to the next
    float* j;
    ptrdiff_t jstride;
    ptrdiff_t jchunk;  // values of a piece whose J is formed at a time
    float* stream;     // 2 * kStreamChunk floats: sums on their way out with streaming stores
    float* uring;
};

// The sizes of the row buffers a plan allocates: ring, raw rows, z rings, J and row pointers.
struct RowSizes {
    int64_t ring_rows;
    ptrdiff_t raw_stride;
    int32_t raw_pad;
    ptrdiff_t zpiece;  // values of a piece of a plane (the last piece may hold fewer)
    ptrdiff_t zslot;
    int32_t uband;  // rows of a band of the smoothing of u (the last band may hold fewer)
    int64_t zring;  // where the z rings start in a set
    int64_t j;      // where J starts in a set
    ptrdiff_t jstride;
    ptrdiff_t jchunk;
    int64_t stream;  // where the stream buffer starts in a set
    int64_t floats;  // of one set, a whole number of cache lines
    int64_t pointers;
    int64_t uring;  // floats of the ring of u's bands, a whole number of cache lines
};
// n floats rounded up to whole cache lines of 16.
inline int64_t round_to_line(int64_t n) {
    return (n + 15) / 16 * 16;
}
// The row pointers of a cache line. Each thread writes its own row pointers at every step of a
// z sweep: sets that shared a line would bounce it between their cores (two threads made the z
// and field pass about 20% slower per thread than one, until each set had lines of its own).
constexpr int64_t kLinePointers = 64 / sizeof(const float*);
inline int64_t round_to_line_of_pointers(int64_t n) {
    return (n + kLinePointers - 1) / kLinePointers * kLinePointers;
}
// The distance of the slices of n values in a z ring: whole lines, moved one line on where it is
// a multiple of 128 floats, so that a window of slices does not fall into a few sets of the
// first-level cache.
inline ptrdiff_t slice_slot(ptrdiff_t n) {
    const ptrdiff_t rounded = n < 16 ? n : round_to_line(n);
    return rounded % 128 == 0 ? rounded + 16 : rounded;
}
// The items of a pass that threads share: as many as make a whole number of them a thread, each
// of at most `most` of the n units, so that the threads share the pass evenly. The units of an
// item, a multiple of `unit` where that is fewer than n.
inline int64_t share_of(int64_t n, int64_t most, int64_t threads, int64_t unit) {
    const int64_t rounds = (n + threads * most - 1) / (threads * most);
    const int64_t items = rounds * threads;
    return std::min(n, ((n + items - 1) / items + unit - 1) / unit * unit);
}
inline RowSizes row_sizes(const CedFieldPlan& plan) {
    const auto larger = [](int64_t a, int64_t b) { return a > b ? a : b; };
    const int64_t nx = plan.dims.nx, plane = nx * plan.dims.ny;
    const int32_t px = static_cast<int32_t>(larger(plan.sigma[0].radius, plan.rho[0].radius));
    const int64_t ry =
        ring_rows(static_cast<int32_t>(larger(plan.sigma[1].radius, plan.rho[1].radius)));
    const ptrdiff_t stride = nx + 2 * int64_t{px};
    const int64_t threads = plan.threads > 1 ? plan.threads : 1;
    // The slices the ring of the products holds; pieces as large as the ring allows (a piece's
    // size changes no value).
    const int64_t slices = kComponents * ring_slices(plan.rho[2].radius, plan.dims.nz);
    const int64_t most = std::min<int64_t>(
        larger(kZRingFloats / slices / kPieceAlign * kPieceAlign, kPieceAlign), kZPieceMost);
    const ptrdiff_t piece = share_of(plane, most, threads, kPieceAlign);
    const auto aligned = [](int64_t n) {
        return (n + kPieceAlign - 1) / kPieceAlign * kPieceAlign;
    };
    // Chunks of a piece as long as each other, at most kJChunk.
    const int64_t chunks = (piece + kJChunk - 1) / kJChunk;
    const ptrdiff_t jchunk = std::min(piece, aligned((piece + chunks - 1) / chunks));
    const ptrdiff_t slot = slice_slot(piece);
    // The bands of u as tall as its ring allows (at least a row; a band's height changes no value).
    const int64_t uslices = ring_slices(plan.sigma[2].radius, plan.dims.nz);
    const int32_t band = static_cast<int32_t>(
        share_of(plan.dims.ny, larger(kURingFloats / uslices / nx, 1), threads, 1));
    const ptrdiff_t jstride = round_to_line(jchunk);
    // The z rings start on a cache line, and so do J and the next thread's set.
    const int64_t zring = round_to_line(kComponents * (ry * nx + stride));
    const int64_t j = round_to_line(zring + slices * slot);
    const int64_t rz =
        ring_rows(static_cast<int32_t>(larger(plan.sigma[2].radius, plan.rho[2].radius)));
    const int64_t stream = j + 2 * kComponents * jstride;
    return {ry,
            stride,
            px,
            piece,
            slot,
            band,
            zring,
            j,
            jstride,
            jchunk,
            stream,
            stream + 2 * kStreamChunk,
            round_to_line_of_pointers(larger(ry, 2 * rz)),
            round_to_line(uslices * slice_slot(band * nx))};
}
// The row buffers of thread `set` (0 .. plan.threads-1).
inline RowBuffers row_buffers(const CedFieldPlan& plan, int set) {
    const RowSizes z = row_sizes(plan);
    float* ring = plan.rows.get() + set * plan.rows_size;
    float* raw = ring + kComponents * z.ring_rows * plan.dims.nx;
    // The sets of row pointers start on a cache line (the plan holds a line more than they take).
    const uintptr_t at = reinterpret_cast<uintptr_t>(plan.row_ptrs.get());
    const uintptr_t skip = (64 - at % 64) % 64 / sizeof(const float*);
    const float** ptrs = plan.row_ptrs.get() + skip;
    return {ring,
            raw,
            z.raw_stride,
            z.raw_pad,
            ptrs + set * plan.row_ptrs_size,
            ring + z.zring,
            z.zslot,
            ring + z.j,
            z.jstride,
            z.jchunk,
            ring + z.stream,
            plan.uring ? plan.uring.get() + set * plan.uring_size : nullptr};
}

// The floats of a cache line.
constexpr ptrdiff_t kLineFloats = 16;

// Rows y0 .. y1-1 of a plane of ny rows smoothed along x then y, C components at once:
// source(y, raw) writes the unsmoothed rows y of the plane to raw[0..C-1] (rows of the row
// buffers, padded here); out[c] + (y - y0) * nx is row y of component c. Each row the sums read
// (y0-r .. y1-1+r, clamped) is smoothed along x once, into a ring of the last 2*ry+2 rows, from
// which the y sums of two rows at a time are formed. With fetch_ahead and ordinary stores, the
// lines of the next two output rows are fetched for writing while these are summed: a store that
// misses waits for its line, and output volumes are seldom in any cache (streaming stores do not
// read them). Into the ring of the smoothing of u, whose lines were written a few planes before,
// the fetches cost more than they save (the smoothing took 3% longer with them at 256^3).
template <class V, int C, Stores kStores, class Source>
void smooth_rows_xy(Source source, Taps tx, Taps ty, ptrdiff_t nx, int32_t ny, int32_t y0,
                    int32_t y1, float* const* out, const RowBuffers& b, bool fetch_ahead) {
    const int64_t R = ring_rows(ty.r);
    const auto slot = [&](int c, int64_t y) { return b.ring + (c * R + y % R) * nx; };
    const auto fill = [&](int64_t y) {
        float* raw[C];
        for (int c = 0; c < C; ++c) raw[c] = b.raw + c * b.raw_stride + b.raw_pad;
        source(static_cast<int32_t>(y), raw);
        for (int c = 0; c < C; ++c) {
            pad_row(raw[c], nx, tx.r);
            smooth_row_x<V>(raw[c], tx, slot(c, y), nx);
        }
    };
    // The rows max(y0 - r, 0) .. filled are in the ring (the last R of them).
    int64_t filled = std::max<int64_t>(int64_t{y0} - ty.r, 0) - 1;
    for (int64_t y = y0; y < y1; y += 2) {
        const bool pair = y + 1 < y1;
        const int64_t last = std::min<int64_t>(y + ty.r + (pair ? 1 : 0), ny - 1);
        while (filled < last) fill(++filled);
        float* row[C];
        for (int c = 0; c < C; ++c) row[c] = out[c] + (y - y0) * nx;
        if constexpr (kStores == Stores::kOrdinary) {
            const ptrdiff_t ahead = fetch_ahead ? std::min<ptrdiff_t>(2, y1 - 2 - y) * nx : 0;
            for (int c = 0; c < C; ++c)
                for (ptrdiff_t i = 0; i < ahead; i += kLineFloats)
                    TENSORSTEP_PREFETCH_WRITE(row[c] + 2 * nx + i);
        }
        for (int c = 0; c < C; ++c) {
            // The rows y-r .. y+1+r, clamped: R rows in the ring, the oldest filled R-1 rows ago.
            const auto rows_at = [&](ptrdiff_t s) {
                for (int64_t k = 0; k < R; ++k)
                    b.ptrs[k] = slot(c, clamp_index(y + k - ty.r, ny)) + s;
                return static_cast<const float* const*>(b.ptrs);
            };
            sums_out<V, kRowGroup, kStores>(rows_at, ty, pair, row[c], nx, b.stream);
        }
    }
}

// A whole plane smoothed along x then y, the output lines fetched ahead (see smooth_rows_xy):
// out[c] is the plane of component c.
template <class V, int C, Stores kStores, class Source>
void smooth_plane_xy(Source source, Taps tx, Taps ty, ptrdiff_t nx, int32_t ny, float* const* out,
                     const RowBuffers& b) {
    smooth_rows_xy<V, C, kStores>(source, tx, ty, nx, ny, 0, ny, out, b, true);
}

// Sample coordinate k = 0 .. 4 along an axis of extent n: 0, (n-1)/4, (n-1)/2, ... n-1, rounded
// down below the middle and up above it, so that a reversed axis takes the same samples.
inline int32_t level_sample(int32_t k, int32_t n) {
    const int64_t m = n - 1;
    return static_cast<int32_t>(k <= 2 ? k * m / 4 : m - (4 - k) * m / 4);
}

// The level subtracted from u before it is smoothed: the median of the finite values of u at
// 5 x 5 x 5 voxels spread over the volume (the lower median for an even count; +0 when there
// is none, and for a zero of either sign). Smoothing u - level instead of u changes u_s by a
// constant, which no gradient sees, while the rounding errors of the sums shrink from the size
// of u to its distance from the level: a volume of values near 1000 that vary by 1 keeps the
// accuracy of one near 0, and a few outliers do not move the level. A mirrored volume has the
// same samples, so the same level.
inline float level_of(const float* u, const VolumeDims& d) {
    float v[125];
    int n = 0;
    for (int32_t c = 0; c < 5; ++c)
        for (int32_t b = 0; b < 5; ++b)
            for (int32_t a = 0; a < 5; ++a) {
                const float x = u[voxel_index(d, level_sample(a, d.nx), level_sample(b, d.ny),
                                              level_sample(c, d.nz))];
                if (x - x == 0.0f) v[n++] = x;
            }
    if (n == 0) return 0.0f;
    std::sort(v, v + n);
    return v[(n - 1) / 2] + 0.0f;
}

// The pieces of a plane the z sweeps take as items: piece k holds the values k*piece ..
// min((k+1)*piece, plane) - 1 of every plane.
struct Piece {
    ptrdiff_t begin, size;
};
inline Piece piece_of(int64_t k, ptrdiff_t piece, ptrdiff_t plane) {
    const ptrdiff_t begin = k * piece;
    return {begin, std::min(piece, plane - begin)};
}

// A sweep along z, two planes at a time, over slices of C components that fill(z, slices) writes
// to slices[0..C-1] (slot floats each) once each, into the rings of the components in `ring`
// (ring_slices(r, nz) slices each, the oldest replaced): planes(z, pair, window, component) is
// called once the slices z-r .. z+1+r (clamped) are there: window[k] + c * component is slice
// clamp(z - r + k) of component c, k = 0 .. 2r+1 (window lies in b.ptrs, after the first 2r+2).
template <int C, class Fill, class Planes>
TENSORSTEP_ALWAYS_INLINE void sweep_z_ring(int32_t r, int32_t nz, float* ring, ptrdiff_t slot,
                                           const RowBuffers& b, Fill fill, Planes planes) {
    const int64_t S = ring_slices(r, nz), R = ring_rows(r);
    const ptrdiff_t component = S * slot;
    const float** window = b.ptrs + R;
    int64_t filled = -1;  // slices 0 .. filled are in the ring (the last S of them)
    for (int32_t z = 0; z < nz; z += 2) {
        const bool pair = z + 1 < nz;
        const int64_t last = std::min<int64_t>(z + r + (pair ? 1 : 0), nz - 1);
        while (filled < last) {
            ++filled;
            float* slices[C];
            for (int c = 0; c < C; ++c) slices[c] = ring + c * component + filled % S * slot;
            fill(static_cast<int32_t>(filled), static_cast<float* const*>(slices));
        }
        for (int64_t k = 0; k < R; ++k) window[k] = ring + clamp_index(z - r + k, nz) % S * slot;
        planes(z, pair, static_cast<const float* const*>(window), component);
    }
}

// Piece p of every plane of the C volumes src[c] swept along z (see sweep_z_ring): each slice is
// copied once into the ring of its component, slices b.zslot floats apart. Nothing is prefetched
// here: a burst of prefetches for the next 2C slices of the piece before each step stalled on the
// misses the cache can hold in flight, and cost more than it saved (pass_z_field spreads its
// fetches over the field of a step instead). The slices of a piece lie a plane apart, and planes
// a multiple of the cache's way size apart compete for the same few sets of every cache: the sums
// read the copies, which lie side by side.
template <int C, class Planes>
void sweep_z(const float* const* src, int32_t r, const VolumeDims& d, Piece p, const RowBuffers& b,
             Planes planes) {
    const ptrdiff_t plane = ptrdiff_t{d.nx} * d.ny;
    sweep_z_ring<C>(
        r, d.nz, b.zring, b.zslot, b,
        [&](int32_t z, float* const* slices) TENSORSTEP_ALWAYS_INLINE_LAMBDA {
            for (int c = 0; c < C; ++c) {
                const float* in = src[c] + z * plane + p.begin;
                std::copy(in, in + p.size, slices[c]);
            }
        },
        planes);
}

// The smoothing of u over the rows y0 .. y1-1 of every plane: u - level -> dst = u_s. The band
// of each plane is smoothed along x and y straight into the ring of a sweep along z (b.uring,
// slices slice_slot(nx * (y1 - y0)) floats apart), whose z sums go to dst: u_s is formed without a
// volume between its xy and z sums, so that of the four volumes two such passes would move, two
// are left (u read, u_s written). The bands overlap by r rows of x sums each way.
template <class V>
void pass_smooth_u(const float* u, float level, float* dst, Taps tx, Taps ty, Taps tz,
                   const VolumeDims& d, int32_t y0, int32_t y1, const RowBuffers& b) {
    const ptrdiff_t nx = d.nx, plane = nx * d.ny, values = nx * (y1 - y0);
    sweep_z_ring<1>(
        tz.r, d.nz, b.uring, slice_slot(values), b,
        [&](int32_t z, float* const* slices) {
            const float* in = u + z * plane;
            const auto source = [&](int32_t y, float* const* raw) {
                const float* row = in + y * nx;
                for (ptrdiff_t x = 0; x < nx; ++x) raw[0][x] = row[x] - level;
            };
            smooth_rows_xy<V, 1, Stores::kOrdinary>(source, tx, ty, nx, d.ny, y0, y1, slices, b,
                                                    false);
        },
        [&](int32_t z, bool pair, const float* const* window, ptrdiff_t) {
            float* out = dst + z * plane + y0 * nx;
            if (pair)
                smooth_across_pair<V, kPairGroup>(window, tz, out, out + plane, values);
            else
                smooth_across<V, kPlaneGroup>(window, tz, out, values);
        });
}

// D from J for n voxels: out[c][i] from j[0..5][i], i = 0 .. n-1, in runs of F (the last moved
// back to end at n), else of V, else voxel by voxel. j and out do not overlap. ahead(i, w) is
// called before the run of w voxels at i is formed (for fetches that change no value).
template <class V, class F, CedStructure kStructure, class Ahead>
void field_span(const float* const* j, float* const* out, const FieldParams<float>& p, ptrdiff_t n,
                Ahead ahead) {
    const auto at = [&](ptrdiff_t i, const auto& params) {
        using L = std::decay_t<decltype(params.alpha)>;
        ahead(i, lanes::width<L>);
        const auto load = [](const float* q) { return lanes::LaneIo<L>::load(q); };
        const Tensor6<L> jt{load(j[0] + i), load(j[1] + i), load(j[2] + i),
                            load(j[3] + i), load(j[4] + i), load(j[5] + i)};
        const Tensor6<L> t = field_tensor<kStructure>(jt, params);
        lanes::store(out[0] + i, t.xx);
        lanes::store(out[1] + i, t.xy);
        lanes::store(out[2] + i, t.xz);
        lanes::store(out[3] + i, t.yy);
        lanes::store(out[4] + i, t.yz);
        lanes::store(out[5] + i, t.zz);
    };
    const auto params_of = [&](auto tag) {
        using L = decltype(tag);
        return FieldParams<L>{splat<L>(p.alpha), splat<L>(p.one_minus_alpha), splat<L>(p.C)};
    };
    constexpr int WF = lanes::width<F>, W = lanes::width<V>;
    if (n >= WF) {
        const FieldParams<F> pf = params_of(F{});
        for_each_run<WF>(0, n, [&](ptrdiff_t i) { at(i, pf); });
    } else if (n >= W) {
        const FieldParams<V> pv = params_of(V{});
        for_each_run<W>(0, n, [&](ptrdiff_t i) { at(i, pv); });
    } else {
        for (ptrdiff_t i = 0; i < n; ++i) at(i, p);
    }
}
template <class V, class F, CedStructure kStructure>
void field_span(const float* const* j, float* const* out, const FieldParams<float>& p,
                ptrdiff_t n) {
    field_span<V, F, kStructure>(j, out, p, n, [](ptrdiff_t, int) {});
}

// The z and field pass of piece p of every plane: the six products o[c] (smoothed along x and
// y) smoothed along z into J, chunk by chunk of the piece, two planes at a time, and D formed
// from that J into o[c] in place. Slices z and z+1 of a product are written only once the ring
// holds every slice the sweep still reads (z-r .. z+1+r, and none beyond z+1+r is read yet).
template <class V, class F, CedStructure kStructure>
void pass_z_field(float* const* o, Taps tz, const FieldParams<float>& fp, const VolumeDims& d,
                  Piece p, const RowBuffers& b) {
    const ptrdiff_t plane = ptrdiff_t{d.nx} * d.ny;
    const int64_t R = ring_rows(tz.r);
    const float* const in[kComponents] = {o[0], o[1], o[2], o[3], o[4], o[5]};
    float* j0[kComponents];
    float* j1[kComponents];
    for (int c = 0; c < kComponents; ++c) {
        j0[c] = b.j + c * b.jstride;
        j1[c] = b.j + (kComponents + c) * b.jstride;
    }
    sweep_z<kComponents>(
        in, tz.r, d, p, b,
        [&](int32_t z, bool pair, const float* const* window, ptrdiff_t component) {
            for (ptrdiff_t s = 0; s < p.size; s += b.jchunk) {
                const ptrdiff_t n = std::min(b.jchunk, p.size - s);
                for (int c = 0; c < kComponents; ++c) {
                    for (int64_t k = 0; k < R; ++k) b.ptrs[k] = window[k] + c * component + s;
                    if (pair)
                        smooth_across_pair<V, kPairGroup>(b.ptrs, tz, j0[c], j1[c], n);
                    else
                        smooth_across<V, kPlaneGroup>(b.ptrs, tz, j0[c], n);
                }
                const ptrdiff_t at = z * plane + p.begin + s;
                float* const d0[kComponents] = {o[0] + at, o[1] + at, o[2] + at,
                                                o[3] + at, o[4] + at, o[5] + at};
                // The next step copies the slices last+1 and last+2 (those there are): their
                // lines of the chunk are fetched while the field is formed, those of one slice
                // of each product at each run of it, where the run reads J at the same offset.
                // Spread so, the misses overlap the field's arithmetic (the copies took about
                // 1.7 ns a voxel at 256^3 when they waited for memory; a burst of fetches before
                // a step stalls on the misses the cache can hold in flight). They are fetched
                // for writing: D is written over them later.
                const int64_t last = std::min<int64_t>(z + tz.r + (pair ? 1 : 0), d.nz - 1);
                const auto ahead = [&](int64_t slice) {
                    const bool there = slice < d.nz;
                    const ptrdiff_t from = there ? slice * plane + p.begin + s : 0;
                    return [=](ptrdiff_t i, int w) TENSORSTEP_ALWAYS_INLINE_LAMBDA {
                        if (!there) return;
                        for (int c = 0; c < kComponents; ++c) {
                            TENSORSTEP_PREFETCH_WRITE(o[c] + from + i);
                            TENSORSTEP_PREFETCH_WRITE(o[c] + from + i + w - 1);
                        }
                    };
                };
                field_span<V, F, kStructure>(j0, d0, fp, n, ahead(last + 1));
                if (pair) {
                    float* const d1[kComponents] = {d0[0] + plane, d0[1] + plane, d0[2] + plane,
                                                    d0[3] + plane, d0[4] + plane, d0[5] + plane};
                    field_span<V, F, kStructure>(j1, d1, fp, n, ahead(last + 2));
                }
            }
        });
}

// The products xy pass over planes z0 .. z1-1: the gradient products first .. last-1 of us (in
// the order xx, xy, xz, yy, yz, zz; gradient factors f), smoothed along x and y, into out[0..5].
// g_x^2 reads only the row of the plane it is formed from (its row is handed in for the
// neighbours it does not read), and smooth_plane_xy reads each row before it writes it: it may
// be written over us (out[0] = us).
template <class V, Stores kStores>
void pass_products_xy(const float* us, float* const* out, const float (&f)[3], Taps tx, Taps ty,
                      const VolumeDims& d, int32_t z0, int32_t z1, int first, int last,
                      const RowBuffers& b) {
    const ptrdiff_t nx = d.nx, plane = nx * d.ny;
    for (int32_t z = z0; z < z1; ++z) {
        const float* pc = us + z * plane;
        const float* pm = us + clamp_index(ptrdiff_t{z} - 1, d.nz) * plane;
        const float* pp = us + clamp_index(ptrdiff_t{z} + 1, d.nz) * plane;
        // One product after the other: the ring of one product stays in the first-level cache
        // (that of all six would not), at the price of forming the differences again.
        const auto each = [&](auto i, auto j, int c) {
            if (c < first || c >= last) return;
            const auto one = [&](int32_t y, float* const* raw) {
                const ptrdiff_t o = y * nx;
                const ptrdiff_t om = clamp_index(ptrdiff_t{y} - 1, d.ny) * nx;
                const ptrdiff_t op = clamp_index(ptrdiff_t{y} + 1, d.ny) * nx;
                constexpr int I = decltype(i)::value, J = decltype(j)::value;
                if constexpr (I == 0 && J == 0)
                    product_row_one<V, I, J>(pc + o, pc + o, pc + o, pc + o, pc + o, nx, f, raw[0]);
                else
                    product_row_one<V, I, J>(pc + o, pc + om, pc + op, pm + o, pp + o, nx, f,
                                             raw[0]);
            };
            float* const planes[1] = {out[c] + z * plane};
            smooth_plane_xy<V, 1, kStores>(one, tx, ty, nx, d.ny, planes, b);
        };
        using X = std::integral_constant<int, 0>;
        using Y = std::integral_constant<int, 1>;
        using Z = std::integral_constant<int, 2>;
        each(X(), X(), 0);
        each(X(), Y(), 1);
        each(X(), Z(), 2);
        each(Y(), Y(), 3);
        each(Y(), Z(), 4);
        each(Z(), Z(), 5);
    }
    if constexpr (kStores == Stores::kStreaming) lanes::stream_fence();
}

// Vectors per lane group of the field pass: independent chains of its divisions and roots. With
// the formula's chains as short as they are, three keep the units as busy as four, and hold
// fewer values than four do (which spill to memory, far more than there are registers): the z
// and field pass is about 5% faster with three.
constexpr int kFieldGroup = 3;

// The stages of the computation, in the order they run; each reads what the earlier ones wrote.
enum class Pass {
    kSmoothU,   // the smoothing of u (nothing when sigma = 0)
    kProducts,  // the products xy pass (two rounds where u is smoothed)
    kZField,    // the z and field pass
};
constexpr Pass kPasses[] = {Pass::kSmoothU, Pass::kProducts, Pass::kZField};

// The plane of item k of a round over nz planes on `threads` threads: the planes in as many blocks
// as threads, the items one plane of each block in turn, so that threads taking items one after
// the other work on planes far apart. Fresh outputs are faulted in by the plane passes, on huge
// pages that hold several planes (8 at 256^2), and threads that fault in one page wait for one
// another: at 256^3 a call on eight threads with fresh outputs took about 6% longer with the
// planes in their order. The order changes no value.
inline int32_t plane_of_item(int64_t k, int64_t nz, int threads) {
    const int64_t blocks = threads > 1 ? threads : 1, q = nz / blocks, rem = nz % blocks;
    // Every block holds q planes, the first rem one more: items q * blocks on take those.
    const int64_t block = k < q * blocks ? k % blocks : k - q * blocks;
    const int64_t i = k < q * blocks ? k / blocks : q;
    return static_cast<int32_t>(block * q + std::min(block, rem) + i);
}

// Calls f with the kind of store, as a std::integral_constant: streaming ones where asked.
template <class F>
TENSORSTEP_ALWAYS_INLINE void with_stores(bool streaming, F&& f) {
    if (streaming)
        f(std::integral_constant<Stores, Stores::kStreaming>{});
    else
        f(std::integral_constant<Stores, Stores::kOrdinary>{});
}

// One stage over all planes: the smoothing and gradient passes on lane type V, the field on
// lane type F. A stage is one or more rounds, each of items that read only what earlier rounds
// wrote: round(count, work) runs work(item, buffers) for the items 0 .. count-1 and returns when
// all are done. The plane passes take planes as items, the z sweeps pieces of a plane, the
// smoothing of u bands of rows.
template <class V, class F, class Round>
void run_pass(Pass pass, const CedFieldArgs& a, CedFieldPlan& plan, Round&& round) {
    const VolumeDims d = a.dims;
    if (voxel_count(d) == 0) return;
    const int64_t nz = d.nz;
    const ptrdiff_t plane = ptrdiff_t{d.nx} * d.ny;
    const ptrdiff_t piece = row_sizes(plan).zpiece;
    const int64_t pieces = (plane + piece - 1) / piece;
    float* const o[kComponents] = {a.out.xx, a.out.xy, a.out.xz, a.out.yy, a.out.yz, a.out.zz};
    const float* us = plan.smooth_u ? o[0] : a.u;
    switch (pass) {
        case Pass::kSmoothU: {
            if (!plan.smooth_u) return;
            // u_s goes to the output of g_x^2, which is formed last.
            const float level = level_of(a.u, d);
            const Taps sx = taps_of(plan.sigma[0]), sy = taps_of(plan.sigma[1]);
            const Taps sz = taps_of(plan.sigma[2]);
            const int32_t band = row_sizes(plan).uband;
            round((d.ny + band - 1) / band, [&](int64_t k, const RowBuffers& b) {
                const int32_t y0 = static_cast<int32_t>(k) * band;
                pass_smooth_u<V>(a.u, level, o[0], sx, sy, sz, d, y0, std::min(y0 + band, d.ny), b);
            });
            return;
        }
        case Pass::kProducts: {
            const Taps rx = taps_of(plan.rho[0]), ry = taps_of(plan.rho[1]);
            // Over u_s in O0, g_x^2 waits until the others no longer read u_s.
            const int first = plan.smooth_u ? 1 : 0;
            round(nz, [&](int64_t z, const RowBuffers& b) {
                const int32_t z0 = plane_of_item(z, nz, plan.threads);
                with_stores(plan.streaming, [&](auto s) {
                    pass_products_xy<V, decltype(s)::value>(us, o, plan.gradient_factor, rx, ry, d,
                                                            z0, z0 + 1, first, kComponents, b);
                });
            });
            if (plan.smooth_u)
                round(nz, [&](int64_t z, const RowBuffers& b) {
                    const int32_t z0 = plane_of_item(z, nz, plan.threads);
                    pass_products_xy<V, Stores::kOrdinary>(us, o, plan.gradient_factor, rx, ry, d,
                                                           z0, z0 + 1, 0, 1, b);
                });
            return;
        }
        case Pass::kZField: {
            const FieldParams<float> p = field_params(a.alpha, a.C);
            const Taps rz = taps_of(plan.rho[2]);
            round(pieces, [&](int64_t k, const RowBuffers& b) {
                const Piece q = piece_of(k, piece, plane);
                switch (a.structure) {
                    case CedStructure::kPlane:
                        return pass_z_field<V, F, CedStructure::kPlane>(o, rz, p, d, q, b);
                    case CedStructure::kLine:
                        return pass_z_field<V, F, CedStructure::kLine>(o, rz, p, d, q, b);
                    case CedStructure::kEdge:
                        return pass_z_field<V, F, CedStructure::kEdge>(o, rz, p, d, q, b);
                }
            });
            return;
        }
    }
}

// The rounds of a call: 1 of u, 2 of the products, 1 of the z and field pass.
constexpr int kMaxRounds = 4;

// One round of a call on threads that go from round to round together.
struct SharedRound {
    std::optional<WorkQueue> queue;
    std::atomic<int64_t> done{0};  // items finished
};
struct CallRounds {
    SharedRound round[kMaxRounds];
    int count = 0;
};

// A thread's part of round k: items taken until none is left, then a wait for the items the
// other threads hold, so that the next round reads finished volumes. Before each item it takes,
// the calling thread asks the interrupt: once it says stop, this round and every later one hand
// out no more items.
template <class Work>
void take_part(CallRounds& rounds, int k, Work& work, const RowBuffers& b,
               const Interrupt& interrupt, bool calling) {
    SharedRound& r = rounds.round[k];
    int64_t item;
    while (true) {
        if (calling && stop_now(interrupt))
            for (int later = k; later < rounds.count; ++later) rounds.round[later].queue->halt();
        if (!r.queue->take(&item)) break;
        work(item, b);
        r.done.fetch_add(1, std::memory_order_release);
    }
    // Every item below next (and below count) was handed out, and is being computed.
    const int64_t handed = std::min(r.queue->next.load(std::memory_order_relaxed), r.queue->count);
    while (r.done.load(std::memory_order_acquire) < handed) std::this_thread::yield();
}

// The stages first .. last-1 in turn. On several threads they are started once, not once a
// round, and go through the rounds together; the items of a round go to whichever thread asks
// first, and each is computed as it would be on one thread. Once the interrupt has stopped the
// call, no round computes anything more.
template <class V, class F>
void run_passes(const CedFieldArgs& a, CedFieldPlan& plan, const Pass* first, const Pass* last) {
    if (voxel_count(a.dims) == 0) return;
    CallRounds rounds;
    for (const Pass* pass = first; pass != last; ++pass)
        run_pass<V, F>(*pass, a, plan, [&](int64_t items, auto&&) {
            rounds.round[rounds.count++].queue.emplace(items);
        });
    std::atomic<int> sets{0};
    const std::thread::id caller = std::this_thread::get_id();
    const auto part = [&] {
        const RowBuffers b = row_buffers(plan, sets.fetch_add(1));
        const bool calling = std::this_thread::get_id() == caller;
        int next = 0;
        for (const Pass* pass = first; pass != last; ++pass)
            run_pass<V, F>(*pass, a, plan, [&](int64_t, auto&& work) {
                take_part(rounds, next++, work, b, a.interrupt, calling);
            });
    };
    if (plan.threads <= 1)
        part();
    else
        run_parallel(plan.threads, part);
}

// The whole computation: every stage in turn.
template <class V, class F>
void run_all(const CedFieldArgs& a, CedFieldPlan& plan) {
    run_passes<V, F>(a, plan, std::begin(kPasses), std::end(kPasses));
}

}  // namespace TENSORSTEP_ISA
}  // namespace ced

#endif
