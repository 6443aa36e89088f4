// The in-place sweep of tensorconv3_step, written once for every lane width.
//
// A path is a choice of lane types (see PathLanes below). Every sum is formed exactly as in the
// plain algorithm: each product and each addition rounded on its own, the terms of each sum added
// one by one in window order. The lanes never split a sum; they carry
//   - the six 5x5x5 sums of one voxel side by side (uxx, uyy, uzz, uxy, uxz, uyz), so that one
//     broadcast of u at a window position, one multiply and one add advance all six, and likewise
//     the three 3x3x3 sums (ux, uy, uz);
//   - the divergence sums divx, divy, divz of neighbouring voxels of one row: they read the
//     tensor components only, never u, so they are formed for a run of a row before the sweep
//     reaches it.
//
// The sweep itself stays in voxel order where the order matters. A voxel's windows read the new
// values at every lower linear index and the old values at its own and every higher one. Within
// a row, voxel x reads the new values of x-1 and x-2; a row reads the new values of the rows
// below it and the old values of the rows above it, within two voxels of x on each side. So the
// voxels (x, y), (x-3, y+1), (x-6, y+2), ... of a group of rows never read one another and every
// read of theirs sees what the plain sweep would see: they are computed together, one step of a
// wavefront per x, which overlaps their long chains of dependent additions.
//
// Everything here lives in the instruction-set namespace of its translation unit (see lanes.h).
#ifndef TENSORSTEP_KERNEL_UPDATE_UPDATE_SWEEP_H
#define TENSORSTEP_KERNEL_UPDATE_UPDATE_SWEEP_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <thread>

#include "compiler.h"
#include "lanes.h"
#include "runs.h"
#include "tensor_field.h"
#include "tensorconv3_step.h"
#include "threads.h"
#include "volume_dims.h"

