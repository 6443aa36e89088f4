// The gateway shared by tensor3_nonneg_step and tensor3_jacobi_step:
//     out = f(u, Dxx, Dxy, Dxz, Dyy, Dyz, Dzz, dt)
// It checks the inputs, creates the output with the extents of u, stores it in slot 0 and hands
// everything to the sweep of the per-voxel source the plug-in is linked with.
#include <cstdint>

#include "mex_api.h"
#include "stencil_sweep.h"
#include "volume_dims.h"

static_assert(sizeof(int) == sizeof(int32_t), "the _700 extents lists are 32-bit");

namespace {

// True when `a` has three dimensions with the extents in `dims`.
bool has_extents(const mxArray* a, const VolumeDims& dims) {
    if (mxGetNumberOfDimensions_700(a) != 3) return false;
    const int* d = mxGetDimensions_700(a);
    return d[0] == dims.nx && d[1] == dims.ny && d[2] == dims.nz;
}

}  // namespace

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    (void)nlhs;  // the result always goes to slot 0
    if (nrhs < 8) mexErrMsgTxt("8 input variables are required.");
    for (int i = 0; i < 7; ++i)
        if (!mxIsSingle(prhs[i]))
            mexErrMsgTxt("Inputs u,Dxx,Dxy,Dxz,Dyy,Dyz and Dzz must be single");
    if (!mxIsDouble(prhs[7])) mexErrMsgTxt("Input dt must be double");
    if (mxGetNumberOfElements(prhs[7]) == 0) mexErrMsgTxt("Input dt must not be empty");
    const double dt = *static_cast<const double*>(mxGetData(prhs[7]));
    if (mxGetNumberOfDimensions_700(prhs[0]) != 3) mexErrMsgTxt("Image must be 3D");

    const int* ud = mxGetDimensions_700(prhs[0]);
    VolumeDims dims{ud[0], ud[1], ud[2]};
    // A component of other extents would be read out of bounds; name the first one that differs.
    const char* const mismatch[7] = {
        nullptr,
        "Input Dxx must have the size of u",
        "Input Dxy must have the size of u",
        "Input Dxz must have the size of u",
        "Input Dyy must have the size of u",
        "Input Dyz must have the size of u",
        "Input Dzz must have the size of u",
    };
    for (int i = 1; i < 7; ++i)
        if (!has_extents(prhs[i], dims)) mexErrMsgTxt(mismatch[i]);

    const float* u = static_cast<const float*>(mxGetData(prhs[0]));
    const float* Dxx = static_cast<const float*>(mxGetData(prhs[1]));
    const float* Dxy = static_cast<const float*>(mxGetData(prhs[2]));
    const float* Dxz = static_cast<const float*>(mxGetData(prhs[3]));
    const float* Dyy = static_cast<const float*>(mxGetData(prhs[4]));
    const float* Dyz = static_cast<const float*>(mxGetData(prhs[5]));
    const float* Dzz = static_cast<const float*>(mxGetData(prhs[6]));

    mxArray* result =
        mxCreateNumericArray_700(3, reinterpret_cast<const int*>(&dims), mxSINGLE_CLASS, mxREAL);
    if (!result) mexErrMsgTxt("Could not create the output array");
    plhs[0] = result;
    float* out = static_cast<float*>(mxGetData(result));

    if (dims.nz < 1) return;
    stencil_sweep(u, Dxx, Dyy, Dzz, Dxy, Dxz, Dyz, static_cast<float>(dt), &dims, out);
}
