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

#include "call_plan.h"
#include "input_snapshot.h"
#include "loader.h"
#include "plugins.h"
#include "testhost.h"

namespace {

using test_support::CallPlan;
using test_support::Family;
using test_support::PluginInfo;
using test_support::ThreadSetting;
using testhost::ClassId;

enum class Outcome { Ok, Error, Either };

struct Case {
    const char* name;
    Outcome kernel, stencil;
    std::function<void(CallPlan&)> change;
};

const Case kCases[] = {
    {"well-formed", Outcome::Ok, Outcome::Ok, [](CallPlan&) {}},
    {"no output requested", Outcome::Ok, Outcome::Ok, [](CallPlan& c) { c.nlhs = 0; }},
    {"three outputs requested", Outcome::Error, Outcome::Error, [](CallPlan& c) { c.nlhs = 3; }},
    {"three extra inputs", Outcome::Ok, Outcome::Ok,
     [](CallPlan& c) {
         for (int i = 0; i < 3; ++i) c.inputs.push_back({ClassId::Double, false, {2, 2}});
     }},
    {"u passed again as Dxx", Outcome::Ok, Outcome::Ok,
     [](CallPlan& c) { c.inputs[1].same_as = 0; }},
    {"u passed again as every tensor component", Outcome::Ok, Outcome::Ok,
     [](CallPlan& c) {
         for (int i = 1; i < 7; ++i) c.inputs[i].same_as = 0;
     }},
    {"dt of four elements", Outcome::Ok, Outcome::Ok,
     [](CallPlan& c) {
         c.inputs.back().dims = {1, 4};
     }},
    {"one input too few", Outcome::Error, Outcome::Error, [](CallPlan& c) { c.inputs.pop_back(); }},
    {"no inputs", Outcome::Error, Outcome::Error, [](CallPlan& c) { c.inputs.clear(); }},
    {"double u", Outcome::Error, Outcome::Error,
     [](CallPlan& c) { c.inputs[0].cls = ClassId::Double; }},
    {"uint8 Dzz", Outcome::Error, Outcome::Error,
     [](CallPlan& c) { c.inputs[6].cls = ClassId::Uint8; }},
    {"complex Dxy", Outcome::Error, Outcome::Either,
     [](CallPlan& c) { c.inputs[2].complex = true; }},
    {"Dyz one row short", Outcome::Error, Outcome::Error,
     [](CallPlan& c) {
         c.inputs[5].dims = {5, 3, 3};
     }},
    {"empty Dxx", Outcome::Error, Outcome::Error,
     [](CallPlan& c) {
         c.inputs[1].dims = {0, 0};
     }},
    {"empty dt", Outcome::Error, Outcome::Error,
     [](CallPlan& c) {
         c.inputs.back().dims = {0, 1};
     }},
    {"int32 dt", Outcome::Error, Outcome::Error,
     [](CallPlan& c) { c.inputs.back().cls = ClassId::Int32; }},
    {"2-D u and tensor components", Outcome::Ok, Outcome::Error,
     [](CallPlan& c) {
         for (int i = 0; i < 7; ++i) c.inputs[i].dims = {5, 4};
     }},
    {"4-D u and tensor components", Outcome::Ok, Outcome::Error,
     [](CallPlan& c) {
         for (int i = 0; i < 7; ++i) c.inputs[i].dims = {5, 4, 3, 2};
     }},
    {"u with a zero fourth extent", Outcome::Error, Outcome::Error,
     [](CallPlan& c) {
         c.inputs[0].dims = {5, 4, 3, 0};
     }},
    {"empty volume", Outcome::Ok, Outcome::Ok,
     [](CallPlan& c) {
         for (int i = 0; i < 7; ++i) c.inputs[i].dims = {5, 0, 3};
     }},
    {"output creation fails", Outcome::Error, Outcome::Error,
     [](CallPlan& c) { c.fail_create = true; }},
    {"a thread setting that names no count", Outcome::Error, Outcome::Error,
     [](CallPlan& c) { c.threads = ThreadSetting::of("two"); }},
    {"eight threads", Outcome::Ok, Outcome::Ok,
     [](CallPlan& c) { c.threads = ThreadSetting::of("8"); }},
    // The first kernel of tensorconv3_step; dt of a stencil step.
    {"Kx of 26 elements", Outcome::Error, Outcome::Ok,
     [](CallPlan& c) {
         c.inputs[7].dims = {26, 1};
     }},
};

// A plug-in family without a column here is a compile warning (-Wswitch). The cases are calls
// of the steps; the field's inputs are checked after each of its own cases
// (tests/ced_field/gateway_test.cpp), the noise level's after every call of the tables over the
// plug-ins (tests/plugins/) and of its fuzzer.
Outcome expected(const Case& c, Family family) {
    switch (family) {
        case Family::KernelUpdate:
            return c.kernel;
        case Family::Stencil:
            return c.stencil;
        case Family::Field:
        case Family::NoiseLevel:
            break;
    }
    return Outcome::Either;
}

std::vector<PluginInfo> steps() {
    std::vector<PluginInfo> out;
    for (const PluginInfo& p : test_support::built_plugins())
        if (p.family == Family::KernelUpdate || p.family == Family::Stencil) out.push_back(p);
    return out;
}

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

class InputsUntouched : public testing::TestWithParam<PluginInfo> {};

TEST_P(InputsUntouched, AfterEveryCall) {
    const PluginInfo& plugin = GetParam();
    const testhost::MexFunction fn = testhost::load_plugin(plugin.name);
    for (const Case& tc : kCases) {
        SCOPED_TRACE(tc.name);
        CallPlan call = plugin.good_call({5, 4, 3});
        tc.change(call);
        const test_support::PlannedInputs made = test_support::make_inputs(
            call, [](size_t i, const test_support::ArrayPlan&, const testhost::Array& a) {
                auto* bytes = static_cast<unsigned char*>(testhost::data_of(a.get()));
                const size_t n =
                    testhost::numel(a.get()) * testhost::element_size(testhost::class_of(a.get()));
                for (size_t k = 0; k < n; ++k) bytes[k] = pattern(i, k);
            });
        const test_support::PlanResult run = test_support::run_plan(fn, call, made.inputs);
        const testhost::CallResult& r = run.result;

        EXPECT_EQ(run.changed_inputs, "");
        const Outcome want = expected(tc, plugin.family);
        if (want == Outcome::Ok) {
            EXPECT_TRUE(r.ok) << r.error;
        }
        if (want == Outcome::Error) {
            EXPECT_FALSE(r.ok);
        }
        if (!r.ok) {
            EXPECT_EQ(r.arrays_created, 0) << r.error;
            EXPECT_EQ(r.identifier.rfind(plugin.identifier(""), 0), 0u)
                << r.identifier << ": " << r.error;
        }
        for (size_t k = 1; k < r.slots.size(); ++k) EXPECT_EQ(r.slots[k].get(), nullptr);
    }
}

INSTANTIATE_TEST_SUITE_P(Plugins, InputsUntouched, testing::ValuesIn(steps()),
                         [](const testing::TestParamInfo<PluginInfo>& p) {
                             return std::string(p.param.name);
                         });

}  // namespace
