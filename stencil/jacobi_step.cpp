// The per-voxel function of tensor3_jacobi_step and its paths for the baseline instruction set: the
// plain driver and the SSE2 lanes, and the split of every path between threads. The AVX2 lanes
// are in jacobi_step_avx2.cpp.
#include "jacobi_step.h"

#include <type_traits>

#include "jacobi_formula.h"
#include "stencil_scheme_paths.h"

template struct StencilScheme<jacobi::Scheme>;

// The schedule the fast driver derives from the formula (stencil_driver.h), written out, so that
// a change of the formula that moves work between its passes shows here. Szz and Mixed read
// plane z-1 before plane z+1, so they are chained: the pass below computes each up to its last
// term below and keeps it, the pass above continues it to its last term above (their last
// terms, so both sums are complete after it) and keeps that. Faces holds HalfMixed, which reads
// a sum, so its two z faces are computed in their passes on their own and the final pass adds
// the seven terms up. Sxx and Syy read plane z alone and are computed in the final pass.
namespace {
namespace jt = stencil::jacobi_terms;
using stencil::kAbovePass;
using stencil::kBelowPass;
using stencil::Prefix;
template <class S>
using Plan = stencil::SumPlan<S>;
static_assert(Plan<jt::Szz>::kChained && Plan<jt::Szz>::kLastBelow == 1 &&
              Plan<jt::Szz>::kLastAbove == 2 && Plan<jt::Szz>::kAheadEnd == 3);
static_assert(Plan<jt::Mixed>::kChained && Plan<jt::Mixed>::kLastBelow == 4 &&
              Plan<jt::Mixed>::kLastAbove == 12 && Plan<jt::Mixed>::kAheadEnd == 13);
static_assert(!Plan<jt::Faces>::kChained);
static_assert(
    std::is_same_v<stencil::Kept<stencil::JacobiStep>,
                   stencil::List<Prefix<jt::Szz, kBelowPass>, Prefix<jt::Szz, kAbovePass>,
                                 Prefix<jt::Mixed, kBelowPass>, Prefix<jt::Mixed, kAbovePass>,
                                 jt::Face<0, 0, -1, kDzz>, jt::Face<0, 0, +1, kDzz>>>);
static_assert(!stencil::JacobiStep::kSharesXFace);
}  // namespace
