// libFuzzer target: generated calls of one plug-in's mexFunction through the test host. The
// plug-in is a row of the table of plug-ins (tests/support/plugins.h), named at build time.
//
// Each fuzz input is decoded into one call. It starts as a well-formed call (matching volumes,
// kernels of the right length, a one-element dt; for the field a volume, four scalars in their
// ranges and, or not, a structure word in any case or a word that is none, and after a word, or
// not, a spacing of unit or other or refused extents) and then takes up to
// six mutations: another class or complexity, other extents, a nudged or zeroed extent, a
// different number of inputs (0 to 20), an array passed in two positions, a reshaped array, a
// dt (for the field a scalar) of several or no elements, extents near the 32-bit limit around a
// zero extent (in one input, or in u and all tensor components), or a failing output creation.
// Last, one input may become an array that holds no numbers (a cell, a struct, a function
// handle or an object), whose data the test host refuses to hand out.
// The number of requested outputs runs from 0 to 3 (for the field, 0 to 7), and
// TENSORSTEP_NUM_THREADS is drawn for each call: unset, empty, 1, 2, 3, 7, 64, auto, or a value
// that names no thread count.
//
// Whatever the call, the plug-in must either return its volumes (real single, the extents of u)
// as its row of the table says, nothing in any other slot, or end the call through
// mexErrMsgTxt before creating anything; it must leave every byte of every input as it was and
// give back every text it read; a call that keeps the calling contract must succeed with the
// bits of the plain evaluation in tests/reference, whatever the thread count, and the same call
// twice must give the same bits. Every error carries the plug-in's identifier,
// tensorstep:<function>:<mnemonic>; a malformed thread setting fails a call that is otherwise
// good with the mnemonic `threads`, and no other call fails so. The sanitizers catch every read
// or write outside an array.
//
// TENSORSTEP_FUZZ_VERBOSE=1 prints each decoded call.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "call_plan.h"
#include "ced_field_reference.h"
#include "first_difference.h"
#include "kernel_update_reference.h"
#include "loader.h"
#include "plugins.h"
#include "stencil_reference.h"
#include "testhost.h"

#ifndef TENSORSTEP_FUZZ_PLUGIN
#error "TENSORSTEP_FUZZ_PLUGIN must name the plug-in under test"
#endif

