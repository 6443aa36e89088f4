// The six components of a symmetric 3x3 tensor field, one volume each, in the order callers pass
// them: Dxx, Dxy, Dxz, Dyy, Dyz, Dzz. Every computation takes the field as one of these records,
// so the components cannot be swapped by position.
#ifndef TENSORSTEP_COMMON_TENSOR_FIELD_H
#define TENSORSTEP_COMMON_TENSOR_FIELD_H

// The components by their place in that order, for code that keeps them in an array.
enum Component : int { kDxx, kDxy, kDxz, kDyy, kDyz, kDzz };
constexpr int kComponents = 6;

// A field that is only read.
struct TensorField {
    const float* xx;
    const float* xy;
    const float* xz;
    const float* yy;
    const float* yz;
    const float* zz;
};

// A field being written.
struct TensorFieldOut {
    float* xx;
    float* xy;
    float* xz;
    float* yy;
    float* yz;
    float* zz;
};

#endif
