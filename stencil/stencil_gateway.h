// The gateway the two stencil plug-ins share: the same inputs, checks and messages; each plug-in
// names itself and its table of paths in its own Plugin record (nonneg_plugin.cpp,
// jacobi_plugin.cpp).
#ifndef TENSORSTEP_STENCIL_STENCIL_GATEWAY_H
#define TENSORSTEP_STENCIL_STENCIL_GATEWAY_H

#include <cstddef>

#include "gateway.h"
#include "paths.h"
#include "stencil_step.h"

constexpr int kStencilInputs = 8;
extern const gateway::Slot kStencilSlots[kStencilInputs];

// Checks the call and creates its output. On success *args holds the step to compute, with
// out == nullptr when the volume is empty and there is nothing to compute.
gateway::Error prepare_stencil_step(const gateway::Call& call, StencilStepArgs* args);

// The gateway of a stencil plug-in with these paths: the checks, then the fastest path this
// processor runs.
template <size_t N>
gateway::Error stencil_gateway(const gateway::Call& call,
                               const Path<StencilStepFunction> (&paths)[N]) {
    StencilStepArgs args{};
    if (gateway::Error e = prepare_stencil_step(call, &args)) return e;
    bool stopped = false;
    args.interrupt = gateway::interrupt_of(call, &stopped);
    if (args.out) best_path(paths).run(args);
    return stopped ? gateway::interrupted() : gateway::Error{};
}

#endif
