// The gateway shared by tensor3_nonneg_step and tensor3_jacobi_step:
//     out = f(u, Dxx, Dxy, Dxz, Dyy, Dyz, Dzz, dt)
// It checks the inputs and creates the output with the extents of u; the plug-in's own gateway
// then runs the step on the fastest of its paths (stencil_gateway.h).
#include "stencil_gateway.h"

#include <cstdint>

#include "threads.h"
#include "volume_dims.h"

namespace {

using gateway::Arg;
using gateway::Call;
using gateway::Error;
using gateway::fail;

enum Input { kInU, kInDxx, kInDxy, kInDxz, kInDyy, kInDyz, kInDzz, kInDt, kInputs };

// True when `a` has three dimensions with the extents in `dims`.
bool has_extents(const Arg& a, const VolumeDims& dims) {
    return a.ndims == 3 && a.extent[0] == dims.nx && a.extent[1] == dims.ny &&
           a.extent[2] == dims.nz;
}

const float* data(const Call& call, Input i) {
    return static_cast<const float*>(call.args[i].data);
}

}  // namespace

const gateway::Slot kStencilSlots[kStencilInputs] = {
    {"u", true},   {"Dxx", true}, {"Dxy", true}, {"Dxz", true},
    {"Dyy", true}, {"Dyz", true}, {"Dzz", true}, {"dt", false},
};
static_assert(kStencilInputs == kInputs, "one slot per input");

Error prepare_stencil_step(const Call& call, StencilStepArgs* args) {
    if (call.nrhs < kInputs) return fail("nargin", "8 input variables are required.");
    const Arg* in = call.args;
    for (int i = kInU; i <= kInDzz; ++i)
        if (in[i].cls != gateway::ArgClass::Single)
            return fail("notSingle", "Inputs u,Dxx,Dxy,Dxz,Dyy,Dyz and Dzz must be single");
    if (in[kInDt].cls != gateway::ArgClass::Double)
        return fail("dtNotDouble", "Input dt must be double");
    if (in[kInDt].numel == 0) return fail("dtEmpty", "Input dt must not be empty");
    // A sparse array stores its non-zeros alone: its data does not start with dt(1).
    if (in[kInDt].sparse) return fail("dtSparse", "Input dt must not be sparse");
    const double dt = gateway::first_double(in[kInDt]);
    if (in[kInU].ndims != 3) return fail("not3D", "Image must be 3D");

    const VolumeDims dims = gateway::volume_dims(in[kInU]);
    // A component of other extents would be read out of bounds; name the first one that differs.
    for (int i = kInDxx; i <= kInDzz; ++i)
        if (!has_extents(in[i], dims))
            return gateway::input_error("sizeMismatch", kStencilSlots[i],
                                        "must have the size of u");
    int threads = 1;
    if (Error e = gateway::thread_setting(&threads)) return e;
    if (Error e =
            gateway::at_most_outputs(call, 1, "Too many outputs: the step returns one volume"))
        return e;

    float* out = nullptr;
    if (Error e = gateway::create_outputs(call, 1, false, dims, &out,
                                          "Could not create the output array"))
        return e;
    const TensorField D{data(call, kInDxx), data(call, kInDxy), data(call, kInDxz),
                        data(call, kInDyy), data(call, kInDyz), data(call, kInDzz)};
    *args = StencilStepArgs{data(call, kInU),
                            D,
                            static_cast<float>(dt),
                            dims,
                            out,
                            stencil_step_threads(threads, dims)};
    if (voxel_count(dims) == 0) args->out = nullptr;
    return Error{};
}
