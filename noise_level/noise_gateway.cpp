// The gateway of tensor3_noise_level:
//     s = tensor3_noise_level(u)                       % a single scalar: the noise level of u
//     [s, ratio, spread] = tensor3_noise_level(u)      % and two statistics of its structure
// It checks the input and only then creates the outputs and fills them.
#include "noise_gateway.h"

#include <cmath>

#include "noise_level.h"

namespace {

using gateway::Call;
using gateway::Error;
using gateway::fail;
using gateway::input_error;

constexpr gateway::Slot kSlots[] = {{"u", true}};

Error run(const Call& call) {
    if (call.nrhs != 1) return fail("nargin", "One input is required: u");
    const gateway::Arg& u = call.args[0];
    if (!gateway::is_real_single(u))
        return input_error("notRealSingle", kSlots[0], "must be a real single-precision array");
    if (u.ndims > 3) return input_error("not3D", kSlots[0], "must have at most three dimensions");
    int threads = 1;
    if (Error e = gateway::thread_setting(&threads)) return e;
    if (Error e = gateway::at_most_outputs(
            call, 3, "Too many outputs: the noise level, the structure ratio and the spread"))
        return e;

    const VolumeDims dims = gateway::volume_dims(u);
    const NoiseLevelArgs args{static_cast<const float*>(u.data), dims,
                              noise_level_threads(threads, dims)};
    const int count = call.nlhs < 1 ? 1 : call.nlhs;
    float* out[3] = {};
    if (Error e = gateway::create_outputs(call, count, false, VolumeDims{1, 1, 1}, out,
                                          "Not enough memory for the output"))
        return e;
    const float sigma = noise_level_run(args).sigma;
    *out[0] = sigma;
    if (count > 1) {
        const Structure s = structure_run(args, sigma);
        *out[1] = static_cast<float>(s.ratio);
        if (count > 2) *out[2] = static_cast<float>(std::sqrt(s.variance));
    }
    return Error{};
}

}  // namespace

const gateway::Plugin kNoiseLevelPlugin{"tensor3_noise_level", kSlots, 1, &run};
