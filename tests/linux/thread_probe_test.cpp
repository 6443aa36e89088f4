// The thread probe (thread_probe.cpp), built as every Linux plug-in is, loaded and called through
// the test host: its thread, once-call and exception work with the glibc symbols it is mapped to.
#include <gtest/gtest.h>

#include "loader.h"
#include "testhost.h"

TEST(ThreadProbe, RunsThroughTheTestHost) {
    const testhost::MexFunction probe = testhost::load_plugin("thread_probe");
    for (int call = 0; call < 3; ++call) {
        testhost::CallResult r = testhost::call(probe, 1, {});
        ASSERT_TRUE(r.ok) << r.error;
        ASSERT_NE(r.slots[0].get(), nullptr);
        EXPECT_EQ(r.slots[0].f32()[0], 5050.0f);
    }
}
