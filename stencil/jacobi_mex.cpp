// The MEX entry of tensor3_jacobi_step.
#include "mex_gateway.h"
#include "stencil_plugins.h"

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    run_mex_gateway(kJacobiStepPlugin, nlhs, plhs, nrhs, prhs);
}
