// The gateway the two stencil plug-ins share: the same inputs, checks and messages; each plug-in
// names itself in its own Plugin record (nonneg_mex.cpp, jacobi_mex.cpp).
#ifndef TENSORSTEP_STENCIL_STENCIL_GATEWAY_H
#define TENSORSTEP_STENCIL_STENCIL_GATEWAY_H

#include "gateway.h"

constexpr int kStencilInputs = 8;
extern const gateway::Slot kStencilSlots[kStencilInputs];

gateway::Error stencil_gateway(const gateway::Call& call);

#endif
