// The AVX2 path. Only this translation unit is built with AVX2 enabled; it is entered only when
// the processor offers AVX2 (see kTensorconv3Paths).
#include "tensorconv3_step.h"
#include "update_sweep.h"

#if !defined(TENSORSTEP_ISA_AVX2)
#error "update_avx2.cpp is an AVX2 source: compile it with TENSORSTEP_ISA_AVX2 and -mavx2"
#endif

void tensorconv3_step_avx2(const Tensorconv3StepArgs& args) {
    using lanes::F32x8;
    tensorconv3::sweep<tensorconv3::PathLanes<F32x8, F32x8, F32x8, 4>>(args);
}
