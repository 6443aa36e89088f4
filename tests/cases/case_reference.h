// The output the plain references give for a case of the shared case file.
#ifndef TENSORSTEP_TESTS_CASES_CASE_REFERENCE_H
#define TENSORSTEP_TESTS_CASES_CASE_REFERENCE_H

#include <vector>

#include "case_file.h"
#include "ced_field_reference.h"
#include "kernel_update_reference.h"
#include "stencil_reference.h"
#include "tensorconv3_case.h"
#include "volume_dims.h"

namespace cases {

// The outputs one after the other, as the case file holds them.
inline std::vector<float> reference_output(const Case& c) {
    // Field and Tensorconv3 return from their own branches, so the stencil code at the end sees
    // what is left: Nonneg picks its own scheme and anything else gets Jacobi.
    if (c.plugin == Plugin::Field) {
        const ced_reference::Params p{c.sigma, c.rho, static_cast<float>(c.alpha),
                                      static_cast<float>(c.C),
                                      static_cast<CedStructure>(c.structure)};
        std::vector<float> out;
        // Components are appended whole, in the order returned, because the comparison with the
        // file goes by position: for a 3x5x7 case the second one starts at element 105.
        for (const std::vector<float>& d : ced_reference::field_float(c.u, {c.nx, c.ny, c.nz}, p))
            out.insert(out.end(), d.begin(), d.end());
        return out;
    }
    if (c.plugin == Plugin::Tensorconv3) {
        // The step works in place, so this copy is both its input and its result, and the case's
        // own u stays unchanged.
        std::vector<float> out = c.u;
        reference::tensorconv3_step(tensorconv3_args(c, out.data()));
        return out;
    }
    const stencil_reference::Field f{c.u.data(),
                                     {c.D[kDxx].data(), c.D[kDxy].data(), c.D[kDxz].data(),
                                      c.D[kDyy].data(), c.D[kDyz].data(), c.D[kDzz].data()},
                                     c.nx,
                                     c.ny,
                                     c.nz};
    // dt is narrowed to single precision before the step, so -1e-50 arrives as -0.0f.
    return stencil_reference::step(c.plugin == Plugin::Nonneg ? stencil_reference::Scheme::Nonneg
                                                              : stencil_reference::Scheme::Jacobi,
                                   f, static_cast<float>(c.dt64));
}

}  // namespace cases

#endif
