// The data of one tensorconv3_step call as plain vectors, for the tests of the update and of the
// plug-in: u, the six tensor components, the nine kernels, dt and the extents.
#ifndef TENSORSTEP_TESTS_KERNEL_UPDATE_STEP_CASE_H
#define TENSORSTEP_TESTS_KERNEL_UPDATE_STEP_CASE_H

#include <cmath>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "float_bits.h"
#include "kernel_update_reference.h"
#include "tensor_field.h"
#include "tensorconv3_step.h"
#include "volume_dims.h"

namespace kernel_update_test {

// The tensor components as common/tensor_field.h numbers them (the order of MATLAB inputs 2 to
// 7), and the kernels in the order of inputs 8 to 16.
using ::Component;
using ::kDxx;
using ::kDxy;
using ::kDxz;
using ::kDyy;
using ::kDyz;
using ::kDzz;
enum Kernel { kKx, kKy, kKz, kKxx, kKyy, kKzz, kKxy, kKxz, kKyz };

struct StepCase {
    VolumeDims dims{1, 1, 1};
    std::vector<float> u;
    std::vector<float> D[6];
    std::vector<float> K[9];
    float dt = 0.0f;

    // Zero volumes of the given extents and zero kernels.
    static StepCase zeros(int32_t nx, int32_t ny, int32_t nz) {
        StepCase c;
        c.dims = VolumeDims{nx, ny, nz};
        const size_t n = static_cast<size_t>(voxel_count(c.dims));
        c.u.assign(n, 0.0f);
        for (auto& d : c.D) d.assign(n, 0.0f);
        for (int k = 0; k < 9; ++k) c.K[k].assign(k < 3 ? 27 : 125, 0.0f);
        return c;
    }

    // Uniform values in [-1, 1] everywhere, kernels included; dt in [-0.5, 0.5].
    static StepCase random(int32_t nx, int32_t ny, int32_t nz, uint32_t seed) {
        StepCase c = zeros(nx, ny, nz);
        std::mt19937 gen(seed);
        std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
        for (float& v : c.u) v = dist(gen);
        for (auto& d : c.D)
            for (float& v : d) v = dist(gen);
        for (auto& k : c.K)
            for (float& v : k) v = dist(gen);
        c.dt = 0.5f * dist(gen);
        return c;
    }

    // The result of the plain reference.
    std::vector<float> reference() const {
        std::vector<float> out = u;
        reference::tensorconv3_step(args(out.data()));
        return out;
    }

    // The arguments of a step of this case on `out` (a copy of u).
    Tensorconv3StepArgs args(float* out, int threads = 1) const {
        return Tensorconv3StepArgs{
            out,
            {D[kDxx].data(), D[kDxy].data(), D[kDxz].data(), D[kDyy].data(), D[kDyz].data(),
             D[kDzz].data()},
            {K[kKx].data(), K[kKy].data(), K[kKz].data(), K[kKxx].data(), K[kKyy].data(),
             K[kKzz].data(), K[kKxy].data(), K[kKxz].data(), K[kKyz].data()},
            dt,
            dims,
            threads};
    }

    // Runs an update function of the arguments record with this case's data on `out`.
    template <class F>
    void run(F f, float* out) const {
        f(args(out));
    }
};

}  // namespace kernel_update_test

// Test names and failure messages show a path of the update by its name (found by
// argument-dependent lookup, hence in the global namespace, where Path lives).
inline void PrintTo(const Path<Tensorconv3StepFunction>& p, std::ostream* os) {
    *os << p.name;
}

#endif
