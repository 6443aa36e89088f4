// Inputs belong to the caller: after any call, accepted or rejected, every input must hold the
// class, complexity, extents and bytes it held before. Each input is filled with a byte pattern
// of its own (any bit pattern, NaNs and infinities included, is a valid single or double), and
// each plug-in is called on well-formed and malformed calls.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "input_snapshot.h"
#include "loader.h"
#include "testhost.h"

namespace {

using testhost::ClassId;

struct Plugin {
    const char* name;
    bool kernel;  // tensorconv3_step: 17 inputs, dt single; otherwise 8 inputs, dt double
};

void PrintTo(const Plugin& p, std::ostream* os) {
    *os << p.name;
}

struct ArrayPlan {
    ClassId cls = ClassId::Single;
    bool complex = false;
    std::vector<int64_t> dims;
    int same_as = -1;  // >= 0: the array of that earlier position, passed again
};

struct Call {
    std::vector<ArrayPlan> in;
    int nlhs = 1;
    bool fail_create = false;
};

// A well-formed call on a 5x4x3 volume.
Call good_call(const Plugin& p) {
    const std::vector<int64_t> vol{5, 4, 3};
    Call c;
    for (int i = 0; i < 7; ++i) c.in.push_back({ClassId::Single, false, vol});
    if (p.kernel) {
        for (int i = 0; i < 3; ++i) c.in.push_back({ClassId::Single, false, {3, 3, 3}});
        for (int i = 0; i < 6; ++i) c.in.push_back({ClassId::Single, false, {5, 5, 5}});
        c.in.push_back({ClassId::Single, false, {1, 1}});
    } else {
        c.in.push_back({ClassId::Double, false, {1, 1}});
    }
    return c;
}

enum class Outcome { Ok, Error, Either };

struct Case {
    const char* name;
    Outcome kernel, stencil;
    std::function<void(Call&)> change;
};

const Case kCases[] = {
    {"well-formed", Outcome::Ok, Outcome::Ok, [](Call&) {}},
    {"no output requested", Outcome::Ok, Outcome::Ok, [](Call& c) { c.nlhs = 0; }},
    {"three outputs requested", Outcome::Error, Outcome::Error, [](Call& c) { c.nlhs = 3; }},
    {"three extra inputs", Outcome::Ok, Outcome::Ok,
     [](Call& c) {
         for (int i = 0; i < 3; ++i) c.in.push_back({ClassId::Double, false, {2, 2}});
     }},
    {"u passed again as Dxx", Outcome::Ok, Outcome::Ok, [](Call& c) { c.in[1].same_as = 0; }},
    {"u passed again as every tensor component", Outcome::Ok, Outcome::Ok,
     [](Call& c) {
         for (int i = 1; i < 7; ++i) c.in[i].same_as = 0;
     }},
    {"dt of four elements", Outcome::Ok, Outcome::Ok,
     [](Call& c) {
         c.in.back().dims = {1, 4};
     }},
    {"one input too few", Outcome::Error, Outcome::Error, [](Call& c) { c.in.pop_back(); }},
    {"no inputs", Outcome::Error, Outcome::Error, [](Call& c) { c.in.clear(); }},
    {"double u", Outcome::Error, Outcome::Error, [](Call& c) { c.in[0].cls = ClassId::Double; }},
    {"uint8 Dzz", Outcome::Error, Outcome::Error, [](Call& c) { c.in[6].cls = ClassId::Uint8; }},
    {"complex Dxy", Outcome::Error, Outcome::Either, [](Call& c) { c.in[2].complex = true; }},
    {"Dyz one row short", Outcome::Error, Outcome::Error,
     [](Call& c) {
         c.in[5].dims = {5, 3, 3};
     }},
    {"empty Dxx", Outcome::Error, Outcome::Error,
     [](Call& c) {
         c.in[1].dims = {0, 0};
     }},
    {"empty dt", Outcome::Error, Outcome::Error,
     [](Call& c) {
         c.in.back().dims = {0, 1};
     }},
    {"int32 dt", Outcome::Error, Outcome::Error, [](Call& c) { c.in.back().cls = ClassId::Int32; }},
    {"2-D u and tensor components", Outcome::Ok, Outcome::Error,
     [](Call& c) {
         for (int i = 0; i < 7; ++i) c.in[i].dims = {5, 4};
     }},
    {"4-D u and tensor components", Outcome::Ok, Outcome::Error,
     [](Call& c) {
         for (int i = 0; i < 7; ++i) c.in[i].dims = {5, 4, 3, 2};
     }},
    {"u with a zero fourth extent", Outcome::Error, Outcome::Error,
     [](Call& c) {
         c.in[0].dims = {5, 4, 3, 0};
     }},
    {"empty volume", Outcome::Ok, Outcome::Ok,
     [](Call& c) {
         for (int i = 0; i < 7; ++i) c.in[i].dims = {5, 0, 3};
     }},
    {"output creation fails", Outcome::Error, Outcome::Error,
     [](Call& c) { c.fail_create = true; }},
    // The first kernel of tensorconv3_step; dt of a stencil step.
    {"Kx of 26 elements", Outcome::Error, Outcome::Ok,
     [](Call& c) {
         c.in[7].dims = {26, 1};
     }},
};

// Byte k of input i; every input gets a different pattern.
unsigned char pattern(size_t i, size_t k) {
    return static_cast<unsigned char>((k * 151 + i * 59 + (k >> 8) * 7 + 0x3d) & 0xff);
}

// The record must notice a single changed bit anywhere, or the test below proves nothing.
TEST(InputRecord, NoticesOneChangedBit) {
    testhost::Array a = testhost::make_single({5, 4, 3});
    testhost::Array b = testhost::make(ClassId::Int16, {7});
    const std::vector<const mxArray*> inputs{a.get(), b.get(), a.get()};
    const std::vector<robustness::InputRecord> before = robustness::snapshot_inputs(inputs);
    EXPECT_EQ(robustness::changed_inputs(before), "");
    static_cast<unsigned char*>(testhost::data_of(b.get()))[13] ^= 0x80;
    EXPECT_EQ(robustness::changed_inputs(before), "input 2: data changed from byte 13; ");
    static_cast<unsigned char*>(testhost::data_of(b.get()))[13] ^= 0x80;
    a.f32()[59] = -0.0f;
    EXPECT_EQ(robustness::changed_inputs(before),
              "input 1: data changed from byte 239; input 3: data changed from byte 239; ");
}

class InputsUntouched : public testing::TestWithParam<Plugin> {};

TEST_P(InputsUntouched, AfterEveryCall) {
    const Plugin& plugin = GetParam();
    const testhost::MexFunction fn = testhost::load_plugin(plugin.name);
    for (const Case& tc : kCases) {
        SCOPED_TRACE(tc.name);
        Call call = good_call(plugin);
        tc.change(call);
        std::vector<testhost::Array> owned;
        std::vector<const mxArray*> inputs;
        for (size_t i = 0; i < call.in.size(); ++i) {
            const ArrayPlan& s = call.in[i];
            if (s.same_as >= 0) {
                inputs.push_back(inputs[s.same_as]);
                continue;
            }
            owned.push_back(testhost::make(s.cls, s.dims, s.complex));
            auto* bytes = static_cast<unsigned char*>(testhost::data_of(owned.back().get()));
            const size_t n = testhost::numel(owned.back().get()) * testhost::element_size(s.cls);
            for (size_t k = 0; k < n; ++k) bytes[k] = pattern(i, k);
            inputs.push_back(owned.back().get());
        }
        const std::vector<robustness::InputRecord> before = robustness::snapshot_inputs(inputs);
        if (call.fail_create) testhost::fail_next_create();
        const testhost::CallResult r = testhost::call(fn, call.nlhs, inputs);

        EXPECT_EQ(robustness::changed_inputs(before), "");
        const Outcome want = plugin.kernel ? tc.kernel : tc.stencil;
        if (want == Outcome::Ok) {
            EXPECT_TRUE(r.ok) << r.error;
        }
        if (want == Outcome::Error) {
            EXPECT_FALSE(r.ok);
        }
        if (!r.ok) {
            EXPECT_EQ(r.arrays_created, 0) << r.error;
        }
        for (size_t k = 1; k < r.slots.size(); ++k) EXPECT_EQ(r.slots[k].get(), nullptr);
    }
}

const Plugin kPlugins[] = {
#ifdef TENSORSTEP_HAVE_TENSORCONV3_STEP
    {"tensorconv3_step", true},
#endif
#ifdef TENSORSTEP_HAVE_TENSOR3_NONNEG_STEP
    {"tensor3_nonneg_step", false},
#endif
#ifdef TENSORSTEP_HAVE_TENSOR3_JACOBI_STEP
    {"tensor3_jacobi_step", false},
#endif
};

INSTANTIATE_TEST_SUITE_P(Plugins, InputsUntouched, testing::ValuesIn(kPlugins),
                         [](const testing::TestParamInfo<Plugin>& p) {
                             return std::string(p.param.name);
                         });

}  // namespace
