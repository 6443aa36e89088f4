// The shared case file against every path of tensor3_ced_field, called directly through its path
// table: the same bits on every compiler, platform and processor path.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "case_file.h"
#include "ced_field.h"
#include "paths.h"

namespace {

using cases::Case;
using FieldPath = Path<CedFieldFunction>;

// The function-local static reads the file on the first call; later calls share that vector, so
// references to its cases stay valid throughout the tests.
const std::vector<Case>& all_cases() {
    static const std::vector<Case> all = cases::read_cases(TENSORSTEP_CASES_FILE);
    return all;
}

// The six outputs of one planned call, one after the other.
std::vector<float> run(CedFieldFunction* path, const Case& c) {
    const size_t n = c.count();
    // Sized in full before the pointers below are taken, since a later reallocation would leave
    // them dangling. Component k starts at k * n: for 9x4x3, n is 108 and the sixth fills elements
    // 540 to 647.
    std::vector<float> out(6 * n);
    const CedFieldArgs a{c.u.data(),
                         c.dims(),
                         c.sigma,
                         c.rho,
                         static_cast<float>(c.alpha),
                         static_cast<float>(c.C),
                         static_cast<CedStructure>(c.structure),
                         {out.data(), out.data() + n, out.data() + 2 * n, out.data() + 3 * n,
                          out.data() + 4 * n, out.data() + 5 * n},
                         1};
    CedFieldPlan plan;
    // The plan is made from the same arguments that the path then receives, so the two describe
    // one call.
    EXPECT_EQ(ced_field_plan(a, &plan), CedFieldStatus::kOk);
    path(a, plan);
    return out;
}

class FieldPathOnSharedCases : public ::testing::TestWithParam<FieldPath> {};

TEST_P(FieldPathOnSharedCases, GivesTheReferenceBits) {
    // Must come before the first run, as the path may use instructions this processor lacks; the
    // skip leaves the test body.
    if (!processor_offers(GetParam().needs)) GTEST_SKIP() << "not on this processor";
    int checked = 0;
    for (size_t i = 0; i < all_cases().size(); ++i) {
        const Case& c = all_cases()[i];
        if (c.plugin != cases::Plugin::Field) continue;
        ++checked;
        EXPECT_EQ(cases::output_difference(run(GetParam().run, c), c), "")
            << "case " << i << " (" << c.nx << "x" << c.ny << "x" << c.nz << ", "
            << cases::kStructureWords[c.structure] << ")";
    }
    // Without this count, a file holding no Field case would let the test pass with nothing
    // compared.
    EXPECT_GT(checked, 0);
}

INSTANTIATE_TEST_SUITE_P(, FieldPathOnSharedCases, ::testing::ValuesIn(kCedFieldPaths),
                         [](const ::testing::TestParamInfo<FieldPath>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
