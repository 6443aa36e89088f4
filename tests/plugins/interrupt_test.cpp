// A host's interrupt, as the native Octave functions pass it: every plug-in's gateway hands it to
// the computation, which asks it on the calling thread between items of work; once it says stop,
// the call ends with the `interrupted` status and no message, its outputs left to the host to
// free (here: the test's own host, so that AddressSanitizer sees any that is lost). A host that
// never says stop gets the bits of a call without an interrupt.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "field_gateway.h"
#include "gateway.h"
#include "stencil_plugins.h"
#include "tensorconv3_gateway.h"
#include "thread_setting.h"

namespace {

using gateway::Arg;
using gateway::ArgClass;

// The inputs of one good call, and the views the gateway reads.
struct Inputs {
    std::vector<std::vector<float>> singles;
    std::vector<double> doubles;
    std::vector<Arg> args;
};

Arg volume_arg(const std::vector<float>& v, const VolumeDims& d) {
    Arg a;
    a.cls = ArgClass::Single;
    a.ndims = 3;
    a.extent[0] = d.nx, a.extent[1] = d.ny, a.extent[2] = d.nz;
    a.numel = v.size();
    a.data = v.data();
    return a;
}

// The call of each plug-in: single volumes (and kernels) of values in [0, 0.1), scalars that
// every check accepts.
Inputs inputs_for(const std::string& name, const VolumeDims& d) {
    Inputs in;
    std::mt19937 rng(17);
    std::uniform_real_distribution<float> value(0.0f, 0.1f);
    const size_t n = static_cast<size_t>(voxel_count(d));
    auto singles = [&](int count, size_t elements) {
        for (int i = 0; i < count; ++i) {
            in.singles.emplace_back(elements);
            for (float& x : in.singles.back()) x = value(rng);
        }
    };
    in.singles.reserve(17);
    in.doubles.reserve(4);
    if (name == "tensorconv3_step") {
        singles(7, n);
        singles(3, 27);
        singles(6, 125);
        singles(1, 1);
    } else if (name == "tensor3_ced_field") {
        singles(1, n);
        in.doubles = {1.0, 2.0, 0.01, 1e-4};  // sigma, rho, alpha, C
    } else {
        singles(7, n);
        in.doubles = {0.1};  // dt
    }
    for (const auto& s : in.singles) {
        Arg a = volume_arg(s, d);
        if (s.size() != n) a.ndims = 0, a.extent[0] = a.extent[1] = a.extent[2] = 1;
        in.args.push_back(a);
    }
    for (const double& x : in.doubles) {
        Arg a;
        a.cls = ArgClass::Double;
        a.numel = 1;
        a.data = &x;
        in.args.push_back(a);
    }
    return in;
}

// The test's host: the outputs it made, which it frees itself, and its interrupt, which says stop
// from its k-th question on and notes whether a thread other than the caller asked.
struct Host {
    std::vector<std::unique_ptr<float[]>> outputs;
    int64_t count = 0;
    int stop_at = 0;
    int asked = 0;
    std::thread::id caller = std::this_thread::get_id();
    std::atomic<bool> asked_elsewhere{false};

    static bool create(void* host, int count, bool, const VolumeDims& d, float** data) {
        Host& h = *static_cast<Host*>(host);
        h.count = voxel_count(d);
        for (int i = 0; i < count; ++i) {
            h.outputs.emplace_back(new float[static_cast<size_t>(h.count)]);
            data[i] = h.outputs.back().get();
        }
        return true;
    }
    static bool ask(void* host) {
        Host& h = *static_cast<Host*>(host);
        if (std::this_thread::get_id() != h.caller) h.asked_elsewhere = true;
        return ++h.asked >= h.stop_at;
    }
};

gateway::Error run(const gateway::Plugin& p, const Inputs& in, Host& host, bool with_interrupt) {
    const gateway::Call call{1,
                             static_cast<int>(in.args.size()),
                             in.args.data(),
                             {&host, &Host::create},
                             with_interrupt ? Interrupt{&Host::ask, &host} : Interrupt{}};
    return p.run(call);
}

class InterruptTest : public testing::TestWithParam<const gateway::Plugin*> {};

TEST_P(InterruptTest, StopsWhenTheHostSaysSoAndOtherwiseChangesNoBit) {
    const gateway::Plugin& p = *GetParam();
    // Large enough for every plug-in to run several threads on "4".
    const VolumeDims d{64, 48, 48};
    const Inputs in = inputs_for(p.name, d);
    for (const char* threads : {"1", "4"}) {
        SCOPED_TRACE(std::string("TENSORSTEP_NUM_THREADS=") + threads);
        const test_support::ThreadSettingScope scope(test_support::ThreadSetting::of(threads));
        Host plain;
        ASSERT_FALSE(run(p, in, plain, false)) << run(p, in, plain, false).message;

        Host never;
        never.stop_at = 1 << 30;
        ASSERT_FALSE(run(p, in, never, true));
        ASSERT_EQ(never.outputs.size(), plain.outputs.size());
        for (size_t o = 0; o < plain.outputs.size(); ++o)
            EXPECT_EQ(std::memcmp(never.outputs[o].get(), plain.outputs[o].get(),
                                  static_cast<size_t>(plain.count) * sizeof(float)),
                      0)
                << "output " << o;
        // Asked between items of work (a plane, a block of rows), not only once.
        EXPECT_GE(never.asked, 3);
        EXPECT_FALSE(never.asked_elsewhere.load());

        for (int k : {1, 2, 5}) {
            SCOPED_TRACE("stop at question " + std::to_string(k));
            Host host;
            host.stop_at = k;
            const gateway::Error e = run(p, in, host, true);
            // On several threads the others may take every item before the calling thread has
            // asked k times: then the call ends as if never interrupted. On one thread it asks
            // before every item, so it always gets to k.
            if (host.asked < k && std::strcmp(threads, "1") != 0) {
                EXPECT_FALSE(e) << e.mnemonic;
            } else {
                EXPECT_TRUE(gateway::is_interrupted(e)) << (e.mnemonic ? e.mnemonic : "no error");
                EXPECT_EQ(e.message, "");
                // Never asked again once it has said stop.
                EXPECT_EQ(host.asked, k);
            }
            EXPECT_FALSE(host.asked_elsewhere.load());
            EXPECT_EQ(host.outputs.size(), plain.outputs.size());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(, InterruptTest,
                         testing::Values(&kTensorconv3StepPlugin, &kNonnegStepPlugin,
                                         &kJacobiStepPlugin, &kCedFieldPlugin),
                         [](const testing::TestParamInfo<const gateway::Plugin*>& info) {
                             return std::string(info.param->name);
                         });

}  // namespace
