// Speed of tensor3_ced_field on random volumes of n^3 voxels (sigma 1, rho 2.5, as the demo
// builds its field): the plain reference (whole volumes one step after the other, every sample
// clamped) at 128^3, each path with its plan made once, and the shipped call (plan, with its
// allocation, and the fastest path) at 128^3 and 256^3. Volumes are allocated on their own, as a
// host allocates its arrays (the outputs as the native Octave host does: on huge pages where the
// system offers them).
//
// With --scaling it runs the shipped call on 1, 2, 4, 8 and every processor the process may run on,
// at 128^3 and 256^3, and prints the speed-up over one thread (run that on every core, not
// pinned to one).
//
// Before the runs it measures the working memory of one shipped call at 256^3 (the growth of the
// peak resident size over inputs and outputs already in memory) and the cost of its first touch,
// the memory's bandwidth (one volume read and one written; with --scaling on one and every
// thread, and the first touch of six fresh outputs), and times each pass of the AVX2 path against
// its floor, the z and field pass of a smooth volume, and the field pass alone on data in the
// cache. Prints ns per voxel for each run, the ratio reference / shipped, and what planning and
// first touch add to a call at 256^3.
#include <benchmark/benchmark.h>

#if defined(__unix__) || defined(__APPLE__)
#include <sys/resource.h>
#define TENSORSTEP_HAVE_RUSAGE 1
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench_support.h"
#include "ced_field.h"
#include "ced_field_passes.h"
#include "ced_field_reference.h"
#include "cpu_features.h"
#include "threads.h"
#include "volume_memory.h"

namespace {

const ced_reference::Params kParams{1.0, 2.5, 0.01f, 1e-6f, CedStructure::kPlane};

struct Data {
    VolumeDims dims;
    std::vector<float> u;
    FloatBlock out[6];  // on huge pages where the system offers them, as the native host does

