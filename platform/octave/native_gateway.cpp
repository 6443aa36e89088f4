#include "native_gateway.h"

#include <octave/Cell.h>

#include <cstdint>
#include <limits>
#include <new>
#include <string>
#include <vector>

namespace {

// What the views point into, alive until the call returns. A scalar or a range has no array to
// point into, so its values are made into one here.
struct Holders {
    std::vector<FloatNDArray> singles;
    std::vector<NDArray> doubles;
    std::vector<ComplexNDArray> complex_doubles;
    std::vector<std::string> texts;
};

gateway::Error view_of(const octave_value& v, const gateway::Slot& slot, Holders& hold,
                       gateway::Arg* out) {
    gateway::Arg a;
    a.complex = v.iscomplex();
    a.sparse = v.issparse();
    a.numel = static_cast<uint64_t>(v.numel());
    if (v.is_single_type()) {
        a.cls = gateway::ArgClass::Single;
        if (!a.complex) {
            hold.singles.push_back(v.float_array_value());
            a.data = hold.singles.back().data();
        }
    } else if (v.is_double_type()) {
        a.cls = gateway::ArgClass::Double;
        // A sparse array is rejected before its data is read.
        if (a.sparse) {
        } else if (a.complex) {
            // The real part of element k lies at 2k: a double view of the first real part.
            hold.complex_doubles.push_back(v.complex_array_value());
            a.data = hold.complex_doubles.back().data();
        } else {
            hold.doubles.push_back(v.array_value());
            a.data = hold.doubles.back().data();
        }
    } else if (v.is_string() && v.rows() <= 1) {
        a.cls = gateway::ArgClass::Char;
        hold.texts.push_back(v.string_value());
        a.text = hold.texts.back();
    }
    if (slot.extents) {
        const dim_vector d = v.dims();
        a.ndims = d.ndims();
        for (int i = 0; i < a.ndims; ++i)
            if (d(i) > std::numeric_limits<int32_t>::max())
                return gateway::fail("extentTooLarge",
                                     "Array extent too large: each extent must be below 2^31");
        for (int i = 0; i < 3 && i < a.ndims; ++i) a.extent[i] = static_cast<int32_t>(d(i));
    }
    *out = a;
    return gateway::Error{};
}

struct NativeOutputs {
    octave_value_list* result;
};

bool create_outputs(void* host, int count, bool as_cell, const VolumeDims& dims, float** data) {
    octave_value_list& result = *static_cast<NativeOutputs*>(host)->result;
    try {
        const dim_vector dv(dims.nx, dims.ny, dims.nz);
        Cell cell(as_cell ? dim_vector(1, count) : dim_vector(0, 0));
        for (int i = 0; i < count; ++i) {
            // Octave leaves the elements of a new float array unset; the computation writes
            // every one.
            FloatNDArray a(dv);
            data[i] = a.fortran_vec();
            if (as_cell)
                cell(i) = octave_value(a);
            else
                result(i) = octave_value(a);
        }
        if (as_cell) result(0) = octave_value(cell);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

[[noreturn]] void raise(const gateway::Plugin& plugin, const gateway::Error& e) {
    const std::string id = std::string("tensorstep:") + plugin.name + ":" + e.mnemonic;
    error_with_id(id.c_str(), "%s: %s", plugin.name, e.message.c_str());
}

}  // namespace

octave_value_list run_native_gateway(const gateway::Plugin& plugin, const octave_value_list& args,
                                     int nargout) {
    const int nrhs = args.length();
    const int n = nrhs < plugin.nslots ? nrhs : plugin.nslots;
    Holders hold;
    // Views point into `hold`: reserve so that no vector moves its arrays or strings.
    hold.singles.reserve(static_cast<size_t>(n));
    hold.doubles.reserve(static_cast<size_t>(n));
    hold.complex_doubles.reserve(static_cast<size_t>(n));
    hold.texts.reserve(static_cast<size_t>(n));
    std::vector<gateway::Arg> views(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        if (gateway::Error e = view_of(args(i), plugin.slots[i], hold, &views[i])) raise(plugin, e);
    octave_value_list result;
    NativeOutputs outputs{&result};
    const gateway::Call call{nargout, nrhs, views.data(), {&outputs, &create_outputs}};
    const gateway::Error e = plugin.run(call);
    if (e) raise(plugin, e);
    return result;
}
