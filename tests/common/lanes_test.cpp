// common/lanes.h and common/lane_group.h: every operation of every lane type the processor
// supports gives, lane by lane, the bits of the plain `float` operation (lane_ops_check.h).
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "cpu_features.h"
#include "lane_ops_check.h"
#include "lanes_test_types.h"
#include "stream_copy_check.h"

namespace {

struct LaneType {
    const char* name;
    std::vector<std::string> (*failures)();
    bool needs_avx2;
};

std::vector<std::string> failures_float() {
    return lane_check::lane_failures<float>();
}
std::vector<std::string> failures_f32x4() {
    return lane_check::lane_failures<lanes::F32x4>();
}
std::vector<std::string> failures_group_float() {
    return lane_check::lane_failures<lanes::Group<float, 2>>();
}
std::vector<std::string> failures_group_f32x4() {
    return lane_check::lane_failures<lanes::Group<lanes::F32x4, 4>>();
}

void PrintTo(const LaneType& t, std::ostream* os) {
    *os << t.name;
}

class Lanes : public testing::TestWithParam<LaneType> {};

TEST_P(Lanes, EveryOperationGivesTheBitsOfTheFloatOperation) {
    if (GetParam().needs_avx2 && !cpu_has_avx2()) GTEST_SKIP() << "no AVX2 on this processor";
    for (const std::string& f : GetParam().failures()) ADD_FAILURE() << f;
}

INSTANTIATE_TEST_SUITE_P(
    Types, Lanes,
    testing::Values(LaneType{"float", failures_float, false},
                    LaneType{"F32x4", failures_f32x4, false},
                    LaneType{"Group_float_2", failures_group_float, false},
                    LaneType{"Group_F32x4_4", failures_group_f32x4, false},
                    LaneType{"F32x8", lane_failures_f32x8, true},
                    LaneType{"Group_F32x8_2", lane_failures_group_f32x8, true}),
    [](const testing::TestParamInfo<LaneType>& i) { return std::string(i.param.name); });

// The copies with streaming stores give the values of a plain copy and write nothing else, on
// the scalar lane (which streams four SSE2 lanes), on F32x4 and on F32x8.
TEST(StreamCopy, GivesThePlainCopyAtEveryLengthAndOffset) {
    for (const std::string& f : lane_check::stream_copy_failures<float>()) ADD_FAILURE() << f;
    for (const std::string& f : lane_check::stream_copy_failures<lanes::F32x4>())
        ADD_FAILURE() << f;
    if (cpu_has_avx2())
        for (const std::string& f : stream_copy_failures_f32x8()) ADD_FAILURE() << f;
}

}  // namespace
