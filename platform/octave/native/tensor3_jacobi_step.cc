// tensor3_jacobi_step as a native Octave function.
#include "native_gateway.h"
#include "stencil_plugins.h"
#include "tensor3_jacobi_step_help.h"

DEFUN_DLD(tensor3_jacobi_step, args, nargout, TENSORSTEP_HELP) {
    return run_native_gateway(kJacobiStepPlugin, args, nargout);
}
