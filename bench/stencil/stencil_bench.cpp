// Speed of the stencil plug-ins' steps on random 128^3 and 256^3 volumes: for each plug-in the
// plain per-voxel reference, each path, the shipped path (the one its gateway chooses), and a
// streaming floor that only reads seven volumes and writes one. Prints ns/voxel and the ratios
// shipped/reference and shipped/floor after the runs, from the medians when the runs are
// repeated (--benchmark_repetitions). Meant to run on one core (taskset).
//
// With --scaling it times instead the shipped path of each plug-in and the floor, split between
// 1, 2, 4, 8 and all the threads the process may run on, and prints a table of them; meant to
// run on every core, where the floor split over as many threads is what the memory allows.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench_support.h"
#include "jacobi_step.h"
#include "nonneg_step.h"
#include "paths.h"
#include "stencil_threads.h"
#include "volume_dims.h"

namespace {

constexpr float kDt = 0.1f;

// Seven input volumes and the output, each allocated on its own as a host would.
struct Data {
    VolumeDims dims;
    float* vol[8];  // u, Dxx, Dxy, Dxz, Dyy, Dyz, Dzz, out

    Data(int32_t n, bool subnormal) : dims{n, n, n} {
        const size_t count = static_cast<size_t>(n) * n * n;
        std::mt19937 rng(12345);
        std::uniform_real_distribution<float> val(-1.0f, 1.0f), pos(0.1f, 1.0f);
        for (int k = 0; k < 8; ++k) {
            vol[k] = static_cast<float*>(std::malloc(count * sizeof(float)));
            if (!vol[k]) std::abort();
            for (size_t i = 0; i < count; ++i) {
                const bool diagonal = k == 1 || k == 4 || k == 6;
                float v = diagonal ? pos(rng) : val(rng);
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
    StencilStepArgs args(int threads) const {
        return {vol[0], {vol[1], vol[2], vol[3], vol[4], vol[5], vol[6]}, kDt, dims, vol[7],
                threads};
    }
};

// The per-voxel function called for every voxel with clamped coordinates.
void reference_sweep(PerVoxelFunction* voxel, const StencilStepArgs& a) {
    const VolumeDims* d = &a.dims;
    const TensorField& D = a.D;
    int64_t i = 0;
    for (int32_t z = 0; z < d->nz; ++z)
        for (int32_t y = 0; y < d->ny; ++y)
            for (int32_t x = 0; x < d->nx; ++x)
                a.out[i++] = voxel(a.u, D.xx, D.yy, D.zz, D.xy, D.xz, D.yz, a.dt, x, y, z,
                                   clamp_coord(x - 1, d->nx), clamp_coord(y - 1, d->ny),
                                   clamp_coord(z - 1, d->nz), clamp_coord(x + 1, d->nx),
                                   clamp_coord(y + 1, d->ny), clamp_coord(z + 1, d->nz), d);
}

// Reads the seven inputs once and writes one output: what any sweep must at least move. Rows
// first_row .. end_row-1, split between threads as the steps split theirs.
void floor_rows(const StencilStepArgs& a, int64_t first_row, int64_t end_row) {
    const int64_t begin = first_row * a.dims.nx, end = end_row * a.dims.nx;
    const TensorField& D = a.D;
    const float* u = a.u;
    float* out = a.out;
    for (int64_t i = begin; i < end; ++i)
        out[i] =
            (((u[i] + D.xx[i]) + (D.yy[i] + D.zz[i])) + ((D.xy[i] + D.xz[i]) + D.yz[i])) * a.dt;
}
void floor_sweep(const StencilStepArgs& a) {
    stencil_threads::split_rows(a, &floor_rows);
}

// One timed computation: a path, the reference of a plug-in, or the floor.
struct Step {
    StencilStepFunction* step;
    PerVoxelFunction* reference;  // when step is null
    int threads;
};

void run(benchmark::State& state, Step step, Data* d) {
    const StencilStepArgs args = d->args(step.threads);
    for (auto _ : state) {
        if (step.step)
            step.step(args);
        else
            reference_sweep(step.reference, args);
        benchmark::DoNotOptimize(d->vol[7][0]);
        benchmark::ClobberMemory();
    }
    state.counters["voxels"] = static_cast<double>(d->voxels());
}

using Summary = bench_support::VoxelSummary;
// A plug-in's paths and its per-voxel function.
struct Plugin {
    const char* name;
    const Path<StencilStepFunction>* paths;
    size_t count;
    const Path<StencilStepFunction>& shipped;
    PerVoxelFunction* voxel;
};

void add(const std::string& name, Step step, Data* d) {
    benchmark::RegisterBenchmark((name + "/" + std::to_string(d->dims.nx)).c_str(), run, step, d)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
}

// The single-core set and its summary.
void single_core(const std::vector<Plugin>& plugins, Summary& summary, int* argc, char** argv) {
    Data d128(128, false), d256(256, false), d256s(256, true);
    for (const Plugin& p : plugins) {
        const std::string n = p.name;
        for (Data* d : {&d128, &d256}) add(n + "/reference", {nullptr, p.voxel, 1}, d);
        for (size_t i = 0; i < p.count; ++i)
            if (processor_offers(p.paths[i].needs))
                for (Data* d : {&d128, &d256})
                    add(n + "/" + p.paths[i].name, {p.paths[i].run, nullptr, 1}, d);
        for (Data* d : {&d128, &d256}) add(n + "/shipped", {p.shipped.run, nullptr, 1}, d);
        // The subnormal volume at 256^3 only.
        add(n + "/shipped_subnormal", {p.shipped.run, nullptr, 1}, &d256s);
    }
    for (Data* d : {&d128, &d256}) add("floor", {&floor_sweep, nullptr, 1}, d);
    benchmark::Initialize(argc, argv);
    benchmark::RunSpecifiedBenchmarks(&summary);

    const auto get = [&](const std::string& what, const char* size) {
        const auto it = summary.ns.find(what + "/" + size);
        return it == summary.ns.end() ? 0.0 : it->second;
    };
    for (const Plugin& p : plugins) {
        std::printf("\n%s (%s shipped), ns per voxel:\n", p.name, p.shipped.name);
        std::printf("%-6s %10s %10s %10s %10s %12s %12s\n", "size", "reference", "shipped", "floor",
                    "subnormal", "ref/shipped", "shipped/floor");
        for (const char* size : {"128", "256"}) {
            const std::string n = p.name;
            const double ref = get(n + "/reference", size), ship = get(n + "/shipped", size),
                         flo = get("floor", size), sub = get(n + "/shipped_subnormal", size);
            if (ship <= 0.0) continue;
            char subnormal[16] = "-";
            if (sub > 0.0) std::snprintf(subnormal, sizeof subnormal, "%.2f", sub);
            std::printf("%-6s %10.2f %10.2f %10.2f %10s %11.2fx %11.2fx\n", size, ref, ship, flo,
                        subnormal, ref / ship, ship / flo);
        }
    }
}

// The scaling set and its table.
void scaling(const std::vector<Plugin>& plugins, Summary& summary, int* argc, char** argv) {
    const std::vector<int> counts = bench_support::thread_counts();
    const int all = counts.back();
    Data d128(128, false), d256(256, false);
    const auto name = [](const std::string& what, int t) {
        return what + "/threads:" + std::to_string(t);
    };
    for (Data* d : {&d128, &d256})
        for (int t : counts) {
            for (const Plugin& p : plugins) add(name(p.name, t), {p.shipped.run, nullptr, t}, d);
            add(name("floor", t), {&floor_sweep, nullptr, t}, d);
        }
    benchmark::Initialize(argc, argv);
    benchmark::RunSpecifiedBenchmarks(&summary);

    const auto get = [&](const std::string& what, int t, const char* size) {
        const auto it = summary.ns.find(name(what, t) + "/" + size);
        return it == summary.ns.end() ? 0.0 : it->second;
    };
    std::printf(
        "\nScaling (%d processors available), ns per voxel, speed-up over one thread, "
        "and step/floor at the same thread count:\n",
        all);
    std::printf("%-5s %7s | %8s %7s %7s | %8s %7s %7s | %8s %7s\n", "size", "threads", "nonneg",
                "speedup", "/floor", "jacobi", "speedup", "/floor", "floor", "speedup");
    for (const char* size : {"128", "256"})
        for (int t : counts) {
            const double nn = get(plugins[0].name, t, size), jj = get(plugins[1].name, t, size),
                         fl = get("floor", t, size);
            const double nn1 = get(plugins[0].name, 1, size), jj1 = get(plugins[1].name, 1, size),
                         fl1 = get("floor", 1, size);
            if (nn <= 0.0 || jj <= 0.0 || fl <= 0.0) continue;
            std::printf("%-5s %7d | %8.3f %6.2fx %6.2fx | %8.3f %6.2fx %6.2fx | %8.3f %6.2fx\n",
                        size, t, nn, nn1 / nn, nn / fl, jj, jj1 / jj, jj / fl, fl, fl1 / fl);
        }
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<Plugin> plugins = {
        {"tensor3_nonneg_step", nonneg::kPaths, std::size(nonneg::kPaths),
         best_path(nonneg::kPaths), &nonneg::CalculateDiffusionNewGreyValue},
        {"tensor3_jacobi_step", jacobi::kPaths, std::size(jacobi::kPaths),
         best_path(jacobi::kPaths), &jacobi::CalculateDiffusionNewGreyValue},
    };
    // --scaling, taken out before the benchmark library sees the arguments.
    bool scale = false;
    int n = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--scaling") == 0)
            scale = true;
        else
            argv[n++] = argv[i];
    }
    argc = n;
    Summary summary;
    if (scale)
        scaling(plugins, summary, &argc, argv);
    else
        single_core(plugins, summary, &argc, argv);
    benchmark::Shutdown();
    return 0;
}
