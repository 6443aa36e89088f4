// TENSORSTEP_NUM_THREADS, read by every plug-in at every call: a value that names no thread count
// is an error before anything exists, and every valid one gives the bits of one thread.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "first_difference.h"
#include "loader.h"
#include "plugin_calls.h"
#include "stencil_step.h"
#include "tensorconv3_step.h"

namespace plugin_test {
namespace {

using test_support::ThreadSetting;

class ThreadSettings : public testing::TestWithParam<PluginInfo> {
  protected:
    testhost::MexFunction fn() const { return testhost::load_plugin(GetParam().name); }
};

struct Malformed {
    std::string value;
    std::string shown;  // as the message quotes it
};

// The message quotes a value of up to 40 characters whole.
const Malformed kMalformed[] = {
    {"abc", "abc"},
    {"0", "0"},
    {"00", "00"},
    {"-1", "-1"},
    {"1.5", "1.5"},
    {" 2", " 2"},
    {"2 ", "2 "},
    {"+3", "+3"},
    {"0x4", "0x4"},
    {"AUTO", "AUTO"},
    {"auto ", "auto "},
    {std::string(40, 'y'), std::string(40, 'y')},
    {std::string(41, 'y'), std::string(40, 'y') + "..."},
    {"4" + std::string(299, 'x'), "4" + std::string(39, 'x') + "..."},
};

TEST_P(ThreadSettings, MalformedValueIsAnErrorAndCreatesNothing) {
    const PluginInfo& p = GetParam();
    CallPlan call = p.good_call({5, 4, 3});
    const test_support::PlannedInputs in = plausible_inputs(p, call);
    for (const Malformed& m : kMalformed) {
        call.threads = ThreadSetting::of(m.value);
        SCOPED_TRACE(call.threads.describe());
        const test_support::PlanResult run = test_support::run_plan(fn(), call, in.inputs);
        EXPECT_FALSE(run.result.ok);
        EXPECT_EQ(run.result.error,
                  "TENSORSTEP_NUM_THREADS must be empty, a whole number of at least 1, or auto "
                  "(it is \"" +
                      m.shown + "\")");
        EXPECT_EQ(run.result.identifier, p.identifier("threads"));
        EXPECT_EQ(run.result.arrays_created, 0);
        EXPECT_EQ(run.changed_inputs, "");
    }
    // The setting is read at each call: the same inputs succeed once it is valid again.
    call.threads = ThreadSetting::unset();
    EXPECT_TRUE(test_support::run_plan(fn(), call, in.inputs).result.ok);
}

// A volume large enough for every plug-in to share it among four threads or more (each stencil
// thread takes at least 2^16 voxels, each tensorconv3_step thread 8 rows and two planes), with
// odd extents.
TEST_P(ThreadSettings, EveryValidValueGivesTheBitsOfOneThread) {
    const PluginInfo& p = GetParam();
    const std::vector<int64_t> extents{41, 67, 97};
    CallPlan call = p.good_call(extents);
    call.nlhs = p.in_cell ? 1 : p.outputs;  // every result
    const test_support::PlannedInputs in = plausible_inputs(p, call);
    call.threads = ThreadSetting::unset();
    const test_support::PlanResult one = test_support::run_plan(fn(), call, in.inputs);
    ASSERT_TRUE(one.result.ok) << one.result.error;
    const std::vector<const mxArray*> want = output_volumes(one.result);
    ASSERT_EQ(want.size(), static_cast<size_t>(p.results(call.nlhs)));
    const VolumeDims dims{41, 67, 97};
    ASSERT_GE(stencil_step_threads(7, dims), 4);
    ASSERT_GE(tensorconv3_threads(7, dims), 4);
    for (const char* value : {"", "1", "2", "3", "4", "7", "auto", "99999"}) {
        call.threads = ThreadSetting::of(value);
        SCOPED_TRACE(call.threads.describe());
        const test_support::PlanResult run = test_support::run_plan(fn(), call, in.inputs);
        ASSERT_TRUE(run.result.ok) << run.result.error;
        EXPECT_EQ(run.changed_inputs, "");
        const std::vector<const mxArray*> got = output_volumes(run.result);
        ASSERT_EQ(got.size(), want.size());
        for (size_t v = 0; v < got.size(); ++v) {
            EXPECT_EQ(testhost::dims_of(got[v]), p.result_dims(extents));
            EXPECT_EQ(first_difference(values(got[v]), values(want[v]),
                                       p.shape == test_support::Shape::Volume ? &dims : nullptr),
                      "")
                << "result " << v;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(, ThreadSettings, testing::ValuesIn(test_support::built_plugins()),
                         [](const testing::TestParamInfo<PluginInfo>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace plugin_test
