// The AVX2 lane types, built for AVX2 alone: called only when the processor has it.
#include "lane_ops_check.h"
#include "lanes_test_types.h"
#include "stream_copy_check.h"

std::vector<std::string> lane_failures_f32x8() {
    return lane_check::lane_failures<lanes::F32x8>();
}
std::vector<std::string> lane_failures_group_f32x8() {
    return lane_check::lane_failures<lanes::Group<lanes::F32x8, 2>>();
}
std::vector<std::string> stream_copy_failures_f32x8() {
    return lane_check::stream_copy_failures<lanes::F32x8>();
}
