// The MEX entry of tensor3_jacobi_step.
#include "jacobi_step.h"
#include "mex_gateway.h"
#include "stencil_gateway.h"

namespace {

// Supplies the scheme's own code paths to the stencil gateway.
gateway::Error jacobi_gateway(const gateway::Call& call) {
    return stencil_gateway(call, jacobi::kPaths);
}

const gateway::Plugin kPlugin{"tensor3_jacobi_step", kStencilSlots, kStencilInputs,
                              &jacobi_gateway};

}  // namespace

// The symbol a host looks up by name; kPlugin tells the shared gateway which function to run.
void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    run_mex_gateway(kPlugin, nlhs, plhs, nrhs, prhs);
}
