// The two stencil plug-ins as their hosts see them: the shared slots and gateway, each under its
// own name and over the paths of its own scheme.
#ifndef TENSORSTEP_STENCIL_STENCIL_PLUGINS_H
#define TENSORSTEP_STENCIL_STENCIL_PLUGINS_H

#include "gateway.h"

extern const gateway::Plugin kNonnegStepPlugin;
extern const gateway::Plugin kJacobiStepPlugin;

#endif
