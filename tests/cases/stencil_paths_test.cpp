// The shared case file against every path of both stencil plug-ins, called directly through
// their path tables.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "case_file.h"
#include "jacobi_step.h"
#include "nonneg_step.h"
#include "paths.h"

namespace {

using cases::Case;

const std::vector<Case>& all_cases() {
    static const std::vector<Case> all = cases::read_cases(TENSORSTEP_CASES_FILE);
    return all;
}

// One path of one plug-in.
struct StencilPath {
    // Selects the cases to run: expected outputs differ by scheme, so a path is compared only with
    // cases of its own plug-in.
    cases::Plugin plugin;
    Path<StencilStepFunction> path;
};

// Both tables hold the same function type, so one list, and one parameterised test, can serve the
// two plug-ins.
std::vector<StencilPath> all_paths() {
    std::vector<StencilPath> all;
    for (const auto& p : nonneg::kPaths) all.push_back({cases::Plugin::Nonneg, p});
    for (const auto& p : jacobi::kPaths) all.push_back({cases::Plugin::Jacobi, p});
    return all;
}

// The plug-in name comes first because GoogleTest needs unique test names, and a path name may
// occur in both tables.
std::string name_of(const StencilPath& p) {
    return std::string(cases::plugin_name(p.plugin)) + "_" + p.path.name;
}
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// StencilPath; otherwise a failure would show the parameter as raw bytes.
void PrintTo(const StencilPath& p, std::ostream* os) {
    *os << name_of(p);
}

std::vector<float> run(StencilStepFunction* step, const Case& c) {
    // For an empty volume this is an empty vector, which is returned without calling the step.
    std::vector<float> out(c.count());
    // The gateway converts dt once and computes nothing for an empty volume.
    if (c.count() > 0)
        step(StencilStepArgs{c.u.data(), c.tensor(), static_cast<float>(c.dt64), c.dims(),
                             out.data(), 1});
    return out;
}

class StencilPathOnSharedCases : public ::testing::TestWithParam<StencilPath> {};

TEST_P(StencilPathOnSharedCases, GivesTheReferenceBits) {
    if (!processor_offers(GetParam().path.needs)) GTEST_SKIP() << "not on this processor";
    int checked = 0;
    for (size_t i = 0; i < all_cases().size(); ++i) {
        const Case& c = all_cases()[i];
        if (c.plugin != GetParam().plugin) continue;
        ++checked;
        const std::vector<float> got = run(GetParam().path.run, c);
        // EXPECT rather than ASSERT, so one differing case does not hide the later ones; i is the
        // position in the whole file, other plug-ins' cases included.
        EXPECT_EQ(cases::output_difference(got, c), "")
            << "case " << i << " (" << c.nx << "x" << c.ny << "x" << c.nz << ")";
    }
    EXPECT_GT(checked, 0);
}

INSTANTIATE_TEST_SUITE_P(, StencilPathOnSharedCases, ::testing::ValuesIn(all_paths()),
                         [](const ::testing::TestParamInfo<StencilPath>& info) {
                             return name_of(info.param);
                         });

}  // namespace
