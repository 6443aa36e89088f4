// The passes of tensor3_ced_field on the AVX2 path one at a time, for the benchmark's per-pass
// table. Built with AVX2 enabled; entered only after cpu_has_avx2() has said yes.
#include <type_traits>

#include "ced_field_passes.h"
#include "ced_passes.h"

#if !defined(TENSORSTEP_ISA_AVX2)
#error "ced_field_passes_avx2.cpp is an AVX2 source: compile it with TENSORSTEP_ISA_AVX2 and -mavx2"
#endif

void ced_field_pass_avx2(FieldPass pass, const CedFieldArgs& a, CedFieldPlan& plan) {
    using V = lanes::F32x8;
    using F = lanes::Group<lanes::F32x8, ced::kFieldGroup>;
    const ced::Pass* p = &ced::kPasses[static_cast<int>(pass)];
    ced::run_passes<V, F>(a, plan, p, p + 1);
}

void ced_field_span_avx2(CedStructure structure, const float* const* j, float* const* out,
                         float alpha, float C, ptrdiff_t n, int repeats) {
    using V = lanes::F32x8;
    using F = lanes::Group<lanes::F32x8, ced::kFieldGroup>;
    const ced::FieldParams<float> p = ced::field_params(alpha, C);
    const auto run = [&](auto tag) {
        constexpr CedStructure kStructure = decltype(tag)::value;
        for (int k = 0; k < repeats; ++k) ced::field_span<V, F, kStructure>(j, out, p, n);
    };
    switch (structure) {
        case CedStructure::kPlane:
            return run(std::integral_constant<CedStructure, CedStructure::kPlane>());
        case CedStructure::kLine:
            return run(std::integral_constant<CedStructure, CedStructure::kLine>());
        case CedStructure::kEdge:
            return run(std::integral_constant<CedStructure, CedStructure::kEdge>());
    }
}

// Dependent integer additions, one a cycle on any x86-64 processor: the time of one is a cycle.
// False where the compiler takes no GNU inline assembly (nothing is run).
bool cycle_chain(int64_t additions) {
#if defined(__GNUC__) || defined(__clang__)
    int64_t x = 0;
    for (int64_t i = 0; i < additions; i += 8)
        asm volatile(
            "add $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\t"
            "add $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\tadd $1, %0"
            : "+r"(x));
    return true;
#else
    (void)additions;
    return false;
#endif
}
