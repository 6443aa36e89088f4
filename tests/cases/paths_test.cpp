// The shared case file against each computation path of one plug-in, called directly: the plain
// path, the SSE2 path and, where the processor has it, the AVX2 path (for tensorconv3_step, every
// row of its table of paths). Built once per plug-in (CASES_PLUGIN: 0 tensorconv3_step,
// 1 tensor3_nonneg_step, 2 tensor3_jacobi_step), since both stencil plug-ins define the same sweep
// functions.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "case_file.h"
#include "volume_dims.h"

#if CASES_PLUGIN == 0
#include "tensorconv3_case.h"
#include "tensorconv3_step.h"
#else
#include "paths.h"
#include "stencil_sweep.h"
#endif

namespace {

using cases::Case;
constexpr cases::Plugin kPlugin = static_cast<cases::Plugin>(CASES_PLUGIN);

const std::vector<Case>& all_cases() {
    static const std::vector<Case> all = cases::read_cases(TENSORSTEP_CASES_FILE);
    return all;
}

#if CASES_PLUGIN == 0
using Update = Tensorconv3StepFunction*;
std::vector<float> run(Update step, const Case& c) {
    std::vector<float> u = c.u;
    step(cases::tensorconv3_args(c, u.data()));
    return u;
}
struct Path {
    const char* name;
    Update fn;
    Needs needs;
};
std::vector<Path> table_paths() {
    std::vector<Path> paths;
    for (const auto& p : kTensorconv3Paths) paths.push_back({p.name, p.run, p.needs});
    return paths;
}
const std::vector<Path> kPaths = table_paths();
#else
using Sweep = decltype(&stencil_sweep_scalar);
std::vector<float> run(Sweep sweep, const Case& c) {
    using namespace cases;
    std::vector<float> out(c.count());
    const VolumeDims dims{c.nx, c.ny, c.nz};
    // The gateway converts dt once and returns early on an empty volume.
    if (c.nz >= 1)
        sweep(c.u.data(), c.D[Dxx].data(), c.D[Dyy].data(), c.D[Dzz].data(), c.D[Dxy].data(),
              c.D[Dxz].data(), c.D[Dyz].data(), static_cast<float>(c.dt64), &dims, out.data());
    return out;
}
struct Path {
    const char* name;
    Sweep fn;
    Needs needs;
};
const Path kPaths[] = {{"scalar", stencil_sweep_scalar, Needs::Baseline},
                       {"sse2", stencil_sweep_sse2, Needs::Baseline},
                       {"avx2", stencil_sweep_avx2, Needs::Avx2},
                       {"dispatch", stencil_sweep, Needs::Baseline}};
#endif

void PrintTo(const Path& p, std::ostream* os) {
    *os << p.name;
}

class PathOnSharedCases : public ::testing::TestWithParam<Path> {};

TEST_P(PathOnSharedCases, GivesTheReferenceBits) {
    if (!processor_offers(GetParam().needs)) GTEST_SKIP() << "this processor cannot run this path";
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
