// The shared case file against the built plug-ins, called through the test host as MATLAB calls
// them, and against the plain references that made it. Every build runs this: GCC, Clang at each
// optimisation level, and the Windows build under Wine, so they all give the same bits.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "case_file.h"
#include "case_reference.h"
#include "first_difference.h"
#include "loader.h"
#include "testhost.h"

namespace {

using cases::Case;
using cases::Plugin;

const std::vector<Case>& all_cases() {
    static const std::vector<Case> all = cases::read_cases(TENSORSTEP_CASES_FILE);
    return all;
}

std::string describe(size_t index, const Case& c) {
    return "case " + std::to_string(index) + " (" + cases::plugin_name(c.plugin) + ", " +
           std::to_string(c.nx) + "x" + std::to_string(c.ny) + "x" + std::to_string(c.nz) + ")";
}

// The inputs of a case as host arrays, in the order of the MATLAB call.
std::vector<testhost::Array> host_inputs(const Case& c) {
    std::vector<testhost::Array> in;
    const std::vector<int64_t> dims = {c.nx, c.ny, c.nz};
    in.push_back(testhost::make_single(dims, c.u));
    if (c.plugin == Plugin::Field) {
        for (double v : {c.sigma, c.rho, c.alpha, c.C})
            in.push_back(testhost::make_double_scalar(v));
        in.push_back(testhost::make_char(cases::kStructureWords[c.structure]));
        return in;
    }
    for (const auto& d : c.D) in.push_back(testhost::make_single(dims, d));
    if (c.plugin == Plugin::Tensorconv3) {
        for (int k = 0; k < 9; ++k) {
            const int64_t e = k < cases::Kxx ? 3 : 5;
            in.push_back(testhost::make_single({e, e, e}, c.K[k]));
        }
        in.push_back(testhost::make_single_scalar(c.dt32));
    } else {
        in.push_back(testhost::make_double_scalar(c.dt64));
    }
    return in;
}

testhost::CallResult run(testhost::MexFunction fn, const std::vector<testhost::Array>& in,
                         int nargout = 1) {
    std::vector<const mxArray*> handles;
    for (const auto& a : in) handles.push_back(a.get());
    return testhost::call(fn, nargout, handles);
}

TEST(SharedCases, ReferencesReproduceTheFile) {
    ASSERT_FALSE(all_cases().empty());
    for (size_t i = 0; i < all_cases().size(); ++i) {
        const Case& c = all_cases()[i];
        const std::vector<float> got = cases::reference_output(c);
        ASSERT_EQ(got.size(), c.expected.size()) << describe(i, c);
        EXPECT_EQ(cases::output_difference(got, c), "")
            << describe(i, c) << ": the file is stale; regenerate it";
    }
}

}  // namespace

namespace cases {
void PrintTo(Plugin p, std::ostream* os) {
    *os << plugin_name(p);
}
}  // namespace cases

namespace {

class PluginOnSharedCases : public ::testing::TestWithParam<Plugin> {};

TEST_P(PluginOnSharedCases, GivesTheReferenceBits) {
    const testhost::MexFunction fn = testhost::load_plugin(cases::plugin_name(GetParam()));
    int checked = 0;
    for (size_t i = 0; i < all_cases().size(); ++i) {
        const Case& c = all_cases()[i];
        if (c.plugin != GetParam()) continue;
        ++checked;
        const int outputs = cases::output_count(c.plugin);
        const testhost::CallResult r = run(fn, host_inputs(c), outputs);
        ASSERT_TRUE(r.ok) << describe(i, c) << ": " << r.error;
        std::vector<float> got;
        for (int k = 0; k < outputs; ++k) {
            ASSERT_NE(r.slots.at(k).get(), nullptr) << describe(i, c);
            ASSERT_EQ(testhost::numel(r.slots[k].get()), c.count()) << describe(i, c);
            got.insert(got.end(), r.slots[k].f32(), r.slots[k].f32() + c.count());
        }
        EXPECT_EQ(cases::output_difference(got, c), "") << describe(i, c);
    }
    EXPECT_GT(checked, 0);
}

INSTANTIATE_TEST_SUITE_P(, PluginOnSharedCases, ::testing::ValuesIn(cases::kPlugins),
                         [](const ::testing::TestParamInfo<Plugin>& info) {
                             return std::string(cases::plugin_name(info.param));
                         });

// mexErrMsgTxt ends the call by unwinding out of the plug-in back into the host; a rejected call
// must leave the host able to run the next one. On Windows this crosses DLLs that each carry
// their own copy of the compiler's runtime.
TEST(SharedCases, RejectedCallUnwindsCleanlyOutOfThePlugin) {
    const testhost::MexFunction fn = testhost::load_plugin("tensor3_nonneg_step");
    for (size_t i = 0; i < all_cases().size(); ++i) {
        const Case& c = all_cases()[i];
        if (c.plugin != Plugin::Nonneg) continue;
        std::vector<testhost::Array> in = host_inputs(c);
        std::vector<const mxArray*> seven;
        for (int k = 0; k < 7; ++k) seven.push_back(in[k].get());
        const testhost::CallResult rejected = testhost::call(fn, 1, seven);
        EXPECT_FALSE(rejected.ok);
        EXPECT_EQ(rejected.error, "8 input variables are required.");
        const testhost::CallResult r = run(fn, in);
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(first_difference(r.slots.at(0).f32(), c.expected.data(), c.count()), "");
        return;
    }
    FAIL() << "no case for tensor3_nonneg_step";
}

}  // namespace
