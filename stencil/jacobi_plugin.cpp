// tensor3_jacobi_step: the stencil gateway under its name.
#include "stencil_gateway.h"
#include "stencil_plugins.h"

const gateway::Plugin kJacobiStepPlugin{"tensor3_jacobi_step", kStencilSlots, kStencilInputs,
                                        &stencil_gateway};
