// The computation of tensor3_ced_field: the coherence-enhancing diffusion tensor field of a
// volume u, D = {Dxx, Dxy, Dxz, Dyy, Dyz, Dzz}, each a volume with the extents of u.
//
//   1. u_s = G_sigma * u, a separable Gaussian of standard deviation s = sigma / h_i voxels along
//      axis i of spacing h_i (taps -r..r, r = ceil(3 s), weights exp(-k^2 / (2 s^2)) over their
//      sum; sigma = 0 leaves u).
//   2. g = the central differences of u_s, (u_s(x+1) - u_s(x-1)) / (2 h_x) along each axis.
//   3. J = G_rho * (g g^T), each of the six products smoothed by the Gaussian of rho (rho / h_i
//      voxels along axis i).
//   4. mu1 >= mu2 >= mu3, the eigenvalues of J, with orthonormal eigenvectors v1, v2, v3.
//   5. kappa = (mu1 - mu2)^2 + (mu1 - mu3)^2 + (mu2 - mu3)^2;
//      lam = alpha + (1 - alpha) exp(-C / kappa) where kappa > 0, else alpha;
//      g = alpha + (1 - alpha) (1 - exp(-3.31488 / (mu1 / C)^4)) where mu1 > 0, else 1.
//   6. plane: lambda = (alpha, lam, lam); line: lambda = (alpha, alpha, lam);
//      edge: lambda = (g, 1, 1).
//   7. D = sum_i lambda_i v_i v_i^T.
// The eigen-analysis is in closed form (ced_formula.h); an alpha below 2^-19 counts as 2^-19,
// which keeps every D positive semi-definite through the rounding.
// Neighbours beyond the border are the nearest border voxel; volumes are x-fastest.
//
// Arithmetic is IEEE single precision, each operation rounded on its own, in a fixed order, so
// every path (scalar, SSE2, AVX2) gives the same bits; the Gaussian weights are formed once per
// call in double precision from + - * / alone, so they too are the same on every platform.
//
// A call is planned first (ced_field_plan: the weights and all working memory, before any output
// exists), then run on the outputs with one of the paths.
#ifndef TENSORSTEP_CED_FIELD_CED_FIELD_H
#define TENSORSTEP_CED_FIELD_CED_FIELD_H

#include <cstdint>
#include <memory>
#include <vector>

#include "paths.h"
#include "tensor_field.h"
#include "threads.h"
#include "volume_dims.h"
#include "volume_memory.h"

// What the field smooths along.
enum class CedStructure : int32_t {
    kPlane,  // sheets, layers, shells: alpha across the sheet (v1), lam within it
    kLine,   // fibres, vessels: lam along the fibre (v3), alpha across it
    kEdge,   // edges: g(mu1) across the edge (v1), 1 along it
};

// One call. Extents are >= 0 (any zero: nothing is computed); sigma and rho are finite and >= 0;
// 0 < alpha <= 1; C is finite and > 0. The outputs hold nx*ny*nz floats each, do not overlap
// one another or u, and may hold anything on entry.
struct CedFieldArgs {
    const float* u;
    VolumeDims dims;
    double sigma;
    double rho;
    float alpha;
    float C;
    CedStructure structure;
    TensorFieldOut out;  // in call order: Dxx, Dxy, Dxz, Dyy, Dyz, Dzz
    int threads = 1;     // at most this many threads (see ced_field_threads)
    // The voxel's extents hx, hy, hz (finite, > 0) in the units of sigma and rho: the Gaussians
    // along axis i have standard deviations sigma / h_i and rho / h_i voxels, and the gradient
    // is (u(x+1) - u(x-1)) / (2 h_i), so that D is the tensor of physical space.
    double spacing[3] = {1.0, 1.0, 1.0};
    // The host's interrupt, asked between the items of every pass; a call it stops sets
    // *interrupt.stopped and leaves the outputs part-way.
    Interrupt interrupt = {};
};

// The weights of one Gaussian along one axis: w[k] weights the offsets +k and -k, k = 0..radius.
// The taps beyond the extent n of the axis all read the border voxel, so those with |k| >= n-1
// are gathered into the tap n-1 (radius <= n-1), which changes the sum only by rounding.
struct GaussianTaps {
    int32_t radius;
    std::vector<float> w;
};

// Everything a call needs besides its inputs and outputs, made by ced_field_plan.
struct CedFieldPlan {
    VolumeDims dims;
    bool smooth_u;             // sigma > 0
    GaussianTaps sigma[3];     // along x, y, z
    GaussianTaps rho[3];       // along x, y, z
    float gradient_factor[3];  // 0.5 / h_i: the central difference along axis i
    int threads;               // the threads the passes are shared among
    FloatBlock rows;           // row buffers of the plane passes, one set a thread
    std::unique_ptr<const float*[]> row_ptrs;
    int64_t rows_size;      // floats of one set
    int64_t row_ptrs_size;  // pointers of one set
    FloatBlock uring;       // the rings of the smoothing of u (none when sigma = 0), one a thread
    int64_t uring_size;     // floats of one ring
    // The products pass writes its volumes with streaming stores (see
    // ced_passes.h); the kind of store changes no value, so this may be switched off to compare.
    bool streaming = true;
};

enum class CedFieldStatus : int32_t {
    kOk,
    kOutOfMemory,    // the working memory could not be allocated
    kScaleTooLarge,  // 3 sigma or 3 rho above 2^24 voxels
};

// Forms the weights and allocates the working memory (a few rows and z slices for each thread; no
// page of it touched) for args (its output pointers are not used).
// Never throws; on failure the plan is left empty.
CedFieldStatus ced_field_plan(const CedFieldArgs& args, CedFieldPlan* plan);

// The Gaussian of standard deviation s along an axis of extent n >= 1 (see GaussianTaps).
// Throws std::bad_alloc when its weights cannot be allocated; radius -1 when 3 s > 2^24.
GaussianTaps gaussian_taps(double s, int32_t n);

// Runs a planned call: writes all six outputs. args must be the record the plan was made for.
using CedFieldFunction = void(const CedFieldArgs& args, CedFieldPlan& plan);

CedFieldFunction ced_field_scalar;  // the plain path: every stage on scalar lanes
CedFieldFunction ced_field_sse2;    // interior runs on four SSE2 lanes
CedFieldFunction ced_field_avx2;    // interior runs on eight AVX2 lanes; needs cpu_has_avx2()
CedFieldFunction ced_field_run;     // the fastest of them this processor supports

// scalar, sse2, avx2; all give the same bits, on any number of threads.
extern const Path<CedFieldFunction> kCedFieldPaths[3];

// The threads worth starting for a volume of extents d when `requested` are allowed: each takes
// whole planes of the plane passes and pieces of a plane of the z sweeps, at most one a row, and
// a thread of fewer than about 4096 voxels costs more to start than it saves.
int ced_field_threads(int requested, const VolumeDims& d);

// Plans and runs on the fastest path: the whole computation in one call.
CedFieldStatus tensor3_ced_field(const CedFieldArgs& args);

#endif
