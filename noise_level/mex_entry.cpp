// The MEX entry of tensor3_noise_level.
#include "mex_gateway.h"
#include "noise_gateway.h"

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    run_mex_gateway(kNoiseLevelPlugin, nlhs, plhs, nrhs, prhs);
}