namespace {

using test_support::Family;
using testhost::ClassId;

constexpr int kMaxInputs = 20;
// The classes a mutation draws: the numeric ones, logical and char.
constexpr int kClassCount = 12;
// The classes that hold no numbers, put in by the last draw.
constexpr ClassId kNoNumbers[] = {ClassId::Cell, ClassId::Struct, ClassId::FunctionHandle,
                                  ClassId::Object};
// The structure words a field call may take, the first six accepted, and their structures.
constexpr std::string_view kWords[] = {"plane", "line",         "LINE", "Plane", "edge", "eDGE",
                                       "sheet", {"plane\0", 6}, "",     "lines", "p"};
constexpr int kGoodWords = 6;
constexpr CedStructure kWordStructures[kGoodWords] = {CedStructure::kPlane, CedStructure::kLine,
                                                      CedStructure::kLine,  CedStructure::kPlane,
                                                      CedStructure::kEdge,  CedStructure::kEdge};
// The spacings a field call with a word may take: unit spacing, whose bits the reference gives,
// longer voxels, and refused ones.
constexpr double kSpacings[][3] = {
    {1, 1, 1},     {1, 2, 0.5}, {0.25, 0.25, 0.25},
    {0, 1, 1},     {1, -1, 1},  {1, 1, std::numeric_limits<double>::infinity()},
    {1, 1e-300, 1}};

testhost::MexFunction plugin = nullptr;
const test_support::PluginInfo* info = nullptr;
bool verbose = false;
// From the plug-in's row: the inputs a call needs and the input of dt (for the field, -1).
int required = 0;
int dt_input = -1;
bool field = false;

using test_support::ArrayPlan;
using test_support::ThreadSetting;

struct Call {
    test_support::CallPlan plan;
    bool keeps_contract = true;  // false once a mutation may have broken the calling contract
    bool bad_threads = false;    // the thread setting names no thread count
    int word = -1;               // the field's structure word, an index into kWords
    int spacing = -1;            // and its spacing, an index into kSpacings
};

bool numeric(ClassId c) {
    return c != ClassId::Logical && c != ClassId::Char && testhost::has_data(c);
}

[[noreturn]] void fail(const Call& call, const std::string& what) {
    std::fprintf(stderr, "\n%s: %s\ncall:\n%s", TENSORSTEP_FUZZ_PLUGIN, what.c_str(),
                 test_support::describe(call.plan).c_str());
    std::abort();
}

int64_t small_extent(FuzzedDataProvider& p) {
    return p.ConsumeIntegralInRange<int64_t>(0, 12);
}

std::vector<int64_t> any_dims(FuzzedDataProvider& p) {
    std::vector<int64_t> d(p.ConsumeIntegralInRange<size_t>(0, 5));
    for (int64_t& e : d) e = small_extent(p);
    return d;
}

ArrayPlan any_plan(FuzzedDataProvider& p) {
    ArrayPlan s;
    s.cls = static_cast<ClassId>(p.ConsumeIntegralInRange<int>(0, kClassCount - 1));
    s.complex = numeric(s.cls) && p.ConsumeBool();
    s.dims = any_dims(p);
    return s;
}

// Extents a host can report for an empty array: large ones around a zero, with the product of
// the others below 2^64 so that the host's own element count stays exact.
std::vector<int64_t> huge_empty_dims(FuzzedDataProvider& p) {
    static const int64_t big[] = {2, 8, 46341, 65536, int64_t{1} << 30, 2147483647};
    std::vector<int64_t> d(p.ConsumeIntegralInRange<size_t>(3, 4));
    for (int64_t& e : d) e = big[p.ConsumeIntegralInRange<size_t>(0, 5)];
    d[p.ConsumeIntegralInRange<size_t>(0, d.size() - 1)] = 0;
    long double product = 1;
    for (int64_t& e : d) {
        if (e == 0) continue;
        if (product * e >= 1.8e19L) e = 1;
        product *= e;
    }
    return d;
}

Call decode(FuzzedDataProvider& p) {
    Call call;
    call.plan.nlhs = p.ConsumeIntegralInRange<int>(0, field ? 7 : 3);
    if (!info->accepts_outputs(call.plan.nlhs)) call.keeps_contract = false;

    // The well-formed call.
    std::vector<int64_t> udims{small_extent(p), small_extent(p), small_extent(p)};
    const size_t extra = p.ConsumeIntegralInRange<size_t>(0, 2);
    for (size_t k = 0; k < extra; ++k) {
        udims.push_back(p.ConsumeIntegralInRange<int64_t>(0, 3));
        // u then holds fewer elements than its first three extents span.
        if (udims.back() == 0) call.keeps_contract = false;
    }
    call.plan.inputs = info->good_call(udims).inputs;
    if (field) {
        call.word = p.ConsumeIntegralInRange<int>(-1, static_cast<int>(std::size(kWords)) - 1);
        if (call.word >= 0) {
            const int64_t n = static_cast<int64_t>(kWords[call.word].size());
            call.plan.inputs.push_back({ClassId::Char, false, {1, n}});
            if (call.word >= kGoodWords) call.keeps_contract = false;
            call.spacing =
                p.ConsumeIntegralInRange<int>(-1, static_cast<int>(std::size(kSpacings)) - 1);
            if (call.spacing >= 0) call.plan.inputs.push_back({ClassId::Double, false, {1, 3}});
            // The reference knows unit spacing alone.
            if (call.spacing > 0) call.keeps_contract = false;
        }
    }

    const int mutations = p.ConsumeIntegralInRange<int>(0, 6);
    for (int m = 0; m < mutations; ++m) {
        const int kind = p.ConsumeIntegralInRange<int>(0, 12);
        std::vector<ArrayPlan>& in = call.plan.inputs;
        if (kind == 5) {  // number of inputs
            const size_t n = p.ConsumeIntegralInRange<size_t>(0, kMaxInputs);
            if (n < in.size())
                call.keeps_contract = call.keeps_contract && n >= static_cast<size_t>(required);
            // A field call takes at most seven, the sixth its structure word and the seventh
            // its spacing: inputs added there are of any kind.
            if (field && (n > 7 || (n > in.size() && n >= 6))) call.keeps_contract = false;
            if (field && n < 6) call.word = -1;
            if (field && n < 7) call.spacing = -1;
            while (in.size() < n) in.push_back(any_plan(p));
            in.resize(n);
            for (ArrayPlan& s : in)
                if (s.same_as >= static_cast<int>(n)) s.same_as = -1;
            continue;
        }
        if (kind == 12) {  // u and the tensor components all empty, with large other extents
            const std::vector<int64_t> d = huge_empty_dims(p);
            for (int i = 0; i < 7 && i < static_cast<int>(in.size()); ++i) in[i].dims = d;
            call.keeps_contract = false;
            continue;
        }
        if (kind == 11) {
            call.plan.fail_create = true;
            call.keeps_contract = false;
            continue;
        }
        if (in.empty()) continue;
        const size_t i = p.ConsumeIntegralInRange<size_t>(0, in.size() - 1);
        ArrayPlan& s = in[i];
        // Only the inputs the plug-in reads carry the contract.
        bool breaks = i < static_cast<size_t>(info->inputs);
        switch (kind) {
            case 0:
                s.cls = static_cast<ClassId>(p.ConsumeIntegralInRange<int>(0, kClassCount - 1));
                if (!numeric(s.cls)) s.complex = false;
                break;
            case 1:
                s.complex = numeric(s.cls) && !s.complex;
                break;
            case 2:
                s.dims = any_dims(p);
                break;
            case 3:  // one extent one more or one less: a mismatched volume, a kernel of 26
                if (s.dims.empty()) s.dims.push_back(1);
                {
                    int64_t& e = s.dims[p.ConsumeIntegralInRange<size_t>(0, s.dims.size() - 1)];
                    e = p.ConsumeBool() ? e + 1 : (e > 0 ? e - 1 : 0);
                }
                break;
            case 4:
                if (s.dims.empty()) s.dims.push_back(1);
                s.dims[p.ConsumeIntegralInRange<size_t>(0, s.dims.size() - 1)] = 0;
                break;
            case 6:
                s = any_plan(p);
                break;
            case 7:  // the same array in two positions, as when a caller passes one variable twice
                if (i > 0) {
                    const size_t j = p.ConsumeIntegralInRange<size_t>(0, i - 1);
                    const ArrayPlan& src = in[j].same_as >= 0 ? in[in[j].same_as] : in[j];
                    // The field's inputs hold values of their own ranges.
                    breaks = breaks && (field || !(src.cls == s.cls && src.complex == s.complex &&
                                                   src.dims == s.dims));
                    s.same_as = in[j].same_as >= 0 ? in[j].same_as : static_cast<int>(j);
                }
                break;
            case 8: {  // the same elements under other extents
                long double all = 1;
                for (int64_t e : s.dims) all *= e;
                const int64_t n = all > 2147483647 ? 2147483647 : static_cast<int64_t>(all);
                const int shape = p.ConsumeIntegralInRange<int>(0, 2);
                s.dims = shape == 0   ? std::vector<int64_t>{n, 1}
                         : shape == 1 ? std::vector<int64_t>{1, n}
                                      : std::vector<int64_t>{1, 1, n};
                // The update takes kernels and tensor components by element count alone.
                breaks = breaks && !(info->family == Family::KernelUpdate && i >= 1 && i <= 15);
                break;
            }
            case 9:  // dt of several or of no elements; for the field, one of its scalars
                if (field) {
                    const size_t k = p.ConsumeIntegralInRange<size_t>(1, 4);
                    if (in.size() > k) in[k].dims = {1, p.ConsumeIntegralInRange<int64_t>(0, 4)};
                    breaks = in.size() > k && in[k].dims[1] != 1;
                } else if (in.size() > static_cast<size_t>(dt_input)) {
                    const int64_t n = p.ConsumeIntegralInRange<int64_t>(0, 4);
                    in[static_cast<size_t>(dt_input)].dims = {1, n};
                    call.keeps_contract = call.keeps_contract && n >= 1;
                    breaks = false;
                } else {
                    breaks = false;
                }
                break;
            case 10:
                s.dims = huge_empty_dims(p);
                break;
        }
        if (breaks) call.keeps_contract = false;
    }

    // Keep every array small enough to make and its extents within what a host reports.
    for (ArrayPlan& s : call.plan.inputs) {
        long double all = 1, nonzero = 1;
        for (int64_t& e : s.dims) {
            e = e > 2147483647 ? 2147483647 : e;
            if (e > 0 && nonzero * e >= 1.8e19L) e = 1;
            all *= e;
            nonzero *= e > 0 ? e : 1;
        }
        if (all > 300000) *std::max_element(s.dims.begin(), s.dims.end()) = 0;
        s.fill = p.ConsumeIntegralInRange<int>(0, 3);
    }
    // The field's scalars hold values in their ranges unless filled with special values.
    for (size_t k = 1; field && k <= 4 && k < call.plan.inputs.size(); ++k)
        if (call.plan.inputs[k].fill >= 2) call.keeps_contract = false;
    return call;
}

// Last, an input that holds no numbers; drawn after everything else, so that an input that
// ends before it decodes to the call it did before there was such a draw.
void put_no_numbers(FuzzedDataProvider& p, Call& call) {
    const int k = p.ConsumeIntegralInRange<int>(0, 7);
    std::vector<ArrayPlan>& in = call.plan.inputs;
    if (k < 4 || in.empty()) return;
    const size_t i = p.ConsumeIntegralInRange<size_t>(0, in.size() - 1);
    in[i] = ArrayPlan{kNoNumbers[k - 4], false, {1, 1}};
    if (i < static_cast<size_t>(info->inputs)) call.keeps_contract = false;
}

uint64_t next(uint64_t& state) {
    uint64_t z = (state += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

float single_value(uint64_t& rng, int fill) {
    static const float special[] = {0.0f,
                                    -0.0f,
                                    1.0f,
                                    -1.0f,
                                    0.5f,
                                    1e-40f,
                                    -1e-40f,
                                    std::numeric_limits<float>::max(),
                                    -std::numeric_limits<float>::max(),
                                    std::numeric_limits<float>::infinity(),
                                    -std::numeric_limits<float>::infinity(),
                                    std::numeric_limits<float>::quiet_NaN(),
                                    -std::numeric_limits<float>::quiet_NaN(),
                                    1e30f,
                                    -0.25f,
                                    3.0f};
    const uint64_t r = next(rng);
    if (fill == 3) return 1.0f;
    if (fill == 2 && (r & 3) == 0) return special[(r >> 8) & 15];
    return static_cast<float>(static_cast<int64_t>(r >> 40) - (int64_t{1} << 23)) / (1 << 22);
}

double double_value(uint64_t& rng, int fill) {
    static const double special[] = {0.1,
                                     0.0,
                                     -0.1,
                                     2.0,
                                     1e300,
                                     -1e300,
                                     1e-320,
                                     0.25,
                                     std::numeric_limits<double>::infinity(),
                                     std::numeric_limits<double>::quiet_NaN(),
                                     -0.0,
                                     1e39};
    const uint64_t r = next(rng);
    if (fill >= 2) return special[(r >> 8) % 12];
    return static_cast<double>(static_cast<int64_t>(r >> 40) - (int64_t{1} << 23)) / (1 << 26);
}

// A field scalar in its range: sigma and rho, alpha, C.
double field_scalar(uint64_t& rng, size_t position) {
    static const double in_range[4][4] = {{0.0, 0.5, 1.0, 2.0},
                                          {0.0, 0.7, 1.5, 2.5},
                                          {1e-9, 0.01, 0.5, 1.0},
                                          {1e-30, 1e-6, 1e-3, 1e30}};
    return in_range[position == 1 ? 0 : position - 1][next(rng) & 3];
}

void fill_array(const Call& call, size_t position, const testhost::Array& a, int fill,
                uint64_t& rng) {
    const size_t n = testhost::numel(a.get());
    const ClassId cls = testhost::class_of(a.get());
    if (!testhost::has_data(cls) || cls == ClassId::Cell) return;
    if (field && cls == ClassId::Char && position == 5 && call.word >= 0 &&
        n == kWords[call.word].size()) {
        auto* chars = static_cast<uint16_t*>(testhost::data_of(a.get()));
        for (size_t k = 0; k < n; ++k) chars[k] = static_cast<unsigned char>(kWords[call.word][k]);
        return;
    }
    if (field && cls == ClassId::Double && position == 6 && call.spacing >= 0 && n == 3) {
        for (size_t k = 0; k < n; ++k) a.f64()[k] = kSpacings[call.spacing][k];
        return;
    }
    if (field && cls == ClassId::Double && position >= 1 && position <= 4 && fill < 2) {
        for (size_t k = 0; k < n; ++k) a.f64()[k] = field_scalar(rng, position);
        return;
    }
    if (cls == ClassId::Single) {
        for (size_t k = 0; k < n; ++k) a.f32()[k] = single_value(rng, fill);
    } else if (cls == ClassId::Double) {
        for (size_t k = 0; k < n; ++k) a.f64()[k] = double_value(rng, fill);
    } else {
        auto* bytes = static_cast<unsigned char*>(testhost::data_of(a.get()));
        for (size_t k = 0; k < n * testhost::element_size(cls); ++k)
            bytes[k] = static_cast<unsigned char>(next(rng));
    }
}

// The extents the output must have: the first three of u, a missing one taken as 1, trailing
// singletons dropped as the host does.
std::vector<int64_t> output_dims(const mxArray* u) {
    std::vector<int64_t> d = testhost::dims_of(u);
    d.resize(3, 1);
    while (d.size() > 2 && d.back() == 1) d.pop_back();
    return d;
}

// Empty when the two outputs hold the same values, else the first difference.
std::string output_difference(const mxArray* a, const mxArray* b) {
    if (testhost::numel(a) != testhost::numel(b)) return "the element counts differ";
    return first_difference(static_cast<const float*>(testhost::data_of(a)),
                            static_cast<const float*>(testhost::data_of(b)), testhost::numel(a));
}

// The plain evaluation of a call that keeps the calling contract: its volumes in order.
std::vector<std::vector<float>> reference_volumes(const Call& call,
                                                  const std::vector<const mxArray*>& in) {
    const std::vector<int64_t> d = output_dims(in[0]);
    const VolumeDims dims{static_cast<int32_t>(d[0]), static_cast<int32_t>(d[1]),
                          static_cast<int32_t>(d.size() > 2 ? d[2] : 1)};
    auto f32 = [&in](int i) { return static_cast<const float*>(testhost::data_of(in[i])); };
    auto f64 = [&in](int i) { return static_cast<const double*>(testhost::data_of(in[i]))[0]; };
    if (field) {
        const ced_reference::Params params{
            f64(1), f64(2), static_cast<float>(f64(3)), static_cast<float>(f64(4)),
            in.size() > 5 && call.word >= 0 && call.word < kGoodWords ? kWordStructures[call.word]
                                                                      : CedStructure::kPlane};
        const ced_reference::Grid g{dims.nx, dims.ny, dims.nz};
        // An empty volume has an empty field.
        if (g.size() == 0) return std::vector<std::vector<float>>(6);
        const std::vector<float> u(f32(0), f32(0) + g.size());
        const ced_reference::Field<float> D = ced_reference::field_float(u, g, params);
        return std::vector<std::vector<float>>(D.begin(), D.end());
    }
    if (info->family == Family::KernelUpdate) {
        std::vector<float> u(f32(0), f32(0) + voxel_count(dims));
        reference::tensorconv3_step(u.data(), f32(1), f32(2), f32(3), f32(4), f32(5), f32(6),
                                    f32(7), f32(8), f32(9), f32(10), f32(11), f32(12), f32(13),
                                    f32(14), f32(15), f32(16)[0], &dims);
        return {u};
    }
    const stencil_reference::Field f{
        f32(0), {f32(1), f32(2), f32(3), f32(4), f32(5), f32(6)}, dims.nx, dims.ny, dims.nz};
    const float dt = static_cast<float>(static_cast<const double*>(testhost::data_of(in[7]))[0]);
    constexpr bool kNonneg = std::string_view(TENSORSTEP_FUZZ_PLUGIN) == "tensor3_nonneg_step";
    return {stencil_reference::step(
        kNonneg ? stencil_reference::Scheme::Nonneg : stencil_reference::Scheme::Jacobi, f, dt)};
}

// The volumes a successful call handed back, in order: those of slots 0 .. nlhs-1, or the
// elements of the cell in slot 0.
std::vector<const mxArray*> output_volumes(const Call& call, const testhost::CallResult& r) {
    std::vector<const mxArray*> out;
    if (info->volumes > 1 && call.plan.nlhs <= 1) {
        const mxArray* cell = r.slots[0].get();
        if (!cell || testhost::class_of(cell) != ClassId::Cell ||
            testhost::dims_of(cell) != std::vector<int64_t>{1, info->volumes})
            fail(call,
                 "success without a 1 x " + std::to_string(info->volumes) + " cell in slot 0");
        for (int i = 0; i < info->volumes; ++i) out.push_back(testhost::cell_at(cell, size_t(i)));
        return out;
    }
    for (const testhost::Array& s : r.slots) out.push_back(s.get());
    return out;
}

void check_result(const Call& call, const std::vector<const mxArray*>& inputs,
                  const testhost::CallResult& r) {
    if (r.slots.size() != static_cast<size_t>(call.plan.nlhs < 1 ? 1 : call.plan.nlhs))
        fail(call, "wrong number of output slots");
    if (r.ok && !info->accepts_outputs(call.plan.nlhs))
        fail(call, "a count of outputs the plug-in does not give was accepted");
    const bool spread = r.ok && call.plan.nlhs > 1;
    for (size_t k = spread ? r.slots.size() : 1; k < r.slots.size(); ++k)
        if (r.slots[k].get()) fail(call, "an output slot other than 0 was written");
    if (!r.ok) {
        if (r.error.empty()) fail(call, "error without a message");
        if (r.identifier.rfind(std::string("tensorstep:") + TENSORSTEP_FUZZ_PLUGIN + ":", 0) != 0)
            fail(call, "error \"" + r.error + "\" without the plug-in's identifier");
        if (r.arrays_created != 0)
            fail(call, "error \"" + r.error + "\" raised after an output was created");
        return;
    }
    if (r.arrays_created != (spread ? call.plan.nlhs : 1))
        fail(call, "success, but another number of arrays was created");
    for (const mxArray* out : output_volumes(call, r)) {
        if (!out) fail(call, "success without an output volume");
        if (testhost::class_of(out) != ClassId::Single || testhost::is_complex(out))
            fail(call, "output is not real single");
        if (testhost::dims_of(out) != output_dims(inputs[0]))
            fail(call, "output extents differ from those of u");
        if (testhost::numel(out) > 0 && !testhost::data_of(out)) fail(call, "output without data");
    }
}

// TENSORSTEP_NUM_THREADS for a call, drawn last so that a short input leaves it unset.
ThreadSetting draw_threads(FuzzedDataProvider& p, bool* bad) {
    static const char* const valid[] = {"", "1", "2", "3", "7", "64", "auto"};
    static const char* const malformed[] = {"0",  "abc", "-1",  "1.5",  " 2",
                                            "2 ", "+3",  "0x4", "AUTO", "4 threads"};
    const int k = p.ConsumeIntegralInRange<int>(0, 9);
    *bad = k >= 8;
    if (k == 0) return ThreadSetting::unset();
    if (k <= 7) return ThreadSetting::of(valid[k - 1]);
    return ThreadSetting::of(malformed[p.ConsumeIntegralInRange<size_t>(0, 9)]);
}

bool has_mnemonic(const testhost::CallResult& r, const char* mnemonic) {
    return !r.ok && r.identifier == info->identifier(mnemonic);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    plugin = testhost::load_plugin(TENSORSTEP_FUZZ_PLUGIN);
    info = test_support::find_plugin(TENSORSTEP_FUZZ_PLUGIN);
    if (!info) {
        std::fprintf(stderr, "%s: not in the table of plug-ins\n", TENSORSTEP_FUZZ_PLUGIN);
        std::abort();
    }
    field = info->family == Family::Field;
    // The field's structure and spacing are optional; a step's dt is its last input.
    required = field ? 5 : info->inputs;
    dt_input = field ? -1 : info->inputs - 1;
    const char* v = std::getenv("TENSORSTEP_FUZZ_VERBOSE");
    verbose = v && *v && *v != '0';
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider p(data, size);
    Call call = decode(p);
    uint64_t rng = p.ConsumeIntegral<uint64_t>();
    call.plan.threads = draw_threads(p, &call.bad_threads);
    put_no_numbers(p, call);
    if (verbose) std::fprintf(stderr, "%s", test_support::describe(call.plan).c_str());

    const test_support::PlannedInputs made = test_support::make_inputs(
        call.plan, [&rng, &call](size_t i, const ArrayPlan& a, const testhost::Array& x) {
            fill_array(call, i, x, a.fill, rng);
        });
    const std::vector<const mxArray*>& inputs = made.inputs;
    const test_support::PlanResult run = test_support::run_plan(plugin, call.plan, inputs);
    const testhost::CallResult& r = run.result;
    if (verbose) std::fprintf(stderr, "  -> %s\n", r.ok ? "ok" : r.identifier.c_str());
    check_result(call, inputs, r);
    if (!run.changed_inputs.empty())
        fail(call, "the call modified its inputs: " + run.changed_inputs);

    // The stencils take a u of exactly three dimensions, the field one of at most three.
    const size_t u_dims = inputs.empty() ? 0 : testhost::dims_of(inputs[0]).size();
    const bool shape_ok = info->family == Family::KernelUpdate ||
                          (info->family == Family::Stencil ? u_dims == 3 : u_dims <= 3);
    const bool good = call.keeps_contract && shape_ok;
    if (call.bad_threads) {
        if (r.ok) fail(call, "a thread setting that names no thread count was accepted");
        if (good && !has_mnemonic(r, "threads"))
            fail(call, "a malformed thread setting failed as " + r.identifier + ": " + r.error);
    } else {
        if (has_mnemonic(r, "threads")) fail(call, "a valid thread setting failed: " + r.error);
        if (good && !r.ok) fail(call, "a call that keeps the contract failed: " + r.error);
    }
    if (call.keeps_contract && !shape_ok && r.ok)
        fail(call, "a u of another dimension count was accepted");
    if (int(call.plan.inputs.size()) < required && r.ok) fail(call, "too few inputs were accepted");

    if (call.keeps_contract && r.ok) {
        const std::vector<std::vector<float>> want = reference_volumes(call, inputs);
        const std::vector<const mxArray*> got = output_volumes(call, r);
        for (size_t v = 0; v < want.size(); ++v) {
            const std::string differ =
                want[v].size() != testhost::numel(got[v])
                    ? "the element counts differ"
                    : first_difference(static_cast<const float*>(testhost::data_of(got[v])),
                                       want[v].data(), want[v].size());
            if (!differ.empty())
                fail(call, "volume " + std::to_string(v + 1) +
                               " differs from the plain evaluation: " + differ);
        }
    }
    if (r.ok) {
        const test_support::PlanResult again = test_support::run_plan(plugin, call.plan, inputs);
        if (!again.result.ok)
            fail(call, "the same call failed the second time: " + again.result.error);
        const std::vector<const mxArray*> first = output_volumes(call, r);
        const std::vector<const mxArray*> second = output_volumes(call, again.result);
        for (size_t v = 0; v < first.size(); ++v) {
            const std::string differ = output_difference(first[v], second[v]);
            if (!differ.empty())
                fail(call, "the same call gave other bits the second time: " + differ);
        }
    }
    return 0;
}
