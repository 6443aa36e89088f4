// tensor3_jacobi_step: the stencil gateway under its name, with the paths of its scheme.
#include "jacobi_step.h"
#include "stencil_gateway.h"
#include "stencil_plugins.h"

namespace {

gateway::Error jacobi_gateway(const gateway::Call& call) {
    return stencil_gateway(call, jacobi::kPaths);
}

}  // namespace

const gateway::Plugin kJacobiStepPlugin{"tensor3_jacobi_step", kStencilSlots, kStencilInputs,
                                        &jacobi_gateway};
