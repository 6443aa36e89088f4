// tensorconv3_step as a native Octave function.
#include "native_gateway.h"
#include "tensorconv3_gateway.h"
#include "tensorconv3_step_help.h"

DEFUN_DLD(tensorconv3_step, args, nargout, TENSORSTEP_HELP) {
    return run_native_gateway(kTensorconv3StepPlugin, args, nargout);
}
