// Comparing single-precision results bit for bit, as the tests do everywhere: equal bits, or NaN
// on both sides whatever its payload and sign (the operands of one operation may be swapped,
// which can change which NaN comes out).
#ifndef TENSORSTEP_TESTS_FLOAT_BITS_H
#define TENSORSTEP_TESTS_FLOAT_BITS_H

#include <cmath>
#include <cstdint>
#include <cstring>

inline uint32_t bits_of(float v) {
    uint32_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

inline bool same_value(float a, float b) {
    return (std::isnan(a) && std::isnan(b)) || bits_of(a) == bits_of(b);
}

#endif