    // Uniform noise in [0, 1), or (smooth) concentric spherical shells in one half and oblique
    // planar stripes in the other, values in [0, 1], with Gaussian noise of 0.06: a volume whose
    // structure tensor is of one kind over whole regions, as in real data.
    explicit Data(int32_t n, bool smooth = false) : dims{n, n, n} {
        const size_t count = static_cast<size_t>(n) * n * n;
        std::mt19937 rng(12345);
        std::uniform_real_distribution<float> val(0.0f, 1.0f);
        std::normal_distribution<float> noise(0.0f, 0.06f);
        u.resize(count);
        if (!smooth)
            for (float& v : u) v = val(rng);
        else
            for (int32_t z = 0; z < n; ++z)
                for (int32_t y = 0; y < n; ++y)
                    for (int32_t x = 0; x < n; ++x) {
                        const float c = 0.5f * static_cast<float>(n);
                        const float dx = x - c, dy = y - c, dz = z - c;
                        const float t = x < c ? 0.6f * std::sqrt(dx * dx + dy * dy + dz * dz)
                                              : 0.7f * (0.5f * x + 0.3f * y + 0.8f * z);
                        u[(static_cast<size_t>(z) * n + y) * n + x] =
                            0.5f + 0.5f * std::cos(t) + noise(rng);
                    }
        for (auto& o : out) {
            o = allocate_floats(count);
            for (size_t i = 0; i < count; ++i) o[i] = 0.0f;
        }
    }
    CedFieldArgs args(int threads = 1) const {
        return {
            u.data(),
            dims,
            kParams.sigma,
            kParams.rho,
            kParams.alpha,
            kParams.C,
            kParams.structure,
            {out[0].get(), out[1].get(), out[2].get(), out[3].get(), out[4].get(), out[5].get()},
            threads};
    }
    int64_t voxels() const { return voxel_count(dims); }
};

void shipped(benchmark::State& state, Data* d, int threads = 1) {
    for (auto _ : state) {
        if (tensor3_ced_field(d->args(threads)) != CedFieldStatus::kOk) state.SkipWithError("plan");
        benchmark::DoNotOptimize(d->out[0][0]);
        benchmark::ClobberMemory();
    }
    state.counters["voxels"] = static_cast<double>(d->voxels());
}

void path(benchmark::State& state, CedFieldFunction* fn, Data* d) {
    CedFieldPlan plan;
    if (ced_field_plan(d->args(), &plan) != CedFieldStatus::kOk) state.SkipWithError("plan");
    for (auto _ : state) {
        fn(d->args(), plan);
        benchmark::DoNotOptimize(d->out[0][0]);
        benchmark::ClobberMemory();
    }
    state.counters["voxels"] = static_cast<double>(d->voxels());
}

void reference(benchmark::State& state, Data* d) {
    const ced_reference::Grid g{d->dims.nx, d->dims.ny, d->dims.nz};
    for (auto _ : state) {
        const ced_reference::Field<float> D = ced_reference::field_float(d->u, g, kParams);
        benchmark::DoNotOptimize(D[0][0]);
    }
    state.counters["voxels"] = static_cast<double>(d->voxels());
}

using Summary = bench_support::VoxelSummary;

// The peak resident size in KiB (Linux; 0 where it cannot be asked).
long peak_resident_kib() {
#if defined(TENSORSTEP_HAVE_RUSAGE)
    rusage r{};
    getrusage(RUSAGE_SELF, &r);
    return r.ru_maxrss;
#else
    return 0;
#endif
}

// The length of a cycle of this core in ns: the best of a few chains of dependent additions (0
// where they cannot be written).
double cycle_ns() {
    constexpr int64_t kAdditions = int64_t{1} << 27;
    double best = 0.0;
    for (int i = 0; i < 5; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        if (!cycle_chain(kAdditions)) return 0.0;
        const double ns =
            std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
        if (i == 0 || ns < best) best = ns;
    }
    return best / kAdditions;
}

// The floor of a pass: its additions and its multiplications per voxel, each kind at two
// vectors of eight a cycle (no fused multiply-add: every product is rounded on its own). A
// Gaussian of radius r adds 2r times and multiplies r+1 times per voxel.
struct Floor {
    double adds, muls;
    double cycles() const { return std::max(adds, muls) / 16.0; }
};
Floor gauss_floor(const GaussianTaps& g) {
    return {2.0 * g.radius, g.radius + 1.0};
}
Floor operator+(Floor a, Floor b) {
    return {a.adds + b.adds, a.muls + b.muls};
}
Floor operator*(double k, Floor a) {
    return {k * a.adds, k * a.muls};
}

// Each pass of the AVX2 path at 256^3 on `threads` threads, the plan made once: the median of
// seven runs of the whole computation, pass by pass, against the floor of its arithmetic on one
// core. The field's floor is not counted here (its divisions and roots share one unit): that of
// the z and field pass is the floor of its z sums.
void pass_table(int threads) {
    if (!cpu_has_avx2()) return;
    Data d(256);
    const CedFieldArgs a = d.args(threads);
    CedFieldPlan plan;
    if (ced_field_plan(a, &plan) != CedFieldStatus::kOk) return;
    struct Row {
        FieldPass pass;
        const char* name;
        Floor floor;
        std::vector<double> ns;
    };
    const GaussianTaps* s = plan.sigma;
    const GaussianTaps* r = plan.rho;
    // The differences once (three subtractions, three halvings), six products, and their x and y
    // smoothing.
    const Floor products = Floor{3.0, 9.0} + 6.0 * (gauss_floor(r[0]) + gauss_floor(r[1]));
    std::vector<Row> rows = {
        {FieldPass::kSmoothU,
         "smooth u (x, y, z)",
         Floor{1.0, 0.0} + gauss_floor(s[0]) + gauss_floor(s[1]) + gauss_floor(s[2]),
         {}},
        {FieldPass::kProducts, "six products + x, y smoothing", products, {}},
        {FieldPass::kZField, "six z passes + field pass", 6.0 * gauss_floor(r[2]), {}},
    };
    const double voxels = static_cast<double>(d.voxels());
    for (int rep = 0; rep < 7; ++rep)
        for (Row& row : rows) {
            const auto t0 = std::chrono::steady_clock::now();
            ced_field_pass_avx2(row.pass, a, plan);
            const auto t1 = std::chrono::steady_clock::now();
            row.ns.push_back(std::chrono::duration<double, std::nano>(t1 - t0).count() / voxels);
        }
    const double cycle = cycle_ns();
    std::printf("tensor3_ced_field 256^3, AVX2, %d thread(s), plan reused (a cycle: %.3f ns):\n",
                plan.threads, cycle);
    std::printf("%-32s %10s %10s %8s\n", "pass", "ns/voxel", "floor", "ratio");
    double total = 0.0, floors = 0.0;
    for (Row& row : rows) {
        std::sort(row.ns.begin(), row.ns.end());
        const double ns = row.ns[row.ns.size() / 2], floor = row.floor.cycles() * cycle;
        total += ns;
        floors += floor;
        if (floor > 0.0)
            std::printf("%-32s %10.2f %10.2f %7.2fx\n", row.name, ns, floor, ns / floor);
        else
            std::printf("%-32s %10.2f %10s\n", row.name, ns, "-");
    }
    std::printf("%-32s %10.2f %10.2f (without the field)\n", "total", total, floors);
    // The z and field pass of a smooth volume, whose vectors mostly skip the rotation of the pair.
    Data smooth(256, true);
    const CedFieldArgs sa = smooth.args(threads);
    CedFieldPlan splan;
    if (ced_field_plan(sa, &splan) != CedFieldStatus::kOk) return;
    std::vector<double> ns;
    for (int rep = 0; rep < 7; ++rep) {
        for (const FieldPass pass : {FieldPass::kSmoothU, FieldPass::kProducts})
            ced_field_pass_avx2(pass, sa, splan);
        const auto t0 = std::chrono::steady_clock::now();
        ced_field_pass_avx2(FieldPass::kZField, sa, splan);
        const auto t1 = std::chrono::steady_clock::now();
        ns.push_back(std::chrono::duration<double, std::nano>(t1 - t0).count() / voxels);
    }
    std::sort(ns.begin(), ns.end());
    std::printf("%-32s %10.2f %10s\n\n", "z and field, smooth volume", ns[ns.size() / 2], "-");
}

// The field pass alone, for each structure: D from a chunk of 256 structure tensors that stays
// in the first-level cache, as the z and field pass forms it chunk by chunk, without the z sums.
// Each J is a sum of 30 outer products of random gradients (normal, 0.05 per component), as the
// smoothing of a noisy volume gives it: eigenvalues of every spread, the one apart now the largest,
// now the smallest. The median of seven rounds, the structures taken in turn within each.
//
// The formula on a lane group spills many values to the stack, and where the stack falls (which
// moves with the length of the program's path and of its environment) can change these times,
// and those of the z and field pass, by up to 40%: compare two builds run from paths of one
// length, over several lengths.
void field_alone() {
    if (!cpu_has_avx2()) return;
    constexpr ptrdiff_t kVoxels = 256;
    constexpr int kRepeats = 4000, kTerms = 30;
    std::mt19937 rng(4321);
    std::normal_distribution<float> normal(0.0f, 0.05f);
    std::vector<float> jv(6 * kVoxels, 0.0f), outv(6 * kVoxels, 0.0f);
    for (ptrdiff_t i = 0; i < kVoxels; ++i)
        for (int t = 0; t < kTerms; ++t) {
            const float g[3] = {normal(rng), normal(rng), normal(rng)};
            const int pairs[6][2] = {{0, 0}, {0, 1}, {0, 2}, {1, 1}, {1, 2}, {2, 2}};
            for (int c = 0; c < 6; ++c) jv[c * kVoxels + i] += g[pairs[c][0]] * g[pairs[c][1]];
        }
    const float* j[6];
    float* out[6];
    for (int c = 0; c < 6; ++c) {
        j[c] = jv.data() + c * kVoxels;
        out[c] = outv.data() + c * kVoxels;
    }
    const CedStructure structures[3] = {CedStructure::kPlane, CedStructure::kLine,
                                        CedStructure::kEdge};
    const float C[3] = {kParams.C, kParams.C, 2e-3f};  // edge: C about mu1, g within (alpha, 1)
    std::vector<double> ns[3];
    for (int rep = 0; rep < 7; ++rep)
        for (int s = 0; s < 3; ++s) {
            const auto t0 = std::chrono::steady_clock::now();
            ced_field_span_avx2(structures[s], j, out, kParams.alpha, C[s], kVoxels, kRepeats);
            const auto t1 = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(outv[0]);
            ns[s].push_back(std::chrono::duration<double, std::nano>(t1 - t0).count() /
                            (double(kVoxels) * kRepeats));
        }
    const double cycle = cycle_ns();
    std::printf(
        "field pass alone, AVX2, %td voxels in the cache, ns/voxel (cycles a vector of 8):\n",
        kVoxels);
    const char* const names[3] = {"plane", "line", "edge"};
    for (int s = 0; s < 3; ++s) {
        std::sort(ns[s].begin(), ns[s].end());
        const double m = ns[s][ns[s].size() / 2];
        std::printf("%-32s %10.2f %10.0f\n", names[s], m, cycle > 0.0 ? 8.0 * m / cycle : 0.0);
    }
    std::printf("\n");
}

// The first touch of a fresh volume of n^3 floats, as a call's outputs take it, in ns per voxel:
// as 4 KiB pages (plain new[]) and as allocate_floats makes it (the native host's outputs). Each
// value is written once, as the first pass writes it; the best of three.
void first_touch(int32_t n) {
    const size_t count = static_cast<size_t>(n) * n * n;
    const auto touch = [&](auto allocate) {
        double best = 0.0;
        for (int i = 0; i < 3; ++i) {
            const auto t0 = std::chrono::steady_clock::now();
            auto block = allocate();
            float* p = block.get();
            for (size_t k = 0; k < count; ++k) p[k] = static_cast<float>(k & 7);
            benchmark::DoNotOptimize(p[count / 2]);
            const double ns =
                std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0)
                    .count();
            if (i == 0 || ns < best) best = ns;
        }
        return best / static_cast<double>(count);
    };
    const double plain = touch([&] { return std::unique_ptr<float[]>(new float[count]); });
    const double planned = touch([&] { return allocate_floats(count); });
    std::printf(
        "tensor3_ced_field %d^3: allocating and first writing a volume takes "
        "%.2f ns per voxel on 4 KiB pages, %.2f as planned\n",
        n, plain, planned);
}

