// The per-voxel function of tensor3_nonneg_step and its paths for the baseline instruction set: the
// plain driver and the SSE2 lanes, and the split of every path between threads. The AVX2 lanes
// are in nonneg_step_avx2.cpp.
#include "nonneg_step.h"

#include <type_traits>

#include "nonneg_formula.h"
#include "stencil_scheme_paths.h"

template struct StencilScheme<nonneg::Scheme>;

// The schedule the fast driver derives from the formula (stencil_driver.h), written out, so that
// a change of the formula that moves work between its passes shows here. The terms of NewValue
// that read plane z-1 and those that read z+1 alternate, so the sum is not chained: each of its
// ten terms off plane z is computed on its own in the pass of its plane and kept, in the order
// of the sum, and the final pass adds all nineteen terms up. The x face weights are computed
// once per face.
namespace {
namespace nt = stencil::nonneg_terms;
using ZFace = nt::FaceWeight<kDzz, kDyz, kDxz>;
static_assert(!stencil::SumPlan<nt::NewValue>::kChained);
static_assert(std::is_same_v<stencil::Kept<stencil::NonnegStep>,
                             stencil::List<nt::Term<0, 0, -1, ZFace>,                    // 5
                                           nt::Term<0, 0, +1, ZFace>,                    // 6
                                           nt::Term<0, -1, -1, nt::SameSign<kDyz>>,      // 11
                                           nt::Term<0, -1, +1, nt::OppositeSign<kDyz>>,  // 12
                                           nt::Term<+1, 0, -1, nt::OppositeSign<kDxz>>,  // 13
                                           nt::Term<+1, 0, +1, nt::SameSign<kDxz>>,      // 14
                                           nt::Term<-1, 0, -1, nt::SameSign<kDxz>>,      // 15
                                           nt::Term<-1, 0, +1, nt::OppositeSign<kDxz>>,  // 16
                                           nt::Term<0, +1, -1, nt::OppositeSign<kDyz>>,  // 17
                                           nt::Term<0, +1, +1, nt::SameSign<kDyz>>>>);   // 18
static_assert(stencil::NonnegStep::kSharesXFace);
}  // namespace
