// tensorconv3_step as its hosts see it: its input slots and its gateway.
#ifndef TENSORSTEP_KERNEL_UPDATE_TENSORCONV3_GATEWAY_H
#define TENSORSTEP_KERNEL_UPDATE_TENSORCONV3_GATEWAY_H

#include "gateway.h"

extern const gateway::Plugin kTensorconv3StepPlugin;

#endif