// The seconds of part(begin, end) run on `threads` threads, each over one contiguous part of
// 0 .. count-1.
template <class Part>
double in_parts(size_t count, int threads, Part part) {
    std::atomic<int> next{0};
    const auto t0 = std::chrono::steady_clock::now();
    const auto one = [&] {
        const size_t k = static_cast<size_t>(next.fetch_add(1));
        part(count * k / threads, count * (k + 1) / threads);
    };
    if (threads <= 1)
        one();
    else
        run_parallel(threads, one);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The first touch of six fresh outputs of n^3 floats (as the native host makes them: on huge
// pages where offered), each thread writing one contiguous part of each, one value a 4 KiB page:
// the cost of the page faults, and of the system's zeroing of the pages, that a call with fresh
// outputs pays on `threads` threads. The best of three; prints ms a call.
void output_faults(int32_t n, int threads) {
    const size_t count = static_cast<size_t>(n) * n * n;
    double best = 0.0;
    for (int rep = 0; rep < 3; ++rep) {
        FloatBlock out[6];
        for (FloatBlock& o : out)
            if (!(o = allocate_floats(count))) return;
        const double s = in_parts(count, threads, [&](size_t begin, size_t end) {
            for (FloatBlock& o : out)
                for (size_t i = begin; i < end; i += 1024) o[i] = 1.0f;
        });
        benchmark::DoNotOptimize(out[0][count / 2]);
        if (rep == 0 || s < best) best = s;
    }
    std::printf("first touch of six fresh %d^3 outputs, %d thread(s): %.1f ms\n", n, threads,
                best * 1e3);
}

// The memory's bandwidth, the floor of a pass that streams whole volumes: one volume of n^3
// floats read and another written (dst = src + 1), on `threads` threads each taking one
// contiguous part; both on huge pages where offered and touched before; the best of five. Prints
// the volumes moved (read or written) a second and the time of one.
void bandwidth(int32_t n, int threads) {
    const size_t count = static_cast<size_t>(n) * n * n;
    FloatBlock src = allocate_floats(count), dst = allocate_floats(count);
    if (!src || !dst) return;
    for (size_t i = 0; i < count; ++i) src[i] = dst[i] = static_cast<float>(i & 7);
    double best = 0.0;
    for (int rep = 0; rep < 5; ++rep) {
        const float* in = src.get();
        float* out = dst.get();
        const double s = in_parts(count, threads, [&](size_t begin, size_t end) {
            for (size_t i = begin; i < end; ++i) out[i] = in[i] + 1.0f;
        });
        benchmark::DoNotOptimize(dst[count / 2]);
        if (rep == 0 || s < best) best = s;
    }
    const double gb = 2.0 * count * sizeof(float) / 1e9;
    std::printf(
        "memory, %d thread(s): one %d^3 volume read and another written at %.1f GB/s, %.2f ms a "
        "volume moved\n",
        threads, n, gb / best, best / 2.0 * 1e3);
}

}  // namespace

int scaling(int argc, char** argv) {
    bandwidth(256, 1);
    bandwidth(256, available_processors());
    output_faults(256, 1);
    output_faults(256, available_processors());
    pass_table(available_processors());
    Data d128(128), d256(256);
    for (Data* d : {&d128, &d256})
        for (int t : bench_support::thread_counts())
            benchmark::RegisterBenchmark(("tensor3_ced_field/threads/" +
                                          std::to_string(d->dims.nx) + "/" + std::to_string(t))
                                             .c_str(),
                                         [d, t](benchmark::State& s) { shipped(s, d, t); })
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
    benchmark::Initialize(&argc, argv);
    Summary summary;
    benchmark::RunSpecifiedBenchmarks(&summary);
    std::printf("\ntensor3_ced_field threads scaling (shipped):\n%6s %8s %10s %9s %11s\n", "size",
                "threads", "ns/voxel", "speed-up", "per thread");
    for (int n : {128, 256}) {
        const auto at = [&](int t) {
            const auto it = summary.ns.find("tensor3_ced_field/threads/" + std::to_string(n) + "/" +
                                            std::to_string(t));
            return it == summary.ns.end() ? 0.0 : it->second;
        };
        for (int t : bench_support::thread_counts())
            if (at(t) > 0.0)
                std::printf("%4d^3 %8d %10.2f %8.2fx %11.2f\n", n, t, at(t), at(1) / at(t),
                            at(1) / at(t) / t);
    }
    benchmark::Shutdown();
    return 0;
}

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]) == "--scaling") {
            for (int j = i; j + 1 < argc; ++j) argv[j] = argv[j + 1];
            return scaling(argc - 1, argv);
        }
    Data d128(128);
    {
        Data d(256);
        const long before = peak_resident_kib();
        CedFieldPlan plan;
        if (ced_field_plan(d.args(), &plan) != CedFieldStatus::kOk) return 1;
        ced_field_run(d.args(), plan);
        const long after = peak_resident_kib();
        const double planned =
            ((plan.rows_size + (plan.uring ? plan.uring_size : 0)) * sizeof(float) +
             plan.row_ptrs_size * sizeof(const float*)) *
            plan.threads;
        std::printf(
            "tensor3_ced_field 256^3: working memory %.1f MiB planned (%.2f volumes), "
            "peak resident grew by %.1f MiB\n",
            planned / 1048576.0, planned / (d.voxels() * sizeof(float)), (after - before) / 1024.0);
    }
    first_touch(256);
    bandwidth(256, 1);
    pass_table(1);
    field_alone();
    Data d256(256);
    const auto add = [](const std::string& name, auto&& fn) {
        benchmark::RegisterBenchmark(("tensor3_ced_field/" + name).c_str(), fn)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    };
    add("reference/128", [&](benchmark::State& s) { reference(s, &d128); });
    for (const Path<CedFieldFunction>& p : kCedFieldPaths) {
        if (!processor_offers(p.needs)) continue;
        add(std::string(p.name) + "/128", [&, p](benchmark::State& s) { path(s, p.run, &d128); });
    }
    add("shipped/128", [&](benchmark::State& s) { shipped(s, &d128); });
    add("shipped/256", [&](benchmark::State& s) { shipped(s, &d256); });
    add("planned/256", [&](benchmark::State& s) { path(s, ced_field_run, &d256); });
    benchmark::Initialize(&argc, argv);
    Summary summary;
    benchmark::RunSpecifiedBenchmarks(&summary);

    const auto get = [&](const char* what) {
        const auto it = summary.ns.find(std::string("tensor3_ced_field/") + what);
        return it == summary.ns.end() ? 0.0 : it->second;
    };
    std::printf("\ntensor3_ced_field (%s shipped), ns per voxel:\n",
                cpu_has_avx2() ? "AVX2" : "SSE2");
    std::printf("%-6s %10s %10s %12s\n", "size", "reference", "shipped", "ref/shipped");
    const double ref = get("reference/128"), s128 = get("shipped/128"), s256 = get("shipped/256");
    if (s128 > 0.0) std::printf("%-6s %10.2f %10.2f %11.2fx\n", "128", ref, s128, ref / s128);
    if (s256 > 0.0) std::printf("%-6s %10s %10.2f\n", "256", "-", s256);
    // The shipped call plans, allocates and faults in its working memory each time.
    const double planned = get("planned/256");
    if (s256 > 0.0 && planned > 0.0)
        std::printf(
            "256^3 with the plan reused: %.2f ns per voxel; planning and first touch of "
            "the working memory: %.2f per call\n",
            planned, s256 - planned);
    benchmark::Shutdown();
    return 0;
}
