// The MEX entry of tensor3_nonneg_step.
#include "mex_gateway.h"
#include "stencil_gateway.h"

namespace {
const gateway::Plugin kPlugin{"tensor3_nonneg_step", kStencilSlots, kStencilInputs,
                              &stencil_gateway};
}

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    run_mex_gateway(kPlugin, nlhs, plhs, nrhs, prhs);
}
