// tensor3_ced_field as its hosts see it: its input slots and its gateway.
#ifndef TENSORSTEP_CED_FIELD_FIELD_GATEWAY_H
#define TENSORSTEP_CED_FIELD_FIELD_GATEWAY_H

#include "gateway.h"

extern const gateway::Plugin kCedFieldPlugin;

#endif
