// Inputs, calls and comparisons shared by the tensor3_ced_field tests.
#ifndef TENSORSTEP_TESTS_CED_FIELD_TEST_SUPPORT_H
#define TENSORSTEP_TESTS_CED_FIELD_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "ced_field.h"
#include "ced_field_reference.h"
#include "cpu_features.h"
#include "first_difference.h"
#include "float_bits.h"

namespace ced_test {

using ced_reference::Field;
using ced_reference::Grid;
using ced_reference::Params;

constexpr const char* kNames[6] = {"Dxx", "Dxy", "Dxz", "Dyy", "Dyz", "Dzz"};

// The paths this processor can run, and the one chosen at run time.
inline std::vector<Path<CedFieldFunction>> paths() {
    std::vector<Path<CedFieldFunction>> p;
    for (const Path<CedFieldFunction>& path : kCedFieldPaths)
        if (processor_offers(path.needs)) p.push_back(path);
    p.push_back({"dispatch", ced_field_run, Needs::Baseline});
    return p;
}

// One call on one path, for voxels of extents `spacing`. Each output has a spare element on each
// side that must keep its value; the outputs start out as NaN, so a voxel left unwritten shows.
inline Field<float> run(const Path<CedFieldFunction>& path, const std::vector<float>& u,
                        const Grid& g, const Params& p, int threads = 1,
                        const std::array<double, 3>& spacing = {1.0, 1.0, 1.0}) {
    const float guard = 1234.5f;
    std::array<std::vector<float>, 6> buf;
    for (auto& b : buf) {
        b.assign(g.size() + 2, std::nanf(""));
        b.front() = b.back() = guard;
    }
    const CedFieldArgs a{u.data(),
                         {g.nx, g.ny, g.nz},
                         p.sigma,
                         p.rho,
                         p.alpha,
                         p.C,
                         p.structure,
                         {buf[0].data() + 1, buf[1].data() + 1, buf[2].data() + 1,
                          buf[3].data() + 1, buf[4].data() + 1, buf[5].data() + 1},
                         threads,
                         {spacing[0], spacing[1], spacing[2]}};
    CedFieldPlan plan;
    EXPECT_EQ(ced_field_plan(a, &plan), CedFieldStatus::kOk);
    path.run(a, plan);
    Field<float> out;
    for (int c = 0; c < 6; ++c) {
        EXPECT_EQ(buf[c].front(), guard) << kNames[c] << ": write before the volume";
        EXPECT_EQ(buf[c].back(), guard) << kNames[c] << ": write after the volume";
        out[c].assign(buf[c].begin() + 1, buf[c].end() - 1);
    }
    return out;
}

inline std::string where(const Grid& g, size_t i) {
    std::ostringstream s;
    s << "(" << i % g.nx << ", " << (i / g.nx) % g.ny << ", " << i / (size_t(g.nx) * g.ny) << ")";
    return s.str();
}

// Bit for bit, NaN matching any NaN: the differences of each component that has any.
inline testing::AssertionResult same_field(const Field<float>& got, const Field<float>& want,
                                           const Grid& g) {
    const VolumeDims dims{g.nx, g.ny, g.nz};
    std::string report;
    for (int c = 0; c < 6; ++c) {
        const std::string d = first_difference(got[c], want[c], &dims);
        if (!d.empty()) report += std::string("\n") + kNames[c] + ": " + d;
    }
    if (report.empty()) return testing::AssertionSuccess();
    return testing::AssertionFailure() << report;
}

// Uniform values in [lo, hi).
inline std::vector<float> random_volume(const Grid& g, uint32_t seed, float lo = 0.0f,
                                        float hi = 1.0f) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(lo, hi);
    std::vector<float> u(g.size());
    for (float& v : u) v = d(rng);
    return u;
}

}  // namespace ced_test

#endif
