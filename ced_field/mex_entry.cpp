// The MEX entry of tensor3_ced_field.
#include "field_gateway.h"
#include "mex_gateway.h"

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    run_mex_gateway(kCedFieldPlugin, nlhs, plhs, nrhs, prhs);
}
