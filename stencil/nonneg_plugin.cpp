// tensor3_nonneg_step: the stencil gateway under its name, with the paths of its scheme.
#include "nonneg_step.h"
#include "stencil_gateway.h"
#include "stencil_plugins.h"

namespace {

gateway::Error nonneg_gateway(const gateway::Call& call) {
    return stencil_gateway(call, nonneg::kPaths);
}

}  // namespace

const gateway::Plugin kNonnegStepPlugin{"tensor3_nonneg_step", kStencilSlots, kStencilInputs,
                                        &nonneg_gateway};
