// The schedule of a formula's passes in the fast driver (stencil_driver.h), derived from its
// terms at compile time. A chunk of a row is computed in three passes: the pass below reads
// planes z-1 and z, the pass above planes z and z+1, the final pass plane z and what the others
// kept. Each term belongs to the pass of the plane it reads besides z (its kDz); what the two
// first passes keep for the final one is Kept<Formula>, a list of
//   - Prefix<S, P>: the running total of a chained sum S (its terms below all before its terms
//     above, none reading another sum) after its last term of pass P, and
//   - the terms below or above, one by one, of every other sum.
// Either way each sum adds the same values in the same order as the plain per-voxel function.
// The schedules of the two formulas are written out beside their instantiations
// (nonneg_step.cpp, jacobi_step.cpp).
//
// Everything here lives in the instruction-set namespace of lanes.h.
#ifndef TENSORSTEP_STENCIL_SCHEDULE_H
#define TENSORSTEP_STENCIL_SCHEDULE_H

#include <type_traits>

#include "lanes.h"
#include "stencil_formula.h"

namespace stencil {
inline namespace TENSORSTEP_ISA {

// The passes over a chunk, and the planes each may read.
enum Pass : int { kBelowPass, kAbovePass, kFinalPass };
template <class Term>
constexpr Pass pass_of() {
    return Term::kDz < 0 ? kBelowPass : (Term::kDz > 0 ? kAbovePass : kFinalPass);
}
constexpr bool pass_reads(Pass p, int dz) {
    return dz == 0 || (p == kBelowPass && dz < 0) || (p == kAbovePass && dz > 0);
}

// Lists of types.
template <class... L>
struct Concat;
template <>
struct Concat<> {
    using type = List<>;
};
template <class... A>
struct Concat<List<A...>> {
    using type = List<A...>;
};
template <class... A, class... B, class... R>
struct Concat<List<A...>, List<B...>, R...> {
    using type = typename Concat<List<A..., B...>, R...>::type;
};

// The place of T in a list, or -1.
template <class T, class L>
struct IndexOf;
template <class T>
struct IndexOf<T, List<>> {
    static constexpr int value = -1;
};
template <class T, class H, class... R>
struct IndexOf<T, List<H, R...>> {
    static constexpr int rest = IndexOf<T, List<R...>>::value;
    static constexpr int value = std::is_same_v<T, H> ? 0 : (rest < 0 ? -1 : 1 + rest);
};
template <class L>
struct Count;
template <class... T>
struct Count<List<T...>> {
    static constexpr int value = static_cast<int>(sizeof...(T));
};

// A type as a value, to call a generic lambda with.
template <class T>
struct Tag {
    using type = T;
};

// Whether a term reads sums (and so comes in the final pass, after them).
template <class T, class = void>
struct ReadsSums : std::false_type {};
template <class T>
struct ReadsSums<T, std::void_t<decltype(T::kReadsSums)>> : std::bool_constant<T::kReadsSums> {};

// How the fast driver computes a sum of the formula's Sums. A sum whose terms below all come
// before its terms above, and none of which reads another sum, is chained: its prefix up to its
// last term below is computed in the pass below and kept, continued up to its last term above
// in the pass above and kept, and finished in the final pass; each keeps one value per voxel.
// In any other sum each term below or above is computed in its pass and kept on its own, and
// the final pass adds them all up. Either way the sum adds the same values in the same order.
template <class S>
struct SumPlan;
// The place of the last and of the first term of pass p in a sum; -1 and the count when none.
template <class... T>
constexpr int last_term_of(Pass p) {
    constexpr Pass passes[] = {pass_of<T>()...};
    int l = -1;
    for (int i = 0; i < static_cast<int>(sizeof...(T)); ++i)
        if (passes[i] == p) l = i;
    return l;
}
template <class... T>
constexpr int first_term_of(Pass p) {
    constexpr Pass passes[] = {pass_of<T>()...};
    for (int i = 0; i < static_cast<int>(sizeof...(T)); ++i)
        if (passes[i] == p) return i;
    return static_cast<int>(sizeof...(T));
}
template <class... T>
struct SumPlan<Sum<T...>> {
    static constexpr int kCount = static_cast<int>(sizeof...(T));
    static constexpr int kLastBelow = last_term_of<T...>(kBelowPass);
    static constexpr int kLastAbove = last_term_of<T...>(kAbovePass);
    // Terms 0 .. kAheadEnd-1 are computed ahead when the sum is chained.
    static constexpr int kAheadEnd = (kLastBelow > kLastAbove ? kLastBelow : kLastAbove) + 1;
    static constexpr bool kChained = kAheadEnd > 0 && first_term_of<T...>(kAbovePass) > kLastBelow
                                     && !(ReadsSums<T>::value || ...);
};

// What the passes keep for a chunk: the prefixes of each chained sum (each pass keeps its own,
// since the last run of a pass may cover voxels again, which must then start from the same
// value), and each term below or above of the other sums.
template <class S, Pass P>
struct Prefix {};
template <class S, Pass P, bool Has>
using KeptPrefix = std::conditional_t<Has, List<Prefix<S, P>>, List<>>;
template <class T>
using KeptTerm = std::conditional_t<pass_of<T>() != kFinalPass, List<T>, List<>>;
template <class S>
struct KeptOf;
template <class... T>
struct KeptOf<Sum<T...>> {
    using Plan = SumPlan<Sum<T...>>;
    using type = std::conditional_t<
        Plan::kChained,
        typename Concat<KeptPrefix<Sum<T...>, kBelowPass, (Plan::kLastBelow >= 0)>,
                        KeptPrefix<Sum<T...>, kAbovePass, (Plan::kLastAbove >= 0)>>::type,
        typename Concat<KeptTerm<T>...>::type>;
};
template <class... S>
struct KeptOf<List<S...>> {
    using type = typename Concat<typename KeptOf<S>::type...>::type;
};
template <class Formula>
using Kept = typename KeptOf<typename Formula::Sums>::type;

// Whether pass P computes what an item of Kept keeps.
template <class Item, Pass P>
struct ComputedIn {
    static constexpr bool value = pass_of<Item>() == P;
};
template <class S, Pass Q, Pass P>
struct ComputedIn<Prefix<S, Q>, P> {
    static constexpr bool value = Q == P;
};

}  // namespace TENSORSTEP_ISA
}  // namespace stencil

#endif
