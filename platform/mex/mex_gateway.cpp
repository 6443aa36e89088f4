#include "mex_gateway.h"

#include <cstdio>

namespace {

gateway::ArgClass class_of(const mxArray* a) {
    if (mxIsSingle(a)) return gateway::ArgClass::Single;
    if (mxIsDouble(a)) return gateway::ArgClass::Double;
    if (mxIsChar(a)) return gateway::ArgClass::Char;
    return gateway::ArgClass::Other;
}

gateway::Arg view_of(const mxArray* a, const gateway::Slot& slot) {
    gateway::Arg v;
    v.cls = class_of(a);
    v.complex = mxIsComplex(a);
    v.sparse = mxIsSparse(a);
    v.numel = mxGetNumberOfElements(a);
    v.data = mxGetData(a);
    if (slot.extents) {
        v.ndims = mxGetNumberOfDimensions_700(a);
        const int* ext = mxGetDimensions_700(a);
        for (int i = 0; i < 3 && i < v.ndims; ++i) v.extent[i] = ext[i];
    }
    if (v.cls == gateway::ArgClass::Char) {
        // Freed by the host when the call ends.
        if (const char* s = mxArrayToString(a)) v.text = s;
    }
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
    // mexErrMsgIdAndTxt ends the call.
    char identifier[96];
    char message[256];
    {
        gateway::Arg args[kMaxSlots];
        const int n = nrhs < plugin.nslots ? nrhs : plugin.nslots;
        for (int i = 0; i < n && i < kMaxSlots; ++i) args[i] = view_of(prhs[i], plugin.slots[i]);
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
