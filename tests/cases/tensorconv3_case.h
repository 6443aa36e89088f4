// A tensorconv3_step case of the shared case file as the arguments of one step.
#ifndef TENSORSTEP_TESTS_CASES_TENSORCONV3_CASE_H
#define TENSORSTEP_TESTS_CASES_TENSORCONV3_CASE_H

#include "case_file.h"
#include "tensorconv3_step.h"
#include "volume_dims.h"

namespace cases {

// The step of case c on u (a copy of the case's u), on the calling thread.
inline Tensorconv3StepArgs tensorconv3_args(const Case& c, float* u) {
    return Tensorconv3StepArgs{
        u,
        {c.D[kDxx].data(), c.D[kDxy].data(), c.D[kDxz].data(), c.D[kDyy].data(), c.D[kDyz].data(),
         c.D[kDzz].data()},
        {c.K[Kx].data(), c.K[Ky].data(), c.K[Kz].data(), c.K[Kxx].data(), c.K[Kyy].data(),
         c.K[Kzz].data(), c.K[Kxy].data(), c.K[Kxz].data(), c.K[Kyz].data()},
        c.dt32,
        VolumeDims{c.nx, c.ny, c.nz},
        1};
}

}  // namespace cases

#endif
