// Speed of the tensorconv3_step update: the plain reference against the shipped computation (the
// path chosen at run time) and each path of the table that this processor can run, on random
// volumes of n^3 voxels, and both on a volume of subnormal values. Each volume is allocated on its
// own, as a host allocates its arrays; u is restored from the input before each step (not timed:
// only the update is), as the gateway copies it into the output.
//
// Prints ns per voxel for each run and, at the end, the ratio shipped / reference per size and the
// scaling of the shipped path with the thread count. Run the single-thread figures on one core
// (taskset -c N); the thread scaling on all of them.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "bench_support.h"
#include "kernel_update_reference.h"
#include "tensorconv3_step.h"

namespace {

using StepFunction = Tensorconv3StepFunction*;

void reference_step(const Tensorconv3StepArgs& args) {
    reference::tensorconv3_step(args);
}
StepFunction shipped() {
    return best_path(kTensorconv3Paths).run;
}

struct Volumes {
    VolumeDims dims;
    std::unique_ptr<float[]> u, out, D[6], K[9];
    float dt = 0.1f;
};

// A random volume in [0, 1] (times `scale`), a positive definite tensor field near the identity
// and central-difference kernels with a little noise on every element, with dt = 0.1: a stable
// step, as users run it (random kernels would make the in-place sweep grow without bound and time
// the arithmetic of infinities). Every kernel element is nonzero, so with a scale of 1e-39, which
// makes u subnormal, every product and sum of u is subnormal too.
Volumes make_volumes(int n, float scale) {
    Volumes v;
    v.dims = VolumeDims{n, n, n};
    const size_t count = static_cast<size_t>(n) * n * n;
    std::mt19937 gen(5);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    auto fill = [&](size_t size, float offset, float spread) {
        std::unique_ptr<float[]> p(new float[size]);
        for (size_t i = 0; i < size; ++i) p[i] = offset + spread * dist(gen);
        return p;
    };
    v.u = fill(count, 0.5f * scale, 0.5f * scale);
    v.out.reset(new float[count]);
    for (int c = 0; c < 6; ++c) {
        const bool diagonal = c == 0 || c == 3 || c == 5;  // Dxx, Dyy, Dzz
        v.D[c] = diagonal ? fill(count, 1.0f, 0.2f) : fill(count, 0.0f, 0.1f);
    }
    for (int k = 0; k < 9; ++k) v.K[k] = fill(k < 3 ? 27 : 125, 0.0f, 1e-3f);
    auto set = [&](int k, std::initializer_list<std::pair<int, float>> elements) {
        for (const auto& [e, w] : elements) v.K[k][e] += w;
    };
    set(0, {{12, -0.5f}, {14, 0.5f}});                               // Kx
    set(1, {{10, -0.5f}, {16, 0.5f}});                               // Ky
    set(2, {{4, -0.5f}, {22, 0.5f}});                                // Kz
    set(3, {{61, 1.0f}, {62, -2.0f}, {63, 1.0f}});                   // Kxx
    set(4, {{57, 1.0f}, {62, -2.0f}, {67, 1.0f}});                   // Kyy
    set(5, {{37, 1.0f}, {62, -2.0f}, {87, 1.0f}});                   // Kzz
    set(6, {{56, 0.25f}, {68, 0.25f}, {66, -0.25f}, {58, -0.25f}});  // Kxy
    set(7, {{36, 0.25f}, {88, 0.25f}, {86, -0.25f}, {38, -0.25f}});  // Kxz
    set(8, {{32, 0.25f}, {92, 0.25f}, {82, -0.25f}, {42, -0.25f}});  // Kyz
    return v;
}

// One step of fn on n^3 voxels, n = state.range(0), on `threads` threads at most.
void run_step(benchmark::State& state, StepFunction fn, float scale, int threads = 1) {
    const int n = static_cast<int>(state.range(0));
    Volumes v = make_volumes(n, scale);
    const size_t voxels = static_cast<size_t>(n) * n * n;
    const Tensorconv3StepArgs args{
        v.out.get(),
        {v.D[0].get(), v.D[1].get(), v.D[2].get(), v.D[3].get(), v.D[4].get(), v.D[5].get()},
        {v.K[0].get(), v.K[1].get(), v.K[2].get(), v.K[3].get(), v.K[4].get(), v.K[5].get(),
         v.K[6].get(), v.K[7].get(), v.K[8].get()},
        v.dt,
        v.dims,
        tensorconv3_threads(threads, v.dims)};
    double seconds = 0.0;
    for (auto _ : state) {
        std::memcpy(v.out.get(), v.u.get(), voxels * sizeof(float));
        const auto start = std::chrono::steady_clock::now();
        fn(args);
        const std::chrono::duration<double> step = std::chrono::steady_clock::now() - start;
        benchmark::DoNotOptimize(v.out[0]);
        benchmark::ClobberMemory();
        state.SetIterationTime(step.count());
        seconds += step.count();
    }
    state.counters["ns_per_voxel"] =
        1e9 * seconds / (static_cast<double>(state.iterations()) * voxels);
}

void BM_Reference(benchmark::State& state) {
    run_step(state, reference_step, 1.0f);
}
void BM_Shipped(benchmark::State& state) {
    run_step(state, shipped(), 1.0f);
}
void BM_ReferenceSubnormal(benchmark::State& state) {
    run_step(state, reference_step, 1e-39f);
}
void BM_ShippedSubnormal(benchmark::State& state) {
    run_step(state, shipped(), 1e-39f);
}

BENCHMARK(BM_Reference)->Arg(64)->Arg(128)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_Reference)->Arg(256)->Iterations(1)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_Shipped)->Arg(64)->Arg(128)->Arg(256)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_ReferenceSubnormal)->Arg(64)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_ShippedSubnormal)->Arg(64)->Unit(benchmark::kMillisecond)->UseManualTime();

