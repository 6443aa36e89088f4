// tensor3_ced_field as a native Octave function.
#include "field_gateway.h"
#include "native_gateway.h"
#include "tensor3_ced_field_help.h"

DEFUN_DLD(tensor3_ced_field, args, nargout, TENSORSTEP_HELP) {
    return run_native_gateway(kCedFieldPlugin, args, nargout);
}
