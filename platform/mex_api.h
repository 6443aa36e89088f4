// The few calls of the MATLAB MEX API that the plug-ins use, declared here so that a plug-in
// builds without MATLAB. The host (MATLAB, the Octave adapter, or the test host) supplies the
// definitions at load time.
//
// The array-dimension calls are the 32-bit variants (`_700`): extents come as 32-bit signed
// integers, dimension 1 first. Hosts drop trailing singleton extents beyond the second, so a
// 3x1x1 array reports two dimensions.
#ifndef TENSORSTEP_PLATFORM_MEX_API_H
#define TENSORSTEP_PLATFORM_MEX_API_H

#include <cstddef>

#if defined(_WIN32)
#define TENSORSTEP_MEX_EXPORT __declspec(dllexport)
#else
#define TENSORSTEP_MEX_EXPORT __attribute__((visibility("default")))
#endif

extern "C" {

// Opaque to the plug-ins: only the host knows what an array holds.
typedef struct mxArray_tag mxArray;

// Class id of a single-precision array and the complexity flag of a real one, as passed to
// mxCreateNumericArray_700.
enum { mxSINGLE_CLASS = 7 };
enum { mxREAL = 0 };

// libmx
void* mxGetData(const mxArray* array);
const int* mxGetDimensions_700(const mxArray* array);
int mxGetNumberOfDimensions_700(const mxArray* array);
size_t mxGetNumberOfElements(const mxArray* array);
// The first extent (rows).
size_t mxGetM(const mxArray* array);
bool mxIsSingle(const mxArray* array);
bool mxIsDouble(const mxArray* array);
bool mxIsComplex(const mxArray* array);
bool mxIsSparse(const mxArray* array);
bool mxIsChar(const mxArray* array);
// The characters of a char array as a new NUL-terminated string, to be given back with mxFree
// (a host need not reclaim it when the call ends); nullptr when the host cannot convert it.
char* mxArrayToString(const mxArray* array);
void mxFree(void* memory);
mxArray* mxCreateNumericArray_700(int ndim, const int* dims, int class_id, int complexity);
// An m x n cell array of empty cells, and the storing of an array in cell `index` (0-based,
// column-major), which hands that array to the cell.
mxArray* mxCreateCellMatrix_700(int m, int n);
void mxSetCell_700(mxArray* cell, int index, mxArray* value);

// libmex: reports the message, a printf format with its arguments, to the caller as an error
// with the identifier `id` and ends the call; never returns.
[[noreturn]] void mexErrMsgIdAndTxt(const char* id, const char* format, ...);

// The one symbol every plug-in exports.
TENSORSTEP_MEX_EXPORT void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);
}

#endif
