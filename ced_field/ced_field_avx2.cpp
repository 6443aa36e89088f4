// The AVX2 path. Only this translation unit is built with AVX2 enabled; it is entered only after
// cpu_has_avx2() has said yes.
#include "ced_field.h"
#include "ced_passes.h"

#if !defined(__AVX2__)
#error "ced_field_avx2.cpp must be compiled with AVX2 enabled"
#endif

void ced_field_avx2(const CedFieldArgs& a, CedFieldPlan& plan) {
    ced::run_all<lanes::F32x8, lanes::Group<lanes::F32x8, ced::kFieldGroup>>(a, plan);
}