namespace tensorconv3 {
inline namespace TENSORSTEP_ISA {

// Lane types of one path: Second carries the 5x5x5 sums of a voxel, First its 3x3x3 sums, Div the
// divergence sums of neighbouring voxels of a row; Rows voxels are computed per wavefront step.
template <class SecondLanes, class FirstLanes, class DivLanes, int Rows>
struct PathLanes {
    using Second = SecondLanes;
    using First = FirstLanes;
    using Div = DivLanes;
    static constexpr int rows = Rows;
};

// Lag in x between neighbouring rows of a wavefront: row y+1 may be computed at x-3 while row y is
// at x, since x-3 reads row y up to x-1 and row y reads row y+1 from x-2 on.
constexpr ptrdiff_t kLag = 3;
// Voxels of a row whose divergence sums are formed at a time.
constexpr ptrdiff_t kChunk = 64;

// Kernels laid out lane-wise: for each 5x5x5 position, Kxx, Kyy, Kzz, Kxy, Kxz, Kyz and two zero
// pads; for each 3x3x3 position, Kx, Ky, Kz and five zero pads (so that the 3x3x3 sums may ride
// in the same width of vector as the 5x5x5 ones and share the broadcast of u).
constexpr int kSecondSums = 6;
constexpr int kFirstSums = 3;
constexpr int kSecondStride = 8;
constexpr int kFirstStride = 8;
struct PackedKernels {
    alignas(32) float second[125 * kSecondStride];
    alignas(32) float first[27 * kFirstStride];
};

inline void pack_kernels(PackedKernels& k, const DerivativeKernels& K) {
    for (int e = 0; e < 125; ++e) {
        float* p = k.second + kSecondStride * e;
        p[0] = K.xx[e];
        p[1] = K.yy[e];
        p[2] = K.zz[e];
        p[3] = K.xy[e];
        p[4] = K.xz[e];
        p[5] = K.yz[e];
        p[6] = 0.0f;
        p[7] = 0.0f;
    }
    for (int e = 0; e < 27; ++e) {
        float* p = k.first + kFirstStride * e;
        p[0] = K.x[e];
        p[1] = K.y[e];
        p[2] = K.z[e];
        for (int i = kFirstSums; i < kFirstStride; ++i) p[i] = 0.0f;
    }
}

// Sums of one voxel side by side, in as many vectors of V as they need.
template <class V>
constexpr int vectors_for(int sums) {
    return (sums + lanes::width<V> - 1) / lanes::width<V>;
}
template <class V, int N>
struct Sums {
    V v[N];
};
template <class P>
using SecondSums = Sums<typename P::Second, vectors_for<typename P::Second>(kSecondSums)>;
template <class P>
using FirstSums = Sums<typename P::First, vectors_for<typename P::First>(kFirstSums)>;

template <class V, int N>
inline void clear(Sums<V, N>& s) {
    TENSORSTEP_UNROLL
    for (int i = 0; i < N; ++i) s.v[i] = lanes::broadcast<V>(0.0f);
}

// One window position: each sum += w * K[e], with the packed kernel elements k of the position.
template <class V, int N>
inline void add_terms(Sums<V, N>& s, V w, const float* k) {
    TENSORSTEP_UNROLL
    for (int i = 0; i < N; ++i) s.v[i] = s.v[i] + w * lanes::load<V>(k + i * lanes::width<V>);
}

// Keeps the compiler from regrouping the work of a wavefront step voxel by voxel: it would
// otherwise expand each voxel's chain of additions as one expression tree, one voxel after the
// other, and the chains would no longer overlap (see lanes::in_register).
template <class V, int N>
inline void in_register(Sums<V, N>& s) {
    TENSORSTEP_UNROLL
    for (int i = 0; i < N; ++i) lanes::in_register(s.v[i]);
}

template <class V, int N>
inline void store(float* out, const Sums<V, N>& s) {
    TENSORSTEP_UNROLL
    for (int i = 0; i < N; ++i) lanes::store(out + i * lanes::width<V>, s.v[i]);
}

// The clamped neighbour rule for an x that may lie further outside the row than an int32_t
// coordinate reaches (a voxel of a wavefront step outside its row, in a row of nearly 2^31).
inline ptrdiff_t clamp_x(ptrdiff_t x, int32_t nx) {
    return x < 0 ? 0 : (x > nx - 1 ? nx - 1 : x);
}

// Reads of u for the voxels of one wavefront step. rows[c * stride + r + b] is the start of the
// row at y offset b-2 and z offset c-2 from the row of voxel r, already clamped.
//
// All voxels of the step inside the row on x: voxel r sits at x = t - kLag*r.
struct InteriorReads {
    const float* const* rows;
    int stride;
    ptrdiff_t t;
    float operator()(int r, int a, int b, int c) const {
        return rows[c * stride + r + b][t - kLag * r - 2 + a];
    }
};
// Each x of the windows clamped: xs[5r + a] is the clamped x - 2 + a of voxel r.
struct ClampedReads {
    const float* const* rows;
    int stride;
    const ptrdiff_t* xs;
    float operator()(int r, int a, int b, int c) const {
        return rows[c * stride + r + b][xs[5 * r + a]];
    }
};

// The 5x5x5 and 3x3x3 sums of u of R voxels over their windows, positions in window order (z
// outermost, x innermost). The 3x3x3 window is the inner part of the 5x5x5 one and is walked in
// the same order, so one read of u serves both passes.
//
// Kept out of line, so that the compiler allocates registers for this loop alone; the sums come
// out through second[r] and first[r].
template <class P, int R, class Reads>
TENSORSTEP_NOINLINE void window_sums(const Reads& read, const PackedKernels& k,
                                     float (*second)[kSecondStride], float (*first)[kFirstStride]) {
    using V2 = typename P::Second;
    using V1 = typename P::First;
    SecondSums<P> s2[R];
    FirstSums<P> s1[R];
    TENSORSTEP_UNROLL
    for (int r = 0; r < R; ++r) {
        clear(s2[r]);
        clear(s1[r]);
    }
    TENSORSTEP_UNROLL
    for (int c = 0; c < 5; ++c) {
        TENSORSTEP_UNROLL
        for (int b = 0; b < 5; ++b) {
            const bool inner_row = b >= 1 && b <= 3 && c >= 1 && c <= 3;
            TENSORSTEP_UNROLL
            for (int a = 0; a < 5; ++a) {
                const float* k2 = k.second + kSecondStride * (a + 5 * b + 25 * c);
                const bool inner = inner_row && a >= 1 && a <= 3;
                // Positions outside the 3x3x3 window have no first-derivative weights; their
                // offset is 0 so that no pointer outside the packed kernels is formed.
                const int e1 = inner ? (a - 1) + 3 * (b - 1) + 9 * (c - 1) : 0;
                const float* k1 = k.first + kFirstStride * e1;
                TENSORSTEP_UNROLL
                for (int r = 0; r < R; ++r) {
                    const float w = read(r, a, b, c);
                    add_terms(s2[r], lanes::broadcast<V2>(w), k2);
                    if (inner) add_terms(s1[r], lanes::broadcast<V1>(w), k1);
                }
                TENSORSTEP_UNROLL
                for (int r = 0; r < R; ++r) {
                    in_register(s2[r]);
                    if (inner) in_register(s1[r]);
                }
            }
        }
    }
    TENSORSTEP_UNROLL
    for (int r = 0; r < R; ++r) {
        store(second[r], s2[r]);
        store(first[r], s1[r]);
    }
}

// divx, divy, divz of W neighbouring voxels of a row, over their 3x3x3 windows in window order.
// rowoff[b + 3c] is the offset of the row at y offset b-1 and z offset c-1, clamped; col(a) the
// x index of window column a for the first of the voxels (the others follow it contiguously).
template <class V, class Col>
inline void div_sums(const TensorField& D, const PackedKernels& k, const ptrdiff_t* rowoff, Col col,
                     V& divx, V& divy, V& divz) {
    divx = lanes::broadcast<V>(0.0f);
    divy = divx;
    divz = divx;
    for (int c = 0; c < 3; ++c) {
        for (int b = 0; b < 3; ++b) {
            TENSORSTEP_UNROLL
            for (int a = 0; a < 3; ++a) {
                const float* ke = k.first + kFirstStride * (a + 3 * b + 9 * c);
                const V kx = lanes::broadcast<V>(ke[0]);
                const V ky = lanes::broadcast<V>(ke[1]);
                const V kz = lanes::broadcast<V>(ke[2]);
                const ptrdiff_t p = rowoff[b + 3 * c] + col(a);
                const V xx = lanes::load<V>(D.xx + p);
                const V xy = lanes::load<V>(D.xy + p);
                const V xz = lanes::load<V>(D.xz + p);
                const V yy = lanes::load<V>(D.yy + p);
                const V yz = lanes::load<V>(D.yz + p);
                const V zz = lanes::load<V>(D.zz + p);
                divx = divx + ((xx * kx + xy * ky) + xz * kz);
                divy = divy + ((xy * kx + yy * ky) + yz * kz);
                divz = divz + ((xz * kx + yz * ky) + zz * kz);
            }
        }
    }
}

// The divergence sums of the voxels x0 <= x < x1 of row (y, z) into divx/divy/divz[x - x0]:
// runs of W voxels whose windows lie inside the row in lanes, the others one by one, clamped.
template <class P>
TENSORSTEP_NOINLINE void div_run(const TensorField& D, const PackedKernels& k, const VolumeDims& d,
                                 int32_t y, int32_t z, ptrdiff_t x0, ptrdiff_t x1, float* divx,
                                 float* divy, float* divz) {
    using V = typename P::Div;
    constexpr int W = lanes::width<V>;
    ptrdiff_t rowoff[9];
    for (int c = 0; c < 3; ++c)
        for (int b = 0; b < 3; ++b)
            rowoff[b + 3 * c] =
                voxel_index(d, 0, clamp_coord(y + b - 1, d.ny), clamp_coord(z + c - 1, d.nz));
    auto clamped = [&d](ptrdiff_t x) {
        return [x, &d](int a) { return clamp_x(x + a - 1, d.nx); };
    };
    auto scalar = [&](ptrdiff_t x) {
        float dx, dy, dz;
        div_sums<float>(D, k, rowoff, clamped(x), dx, dy, dz);
        divx[x - x0] = dx;
        divy[x - x0] = dy;
        divz[x - x0] = dz;
    };
    auto vector = [&](ptrdiff_t x) {
        V dx, dy, dz;
        div_sums<V>(
            D, k, rowoff, [x](int a) { return x + a - 1; }, dx, dy, dz);
        lanes::store(divx + (x - x0), dx);
        lanes::store(divy + (x - x0), dy);
        lanes::store(divz + (x - x0), dz);
    };
    // Voxels 0 and nx-1 read clamped columns; those between go in runs of W, the last run
    // moved back to end at the last of them (its overlap is computed twice, to the same values).
    const ptrdiff_t begin = x0 > 1 ? x0 : 1;
    const ptrdiff_t end = x1 < d.nx - 1 ? x1 : d.nx - 1;
    if (x0 == 0) scalar(0);
    if (end - begin >= W) {
        for_each_run<W>(begin, end, vector);
    } else {
        for (ptrdiff_t x = begin; x < end; ++x) scalar(x);
    }
    if (x1 == d.nx && d.nx > 1) scalar(d.nx - 1);
}

// The new value of voxel i from its sums, with the tensor components at the voxel.
inline float combine(const float* second, const float* first, float divx, float divy, float divz,
                     const TensorField& D, ptrdiff_t i, float dt, float uc) {
    float sum_second = D.xx[i] * second[0] + D.yy[i] * second[1];
    sum_second = sum_second + D.zz[i] * second[2];
    sum_second = sum_second + (2.0f * D.xy[i]) * second[3];
    sum_second = sum_second + (2.0f * D.xz[i]) * second[4];
    sum_second = sum_second + (2.0f * D.yz[i]) * second[5];
    const float sum_first = (first[0] * divx + first[1] * divy) + first[2] * divz;
    return (sum_second + sum_first) * dt + uc;
}

// Rows y0 .. y0+R-1 of plane z, as a wavefront: at step t, row y0+r is at x = t - kLag*r.
// Kept out of line: inlined next to the packed kernels, the compiler would hold all of them in
// registers and spill them.
template <class P, int R>
TENSORSTEP_NOINLINE void sweep_rows(float* u, const TensorField& D, const PackedKernels& k,
                                    float dt, const VolumeDims& d, int32_t y0, int32_t z) {
    constexpr int stride = R + 4;
    const float* rows[5 * stride];
    for (int c = 0; c < 5; ++c)
        for (int i = 0; i < stride; ++i)
            rows[c * stride + i] =
                u + voxel_index(d, 0, clamp_coord(y0 - 2 + i, d.ny), clamp_coord(z + c - 2, d.nz));
    float div[R][3 * kChunk];
    const ptrdiff_t nx = d.nx;
    for (ptrdiff_t t = 0; t < nx + kLag * (R - 1); ++t) {
        for (int r = 0; r < R; ++r) {
            const ptrdiff_t x = t - kLag * r;
            if (x >= 0 && x < nx && x % kChunk == 0) {
                const ptrdiff_t x1 = x + kChunk < nx ? x + kChunk : nx;
                div_run<P>(D, k, d, y0 + r, z, x, x1, div[r], div[r] + kChunk, div[r] + 2 * kChunk);
            }
        }
        float second[R][kSecondStride];
        float first[R][kFirstStride];
        if (t - kLag * (R - 1) >= 2 && t <= nx - 3) {
            window_sums<P, R>(InteriorReads{rows, stride, t}, k, second, first);
        } else {
            // Near the ends of the rows, and where a row has not started or has ended: rows
            // outside their x range are computed on clamped positions and their sums dropped.
            ptrdiff_t xs[5 * R];
            for (int r = 0; r < R; ++r)
                for (int a = 0; a < 5; ++a) xs[5 * r + a] = clamp_x(t - kLag * r + a - 2, d.nx);
            window_sums<P, R>(ClampedReads{rows, stride, xs}, k, second, first);
        }
        TENSORSTEP_UNROLL
        for (int r = 0; r < R; ++r) {
            const ptrdiff_t x = t - kLag * r;
            if (x >= 0 && x < nx) {
                const ptrdiff_t i = voxel_index(d, 0, y0 + r, z) + x;
                const float* dv = div[r] + x % kChunk;
                u[i] =
                    combine(second[r], first[r], dv[0], dv[kChunk], dv[2 * kChunk], D, i, dt, u[i]);
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Threads: a pipeline over planes.
//
// A plane is swept exactly as the single-threaded sweep does it: its row groups in order, each
// group as a wavefront. A plane publishes done, the number of its rows already finished, after
// each group; the group of rows y0 .. y0+n-1 of plane z may start only once plane z-1 has
// published
//
//     done(z-1) >= min(y0 + n + 2, ny).                                              (lag rule)
//
// Why every read then sees what the sequential sweep sees. The group reads u in the rows
// y0-2 .. y0+n+1 (clamped) of the planes z-2 .. z+2 (clamped; a clamped plane that lands on z
// itself is read in the plane's own order, as in the sequential sweep).
//  - Planes z-1 and z-2 come before z in the sweep: every value read there must be new. The rows
//    read are below min(y0+n+2, ny), and the lag rule makes plane z-1 finish them first. For
//    plane z-2: plane z-1 published its value v >= min(y0+n+2, ny) at the end of a group of its
//    own, before which it had seen done(z-2) >= min(v+2, ny) >= min(y0+n+2, ny). So plane z-2
//    has finished the same rows.
//  - Planes z+1 and z+2 come after z: every value read there must still be old. While plane z
//    works on rows y0 .., it has published done(z) = y0 < ny. Plane z+1 has written only groups
//    it was allowed to start, those with min(g+m+2, ny) <= y0, that is rows below y0-2. Plane z+2
//    has written only groups ending at some g+m with done(z+1) >= min(g+m+2, ny) seen first; plane
//    z+1 had in turn seen done(z) >= that bound, so again only rows below y0-2. Plane z reads rows
//    from y0-2 on, which are therefore untouched.
// The rule is the same condition read from both sides: a row may be written only once every
// plane before it has stopped reading it, and read only once every plane before it has written
// it. Planes further away than two are never read. The tensor components and the packed kernels
// are only read.
//
// Who sweeps a group does not matter, only that the groups of a plane run one at a time and in
// order: a plane is not owned by a thread but claimed for one group at a time (busy), by
// whichever thread finds its next group allowed. So a thread the system holds up while it waits
// holds up nothing, and one held up within a group delays only what depends on that group.
//
// Ordering: done is stored with release after the group's writes and loaded with acquire before
// the next group's reads, and the chain z-2 -> z-1 -> z is transitive, so each read of a new value
// happens after its write, and each read of an old value of plane z+1 or z+2 (done before plane z
// publishes the group) happens before the write that replaces it; busy is taken with acquire
// and given back with release, so the next group of a plane sees the writes of the one before,
// whichever thread made them. The threads share no value without an order. No lock is waited
// for: a thread that finds no group allowed looks again, and then hands the processor to others.
//
// No deadlock, and no dependence on how many threads run: the first unfinished plane always has
// an allowed group (the plane before it is finished), and any thread running takes it.

// The rows of one plane finished so far, and whether a thread is sweeping a group of it, alone
// in their cache line.
struct alignas(64) PlaneProgress {
    std::atomic<int32_t> done{0};
    std::atomic<bool> busy{false};
};

// The rows of the group that starts at row y of a plane: groups of P::rows rows, the last rows
// one by one. With staggered, the first (P::rows + 2) % P::rows rows (2 of the AVX2 path's
// four-row groups) go one by one first: the groups of such a plane then end at exactly the rows
// the lag rule asks of it by the groups of the plane after it, and the other way round, so a
// plane runs P::rows + 2 rows behind the one before it rather than 2 * P::rows (six rows, not
// eight). The pipeline staggers every other plane; the grouping changes no value.
template <class P>
inline int32_t group_rows(int32_t y, int32_t ny, bool staggered) {
    constexpr int32_t lead = (P::rows + 2) % P::rows;
    if (staggered && y < lead) return 1;
    return ny - y >= P::rows ? P::rows : 1;
}

template <class P>
inline void sweep_group(const Tensorconv3StepArgs& a, const PackedKernels& k, int32_t z, int32_t y0,
                        int32_t n) {
    if (n == P::rows)
        sweep_rows<P, P::rows>(a.u, a.D, k, a.dt, a.dims, y0, z);
    else
        sweep_rows<P, 1>(a.u, a.D, k, a.dt, a.dims, y0, z);
}

// Plane z as the sequential sweep does it.
template <class P>
inline void sweep_plane(const Tensorconv3StepArgs& a, const PackedKernels& k, int32_t z) {
    for (int32_t y = 0; y < a.dims.ny;) {
        const int32_t n = group_rows<P>(y, a.dims.ny, false);
        sweep_group<P>(a, k, z, y, n);
        y += n;
    }
}

// The planes' progress, and the first plane not yet finished.
struct Pipeline {
    PlaneProgress* planes;
    std::atomic<int32_t> first{0};
    std::atomic<bool> halted{false};
};

// Sweeps the next group of plane z if the lag rule allows it and no other thread is sweeping
// one; true if it did.
template <class P>
inline bool try_group(const Tensorconv3StepArgs& a, const PackedKernels& k, Pipeline& line,
                      int32_t z) {
    const int32_t ny = a.dims.ny;
    PlaneProgress& plane = line.planes[z];
    if (plane.busy.load(std::memory_order_relaxed) ||
        plane.busy.exchange(true, std::memory_order_acquire))
        return false;
    const int32_t y0 = plane.done.load(std::memory_order_relaxed);
    bool swept = false;
    if (y0 < ny) {
        const int32_t n = group_rows<P>(y0, ny, (z & 1) != 0);
        const int64_t need = int64_t{y0} + n + 2;  // ny may be as large as INT32_MAX
        if (z == 0 || line.planes[z - 1].done.load(std::memory_order_acquire) >=
                          (need < ny ? static_cast<int32_t>(need) : ny)) {
            sweep_group<P>(a, k, z, y0, n);
            plane.done.store(y0 + n, std::memory_order_release);
            swept = true;
        }
    }
    plane.busy.store(false, std::memory_order_release);
    return swept;
}

// One thread's share: groups of any plane, in order of the planes, until every plane is finished
// or the pipeline is halted. The calling thread asks the interrupt between groups and halts the
// pipeline when told to stop; the groups begun are finished.
template <class P>
inline void run_pipeline(const Tensorconv3StepArgs& a, const PackedKernels& k, Pipeline& line,
                         bool calling) {
    const int32_t nz = a.dims.nz, ny = a.dims.ny;
    constexpr int kSpins = 64;
    int idle = 0;
    while (!line.halted.load(std::memory_order_relaxed)) {
        if (calling && stop_now(a.interrupt)) {
            line.halted.store(true, std::memory_order_relaxed);
            break;
        }
        int32_t z = line.first.load(std::memory_order_acquire);
        if (z >= nz) break;
        bool swept = false;
        for (; z < nz; ++z) {
            const int32_t done = line.planes[z].done.load(std::memory_order_acquire);
            if (done >= ny) {
                int32_t expected = z;
                line.first.compare_exchange_strong(expected, z + 1, std::memory_order_acq_rel);
                continue;
            }
            if (try_group<P>(a, k, line, z)) {
                swept = true;
                break;
            }
            // Beyond a plane that has not begun, no plane can begin either.
            if (done == 0) break;
        }
        if (swept) {
            idle = 0;
        } else if (++idle < kSpins) {
            _mm_pause();
        } else {
            std::this_thread::yield();
        }
    }
}

// The whole update on path P: on the calling thread alone for a.threads <= 1, otherwise on up to
// a.threads threads (no more than there are planes), with the same result. The calling thread
// asks a.interrupt between planes (alone) or groups (threaded); stopped, the planes or groups
// begun are finished and no other is started.
template <class P>
inline void sweep(const Tensorconv3StepArgs& a) {
    const VolumeDims d = a.dims;
    if (d.nz < 1 || d.ny < 1 || d.nx < 1) return;
    PackedKernels k;
    pack_kernels(k, a.K);
    const int threads = a.threads < d.nz ? a.threads : d.nz;
    std::unique_ptr<PlaneProgress[]> progress;
    if (threads > 1) progress.reset(new (std::nothrow) PlaneProgress[static_cast<size_t>(d.nz)]);
    if (!progress) {
        for_each_item(1, d.nz, a.interrupt,
                      [&](int64_t z, int) { sweep_plane<P>(a, k, static_cast<int32_t>(z)); });
        return;
    }
    if (stop_now(a.interrupt)) return;
    Pipeline line{progress.get()};
    const std::thread::id caller = std::this_thread::get_id();
    run_parallel(threads,
                 [&] { run_pipeline<P>(a, k, line, std::this_thread::get_id() == caller); });
}

}  // namespace TENSORSTEP_ISA
}  // namespace tensorconv3

#endif
