// The AVX2 path. Only this translation unit is built with AVX2 enabled; it is entered only after
// cpu_has_avx2() has said yes.
#include "ced_field.h"
#include "ced_passes.h"

#if !defined(TENSORSTEP_ISA_AVX2)
#error "ced_field_avx2.cpp is an AVX2 source: compile it with TENSORSTEP_ISA_AVX2 and -mavx2"
#endif

void ced_field_avx2(const CedFieldArgs& a, CedFieldPlan& plan) {
    ced::run_all<lanes::F32x8, lanes::Group<lanes::F32x8, ced::kFieldGroup>>(a, plan);
}
