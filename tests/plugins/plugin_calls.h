// Calls of the plug-ins of tests/support/plugins.h with values a caller would pass, and the
// volumes a call hands back.
#ifndef TENSORSTEP_TESTS_PLUGINS_PLUGIN_CALLS_H
#define TENSORSTEP_TESTS_PLUGINS_PLUGIN_CALLS_H

#include <cstdint>
#include <random>
#include <vector>

#include "call_plan.h"
#include "plugins.h"
#include "testhost.h"

namespace plugin_test {

using test_support::ArrayPlan;
using test_support::CallPlan;
using test_support::PluginInfo;

// Volumes and kernels uniform in [-1, 1), the diagonal tensor components in [0, 1), dt 0.05:
// a plausible call whose result keeps finite values for a few steps; for the field, a volume
// and its usual scales; for the noise level, a volume.
inline void fill_plausible(const PluginInfo& p, size_t position, const ArrayPlan&,
                           const testhost::Array& a) {
    const size_t n = testhost::numel(a.get());
    if (p.family == test_support::Family::Field) {
        // A volume in [0, 1); sigma 1, rho 1.5, alpha 0.01, C 1e-3.
        const double scalars[] = {1.0, 1.5, 0.01, 1e-3};
        if (testhost::class_of(a.get()) == testhost::ClassId::Double && position >= 1 &&
            position <= 4)
            for (size_t k = 0; k < n; ++k) a.f64()[k] = scalars[position - 1];
        if (testhost::class_of(a.get()) == testhost::ClassId::Single) {
            std::mt19937 rng(static_cast<uint32_t>(2000 + position));
            std::uniform_real_distribution<float> dist(0.0f, 1.0f);
            for (size_t k = 0; k < n; ++k) a.f32()[k] = dist(rng);
        }
        return;
    }
    if (p.family == test_support::Family::NoiseLevel) {
        if (testhost::class_of(a.get()) != testhost::ClassId::Single) return;
        std::mt19937 rng(3000);
        std::uniform_real_distribution<float> dist(0.0f, 1.0f);
        for (size_t k = 0; k < n; ++k) a.f32()[k] = dist(rng);
        return;
    }
    if (position + 1 == static_cast<size_t>(p.inputs)) {
        for (size_t k = 0; k < n; ++k) {
            if (testhost::class_of(a.get()) == testhost::ClassId::Double)
                a.f64()[k] = 0.05;
            else
                a.f32()[k] = 0.05f;
        }
        return;
    }
    if (testhost::class_of(a.get()) != testhost::ClassId::Single) return;
    std::mt19937 rng(static_cast<uint32_t>(1000 + position));
    const bool diagonal = position == 1 || position == 4 || position == 6;
    std::uniform_real_distribution<float> dist(diagonal ? 0.0f : -1.0f, 1.0f);
    for (size_t k = 0; k < n; ++k) a.f32()[k] = dist(rng);
}

inline test_support::PlannedInputs plausible_inputs(const PluginInfo& p, const CallPlan& call) {
    return test_support::make_inputs(call,
                                     [&p](size_t i, const ArrayPlan& a, const testhost::Array& x) {
                                         fill_plausible(p, i, a, x);
                                     });
}

// The volumes a successful call handed back, in order: the arrays of slots 0 .. n-1, or the
// elements of a cell in slot 0.
inline std::vector<const mxArray*> output_volumes(const testhost::CallResult& r) {
    std::vector<const mxArray*> out;
    if (r.slots.empty() || !r.slots[0].get()) return out;
    const mxArray* first = r.slots[0].get();
    if (testhost::class_of(first) == testhost::ClassId::Cell) {
        for (size_t i = 0; i < testhost::numel(first); ++i)
            out.push_back(testhost::cell_at(first, i));
        return out;
    }
    for (const testhost::Array& s : r.slots)
        if (s.get()) out.push_back(s.get());
    return out;
}

inline std::vector<float> values(const mxArray* a) {
    const float* p = static_cast<const float*>(testhost::data_of(a));
    return p ? std::vector<float>(p, p + testhost::numel(a)) : std::vector<float>{};
}

}  // namespace plugin_test

#endif
