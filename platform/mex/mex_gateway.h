// The MEX host of the gateways: a plug-in's mexFunction hands its call to run_mex_gateway, which
// views the inputs through the MEX API, runs the plug-in's gateway, creates the outputs it asks
// for and raises a failure through mexErrMsgIdAndTxt with the identifier
// tensorstep:<function>:<mnemonic>.
#ifndef TENSORSTEP_PLATFORM_MEX_GATEWAY_H
#define TENSORSTEP_PLATFORM_MEX_GATEWAY_H

#include "gateway.h"
#include "mex_api.h"

void run_mex_gateway(const gateway::Plugin& plugin, int nlhs, mxArray* plhs[], int nrhs,
                     const mxArray* prhs[]);

#endif
