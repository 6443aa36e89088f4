// The SSE2 path: interior runs on four lanes. Built for the baseline instruction set.
#include "ced_field.h"
#include "ced_passes.h"

void ced_field_sse2(const CedFieldArgs& a, CedFieldPlan& plan) {
    ced::run_all<lanes::F32x4, lanes::Group<lanes::F32x4, ced::kFieldGroup>>(a, plan);
}
