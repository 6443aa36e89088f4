// The output the plain references give for a case of the shared case file.
#ifndef TENSORSTEP_TESTS_CASES_CASE_REFERENCE_H
#define TENSORSTEP_TESTS_CASES_CASE_REFERENCE_H

#include <vector>

#include "case_file.h"
#include "kernel_update_reference.h"
#include "stencil_reference.h"
#include "volume_dims.h"

namespace cases {

inline std::vector<float> reference_output(const Case& c) {
    if (c.plugin == Plugin::Tensorconv3) {
        std::vector<float> out = c.u;
        const VolumeDims dims{c.nx, c.ny, c.nz};
        reference::tensorconv3_step(
            out.data(), c.D[kDxx].data(), c.D[kDxy].data(), c.D[kDxz].data(), c.D[kDyy].data(),
            c.D[kDyz].data(), c.D[kDzz].data(), c.K[Kx].data(), c.K[Ky].data(), c.K[Kz].data(),
            c.K[Kxx].data(), c.K[Kyy].data(), c.K[Kzz].data(), c.K[Kxy].data(), c.K[Kxz].data(),
            c.K[Kyz].data(), c.dt32, &dims);
        return out;
    }
    const stencil_reference::Field f{c.u.data(),
                                     c.D[kDxx].data(),
                                     c.D[kDxy].data(),
                                     c.D[kDxz].data(),
                                     c.D[kDyy].data(),
                                     c.D[kDyz].data(),
                                     c.D[kDzz].data(),
                                     c.nx,
                                     c.ny,
                                     c.nz};
    return stencil_reference::step(c.plugin == Plugin::Nonneg ? stencil_reference::Scheme::Nonneg
                                                              : stencil_reference::Scheme::Jacobi,
                                   f, static_cast<float>(c.dt64));
}

}  // namespace cases

#endif