// Each path of the table on its own, as BM_Path_<name>: the plainest at 64^3 only (it is slow),
// the others at 64^3 and 128^3.
void register_paths() {
    for (const Path<Tensorconv3StepFunction>& p : kTensorconv3Paths) {
        if (!processor_offers(p.needs)) continue;
        const StepFunction fn = p.run;
        benchmark::internal::Benchmark* b = benchmark::RegisterBenchmark(
            ("BM_Path_" + std::string(p.name)).c_str(),
            [fn](benchmark::State& state) { run_step(state, fn, 1.0f); });
        b->Arg(64)->Unit(benchmark::kMillisecond)->UseManualTime();
        if (&p != &kTensorconv3Paths[0]) b->Arg(128);
    }
}

// The shipped path on several threads, as BM_Threads/<n>/<threads>: 1, 2, 4, 8 and every
// processor this process may run on, at 128^3 and 256^3 (wall time of the step). The thread
// count is the one asked for; the step runs on as many as the gateway would start for it.
void register_threads() {
    benchmark::internal::Benchmark* b =
        benchmark::RegisterBenchmark("BM_Threads", [](benchmark::State& state) {
            run_step(state, shipped(), 1.0f, static_cast<int>(state.range(1)));
        });
    for (int n : {128, 256})
        for (int t : bench_support::thread_counts()) b->Args({n, t});
    b->Unit(benchmark::kMillisecond)->UseManualTime();
}

// The console report, and the time per voxel of each run kept for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (r.error_occurred || r.run_type != Run::RT_Iteration) continue;
            auto c = r.counters.find("ns_per_voxel");
            // Keyed by function and size: "BM_Shipped/128".
            const std::string name = r.benchmark_name();
            const std::string::size_type end = name.find('/', name.find('/') + 1);
            if (c == r.counters.end()) continue;
            ns_[name.substr(0, end)] = c->second.value;
            int n = 0, threads = 0;
            if (std::sscanf(name.c_str(), "BM_Threads/%d/%d", &n, &threads) == 2)
                threads_[{n, threads}] = c->second.value;
        }
    }
    void PrintRatios() const {
        for (const auto& [name, ns] : ns_) {
            const std::string::size_type slash = name.find('/');
            if (name.compare(0, slash, "BM_Shipped") != 0) continue;
            const std::string size = name.substr(slash + 1);
            auto ref = ns_.find("BM_Reference/" + size);
            if (ref == ns_.end()) continue;
            std::printf(
                "%s^3: shipped %.1f ns/voxel, reference %.1f ns/voxel, shipped/reference "
                "%.3f (%.1fx faster)\n",
                size.c_str(), ns, ref->second, ns / ref->second, ref->second / ns);
        }
    }

    // Speed on each thread count against one thread, and that speed-up per thread.
    void PrintScaling() const {
        if (threads_.empty()) return;
        std::printf("\nthreads scaling (shipped path):\n%6s %8s %12s %9s %11s\n", "size", "threads",
                    "ns/voxel", "speed-up", "per thread");
        for (const auto& [key, ns] : threads_) {
            auto one = threads_.find({key.first, 1});
            if (one == threads_.end()) continue;
            const double speedup = one->second / ns;
            std::printf("%4d^3 %8d %12.2f %8.2fx %11.2f\n", key.first, key.second, ns, speedup,
                        speedup / key.second);
        }
    }

  private:
    std::map<std::string, double> ns_;
    std::map<std::pair<int, int>, double> threads_;  // (size, threads) -> ns per voxel
};

}  // namespace

int main(int argc, char** argv) {
    register_paths();
    register_threads();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    reporter.PrintScaling();
    benchmark::Shutdown();
    return 0;
}
