#include "native_gateway.h"

#include <octave/Cell.h>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "volume_memory.h"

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
        // A MEX file sees the real parts of a complex array side by side: so does the gateway.
        if (a.complex)
            hold.singles.push_back(real(v.float_complex_array_value()));
        else
            hold.singles.push_back(v.float_array_value());
        a.data = hold.singles.back().data();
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
    } else if (v.is_string()) {
        a.cls = gateway::ArgClass::Char;
        // A row of characters is text; a char matrix or N-D char array is no word.
        if (v.ndims() == 2 && v.rows() <= 1) {
            hold.texts.push_back(v.string_value());
            a.text = hold.texts.back();
        }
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

// The outputs the gateway created, kept as arrays until it has filled them: an octave_value
// made from a one-element array holds a scalar copy of it, so it is made only afterwards.
struct NativeOutputs {
    std::vector<FloatNDArray> arrays;
    bool as_cell = false;
};

// A new output volume whose elements are left unset: Octave's own array constructor sets every
// element to zero, a pass over the whole volume that is wasted, since the computation writes
// every element. The memory comes from the allocator Octave's arrays free theirs with, and the
// array takes it over.
FloatNDArray unset_volume(const dim_vector& dv) {
    std::allocator<float> allocator;
    const size_t count = static_cast<size_t>(dv.safe_numel());
    float* data = allocator.allocate(count);
    bool owned = false;
    try {
        const Array<float> owner(data, dv);
        owned = true;
        // Written once, start to end, by the computation's threads: 2 MiB pages where the
        // system offers them, for its 2 MiB-aligned interior.
        advise_huge_pages(data, count * sizeof(float));
        return FloatNDArray(owner);
    } catch (...) {
        // Until the array is made, the memory is still to be freed here.
        if (!owned) allocator.deallocate(data, count);
        throw;
    }
}

bool create_outputs(void* host, int count, bool as_cell, const VolumeDims& dims, float** data) {
    NativeOutputs& outputs = *static_cast<NativeOutputs*>(host);
    try {
        const dim_vector dv(dims.nx, dims.ny, dims.nz);
        outputs.arrays.reserve(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
            outputs.arrays.push_back(unset_volume(dv));
            data[i] = outputs.arrays.back().fortran_vec();
        }
    } catch (const std::bad_alloc&) {
        outputs.arrays.clear();
        return false;
    }
    outputs.as_cell = as_cell;
    return true;
}

// The filled outputs as the function's return values; each shares its array's data.
octave_value_list return_values(const NativeOutputs& outputs) {
    const int count = static_cast<int>(outputs.arrays.size());
    octave_value_list result;
    if (outputs.as_cell) {
        Cell cell(dim_vector(1, count));
        for (int i = 0; i < count; ++i) cell(i) = octave_value(outputs.arrays[i]);
        result(0) = octave_value(cell);
    } else {
        for (int i = 0; i < count; ++i) result(i) = octave_value(outputs.arrays[i]);
    }
    return result;
}

// Ctrl-C as Octave sees it. Asked on the calling thread between items of work: when a signal has
// been caught, Octave's own check handles it; what that check raises (an interrupt) is kept, to
// be raised again once the call has let go of everything it made.
struct OctaveInterrupt {
    std::exception_ptr raised;
};

bool octave_interrupt_asked(void* host) {
    OctaveInterrupt& state = *static_cast<OctaveInterrupt*>(host);
    if (!state.raised && octave_signal_caught) {
        try {
            octave_quit();
        } catch (...) {
            state.raised = std::current_exception();
        }
    }
    return state.raised != nullptr;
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
    NativeOutputs outputs;
    OctaveInterrupt interrupt;
    const gateway::Call call{nargout,
                             nrhs,
                             views.data(),
                             {&outputs, &create_outputs},
                             {&octave_interrupt_asked, &interrupt}};
    const gateway::Error e = plugin.run(call);
    // The work is abandoned: Octave's interrupt goes up, and the outputs and every copy made for
    // the views are freed as it leaves this frame.
    if (gateway::is_interrupted(e)) std::rethrow_exception(interrupt.raised);
    if (e) raise(plugin, e);
    return return_values(outputs);
}
