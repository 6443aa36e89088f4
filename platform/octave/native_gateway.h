// The native Octave host of the gateways: a plug-in's DEFUN_DLD hands its arguments to
// run_native_gateway, which views them, runs the plug-in's gateway and returns its outputs.
// Outputs are arrays that Octave allocates and the computation fills in place, handed back
// without a copy; an error is raised with the identifier tensorstep:<function>:<mnemonic> and
// the function-name prefix Octave shows for a MEX file.
#ifndef TENSORSTEP_PLATFORM_OCTAVE_NATIVE_GATEWAY_H
#define TENSORSTEP_PLATFORM_OCTAVE_NATIVE_GATEWAY_H

#include <octave/oct.h>

#include "gateway.h"

octave_value_list run_native_gateway(const gateway::Plugin& plugin, const octave_value_list& args,
                                     int nargout);

#endif
