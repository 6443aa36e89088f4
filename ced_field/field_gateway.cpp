// The gateway of tensor3_ced_field:
//     D = tensor3_ced_field(u, sigma, rho, alpha, C)  % D = {Dxx, Dxy, Dxz, Dyy, Dyz, Dzz}
//     D = tensor3_ced_field(u, sigma, rho, alpha, C, structure)  % 'plane', 'line' or 'edge'
//     D = tensor3_ced_field(u, sigma, rho, alpha, C, structure, spacing)  % [hx hy hz]
//     [Dxx, Dxy, Dxz, Dyy, Dyz, Dzz] = tensor3_ced_field(...)
// It checks the inputs, plans the call (the Gaussian weights and the working memory), and only
// then creates the six outputs, as one cell array or as six arrays, and fills them.
#include "field_gateway.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <iterator>
#include <string>

#include "ced_field.h"
#include "volume_dims.h"

namespace {

using gateway::Arg;
using gateway::Call;
using gateway::Error;
using gateway::fail;
using gateway::input_error;

// The values index both call.args and kSlots, so the order is that of the call. They also count:
// kStructure is 5, the number of required inputs, and kInputs is 7, the most accepted.
enum Input { kU, kSigma, kRho, kAlpha, kC, kStructure, kSpacing, kInputs };

// The rows must keep the order of Input, because each check picks its row by that index to report
// the input at fault.
constexpr gateway::Slot kSlots[kInputs] = {
    {"u", true},  {"sigma", false},     {"rho", false},     {"alpha", false},
    {"C", false}, {"structure", false}, {"spacing", false},
};

// Only text is lowered, so word must be given in lower case: 'Plane' matches "plane".
bool is_word(std::string_view text, const char* word) {
    size_t i = 0;
    for (; i < text.size() && word[i]; ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != word[i]) return false;
    // Both must end together, which turns down 'plan' and 'planes' alike.
    return i == text.size() && !word[i];
}

// A real, full, finite double scalar.
bool is_finite_scalar(const Arg& a) {
    // The type test comes first, so the value is read only from a real double scalar.
    return gateway::is_real_double_scalar(a) && std::isfinite(gateway::first_double(a));
}

// An empty Error means the input passed; callers test it as a condition. Zero is accepted.
Error check_scale(const Arg& a, const gateway::Slot& slot) {
    if (!is_finite_scalar(a) || !(gateway::first_double(a) >= 0))
        return input_error("badScale", slot, "must be a real finite double scalar >= 0");
    return Error{};
}

// The voxel's extents: three real, full, finite doubles > 0.
Error read_spacing(const Arg& a, double* h) {
    // Only the element count is tested, so a row and a column of three both pass.
    const bool shape =
        a.cls == gateway::ArgClass::Double && !a.complex && !a.sparse && a.numel == 3;
    for (int i = 0; i < 3; ++i) {
        // With the wrong shape the data are not touched: the 0.0 put in their place fails the test
        // below, and one message serves both cases.
        h[i] = shape ? static_cast<const double*>(a.data)[i] : 0.0;
        // Written as !(h > 0) so that NaN, for which every comparison is false, is refused too.
        if (!(h[i] > 0 && std::isfinite(h[i])))
            return input_error("badSpacing", kSlots[kSpacing],
                               "must be a real finite double vector of three values > 0");
    }
    return Error{};
}

Error run(const Call& call) {
    // This must precede any use of in[], whose first five entries are read without a further count
    // check.
    if (call.nrhs < kStructure || call.nrhs > kInputs)
        return fail("nargin",
                    "5 to 7 inputs are required: u, sigma, rho, alpha, C and, optionally, "
                    "structure and spacing");
    const Arg* in = call.args;
    if (!gateway::is_real_single(in[kU]))
        return input_error("notRealSingle", kSlots[kU], "must be a real single-precision array");
    if (in[kU].ndims > 3)
        return input_error("not3D", kSlots[kU], "must have at most three dimensions");
    if (Error e = check_scale(in[kSigma], kSlots[kSigma])) return e;
    if (Error e = check_scale(in[kRho], kSlots[kRho])) return e;
    // Anything but a finite real scalar becomes 0, which lies outside (0, 1] and so gets the same
    // error.
    const double alpha = is_finite_scalar(in[kAlpha]) ? gateway::first_double(in[kAlpha]) : 0.0;
    if (!(alpha > 0 && alpha <= 1))
        return input_error("badAlpha", kSlots[kAlpha], "must be a real double scalar in (0, 1]");
    // For example, 1e39 is finite as a double but beyond single range, and 1e-50 becomes 0 in
    // single; both are refused.
    const double C = is_finite_scalar(in[kC]) ? gateway::first_double(in[kC]) : 0.0;
    // C enters in single precision: it must stay finite and positive there too.
    if (!(C > 0) || !std::isfinite(static_cast<float>(C)) || static_cast<float>(C) <= 0.0f)
        return input_error("badC", kSlots[kC],
                           "must be a real finite double scalar > 0 (and within single range)");
    CedStructure structure = CedStructure::kPlane;
    if (call.nrhs > kStructure) {
        const Arg& s = in[kStructure];
        const struct {
            const char* word;
            CedStructure structure;
        } kWords[] = {{"plane", CedStructure::kPlane},
                      {"line", CedStructure::kLine},
                      {"edge", CedStructure::kEdge}};
        // The class is tested before the text, so an input that is not char matches no word and
        // ends in badStructure.
        const auto* w = std::find_if(std::begin(kWords), std::end(kWords), [&](const auto& k) {
            return s.cls == gateway::ArgClass::Char && is_word(s.text, k.word);
        });
        if (w == std::end(kWords))
            return input_error("badStructure", kSlots[kStructure],
                               "must be 'plane', 'line' or 'edge'");
        structure = w->structure;
    }
    // Unit voxels unless a seventh input is given; spacing therefore cannot be passed without
    // structure.
    double spacing[3] = {1.0, 1.0, 1.0};
    if (call.nrhs > kSpacing)
        if (Error e = read_spacing(in[kSpacing], spacing)) return e;
    int threads = 1;
    if (Error e = gateway::thread_setting(&threads)) return e;
    // A call with no output requested (nlhs 0) also takes the cell form; 2 to 5 outputs, or more
    // than 6, are refused.
    const bool as_cell = call.nlhs <= 1;
    if (!as_cell && call.nlhs != 6)
        return fail("nargout",
                    "Ask for one output (a 1x6 cell array of the components) or for six: Dxx, "
                    "Dxy, Dxz, Dyy, Dyz, Dzz");

    // The out and interrupt members are filled in only after planning, so ced_field_plan must not
    // rely on them.
    CedFieldArgs args{};
    args.u = static_cast<const float*>(in[kU].data);
    args.dims = gateway::volume_dims(in[kU]);
    args.sigma = gateway::first_double(in[kSigma]);
    args.rho = gateway::first_double(in[kRho]);
    args.alpha = static_cast<float>(alpha);
    args.C = static_cast<float>(C);
    args.structure = structure;
    args.threads = threads;
    for (int i = 0; i < 3; ++i) args.spacing[i] = spacing[i];
    CedFieldPlan plan;
    // Both failures return here, while no output exists yet.
    switch (ced_field_plan(args, &plan)) {
        case CedFieldStatus::kOk:
            break;
        case CedFieldStatus::kScaleTooLarge:
            return fail("scaleTooLarge",
                        "Inputs sigma and rho are too large: 3*sigma and 3*rho must be below 2^24");
        case CedFieldStatus::kOutOfMemory:
            return fail("outOfMemory", "Not enough memory for the working volumes");
    }

    float* out[6] = {};
    if (Error e = gateway::create_outputs(call, 6, as_cell, args.dims, out,
                                          "Not enough memory for the outputs"))
        return e;
    // The initialiser goes by position: out[] follows the member order xx, xy, xz, yy, yz, zz.
    args.out = TensorFieldOut{out[0], out[1], out[2], out[3], out[4], out[5]};
    // The interrupt is given this local's address, so it must outlive ced_field_run; once it is
    // true, later loops of the call start nothing.
    bool stopped = false;
    args.interrupt = gateway::interrupt_of(call, &stopped);
    // An empty u still gets its outputs, but there is nothing to compute.
    if (voxel_count(args.dims) > 0) ced_field_run(args, plan);
    // A stopped run leaves the outputs partly filled, so it is reported as an error rather than as
    // a result.
    return stopped ? gateway::interrupted() : Error{};
}

}  // namespace

// A const at namespace scope is local to its source by default; the extern declaration in the
// header is what lets mex_entry.cpp link to it.
const gateway::Plugin kCedFieldPlugin{"tensor3_ced_field", kSlots, kInputs, &run};
