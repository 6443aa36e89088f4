// The Gaussian weights and the plan of a call, and the choice of path at run time. The paths are
// in sources of their own (ced_field_scalar.cpp, ced_field_sse2.cpp, ced_field_avx2.cpp), so that
// they compile side by side. This translation unit is built for the baseline instruction set.
#include "ced_field.h"

#include <cmath>
#include <new>

#include "ced_passes.h"
#include "threads.h"

namespace {

// e^-t for t >= 0 in double precision from + - * / alone, so that the weights are the same bits
// on every platform: t halved m times to at most 1/64, the Taylor polynomial of degree 10 there
// (e^x = 1 + x (1 + x/2 (1 + x/3 (...)))), squared m times (m <= 16: relative error below
// 1e-11). 0 from t = 745 on, where e^-t is below the smallest double.
double exp_neg_double(double t) {
    if (!(t < 745.0)) return 0.0;
    int m = 0;
    while (t > 1.0 / 64.0) {
        t *= 0.5;
        ++m;
    }
    double p = 1.0;
    for (int k = 10; k >= 1; --k) p = 1.0 + p * (-t) / k;
    for (int i = 0; i < m; ++i) p = p * p;
    return p;
}

constexpr double kMaxRadius = 16777216.0;  // 2^24

}  // namespace

GaussianTaps gaussian_taps(double s, int32_t n) {
    if (!(s > 0.0) || n <= 1) return {0, {1.0f}};
    const double rd = std::ceil(3.0 * s);
    if (!(rd <= kMaxRadius)) return {-1, {}};
    const int32_t r = static_cast<int32_t>(rd);
    const double two_s2 = 2.0 * s * s;
    std::vector<double> e(static_cast<size_t>(r) + 1);
    e[0] = 1.0;
    for (int32_t k = 1; k <= r; ++k) e[k] = exp_neg_double(static_cast<double>(k) * k / two_s2);
    double tail = 0.0;
    for (int32_t k = r; k >= 1; --k) tail += e[k];
    const double sum = e[0] + 2.0 * tail;
    // Taps from n-1 on all read the border voxel: gathered into tap n-1.
    const int32_t m = n - 1;
    const int32_t radius = r < m ? r : m;
    GaussianTaps g{radius, std::vector<float>(static_cast<size_t>(radius) + 1)};
    for (int32_t k = 0; k < radius; ++k) g.w[k] = static_cast<float>(e[k] / sum);
    double last = 0.0;
    for (int32_t k = r; k >= radius; --k) last += e[k];
    g.w[radius] = static_cast<float>(last / sum);
    return g;
}

CedFieldStatus ced_field_plan(const CedFieldArgs& a, CedFieldPlan* plan) {
    *plan = CedFieldPlan{};
    plan->dims = a.dims;
    const int64_t count = voxel_count(a.dims);
    if (count == 0) return CedFieldStatus::kOk;
    try {
        const int32_t extent[3] = {a.dims.nx, a.dims.ny, a.dims.nz};
        for (int axis = 0; axis < 3; ++axis) {
            const double h = a.spacing[axis];
            plan->sigma[axis] = gaussian_taps(a.sigma / h, extent[axis]);
            plan->rho[axis] = gaussian_taps(a.rho / h, extent[axis]);
            plan->gradient_factor[axis] = static_cast<float>(0.5 / h);
            if (plan->sigma[axis].radius < 0 || plan->rho[axis].radius < 0) {
                *plan = CedFieldPlan{};
                return CedFieldStatus::kScaleTooLarge;
            }
        }
        plan->smooth_u = a.sigma > 0.0;
        plan->threads = ced_field_threads(a.threads, a.dims);
        const ced::RowSizes z = ced::row_sizes(*plan);
        const size_t sets = static_cast<size_t>(plan->threads);
        plan->rows_size = z.floats;
        // Nothing here touches the pages: the passes that write them first, on the threads
        // that will use them, fault them in.
        const auto take = [](size_t floats) {
            FloatBlock b = allocate_floats(floats);
            if (!b) throw std::bad_alloc();
            return b;
        };
        plan->rows = take(static_cast<size_t>(z.floats) * sets);
        if (plan->smooth_u) {
            plan->uring_size = z.uring;
            plan->uring = take(static_cast<size_t>(z.uring) * sets);
        }
        plan->row_ptrs_size = z.pointers;
        plan->row_ptrs.reset(
            new const float*[static_cast<size_t>(z.pointers) * sets + ced::kLinePointers]);
    } catch (const std::bad_alloc&) {
        *plan = CedFieldPlan{};
        return CedFieldStatus::kOutOfMemory;
    }
    return CedFieldStatus::kOk;
}

const Path<CedFieldFunction> kCedFieldPaths[3] = {
    {"scalar", ced_field_scalar, Needs::Baseline},
    {"sse2", ced_field_sse2, Needs::Baseline},
    {"avx2", ced_field_avx2, Needs::Avx2},
};

void ced_field_run(const CedFieldArgs& a, CedFieldPlan& plan) {
    best_path(kCedFieldPaths).run(a, plan);
}

int ced_field_threads(int requested, const VolumeDims& d) {
    // The plane passes share out planes, the z sweeps pieces of a plane: no more threads than
    // planes or rows.
    return loop_threads(requested, {voxel_count(d), 4096, d.nz < d.ny ? d.nz : d.ny});
}

CedFieldStatus tensor3_ced_field(const CedFieldArgs& a) {
    CedFieldPlan plan;
    const CedFieldStatus s = ced_field_plan(a, &plan);
    if (s == CedFieldStatus::kOk) ced_field_run(a, plan);
    return s;
}
