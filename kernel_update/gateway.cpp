// MATLAB entry of tensorconv3_step: checks the 17 inputs, creates the output as a copy of u and
// advances it in place by one step.
//
//   unew = tensorconv3_step(u, Dxx, Dxy, Dxz, Dyy, Dyz, Dzz, Kx, Ky, Kz, Kxx, Kyy, Kzz, Kxy, Kxz,
//                           Kyz, dt)
//
// Every check comes before the output exists, so a rejected call leaves nothing behind.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "mex_api.h"
#include "tensorconv3_step.h"
#include "volume_dims.h"

namespace {

constexpr int kInputs = 17;
constexpr int kFirstKernel = 7;    // Kx
constexpr int kSecondKernel = 10;  // Kxx
constexpr int kDt = 16;

[[noreturn]] void input_error(const char* format, const char* name) {
    char message[128];
    std::snprintf(message, sizeof message, format, name);
    mexErrMsgTxt(message);
}

// The first three extents of u. Hosts drop trailing singleton extents, so a 3x1x1 array reports
// two dimensions: a missing extent is 1.
VolumeDims extents_of(const mxArray* u) {
    const int ndims = mxGetNumberOfDimensions_700(u);
    const int* ext = mxGetDimensions_700(u);
    int32_t e[3];
    for (int i = 0; i < 3; ++i) e[i] = i < ndims ? ext[i] : 1;
    return VolumeDims{e[0], e[1], e[2]};
}

}  // namespace

void mexFunction(int /*nlhs*/, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    if (nrhs < kInputs)
        mexErrMsgTxt(
            "17 inputs are required: u, Dxx, Dxy, Dxz, Dyy, Dyz, Dzz, Kx, Ky, Kz, Kxx, Kyy, Kzz, "
            "Kxy, Kxz, Kyz, dt");
    const char* const names[kInputs] = {"u",  "Dxx", "Dxy", "Dxz", "Dyy", "Dyz", "Dzz", "Kx", "Ky",
                                        "Kz", "Kxx", "Kyy", "Kzz", "Kxy", "Kxz", "Kyz", "dt"};
    for (int i = 0; i < kInputs; ++i)
        if (!mxIsSingle(prhs[i]) || mxIsComplex(prhs[i]))
            input_error("Input %s must be a real single-precision array", names[i]);

    const VolumeDims dims = extents_of(prhs[0]);
    const int64_t count = voxel_count(dims);
    // Only a zero extent beyond the third leaves u with fewer elements than its first three
    // extents give.
    if (static_cast<int64_t>(mxGetNumberOfElements(prhs[0])) < count)
        mexErrMsgTxt("Input u must have no zero extent beyond the third");
    for (int i = 1; i < kFirstKernel; ++i)
        if (static_cast<int64_t>(mxGetNumberOfElements(prhs[i])) < count)
            input_error("Input %s must have at least as many elements as u", names[i]);
    for (int i = kFirstKernel; i < kSecondKernel; ++i)
        if (mxGetNumberOfElements(prhs[i]) != 27)
            input_error("Input %s must have 27 elements (a 3x3x3 kernel)", names[i]);
    for (int i = kSecondKernel; i < kDt; ++i)
        if (mxGetNumberOfElements(prhs[i]) != 125)
            input_error("Input %s must have 125 elements (a 5x5x5 kernel)", names[i]);
    if (mxGetNumberOfElements(prhs[kDt]) < 1) mexErrMsgTxt("Input dt must not be empty");

    mxArray* out =
        mxCreateNumericArray_700(3, reinterpret_cast<const int*>(&dims), mxSINGLE_CLASS, mxREAL);
    if (!out) mexErrMsgTxt("Not enough memory for the output");
    plhs[0] = out;

    float* unew = static_cast<float*>(mxGetData(out));
    const size_t bytes = static_cast<size_t>(count) * sizeof(float);
    // An empty u may have no data block at all.
    if (bytes > 0) std::memcpy(unew, mxGetData(prhs[0]), bytes);
    const float dt = *static_cast<const float*>(mxGetData(prhs[kDt]));

    auto data = [prhs](int i) { return static_cast<const float*>(mxGetData(prhs[i])); };
    tensorconv3_step(unew, data(1), data(2), data(3), data(4), data(5), data(6), data(7), data(8),
                     data(9), data(10), data(11), data(12), data(13), data(14), data(15), dt,
                     &dims);
}
