#include "mex_gateway.h"

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// A text read from an argument, given back to the host when the call's views go.
struct HostFree {
    void operator()(char* s) const { mxFree(s); }
};
using HostText = std::unique_ptr<char, HostFree>;

// The class is asked first, and the data pointer only of the numeric classes a gateway reads:
// a host may refuse it for anything else (a function handle, an object), and not gently.
gateway::ArgClass class_of(const mxArray* a) {
    if (mxIsSingle(a)) return gateway::ArgClass::Single;
    if (mxIsDouble(a)) return gateway::ArgClass::Double;
    if (mxIsChar(a)) return gateway::ArgClass::Char;
    return gateway::ArgClass::Other;
}

// The characters of a char row. The host's conversion ends at the first NUL, so a text whose
// conversion is shorter than its characters keeps that NUL in its view: a word is all of its
// characters, and 'plane' followed by a NUL is not 'plane'. A char matrix (more than one row,
// or more than two dimensions) is no text.
void read_text(const mxArray* a, gateway::Arg* v, HostText* hold) {
    if (mxGetNumberOfDimensions_700(a) != 2 || mxGetM(a) > 1) return;
    hold->reset(mxArrayToString(a));
    if (!*hold) return;
    const size_t length = std::strlen(hold->get());
    v->text = std::string_view(hold->get(), length < v->numel ? length + 1 : length);
}

gateway::Arg view_of(const mxArray* a, const gateway::Slot& slot, HostText* text) {
    gateway::Arg v;
    v.cls = class_of(a);
    v.complex = mxIsComplex(a);
    v.sparse = mxIsSparse(a);
    v.numel = mxGetNumberOfElements(a);
    if (slot.extents) {
        v.ndims = mxGetNumberOfDimensions_700(a);
        const int* ext = mxGetDimensions_700(a);
        for (int i = 0; i < 3 && i < v.ndims; ++i) v.extent[i] = ext[i];
    }
    if (v.cls == gateway::ArgClass::Single || v.cls == gateway::ArgClass::Double)
        v.data = mxGetData(a);
    else if (v.cls == gateway::ArgClass::Char)
        read_text(a, &v, text);
    return v;
}

struct MexOutputs {
    mxArray** plhs;
};

bool create_outputs(void* host, int count, bool as_cell, const VolumeDims& dims, float** data) {
    mxArray** plhs = static_cast<MexOutputs*>(host)->plhs;
    mxArray* cell = nullptr;
    if (as_cell) {
        cell = mxCreateCellMatrix_700(1, count);
        if (!cell) return false;
        plhs[0] = cell;
    }
    for (int i = 0; i < count; ++i) {
        mxArray* v = mxCreateNumericArray_700(3, reinterpret_cast<const int*>(&dims),
                                              mxSINGLE_CLASS, mxREAL);
        if (!v) return false;
        if (cell)
            mxSetCell_700(cell, i, v);
        else
            plhs[i] = v;
        data[i] = static_cast<float*>(mxGetData(v));
    }
    return true;
}

constexpr int kMaxSlots = 32;

}  // namespace

void run_mex_gateway(const gateway::Plugin& plugin, int nlhs, mxArray* plhs[], int nrhs,
                     const mxArray* prhs[]) {
    static_assert(sizeof(VolumeDims) == 3 * sizeof(int), "the _700 extents lists are int");
    // The failure, copied out of the gateway's strings, so that nothing owned is left when
    // mexErrMsgIdAndTxt ends the call: the texts are given back as the block ends.
    char identifier[96];
    char message[256];
    {
        gateway::Arg args[kMaxSlots];
        HostText texts[kMaxSlots];
        const int n = nrhs < plugin.nslots ? nrhs : plugin.nslots;
        for (int i = 0; i < n && i < kMaxSlots; ++i)
            args[i] = view_of(prhs[i], plugin.slots[i], &texts[i]);
        MexOutputs outputs{plhs};
        const gateway::Call call{nlhs, nrhs, args, {&outputs, &create_outputs}};
        const gateway::Error error = plugin.run(call);
        if (!error) return;
        std::snprintf(identifier, sizeof identifier, "tensorstep:%s:%s", plugin.name,
                      error.mnemonic);
        std::snprintf(message, sizeof message, "%s", error.message.c_str());
    }
    mexErrMsgIdAndTxt(identifier, "%s", message);
}
