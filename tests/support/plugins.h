// The plug-ins as the cross-plug-in tests see them: name, a well-formed call, what a call hands
// back and the messages every gateway has. A test target names the built ones in the compile
// definition TENSORSTEP_BUILT_PLUGINS (tensorstep_test_plugins() in tests/CMakeLists.txt); a new
// plug-in gets a row here and is then covered by every table over the plug-ins, and fuzzed
// (tests/fuzz/call_fuzzer.cpp takes its calls from the row).
#ifndef TENSORSTEP_TESTS_PLUGINS_H
#define TENSORSTEP_TESTS_PLUGINS_H

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "call_plan.h"
#include "testhost.h"

namespace test_support {

enum class Family {
    KernelUpdate,  // tensorconv3_step: 17 real single inputs, components counted by elements
    Stencil,       // the stencil steps: 7 single volumes of one size and a double dt
    Field,         // tensor3_ced_field: a single volume, four double scalars, a word, a spacing
};

struct PluginInfo {
    const char* name;
    Family family;
    int inputs;  // inputs the plug-in reads; later ones are ignored
    // A well-formed call whose volumes have the extents `u` (zero-filled arrays; the test fills
    // them). dt is the last input.
    CallPlan (*good_call)(const std::vector<int64_t>& u);
    // A good call returns this many volumes with the extents of u: asked for 0 or 1 outputs, one
    // volume in slot 0 when it is 1, else one 1 x volumes cell in slot 0; when volumes > 1 also
    // one volume a slot when asked for exactly that many outputs. Any other count is rejected
    // with too_many_outputs before anything is created.
    int volumes;
    const char* too_many_outputs;
    const char* out_of_memory;

    bool accepts_outputs(int nlhs) const { return nlhs <= 1 || (volumes > 1 && nlhs == volumes); }
    std::string identifier(const std::string& mnemonic) const {
        return std::string("tensorstep:") + name + ":" + mnemonic;
    }
};

inline void PrintTo(const PluginInfo& p, std::ostream* os) {
    *os << p.name;
}

inline CallPlan kernel_update_call(const std::vector<int64_t>& u) {
    CallPlan c;
    for (int i = 0; i < 7; ++i) c.inputs.push_back({testhost::ClassId::Single, false, u});
    for (int i = 0; i < 3; ++i) c.inputs.push_back({testhost::ClassId::Single, false, {3, 3, 3}});
    for (int i = 0; i < 6; ++i) c.inputs.push_back({testhost::ClassId::Single, false, {5, 5, 5}});
    c.inputs.push_back({testhost::ClassId::Single, false, {1, 1}});
    return c;
}

inline CallPlan stencil_call(const std::vector<int64_t>& u) {
    CallPlan c;
    for (int i = 0; i < 7; ++i) c.inputs.push_back({testhost::ClassId::Single, false, u});
    c.inputs.push_back({testhost::ClassId::Double, false, {1, 1}});
    return c;
}

// u, sigma, rho, alpha, C (structure left to its default).
inline CallPlan field_call(const std::vector<int64_t>& u) {
    CallPlan c;
    c.inputs.push_back({testhost::ClassId::Single, false, u});
    for (int i = 0; i < 4; ++i) c.inputs.push_back({testhost::ClassId::Double, false, {1, 1}});
    return c;
}

inline const PluginInfo kAllPlugins[] = {
    {"tensorconv3_step", Family::KernelUpdate, 17, &kernel_update_call, 1,
     "Too many outputs: tensorconv3_step returns one volume", "Not enough memory for the output"},
    {"tensor3_nonneg_step", Family::Stencil, 8, &stencil_call, 1,
     "Too many outputs: the step returns one volume", "Could not create the output array"},
    {"tensor3_jacobi_step", Family::Stencil, 8, &stencil_call, 1,
     "Too many outputs: the step returns one volume", "Could not create the output array"},
    {"tensor3_ced_field", Family::Field, 7, &field_call, 6,
     "Ask for one output (a 1x6 cell array of the components) or for six: Dxx, Dxy, Dxz, Dyy, "
     "Dyz, Dzz",
     "Not enough memory for the outputs"},
};

inline const PluginInfo* find_plugin(const std::string& name) {
    for (const PluginInfo& p : kAllPlugins)
        if (name == p.name) return &p;
    return nullptr;
}

// The rows of the plug-ins this test target was built with: the names in the compile definition
// TENSORSTEP_BUILT_PLUGINS, separated by spaces (tensorstep_test_plugins() in
// tests/CMakeLists.txt, from package/functions.txt). A built plug-in without a row here is left
// out.
inline std::vector<PluginInfo> built_plugins() {
#ifdef TENSORSTEP_BUILT_PLUGINS
    const std::string built = TENSORSTEP_BUILT_PLUGINS;
#else
    const std::string built;
#endif
    std::vector<PluginInfo> out;
    for (size_t begin = 0; begin < built.size();) {
        size_t end = built.find(' ', begin);
        if (end == std::string::npos) end = built.size();
        if (const PluginInfo* p = find_plugin(built.substr(begin, end - begin))) out.push_back(*p);
        begin = end + 1;
    }
    return out;
}

}  // namespace test_support

#endif
