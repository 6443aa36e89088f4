// The stencil plug-ins through the test host with TENSORSTEP_NUM_THREADS set: the gateway hands
// the thread count to the step, which gives the bits of the plain reference.
#include "plugin_support.h"
#include "thread_setting.h"

namespace stencil_test {
namespace {

class StencilThreads : public testing::TestWithParam<Plugin> {};

// 81 x 79 x 73 voxels: enough for seven threads of at least kStencilVoxelsPerThread voxels each.
TEST_P(StencilThreads, SevenThreadsGiveTheReferenceBits) {
    const Volumes v = random_volumes(81, 79, 73, 2027, 0.02);
    const std::vector<float> want = reference_step(GetParam().scheme, v, 0.2f);
    for (const char* setting : {"7", "auto"}) {
        SCOPED_TRACE(setting);
        const test_support::ThreadSettingScope env(test_support::ThreadSetting::of(setting));
        const testhost::CallResult r = call_plugin(GetParam(), v, 0.2);
        ASSERT_TRUE(r.ok) << r.error;
        const VolumeDims dims = v.dims();
        EXPECT_EQ(first_difference(r.slots.at(0).f32(), want.data(), want.size(), &dims), "");
    }
}

INSTANTIATE_TEST_SUITE_P(Plugins, StencilThreads, testing::ValuesIn(kPlugins), plugin_name);

}  // namespace
}  // namespace stencil_test
