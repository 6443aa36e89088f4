// The shared case file against each computation path of tensorconv3_step, called directly: the
// plain path, the SSE2 path and, where the processor has it, the AVX2 path. The stencil plug-ins'
// paths are checked by stencil_paths_test.cpp.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "case_file.h"
#include "cpu_features.h"
#include "tensorconv3_step.h"
#include "volume_dims.h"

namespace {

using cases::Case;
constexpr cases::Plugin kPlugin = cases::Plugin::Tensorconv3;

const std::vector<Case>& all_cases() {
    static const std::vector<Case> all = cases::read_cases(TENSORSTEP_CASES_FILE);
    return all;
}

using Update = decltype(&tensorconv3_step_scalar);
std::vector<float> run(Update step, const Case& c) {
    using namespace cases;
    std::vector<float> u = c.u;
    const VolumeDims dims{c.nx, c.ny, c.nz};
    step(u.data(), c.D[kDxx].data(), c.D[kDxy].data(), c.D[kDxz].data(), c.D[kDyy].data(),
         c.D[kDyz].data(), c.D[kDzz].data(), c.K[Kx].data(), c.K[Ky].data(), c.K[Kz].data(),
         c.K[Kxx].data(), c.K[Kyy].data(), c.K[Kzz].data(), c.K[Kxy].data(), c.K[Kxz].data(),
         c.K[Kyz].data(), c.dt32, &dims);
    return u;
}
struct Path {
    const char* name;
    Update fn;
    bool needs_avx2;
};
const Path kPaths[] = {{"scalar", tensorconv3_step_scalar, false},
                       {"sse2", tensorconv3_step_sse2, false},
                       {"avx2", tensorconv3_step_avx2, true},
                       {"dispatch", tensorconv3_step, false}};

void PrintTo(const Path& p, std::ostream* os) {
    *os << p.name;
}

class PathOnSharedCases : public ::testing::TestWithParam<Path> {};

TEST_P(PathOnSharedCases, GivesTheReferenceBits) {
    if (GetParam().needs_avx2 && !cpu_has_avx2()) GTEST_SKIP() << "no AVX2 on this processor";
    int checked = 0;
    for (size_t i = 0; i < all_cases().size(); ++i) {
        const Case& c = all_cases()[i];
        if (c.plugin != kPlugin) continue;
        ++checked;
        const std::vector<float> got = run(GetParam().fn, c);
        const long at = cases::first_difference(got.data(), c.expected);
        if (at >= 0)
            ADD_FAILURE() << "case " << i << " (" << c.nx << "x" << c.ny << "x" << c.nz
                          << "): element " << at << " is " << got[at] << ", expected "
                          << c.expected[at];
    }
    EXPECT_GT(checked, 0);
}

INSTANTIATE_TEST_SUITE_P(, PathOnSharedCases, ::testing::ValuesIn(kPaths),
                         [](const ::testing::TestParamInfo<Path>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
