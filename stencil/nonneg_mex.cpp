// The MEX entry of tensor3_nonneg_step.
#include "mex_gateway.h"
#include "stencil_plugins.h"

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    run_mex_gateway(kNonnegStepPlugin, nlhs, plhs, nrhs, prhs);
}
