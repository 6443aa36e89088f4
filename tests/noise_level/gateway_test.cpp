// tensor3_noise_level through the built plug-in, as MATLAB calls it: the message of each wrong
// input (nothing created, no input changed), and the estimate of the computation as one single.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "float_bits.h"
#include "input_snapshot.h"
#include "loader.h"
#include "noise_level.h"
#include "testhost.h"
#include "thread_setting.h"

namespace {

using testhost::Array;
using testhost::ClassId;

testhost::MexFunction plugin() {
    return testhost::load_plugin("tensor3_noise_level");
}

// Multiples of 0.125 from 0 to 1.25, all exact in single precision. Since 37 mod 11 is 4,
// neighbours differ: 0, 0.5, 1, 0.125 and so on. For n = 0 the result is empty.
std::vector<float> ramp(int n) {
    std::vector<float> v;
    for (int i = 0; i < n; ++i) v.push_back(static_cast<float>((i * 37) % 11) * 0.125f);
    return v;
}

// The pointers come from the arrays in argument order, so the vector passed in has to stay in
// scope until the call and the comparison of the inputs are done.
std::vector<const mxArray*> handles(const std::vector<Array>& in) {
    std::vector<const mxArray*> h;
    for (const Array& a : in) h.push_back(a.get());
    return h;
}

Array single_volume() {
    return testhost::make_single({3, 3, 3});
}

TEST(NoiseLevelGateway, EachWrongCallGetsItsMessageAndNothingIsCreated) {
    const char kSingle[] = "Input u must be a real single-precision array";
    const struct {
        const char* what;
        // A plain function pointer takes both single_volume and the lambdas, which capture
        // nothing. Each case builds its own arrays from it, so no case sees those of another.
        Array (*u)();
        int count;  // inputs, each made by u
        int nlhs;
        const char* mnemonic;
        const char* message;
    } cases[] = {
        {"no input", &single_volume, 0, 1, "nargin", "One input is required: u"},
        {"two inputs", &single_volume, 2, 1, "nargin", "One input is required: u"},
        {"double u",
         [] {
             return testhost::make_double({3, 3, 3});
         },
         1, 1, "notRealSingle", kSingle},
        {"complex u",
         [] {
             // The class is the right one, so the complex flag alone makes this input wrong.
             return testhost::make(ClassId::Single, {3, 3, 3}, true);
         },
         1, 1, "notRealSingle", kSingle},
        {"char u", [] { return testhost::make_char("abc"); }, 1, 1, "notRealSingle", kSingle},
        {"four-dimensional u",
         [] {
             // The fourth extent is 2 because MATLAB drops trailing extents of 1, which would
             // leave a valid three-dimensional array.
             return testhost::make_single({3, 3, 3, 2});
         },
         1, 1, "not3D", "Input u must have at most three dimensions"},
        {"four outputs", &single_volume, 1, 4, "nargout",
         "Too many outputs: the noise level, the structure ratio and the spread"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Array> in;
        for (int i = 0; i < c.count; ++i) in.push_back(c.u());
        // The record has to be taken before the call, since changed_inputs compares the arrays
        // with it afterwards.
        const std::vector<robustness::InputRecord> before =
            robustness::snapshot_inputs(handles(in));
        const testhost::CallResult r = testhost::call(plugin(), c.nlhs, handles(in));
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, c.message);
        // The table holds only the last part of the identifier; the first case expects
        // tensorstep:tensor3_noise_level:nargin.
        EXPECT_EQ(r.identifier, std::string("tensorstep:tensor3_noise_level:") + c.mnemonic);
        EXPECT_EQ(r.arrays_created, 0);
        EXPECT_EQ(robustness::changed_inputs(before), "");
    }
}

TEST(NoiseLevelGateway, AWrongThreadSettingIsAnError) {
    std::vector<Array> in;
    in.push_back(single_volume());
    // The setting needs a named object: a temporary would be destroyed at the end of this
    // statement, before the plug-in runs. The input itself is valid, which leaves the setting as
    // the only cause of the error.
    const test_support::ThreadSettingScope bad(test_support::ThreadSetting::of("two"));
    const testhost::CallResult r = testhost::call(plugin(), 1, handles(in));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.identifier, "tensorstep:tensor3_noise_level:threads");
    EXPECT_EQ(r.arrays_created, 0);
}

// Real single scalars, the computation's estimate (and with two or three outputs its structure
// ratio and spread), for volumes, planes, rows and empties.
TEST(NoiseLevelGateway, TheEstimateAsOneSingle) {
    // Three, two and one axes long enough for both statistics, then an empty array and a single
    // voxel, which have no residual and so a noise level of 0.
    const std::vector<std::vector<int64_t>> shapes{{9, 8, 7}, {9, 8}, {1, 12}, {0, 4}, {1, 1}};
    for (const std::vector<int64_t>& shape : shapes) {
        int64_t n = 1;
        for (int64_t e : shape) n *= e;
        const std::vector<float> values = ramp(static_cast<int>(n));
        std::vector<Array> in;
        in.push_back(testhost::make_single(shape, values));
        // A shape of two extents is a volume of one plane, so 9x8 becomes 9x8x1.
        const VolumeDims d{static_cast<int32_t>(shape[0]), static_cast<int32_t>(shape[1]),
                           shape.size() > 2 ? static_cast<int32_t>(shape[2]) : 1};
        // The noise level comes first because structure_run takes it as an argument for the ratio.
        const float sigma = noise_level_run({values.data(), d}).sigma;
        const Structure st = structure_run({values.data(), d}, sigma);
        // In the order of the outputs. The root is taken in double and narrowed once; rounding the
        // variance to single first could change the last bit.
        const float want[3] = {sigma, static_cast<float>(st.ratio),
                               static_cast<float>(std::sqrt(st.variance))};
        // With nlhs 0 MATLAB still takes one result, for ans, so 0 and 1 both expect a single
        // array. Asking for fewer than three outputs must not create the others.
        for (int nlhs : {0, 1, 2, 3}) {
            SCOPED_TRACE(testing::Message() << "nlhs " << nlhs << ", " << n << " voxels");
            const testhost::CallResult r = testhost::call(plugin(), nlhs, handles(in));
            ASSERT_TRUE(r.ok) << r.error;
            EXPECT_EQ(r.arrays_created, nlhs < 1 ? 1 : nlhs);
            for (int k = 0; k < (nlhs < 1 ? 1 : nlhs); ++k) {
                const mxArray* s = r.slots[static_cast<size_t>(k)].get();
                EXPECT_EQ(testhost::class_of(s), ClassId::Single);
                EXPECT_FALSE(testhost::is_complex(s));
                EXPECT_EQ(testhost::dims_of(s), (std::vector<int64_t>{1, 1}));
                // Comparing bits tells 0 from -0 and lets equal NaNs match, which a comparison of
                // the values would not.
                EXPECT_EQ(bits_of(*static_cast<const float*>(testhost::data_of(s))),
                          bits_of(want[k]))
                    << "output " << k;
            }
        }
    }
}

}  // namespace
