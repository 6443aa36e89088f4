// The checks of the lane types that are built for AVX2 (lanes_avx2.cpp), declared for the test
// that runs them where the processor has AVX2.
#ifndef TENSORSTEP_TESTS_COMMON_LANES_TEST_TYPES_H
#define TENSORSTEP_TESTS_COMMON_LANES_TEST_TYPES_H

#include <string>
#include <vector>

std::vector<std::string> lane_failures_f32x8();
std::vector<std::string> lane_failures_group_f32x8();
std::vector<std::string> stream_copy_failures_f32x8();

#endif
