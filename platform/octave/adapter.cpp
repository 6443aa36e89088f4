// The 32-bit dimension calls (`_700`) that the plug-ins use, on top of Octave's MEX API, which
// has only the calls with 64-bit extents. Linked into the Octave build of every plug-in.
// Its errors carry identifiers of the plug-in it is linked into, named by the plug-in's record
// (not by the file, which a user may rename): tensorstep:<function>:<mnemonic>.
//
// Memory from mxMalloc is Octave's and is released when the MEX call returns, also when the
// call ends in an error, so the converted extents lists need no bookkeeping here.
#include <mex.h>

#include <cstdint>
#include <cstdio>
#include <limits>

// The plug-ins pass the class id and complexity codes of the 32-bit API, which Octave's enums
// share: single precision is 7 and real is 0.
static_assert(mxSINGLE_CLASS == 7, "Octave's class id of single precision differs");
static_assert(mxREAL == 0 && mxCOMPLEX == 1, "Octave's complexity codes differ");

// The name in the plug-in's record, defined by its MEX entry (platform/mex/mex_entry.cpp.in).
const char* tensorstep_plugin_name();

namespace {

[[noreturn]] void adapter_error(const char* mnemonic, const char* message) {
    char id[128];
    std::snprintf(id, sizeof id, "tensorstep:%s:%s", tensorstep_plugin_name(), mnemonic);
    mexErrMsgIdAndTxt(id, "%s", message);
    throw;  // not reached: mexErrMsgIdAndTxt ends the call
}

}  // namespace

extern "C" {

const int* mxGetDimensions_700(const mxArray* array);
int mxGetNumberOfDimensions_700(const mxArray* array);
mxArray* mxCreateNumericArray_700(int ndim, const int* dims, int class_id, int complexity);
mxArray* mxCreateCellMatrix_700(int m, int n);
void mxSetCell_700(mxArray* cell, int index, mxArray* value);

int mxGetNumberOfDimensions_700(const mxArray* array) {
    const mwSize n = mxGetNumberOfDimensions(array);
    if (n > static_cast<mwSize>(std::numeric_limits<int>::max()))
        adapter_error("tooManyDims", "Too many array dimensions for this plug-in");
    return static_cast<int>(n);
}

// Octave, like the 32-bit API, reports at least two extents and drops trailing singletons
// beyond the second, so the list has exactly mxGetNumberOfDimensions entries.
const int* mxGetDimensions_700(const mxArray* array) {
    const mwSize n = mxGetNumberOfDimensions(array);
    const mwSize* dims = mxGetDimensions(array);
    int* dims32 = static_cast<int*>(mxMalloc(static_cast<size_t>(n) * sizeof(int) + 1));
    for (mwSize i = 0; i < n; ++i) {
        if (dims[i] > static_cast<mwSize>(std::numeric_limits<int>::max()))
            adapter_error("extentTooLarge",
                          "Array extent too large: each extent must be below 2^31");
        dims32[i] = static_cast<int>(dims[i]);
    }
    return dims32;
}

mxArray* mxCreateNumericArray_700(int ndim, const int* dims, int class_id, int complexity) {
    if (class_id != mxSINGLE_CLASS)
        adapter_error("outputClass", "Only single-precision outputs are supported");
    if (ndim < 0) ndim = 0;
    mwSize* dims64 = static_cast<mwSize*>(mxMalloc(static_cast<size_t>(ndim) * sizeof(mwSize) + 1));
    for (int i = 0; i < ndim; ++i) dims64[i] = dims[i] < 0 ? 0 : static_cast<mwSize>(dims[i]);
    const mxComplexity cplx = complexity == 0 ? mxREAL : mxCOMPLEX;
    return mxCreateNumericArray(static_cast<mwSize>(ndim), dims64, mxSINGLE_CLASS, cplx);
}

mxArray* mxCreateCellMatrix_700(int m, int n) {
    return mxCreateCellMatrix(m < 0 ? 0 : static_cast<mwSize>(m),
                              n < 0 ? 0 : static_cast<mwSize>(n));
}

void mxSetCell_700(mxArray* cell, int index, mxArray* value) {
    mxSetCell(cell, static_cast<mwIndex>(index), value);
}

}  // extern "C"
