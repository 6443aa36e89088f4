// The stages of tensor3_ced_field run one at a time on the AVX2 path, for the benchmark's
// per-pass table (ced_field_passes_avx2.cpp), the field pass alone on data in the cache, and a
// chain of dependent additions that tells the length of a cycle.
#ifndef TENSORSTEP_BENCH_CED_FIELD_PASSES_H
#define TENSORSTEP_BENCH_CED_FIELD_PASSES_H

#include <cstddef>
#include <cstdint>

#include "ced_field.h"

// In the order the computation runs them; each reads what the earlier ones wrote.
enum class FieldPass { kSmoothU, kProducts, kZField };

// Runs one stage of a planned call on the AVX2 path; needs cpu_has_avx2().
void ced_field_pass_avx2(FieldPass pass, const CedFieldArgs& args, CedFieldPlan& plan);

// The field pass alone on the AVX2 path, as the z and field pass runs it on a chunk: D of
// `structure` from j[0..5][0 .. n-1] into out[0..5], `repeats` times over the same values (which
// stay in the first-level cache for a chunk of a few hundred voxels). Needs cpu_has_avx2().
void ced_field_span_avx2(CedStructure structure, const float* const* j, float* const* out,
                         float alpha, float C, ptrdiff_t n, int repeats);

// `additions` dependent integer additions (a multiple of 8): one cycle each. False where they
// cannot be written (then nothing is timed).
bool cycle_chain(int64_t additions);

#endif
