// The shared case file against each computation path of tensorconv3_step, called directly: every
// row of its table of paths that this processor runs. The stencil plug-ins' paths are checked by
// stencil_paths_test.cpp.
#include "paths.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "case_file.h"
#include "tensorconv3_case.h"
#include "tensorconv3_step.h"

namespace {

using cases::Case;
using Tensorconv3Path = Path<Tensorconv3StepFunction>;
constexpr cases::Plugin kPlugin = cases::Plugin::Tensorconv3;

const std::vector<Case>& all_cases() {
    static const std::vector<Case> all = cases::read_cases(TENSORSTEP_CASES_FILE);
    return all;
}

std::vector<float> run(const Tensorconv3Path& path, const Case& c) {
    std::vector<float> u = c.u;
    path.run(cases::tensorconv3_args(c, u.data()));
    return u;
}

class PathOnSharedCases : public ::testing::TestWithParam<Tensorconv3Path> {};

TEST_P(PathOnSharedCases, GivesTheReferenceBits) {
    if (!processor_offers(GetParam().needs)) GTEST_SKIP() << "the processor lacks this path";
    int checked = 0;
    for (size_t i = 0; i < all_cases().size(); ++i) {
        const Case& c = all_cases()[i];
        if (c.plugin != kPlugin) continue;
        ++checked;
        const std::vector<float> got = run(GetParam(), c);
        EXPECT_EQ(cases::output_difference(got, c), "")
            << "case " << i << " (" << c.nx << "x" << c.ny << "x" << c.nz << ")";
    }
    EXPECT_GT(checked, 0);
}

INSTANTIATE_TEST_SUITE_P(, PathOnSharedCases, ::testing::ValuesIn(kTensorconv3Paths),
                         [](const ::testing::TestParamInfo<Tensorconv3Path>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
