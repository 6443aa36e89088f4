// The 32-bit dimension calls (`_700`) that the plug-ins use, on top of Octave's MEX API, which
// has only the calls with 64-bit extents. Linked into the Octave build of every plug-in.
//
// Memory from mxMalloc is Octave's and is released when the MEX call returns, so the converted
// extents list needs no bookkeeping here.
#include <mex.h>

#include <cstdint>
#include <limits>

extern "C" {

const int* mxGetDimensions_700(const mxArray* array);
int mxGetNumberOfDimensions_700(const mxArray* array);
mxArray* mxCreateNumericArray_700(int ndim, const int* dims, int class_id, int complexity);

int mxGetNumberOfDimensions_700(const mxArray* array) {
    const mwSize n = mxGetNumberOfDimensions(array);
    if (n > static_cast<mwSize>(std::numeric_limits<int>::max()))
        mexErrMsgTxt("Too many array dimensions for this plug-in");
    return static_cast<int>(n);
}

const int* mxGetDimensions_700(const mxArray* array) {
    const mwSize n = mxGetNumberOfDimensions(array);
    const mwSize* dims = mxGetDimensions(array);
    int* dims32 = static_cast<int*>(mxMalloc(static_cast<size_t>(n) * sizeof(int)));
    for (mwSize i = 0; i < n; ++i) {
        if (dims[i] > static_cast<mwSize>(std::numeric_limits<int>::max()))
            mexErrMsgTxt("Array extent too large: each extent must be below 2^31");
        dims32[i] = static_cast<int>(dims[i]);
    }
    return dims32;
}

mxArray* mxCreateNumericArray_700(int ndim, const int* dims, int class_id, int complexity) {
    if (ndim < 0) ndim = 0;
    mwSize* dims64 = static_cast<mwSize*>(mxMalloc(static_cast<size_t>(ndim) * sizeof(mwSize) + 1));
    for (int i = 0; i < ndim; ++i) dims64[i] = dims[i] < 0 ? 0 : static_cast<mwSize>(dims[i]);
    // The plug-ins pass MATLAB's class id and complexity codes; map them onto Octave's.
    const mxClassID cls = class_id == 7 ? mxSINGLE_CLASS : mxUNKNOWN_CLASS;
    const mxComplexity cplx = complexity == 0 ? mxREAL : mxCOMPLEX;
    return mxCreateNumericArray(static_cast<mwSize>(ndim), dims64, cls, cplx);
}

}  // extern "C"
