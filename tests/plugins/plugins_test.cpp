// What every plug-in's gateway shares, one table over the plug-ins (tests/support/plugins.h):
// how many outputs a call may ask for and what it gets, a failed output creation, and inputs
// left as they were.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "first_difference.h"
#include "loader.h"
#include "plugin_calls.h"

namespace plugin_test {
namespace {

const std::vector<int64_t> kExtents{5, 4, 3};

class Plugins : public testing::TestWithParam<PluginInfo> {
  protected:
    testhost::MexFunction fn() const { return testhost::load_plugin(GetParam().name); }
};

// Asked for no output or one, a call fills slot 0 (the caller's ans when it takes none); a
// plug-in of several results hands them out one a slot when asked for that many (or, when it
// packs them in a cell, exactly that many). Any other count is rejected before anything exists.
TEST_P(Plugins, OutputCountsAndWhatTheyGet) {
    const PluginInfo& p = GetParam();
    CallPlan call = p.good_call(kExtents);
    const test_support::PlannedInputs in = plausible_inputs(p, call);
    std::vector<std::vector<float>> first;  // the results of the most outputs accepted so far
    for (int nlhs = 0; nlhs <= p.outputs + 2; ++nlhs) {
        SCOPED_TRACE(testing::Message() << "nlhs " << nlhs);
        call.nlhs = nlhs;
        const test_support::PlanResult run = test_support::run_plan(fn(), call, in.inputs);
        const testhost::CallResult& r = run.result;
        EXPECT_EQ(run.changed_inputs, "");
        ASSERT_EQ(r.slots.size(), static_cast<size_t>(nlhs < 1 ? 1 : nlhs));
        if (!p.accepts_outputs(nlhs)) {
            EXPECT_FALSE(r.ok);
            EXPECT_EQ(r.error, p.too_many_outputs);
            EXPECT_EQ(r.identifier, p.identifier("nargout"));
            EXPECT_EQ(r.arrays_created, 0);
            continue;
        }
        ASSERT_TRUE(r.ok) << r.error;
        const bool spread = nlhs > 1;
        EXPECT_EQ(r.arrays_created, spread ? nlhs : 1);
        for (size_t i = spread ? r.slots.size() : 1; i < r.slots.size(); ++i)
            EXPECT_EQ(r.slots[i].get(), nullptr) << "slot " << i;
        if (p.in_cell && !spread) {
            EXPECT_EQ(testhost::dims_of(r.slots[0].get()), (std::vector<int64_t>{1, p.outputs}));
        }
        const std::vector<const mxArray*> out = output_volumes(r);
        ASSERT_EQ(out.size(), static_cast<size_t>(p.results(nlhs)));
        // Asked for fewer, a call gives the first of the results it gives when asked for more.
        for (size_t v = 0; v < out.size(); ++v) {
            EXPECT_EQ(testhost::class_of(out[v]), testhost::ClassId::Single) << "result " << v;
            EXPECT_FALSE(testhost::is_complex(out[v])) << "result " << v;
            EXPECT_EQ(testhost::dims_of(out[v]), p.result_dims(kExtents)) << "result " << v;
            if (first.size() <= v)
                first.push_back(values(out[v]));
            else
                EXPECT_EQ(first_difference(values(out[v]), first[v]), "") << "result " << v;
        }
    }
}

TEST_P(Plugins, FailedOutputCreationIsAnError) {
    const PluginInfo& p = GetParam();
    CallPlan call = p.good_call(kExtents);
    call.fail_create = true;
    const test_support::PlannedInputs in = plausible_inputs(p, call);
    const test_support::PlanResult run = test_support::run_plan(fn(), call, in.inputs);
    EXPECT_FALSE(run.result.ok);
    EXPECT_EQ(run.result.error, p.out_of_memory);
    EXPECT_EQ(run.result.identifier, p.identifier("outOfMemory"));
    EXPECT_EQ(run.result.arrays_created, 0);
    EXPECT_EQ(run.changed_inputs, "");
}

INSTANTIATE_TEST_SUITE_P(, Plugins, testing::ValuesIn(test_support::built_plugins()),
                         [](const testing::TestParamInfo<PluginInfo>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace plugin_test
