// The scalar and SSE2 paths, and the table of every path. This translation unit is built for the
// baseline instruction set, so it runs on every x86-64 processor.
#include "tensorconv3_step.h"
#include "update_sweep.h"

void tensorconv3_step_scalar(const Tensorconv3StepArgs& args) {
    tensorconv3::sweep<tensorconv3::PathLanes<float, float, float, 1>>(args);
}

void tensorconv3_step_sse2(const Tensorconv3StepArgs& args) {
    using lanes::F32x4;
    tensorconv3::sweep<tensorconv3::PathLanes<F32x4, F32x4, F32x4, 2>>(args);
}

const Path<Tensorconv3StepFunction> kTensorconv3Paths[3] = {
    {"scalar", tensorconv3_step_scalar, Needs::Baseline},
    {"sse2", tensorconv3_step_sse2, Needs::Baseline},
    {"avx2", tensorconv3_step_avx2, Needs::Avx2},
};
