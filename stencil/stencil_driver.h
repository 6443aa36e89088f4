// The voxel drivers of the stencil plug-ins, as templates that each plug-in's sources instantiate
// with its formula (stencil_formula.h), so that one formula serves the per-voxel function and
// every lane width.
//
// Taps are what a formula reads its samples through. PointTaps serves one voxel at the clamped
// coordinates of the per-voxel contract; RowPointTaps one voxel of a row whose row offsets are
// known; RunTaps width<V> consecutive voxels of one row, none on the x border. The same formula
// text then performs the same operations on the same sample values lane by lane, so every path
// gives the same bits.
//
// Everything here lives in the instruction-set namespace of lanes.h: a translation unit built
// with AVX2 and a baseline one never share a definition.
#ifndef TENSORSTEP_STENCIL_DRIVER_H
#define TENSORSTEP_STENCIL_DRIVER_H

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "compiler.h"
#include "lanes.h"
#include "runs.h"
#include "stencil_formula.h"
#include "stencil_schedule.h"
#include "stencil_step.h"
#include "volume_dims.h"

namespace stencil {
inline namespace TENSORSTEP_ISA {

// The seven volumes a formula reads, by sample id: the components, then u.
struct Samples {
    const float* v[kSampleVolumes];
};
static_assert(kDxx == 0 && kDxy == 1 && kDxz == 2 && kDyy == 3 && kDyz == 4 && kDzz == 5,
              "Samples lists the components in the order of TensorField");
inline Samples samples_of(const float* u, const TensorField& D) {
    return {{D.xx, D.xy, D.xz, D.yy, D.yz, D.zz, u}};
}

// What all taps share: |v| of a sample, and the sums, added left to right, each term computed in
// place or read back (as Derived::value<Term> decides).
template <class Derived>
struct TapsBase {
    template <int S, int DX, int DY, int DZ>
    TENSORSTEP_ALWAYS_INLINE auto abs_at() const {
        return abs_rule(self().template at<S, DX, DY, DZ>());
    }
    template <class V, class First, class... Rest>
    TENSORSTEP_ALWAYS_INLINE V sum(Sum<First, Rest...>, const StepScalars<V>& s) const {
        V acc = self().template value<First>(s);
        ((acc = acc + self().template value<Rest>(s)), ...);
        return acc;
    }

  private:
    const Derived& self() const { return static_cast<const Derived&>(*this); }
};

// Taps that compute every term and x face in place: the scalar paths.
template <class Derived>
struct InPlaceTaps : TapsBase<Derived> {
    template <class Term, class V>
    TENSORSTEP_ALWAYS_INLINE V value(const StepScalars<V>& s) const {
        return Term::eval(static_cast<const Derived&>(*this), s);
    }
    template <int DX, class F>
    TENSORSTEP_ALWAYS_INLINE float x_face(F compute) const {
        return compute();
    }
};

// One voxel: the samples at the clamped coordinates (lower neighbour, voxel, upper neighbour on
// each axis), indexed in 64 bits.
struct PointTaps : InPlaceTaps<PointTaps> {
    const Samples* in;
    const VolumeDims* dims;
    int32_t xs[3];
    int32_t ys[3];
    int32_t zs[3];

    template <int S, int DX, int DY, int DZ>
    TENSORSTEP_ALWAYS_INLINE float at() const {
        return in->v[S][voxel_index(*dims, xs[DX + 1], ys[DY + 1], zs[DZ + 1])];
    }
};

// The nine rows around a voxel's row, by their offsets dy and dz.
constexpr int row_of(int dy, int dz) {
    return 3 * (dz + 1) + (dy + 1);
}
constexpr int kRows = 9;

// One voxel of a row whose nine rows (y+dy, z+dz) are known, at the clamped x coordinates
// xs = {xm, x, xp}: the same samples as PointTaps without forming an index per sample.
struct RowPointTaps : InPlaceTaps<RowPointTaps> {
    const Samples* in;
    const int64_t* rows;  // offset of row (dy, dz) at rows[row_of(dy, dz)]
    int64_t xs[3];

    template <int S, int DX, int DY, int DZ>
    TENSORSTEP_ALWAYS_INLINE float at() const {
        return in->v[S][rows[row_of(DY, DZ)] + xs[DX + 1]];
    }
};

// The per-voxel function of the contract, as the scalar instantiation of a formula.
template <class Formula>
inline float voxel_value(const Samples& in, float dt, int32_t x, int32_t y, int32_t z, int32_t xm,
                         int32_t ym, int32_t zm, int32_t xp, int32_t yp, int32_t zp,
                         const VolumeDims* dims) {
    const PointTaps t{{}, &in, dims, {xm, x, xp}, {ym, y, yp}, {zm, z, zp}};
    return Formula::value(t, step_scalars<float>(dt));
}

// The rows of a volume are numbered in storage order, r = y + ny*z; a path computes a range of
// them at a time (stencil_threads.h hands the ranges out).

// The plain driver: every voxel of rows first_row .. end_row-1 through the per-voxel function, z
// outermost and x innermost, the clamped coordinates formed at each loop level, the output index
// growing by one per voxel.
inline void sweep_points(const StencilStepArgs& a, PerVoxelFunction* voxel, int64_t first_row,
                         int64_t end_row) {
    const int32_t nx = a.dims.nx, ny = a.dims.ny, nz = a.dims.nz;
    const TensorField& D = a.D;
    int64_t i = first_row * nx;
    for (int64_t r = first_row; r < end_row; ++r) {
        const int32_t z = static_cast<int32_t>(r / ny), y = static_cast<int32_t>(r % ny);
        const int32_t zm = clamp_coord(z - 1, nz), zp = clamp_coord(z + 1, nz);
        const int32_t ym = clamp_coord(y - 1, ny), yp = clamp_coord(y + 1, ny);
        for (int32_t x = 0; x < nx; ++x) {
            const int32_t xm = clamp_coord(x - 1, nx), xp = clamp_coord(x + 1, nx);
            a.out[i++] = voxel(a.u, D.xx, D.yy, D.zz, D.xy, D.xz, D.yz, a.dt, x, y, z, xm, ym, zm,
                               xp, yp, zp, &a.dims);
        }
    }
}

// ---- The fast driver ----
//
// In each row the voxels strictly inside the x border go through width<V> lanes at once, in
// chunks of up to kChunk voxels; the two border voxels (and rows too short for one run of lanes)
// go through the scalar formula on the row offsets already formed.
//
// Each chunk is computed in passes, each over the whole chunk. When nx*ny is a multiple of 1024
// the rows at z-1, z and z+1 of all seven volumes fall into the same L1 cache sets, more of them
// than the cache has ways; a pass that reads the rows of two planes, or of one, keeps its lines
// in the cache. So what the formula's Sums take from plane z-1 (the terms that read it, or the
// prefix of a sum up to its last such term: stencil_schedule.h) is computed first, in a pass over
// planes z-1 and z, then what they take from plane z+1, in a pass over planes z and z+1, and last
// the formula itself, which reads those back and everything else from plane z. Before the
// passes, a formula that shares its x face weights gets them, once per face.

// Voxels per chunk of a row.
constexpr int kChunk = 64;

// acc + the terms LO .. HI of a sum, in order, each as the taps give it.
template <int LO, int HI, class V, class Taps, class... T, size_t... I>
TENSORSTEP_ALWAYS_INLINE V add_terms(V acc, const Taps& t, const StepScalars<V>& s, List<T...>,
                                     std::index_sequence<I...>) {
    const auto add = [&](auto term, auto index) TENSORSTEP_ALWAYS_INLINE_LAMBDA {
        using Term = typename decltype(term)::type;
        constexpr int i = decltype(index)::value;
        if constexpr (i >= LO && i <= HI) acc = acc + t.template value<Term>(s);
    };
    (add(Tag<T>(), std::integral_constant<int, static_cast<int>(I)>()), ...);
    return acc;
}
template <int LO, int HI, class V, class Taps, class... T>
TENSORSTEP_ALWAYS_INLINE V add_terms(V acc, const Taps& t, const StepScalars<V>& s, Sum<T...>) {
    return add_terms<LO, HI>(acc, t, s, List<T...>(), std::index_sequence_for<T...>());
}
// The first term of a sum.
template <class V, class Taps, class First, class... Rest>
TENSORSTEP_ALWAYS_INLINE V first_term(const Taps& t, const StepScalars<V>& s, Sum<First, Rest...>) {
    return t.template value<First>(s);
}

// A chunk of one row and its scratch: the x face weights (wx[k], k = 0 .. n: the face between
// voxels x0-1+k and x0+k) and what the passes keep (item i of Kept, for voxel x, at
// kept[i*kChunk + x-x0]).
struct ChunkScratch {
    const Samples* in;
    const int64_t* rows;  // offset of row (dy, dz) at rows[row_of(dy, dz)]
    int64_t x0;           // the chunk's first voxel
    const float* wx;
    const float* kept;
};

// width<V> consecutive voxels x .. x+width-1 of a chunk, for pass PASS: they read only the
// planes of that pass, and later passes read back what earlier ones kept.
template <class Formula, class V, Pass PASS>
struct RunTaps : TapsBase<RunTaps<Formula, V, PASS>> {
    const ChunkScratch* c;
    int64_t x;

    template <int S, int DX, int DY, int DZ>
    TENSORSTEP_ALWAYS_INLINE V at() const {
        static_assert(pass_reads(PASS, DZ), "a term reads a plane its pass does not");
        return lanes::load<V>(c->in->v[S] + c->rows[row_of(DY, DZ)] + x + DX);
    }
    template <int DX, class F>
    TENSORSTEP_ALWAYS_INLINE V x_face(F compute) const {
        if constexpr (Formula::kSharesXFace)
            return lanes::load<V>(c->wx + (x - c->x0) + (DX > 0 ? 1 : 0));
        else
            return compute();
    }
    // What the passes kept of an item of Kept.
    template <class Item>
    TENSORSTEP_ALWAYS_INLINE V kept() const {
        constexpr int i = IndexOf<Item, Kept<Formula>>::value;
        static_assert(i >= 0, "a term off plane z belongs to one of the formula's Sums");
        return lanes::load<V>(c->kept + i * kChunk + (x - c->x0));
    }
    template <class Term>
    TENSORSTEP_ALWAYS_INLINE V value(const StepScalars<V>& s) const {
        if constexpr (pass_of<Term>() == kFinalPass || pass_of<Term>() == PASS) {
            return Term::eval(*this, s);
        } else {
            static_assert(PASS == kFinalPass, "a term of the pass above uses one of below");
            return kept<Term>();
        }
    }
    template <class... T>
    TENSORSTEP_ALWAYS_INLINE V sum(Sum<T...> sum, const StepScalars<V>& s) const {
        static_assert(PASS == kFinalPass, "sums are added up in the final pass");
        using Plan = SumPlan<Sum<T...>>;
        // The prefix of the last pass that keeps one.
        using Last = Prefix<Sum<T...>, (Plan::kLastAbove >= 0 ? kAbovePass : kBelowPass)>;
        if constexpr (Plan::kChained && IndexOf<Last, Kept<Formula>>::value >= 0)
            return add_terms<Plan::kAheadEnd, Plan::kCount - 1>(kept<Last>(), *this, s, sum);
        else
            return TapsBase<RunTaps>::sum(sum, s);
    }
};

// What pass PASS keeps of an item for the run at t.
template <class Item, class Formula, class V, Pass PASS>
struct PassValue {
    TENSORSTEP_ALWAYS_INLINE static V of(const RunTaps<Formula, V, PASS>& t,
                                         const StepScalars<V>& s) {
        if constexpr (ComputedIn<Item, PASS>::value)
            return Item::eval(t, s);
        else
            return V{};
    }
};
template <class S, Pass Q, class Formula, class V, Pass PASS>
struct PassValue<Prefix<S, Q>, Formula, V, PASS> {
    TENSORSTEP_ALWAYS_INLINE static V of(const RunTaps<Formula, V, PASS>& t,
                                         const StepScalars<V>& s) {
        using Plan = SumPlan<S>;
        if constexpr (Q != PASS)
            return V{};
        else if constexpr (PASS == kBelowPass)
            return add_terms<1, Plan::kLastBelow>(first_term(t, s, S()), t, s, S());
        else if constexpr (Plan::kLastBelow >= 0)
            return add_terms<Plan::kLastBelow + 1, Plan::kLastAbove>(
                t.template kept<Prefix<S, kBelowPass>>(), t, s, S());
        else
            return add_terms<1, Plan::kLastAbove>(first_term(t, s, S()), t, s, S());
    }
};

// Pass PASS over the run at chunk position b: everything that pass keeps, into the scratch. All
// values first, then all stores: a store may alias the input volumes for all the compiler
// knows, so storing each value at once would make it load again the samples they share.
template <class Formula, class V, Pass PASS, class... Item>
TENSORSTEP_ALWAYS_INLINE void pass_run(const RunTaps<Formula, V, PASS>& t, const StepScalars<V>& s,
                                       float* kept, int64_t b, List<Item...>) {
    const V values[] = {PassValue<Item, Formula, V, PASS>::of(t, s)...};
    const auto put = [&](auto item) TENSORSTEP_ALWAYS_INLINE_LAMBDA {
        using It = typename decltype(item)::type;
        constexpr int i = IndexOf<It, List<Item...>>::value;
        if constexpr (ComputedIn<It, PASS>::value) lanes::store(kept + i * kChunk + b, values[i]);
    };
    (put(Tag<Item>()), ...);
}

// Whether pass P keeps anything.
template <Pass P, class... Item>
constexpr bool has_pass(List<Item...>) {
    return (ComputedIn<Item, P>::value || ... || false);
}

template <class Formula, class V, Pass PASS>
TENSORSTEP_ALWAYS_INLINE void pass(const ChunkScratch& c, const StepScalars<V>& s, float* kept,
                                   int64_t n) {
    if constexpr (has_pass<PASS>(Kept<Formula>())) {
        for_each_run<lanes::width<V>>(0, n, [&](int64_t b) TENSORSTEP_ALWAYS_INLINE_LAMBDA {
            pass_run(RunTaps<Formula, V, PASS>{{}, &c, c.x0 + b}, s, kept, b, Kept<Formula>());
        });
    }
}

// The x face weights wx[0 .. n] of a chunk of n voxels.
template <class Formula, class V>
TENSORSTEP_ALWAYS_INLINE void x_faces(const ChunkScratch& c, const StepScalars<V>& s, float* wx,
                                      int64_t n) {
    if constexpr (Formula::kSharesXFace) {
        for_each_run<lanes::width<V>>(0, n + 1, [&](int64_t k) TENSORSTEP_ALWAYS_INLINE_LAMBDA {
            const RunTaps<Formula, V, kFinalPass> t{{}, &c, c.x0 - 1 + k};
            lanes::store(wx + k, Formula::x_face(t, s));
        });
    }
}

// The run at p .. p+W-1 into the output row, storing only the voxels from `next` on, which an
// earlier run has not written; returns the new `next`.
template <class V>
TENSORSTEP_ALWAYS_INLINE int64_t store_new(float* row_out, int64_t p, V r, int64_t next) {
    constexpr int W = lanes::width<V>;
    if (p == next) {
        lanes::store(row_out + p, r);
    } else {
        float tail[W];
        lanes::store(tail, r);
        for (int64_t x = next; x < p + W; ++x) row_out[x] = tail[x - p];
    }
    return p + W;
}

// One chunk: n voxels from x0, every one of them inside the x border; voxels before `next`
// are already written. Returns the first voxel not yet written.
template <class Formula, class V>
TENSORSTEP_ALWAYS_INLINE int64_t sweep_chunk(const Samples* in, const int64_t* rows,
                                             const StepScalars<V>& s, float* row_out, int64_t x0,
                                             int64_t n, int64_t next) {
    alignas(32) float wx[kChunk + 1 + lanes::width<V>];
    alignas(32) float kept[(Count<Kept<Formula>>::value + 1) * kChunk];
    const ChunkScratch c{in, rows, x0, wx, kept};
    x_faces<Formula, V>(c, s, wx, n);
    pass<Formula, V, kBelowPass>(c, s, kept, n);
    pass<Formula, V, kAbovePass>(c, s, kept, n);
    for_each_run<lanes::width<V>>(0, n, [&](int64_t b) TENSORSTEP_ALWAYS_INLINE_LAMBDA {
        const V r = Formula::value(RunTaps<Formula, V, kFinalPass>{{}, &c, x0 + b}, s);
        next = store_new(row_out, x0 + b, r, next);
    });
    return next;
}

// One row (y, z) whose nine row offsets are in rows.
template <class Formula, class V>
TENSORSTEP_ALWAYS_INLINE void sweep_row(const Samples* in, const int64_t* rows, int32_t nx,
                                        float dt, const StepScalars<V>& s, float* out) {
    constexpr int W = lanes::width<V>;
    static_assert(kChunk % W == 0, "a chunk holds whole runs");
    float* row_out = out + rows[row_of(0, 0)];
    const StepScalars<float> s1 = step_scalars<float>(dt);
    const auto point = [&](int32_t x) TENSORSTEP_ALWAYS_INLINE_LAMBDA {
        const RowPointTaps t{{}, in, rows, {clamp_coord(x - 1, nx), x, clamp_coord(x + 1, nx)}};
        row_out[x] = Formula::value(t, s1);
    };
    point(0);
    // 64-bit positions, so that nothing overflows next to the largest extents.
    const int64_t last = nx - 1;  // the voxel on the upper x border
    int64_t next = 1;             // the first voxel not yet written
    if (last - 1 >= W) {
        while (next < last) {
            // n voxels from `start`, shifted back when fewer than W remain.
            int64_t n = last - next < kChunk ? last - next : kChunk;
            int64_t start = next;
            if (n < W) start = last - W, n = W;
            next = sweep_chunk<Formula, V>(in, rows, s, row_out, start, n, next);
        }
    }
    for (int64_t x = next; x < nx; ++x) point(static_cast<int32_t>(x));
}

// The offsets of the nine rows around row (y, z), clamped.
inline void row_offsets(const VolumeDims& d, int32_t y, int32_t z, int64_t* rows) {
    const int32_t ys[3] = {clamp_coord(y - 1, d.ny), y, clamp_coord(y + 1, d.ny)};
    const int32_t zs[3] = {clamp_coord(z - 1, d.nz), z, clamp_coord(z + 1, d.nz)};
    for (int dz = 0; dz < 3; ++dz)
        for (int dy = 0; dy < 3; ++dy) rows[3 * dz + dy] = voxel_index(d, 0, ys[dy], zs[dz]);
}

// The fast driver over rows first_row .. end_row-1.
template <class Formula, class V>
void sweep_runs(const StencilStepArgs& a, int64_t first_row, int64_t end_row) {
    // Local copies of the volume pointers and of the row offsets, whose addresses reach no call
    // that is not inlined: a vector store may alias anything the compiler cannot prove local,
    // and would make it load them again after every store.
    const Samples in = samples_of(a.u, a.D);
    const VolumeDims dims = a.dims;
    float* const out = a.out;
    if (dims.nx < 1 || dims.ny < 1 || dims.nz < 1) return;
    const StepScalars<V> s = step_scalars<V>(a.dt);
    int64_t rows[kRows];
    for (int64_t r = first_row; r < end_row; ++r) {
        const int32_t z = static_cast<int32_t>(r / dims.ny);
        const int32_t y = static_cast<int32_t>(r % dims.ny);
        row_offsets(dims, y, z, rows);
        sweep_row<Formula, V>(&in, rows, dims.nx, a.dt, s, out);
    }
}

}  // namespace TENSORSTEP_ISA
}  // namespace stencil

#endif
