// tensor3_noise_level as its hosts see it: its input slot and its gateway.
#ifndef TENSORSTEP_NOISE_LEVEL_NOISE_GATEWAY_H
#define TENSORSTEP_NOISE_LEVEL_NOISE_GATEWAY_H

#include "gateway.h"

extern const gateway::Plugin kNoiseLevelPlugin;

#endif
