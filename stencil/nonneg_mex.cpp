// The MEX entry of tensor3_nonneg_step.
#include "mex_gateway.h"
#include "nonneg_step.h"
#include "stencil_gateway.h"

namespace {

// Hands run_mex_gateway a plugin record whose function pointer runs the shared stencil gateway on
// nonneg::kPaths.
gateway::Error nonneg_gateway(const gateway::Call& call) {
    return stencil_gateway(call, nonneg::kPaths);
}

// Slot order is argument order, u first and dt last: prepare_stencil_step indexes kStencilSlots by
// input number.
const gateway::Plugin kPlugin{"tensor3_nonneg_step", kStencilSlots, kStencilInputs,
                              &nonneg_gateway};

}  // namespace

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    run_mex_gateway(kPlugin, nlhs, plhs, nrhs, prhs);
}
