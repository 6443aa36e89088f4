// Speed of one stencil plug-in's step on random 128^3 and 256^3 volumes: the plain per-voxel
// reference, each sweep path, the shipped sweep, and a streaming floor that only reads seven
// volumes and writes one. Built once per plug-in (STENCIL_PLUGIN names it). Prints ns/voxel and
// the ratios shipped/reference and shipped/floor after the runs, from the medians when the runs
// are repeated (--benchmark_repetitions).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "cpu_features.h"
#include "stencil_sweep.h"
#include "volume_dims.h"

namespace {

// Seven input volumes and the output, each allocated on its own as a host would.
struct Data {
    VolumeDims dims;
    float* vol[8];  // u, Dxx, Dyy, Dzz, Dxy, Dxz, Dyz, out

    Data(int32_t n, bool subnormal) : dims{n, n, n} {
        const size_t count = static_cast<size_t>(n) * n * n;
        std::mt19937 rng(12345);
        std::uniform_real_distribution<float> val(-1.0f, 1.0f), pos(0.1f, 1.0f);
        for (int k = 0; k < 8; ++k) {
            vol[k] = static_cast<float*>(std::malloc(count * sizeof(float)));
            if (!vol[k]) std::abort();
            for (size_t i = 0; i < count; ++i) {
                float v = k >= 1 && k <= 3 ? pos(rng) : val(rng);
                if (subnormal) v *= 1e-39f;  // below the smallest normal single
                vol[k][i] = k == 7 ? 0.0f : v;
            }
        }
    }
    ~Data() {
        for (float* v : vol) std::free(v);
    }
    Data(const Data&) = delete;
    Data& operator=(const Data&) = delete;
    int64_t voxels() const { return voxel_count(dims); }
};

constexpr float kDt = 0.1f;

using SweepFn = void (*)(const float*, const float*, const float*, const float*, const float*,
                         const float*, const float*, float, const VolumeDims*, float*);

// The per-voxel function called for every voxel with clamped coordinates.
void reference_sweep(const float* u, const float* Dxx, const float* Dyy, const float* Dzz,
                     const float* Dxy, const float* Dxz, const float* Dyz, float dt,
                     const VolumeDims* d, float* out) {
    int64_t i = 0;
    for (int32_t z = 0; z < d->nz; ++z)
        for (int32_t y = 0; y < d->ny; ++y)
            for (int32_t x = 0; x < d->nx; ++x)
                out[i++] = CalculateDiffusionNewGreyValue(
                    u, Dxx, Dyy, Dzz, Dxy, Dxz, Dyz, dt, x, y, z, clamp_coord(x - 1, d->nx),
                    clamp_coord(y - 1, d->ny), clamp_coord(z - 1, d->nz), clamp_coord(x + 1, d->nx),
                    clamp_coord(y + 1, d->ny), clamp_coord(z + 1, d->nz), d);
}

// Reads the seven inputs once and writes one output: what any sweep must at least move.
void floor_sweep(const float* u, const float* Dxx, const float* Dyy, const float* Dzz,
                 const float* Dxy, const float* Dxz, const float* Dyz, float dt,
                 const VolumeDims* d, float* out) {
    const int64_t n = voxel_count(*d);
    for (int64_t i = 0; i < n; ++i)
        out[i] = (((u[i] + Dxx[i]) + (Dyy[i] + Dzz[i])) + ((Dxy[i] + Dxz[i]) + Dyz[i])) * dt;
}

void run(benchmark::State& state, SweepFn fn, Data* d) {
    for (auto _ : state) {
        fn(d->vol[0], d->vol[1], d->vol[2], d->vol[3], d->vol[4], d->vol[5], d->vol[6], kDt,
           &d->dims, d->vol[7]);
        benchmark::DoNotOptimize(d->vol[7][0]);
        benchmark::ClobberMemory();
    }
    state.counters["voxels"] = static_cast<double>(d->voxels());
}

// Collects the time per voxel of each run for the summary.
class Summary : public benchmark::ConsoleReporter {
  public:
    Summary() : ConsoleReporter(OO_Tabular) {}
    std::map<std::string, double> ns;  // run name -> ns per voxel
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            const auto it = r.counters.find("voxels");
            if (it == r.counters.end() || r.error_occurred) continue;
            // With --benchmark_repetitions the median stands for the run; the other
            // aggregates (mean, stddev, cv) are not times per iteration.
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name != "median") continue;
            // Real time per iteration, in the run's unit, to ns per voxel.
            const double to_ns = r.time_unit == benchmark::kMillisecond   ? 1e6
                                 : r.time_unit == benchmark::kMicrosecond ? 1e3
                                 : r.time_unit == benchmark::kSecond      ? 1e9
                                                                          : 1.0;
            ns[r.run_name.function_name] = r.GetAdjustedRealTime() * to_ns / it->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv) {
    const bool avx2 = cpu_has_avx2();
    struct Entry {
        const char* name;
        SweepFn fn;
        bool subnormal;
    };
    std::vector<Entry> entries = {
        {"reference", reference_sweep, false},      {"scalar_driver", stencil_sweep_scalar, false},
        {"sse2", stencil_sweep_sse2, false},        {"shipped", stencil_sweep, false},
        {"shipped_subnormal", stencil_sweep, true}, {"floor", floor_sweep, false},
    };
    if (avx2) entries.insert(entries.begin() + 3, {"avx2", stencil_sweep_avx2, false});
    Data d128(128, false), d256(256, false), d256s(256, true);
    for (const Entry& e : entries)
        for (Data* d : {&d128, &d256}) {
            Data* use = e.subnormal ? (d == &d128 ? nullptr : &d256s) : d;
            if (!use) continue;
            const std::string name =
                std::string(STENCIL_PLUGIN "/") + e.name + "/" + std::to_string(use->dims.nx);
            benchmark::RegisterBenchmark(name.c_str(), run, e.fn, use)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        }
    benchmark::Initialize(&argc, argv);
    Summary summary;
    benchmark::RunSpecifiedBenchmarks(&summary);

    std::printf("\n%s (%s), ns per voxel:\n", STENCIL_PLUGIN,
                avx2 ? "AVX2 shipped" : "SSE2 shipped");
    std::printf("%-6s %10s %10s %10s %10s %12s %12s\n", "size", "reference", "shipped", "floor",
                "subnormal", "ref/shipped", "shipped/floor");
    for (const char* size : {"128", "256"}) {
        const std::string p = std::string(STENCIL_PLUGIN "/");
        const auto get = [&](const char* what) {
            const auto it = summary.ns.find(p + what + "/" + size);
            return it == summary.ns.end() ? 0.0 : it->second;
        };
        const double ref = get("reference"), ship = get("shipped"), flo = get("floor"),
                     sub = get("shipped_subnormal");
        if (ship <= 0.0) continue;
        // The subnormal volume is timed at 256^3 only.
        char subnormal[16] = "-";
        if (sub > 0.0) std::snprintf(subnormal, sizeof subnormal, "%.2f", sub);
        std::printf("%-6s %10.2f %10.2f %10.2f %10s %11.2fx %11.2fx\n", size, ref, ship, flo,
                    subnormal, ref / ship, ship / flo);
    }
    benchmark::Shutdown();
    return 0;
}
