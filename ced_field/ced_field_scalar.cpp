// The plain path: every stage on scalar lanes. Built for the baseline instruction set.
#include "ced_field.h"
#include "ced_passes.h"

void ced_field_scalar(const CedFieldArgs& a, CedFieldPlan& plan) {
    ced::run_all<float, float>(a, plan);
}
