// tensor3_nonneg_step: the stencil gateway under its name.
#include "stencil_gateway.h"
#include "stencil_plugins.h"

const gateway::Plugin kNonnegStepPlugin{"tensor3_nonneg_step", kStencilSlots, kStencilInputs,
                                        &stencil_gateway};
