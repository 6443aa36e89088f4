// Inputs and value mixes shared by the stencil tests (first_difference.h compares the bits).
#ifndef TENSORSTEP_TESTS_STENCIL_TEST_SUPPORT_H
#define TENSORSTEP_TESTS_STENCIL_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "first_difference.h"
#include "float_bits.h"
#include "stencil_reference.h"
#include "stencil_step.h"
#include "tensor_field.h"

namespace stencil_test {

using stencil_reference::Field;
using stencil_reference::Scheme;

// The seven volumes of one call, in the order a caller passes them.
struct Volumes {
    int32_t nx = 0, ny = 0, nz = 0;
    std::vector<float> u, Dxx, Dxy, Dxz, Dyy, Dyz, Dzz;

    Volumes(int32_t x, int32_t y, int32_t z) : nx(x), ny(y), nz(z) {
        const size_t n = size();
        for (std::vector<float>* v : all()) v->assign(n, 0.0f);
    }
    size_t size() const {
        return nx < 1 || ny < 1 || nz < 1 ? 0 : static_cast<size_t>(nx) * ny * nz;
    }
    size_t index(int32_t x, int32_t y, int32_t z) const {
        return x + static_cast<size_t>(nx) * (y + static_cast<size_t>(ny) * z);
    }
    std::vector<std::vector<float>*> all() { return {&u, &Dxx, &Dxy, &Dxz, &Dyy, &Dyz, &Dzz}; }
    Field field() const { return {u.data(), tensor(), nx, ny, nz}; }
    TensorField tensor() const {
        return {Dxx.data(), Dxy.data(), Dxz.data(), Dyy.data(), Dyz.data(), Dzz.data()};
    }
    VolumeDims dims() const { return {nx, ny, nz}; }
    // The arguments of one step into `out`.
    StencilStepArgs step_args(float dt, float* out, int threads = 1) const {
        return {u.data(), tensor(), dt, dims(), out, threads};
    }
    // Dxx = Dyy = Dzz = d everywhere.
    void set_diagonal(float d) {
        Dxx.assign(size(), d);
        Dyy.assign(size(), d);
        Dzz.assign(size(), d);
    }
};

// Values that take every path through the arithmetic: ordinary ones of both signs and several
// magnitudes, signed zeros, subnormals, infinities and NaN. `special` is the share of the
// unusual ones.
inline float mixed_value(std::mt19937& rng, double special) {
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    if (unit(rng) >= special) {
        const double m = unit(rng) * 2.0 - 1.0;
        const int e = std::uniform_int_distribution<int>(-3, 3)(rng);
        return static_cast<float>(std::ldexp(m, e));
    }
    const float denorm = std::numeric_limits<float>::denorm_min();
    const float pick[] = {0.0f,
                          -0.0f,
                          denorm,
                          -denorm * 37,
                          std::numeric_limits<float>::min() * 0.5f,
                          -std::numeric_limits<float>::min(),
                          std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity(),
                          std::numeric_limits<float>::quiet_NaN(),
                          std::numeric_limits<float>::max(),
                          1.0f,
                          -1.0f};
    return pick[std::uniform_int_distribution<size_t>(0, std::size(pick) - 1)(rng)];
}

// Random volumes: diagonal components mostly positive, as a diffusion tensor would have them.
inline Volumes random_volumes(int32_t nx, int32_t ny, int32_t nz, uint32_t seed, double special) {
    Volumes v(nx, ny, nz);
    std::mt19937 rng(seed);
    for (std::vector<float>* f : v.all())
        for (float& x : *f) x = mixed_value(rng, special);
    for (std::vector<float>* d : {&v.Dxx, &v.Dyy, &v.Dzz})
        for (float& x : *d)
            if (!std::isnan(x) && std::uniform_int_distribution<int>(0, 3)(rng) != 0)
                x = std::fabs(x);
    return v;
}

inline std::vector<float> reference_step(Scheme s, const Volumes& v, float dt) {
    return stencil_reference::step(s, v.field(), dt);
}

}  // namespace stencil_test

#endif
