// The gateway of tensorconv3_step: checks the 17 inputs, creates the output as a copy of u and
// advances it in place by one step.
//
//   unew = tensorconv3_step(u, Dxx, Dxy, Dxz, Dyy, Dyz, Dzz, Kx, Ky, Kz, Kxx, Kyy, Kzz, Kxy, Kxz,
//                           Kyz, dt)
//
// Every check comes before the output exists, so a rejected call leaves nothing behind.
#include <cstdint>
#include <cstring>

#include "paths.h"
#include "tensor_field.h"
#include "tensorconv3_gateway.h"
#include "tensorconv3_step.h"
#include "threads.h"
#include "volume_dims.h"

namespace {

using gateway::Arg;
using gateway::Call;
using gateway::Error;
using gateway::input_error;

enum Input {
    kU,
    kDxx,
    kDxy,
    kDxz,
    kDyy,
    kDyz,
    kDzz,
    kKx,
    kKy,
    kKz,
    kKxx,
    kKyy,
    kKzz,
    kKxy,
    kKxz,
    kKyz,
    kDt,
    kInputs
};

// Only the extents of u are read; every other input counts by its elements.
constexpr gateway::Slot kSlots[kInputs] = {
    {"u", true},    {"Dxx", false}, {"Dxy", false}, {"Dxz", false}, {"Dyy", false}, {"Dyz", false},
    {"Dzz", false}, {"Kx", false},  {"Ky", false},  {"Kz", false},  {"Kxx", false}, {"Kyy", false},
    {"Kzz", false}, {"Kxy", false}, {"Kxz", false}, {"Kyz", false}, {"dt", false},
};

const float* data(const Arg* in, Input i) {
    return static_cast<const float*>(in[i].data);
}

Error run(const Call& call) {
    if (call.nrhs < kInputs)
        return gateway::fail("nargin",
                             "17 inputs are required: u, Dxx, Dxy, Dxz, Dyy, Dyz, Dzz, Kx, Ky, Kz, "
                             "Kxx, Kyy, Kzz, Kxy, Kxz, Kyz, dt");
    const Arg* in = call.args;
    for (int i = 0; i < kInputs; ++i)
        if (!gateway::is_real_single(in[i]))
            return input_error("notRealSingle", kSlots[i], "must be a real single-precision array");

    const VolumeDims dims = gateway::volume_dims(in[kU]);
    const int64_t count = voxel_count(dims);
    // Only a zero extent beyond the third leaves u with fewer elements than its first three
    // extents give.
    if (static_cast<int64_t>(in[kU].numel) < count)
        return input_error("zeroExtent", kSlots[kU], "must have no zero extent beyond the third");
    for (int i = kDxx; i <= kDzz; ++i)
        if (static_cast<int64_t>(in[i].numel) < count)
            return input_error("tooFewElements", kSlots[i],
                               "must have at least as many elements as u");
    for (int i = kKx; i <= kKz; ++i)
        if (in[i].numel != 27)
            return input_error("kernelSize", kSlots[i], "must have 27 elements (a 3x3x3 kernel)");
    for (int i = kKxx; i <= kKyz; ++i)
        if (in[i].numel != 125)
            return input_error("kernelSize", kSlots[i], "must have 125 elements (a 5x5x5 kernel)");
    if (in[kDt].numel < 1) return gateway::fail("dtEmpty", "Input dt must not be empty");
    int threads = 1;
    if (Error e = gateway::thread_setting(&threads)) return e;
    if (Error e = gateway::at_most_outputs(call, 1,
                                           "Too many outputs: tensorconv3_step returns one volume"))
        return e;

    float* unew = nullptr;
    if (Error e = gateway::create_outputs(call, 1, false, dims, &unew,
                                          "Not enough memory for the output"))
        return e;
    const float dt = gateway::first_single(in[kDt]);
    bool stopped = false;
    const Interrupt interrupt = gateway::interrupt_of(call, &stopped);
    const int step_threads = tensorconv3_threads(threads, dims);
    // The output starts as a copy of u, made plane by plane on the step's threads (which so touch
    // its pages first), with the interrupt asked between planes. An empty u may have no data
    // block at all.
    if (count > 0) {
        const size_t plane = static_cast<size_t>(dims.nx) * static_cast<size_t>(dims.ny);
        const float* u = static_cast<const float*>(in[kU].data);
        for_each_item(step_threads, dims.nz, interrupt, [&](int64_t z, int) {
            const size_t at = static_cast<size_t>(z) * plane;
            std::memcpy(unew + at, u + at, plane * sizeof(float));
        });
    }

    const TensorField D{data(in, kDxx), data(in, kDxy), data(in, kDxz),
                        data(in, kDyy), data(in, kDyz), data(in, kDzz)};
    const DerivativeKernels K{data(in, kKx),  data(in, kKy),  data(in, kKz),
                              data(in, kKxx), data(in, kKyy), data(in, kKzz),
                              data(in, kKxy), data(in, kKxz), data(in, kKyz)};
    best_path(kTensorconv3Paths)
        .run(Tensorconv3StepArgs{unew, D, K, dt, dims, step_threads, interrupt});
    return stopped ? gateway::interrupted() : Error{};
}

}  // namespace

const gateway::Plugin kTensorconv3StepPlugin{"tensorconv3_step", kSlots, kInputs, &run};
