// The volumes of volume_memory.h: aligned to a cache line, and to 2 MiB from 2 MiB on (the
// alignment their huge pages need), usable to their last float; a count whose size in bytes
// does not fit is refused, not wrapped around.
#include "volume_memory.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

TEST(VolumeMemory, AlignedForTheirSize) {
    const size_t huge = kHugePage / sizeof(float);
    const struct {
        size_t count;
        size_t alignment;
    } cases[] = {{1, 64},        {15, 64},          {1000, 64},
                 {huge - 1, 64}, {huge, kHugePage}, {3 * huge + 5, kHugePage}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        FloatBlock b = allocate_floats(c.count);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(b.get()) % c.alignment, 0u);
        b[0] = 1.0f;
        b[c.count - 1] = 2.0f;
        EXPECT_EQ(b[c.count - 1], 2.0f);
    }
}

TEST(VolumeMemory, RefusesCountsWhoseBytesOverflow) {
    EXPECT_EQ(allocate_floats(SIZE_MAX / sizeof(float) + 1), nullptr);
    EXPECT_EQ(allocate_floats(SIZE_MAX), nullptr);
}

}  // namespace
