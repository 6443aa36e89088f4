// Calling the built stencil plug-ins through the test host.
#ifndef TENSORSTEP_TESTS_STENCIL_PLUGIN_SUPPORT_H
#define TENSORSTEP_TESTS_STENCIL_PLUGIN_SUPPORT_H

#include <ostream>
#include <vector>

#include "first_difference.h"
#include "loader.h"
#include "stencil_test_support.h"
#include "testhost.h"

namespace stencil_test {

struct Plugin {
    const char* name;
    Scheme scheme;
};

inline const Plugin kPlugins[] = {
    {"tensor3_nonneg_step", Scheme::Nonneg},
    {"tensor3_jacobi_step", Scheme::Jacobi},
};

inline std::string plugin_name(const testing::TestParamInfo<Plugin>& info) {
    return info.param.name;
}
// Test names carry the plug-in's name, not the parameter's raw bytes.
inline void PrintTo(const Plugin& p, std::ostream* os) {
    *os << p.name;
}

// The eight host arrays of a call: the seven volumes with extents nx x ny x nz, then dt.
inline std::vector<testhost::Array> host_inputs(const Volumes& v, double dt) {
    std::vector<testhost::Array> a;
    const Volumes& c = v;
    for (const std::vector<float>* f : {&c.u, &c.Dxx, &c.Dxy, &c.Dxz, &c.Dyy, &c.Dyz, &c.Dzz})
        a.push_back(testhost::make_single({v.nx, v.ny, v.nz}, *f));
    a.push_back(testhost::make_double_scalar(dt));
    return a;
}

inline std::vector<const mxArray*> handles(const std::vector<testhost::Array>& a) {
    std::vector<const mxArray*> h;
    for (const testhost::Array& x : a) h.push_back(x.get());
    return h;
}

inline testhost::CallResult call_plugin(const Plugin& p, const Volumes& v, double dt,
                                        int nlhs = 1) {
    const std::vector<testhost::Array> in = host_inputs(v, dt);
    return testhost::call(testhost::load_plugin(p.name), nlhs, handles(in));
}

// The volume in slot 0 of a call, empty when there is none.
inline std::vector<float> values(const testhost::CallResult& r) {
    if (r.slots.empty() || !r.slots[0].get()) return {};
    const float* p = r.slots[0].f32();
    return std::vector<float>(p, p + testhost::numel(r.slots[0].get()));
}

}  // namespace stencil_test

#endif
