// The MEX entry of tensorconv3_step.
#include "mex_gateway.h"
#include "tensorconv3_gateway.h"

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    run_mex_gateway(kTensorconv3StepPlugin, nlhs, plhs, nrhs, prhs);
}
