// libmex of the test host: an error ends the call and carries the message back to call().
#include <cstdarg>
#include <cstdio>

#include "host_state.h"

namespace testhost {

CallResult call(MexFunction fn, int nlhs, const std::vector<const mxArray*>& inputs) {
    HostState& h = host();
    if (h.in_call) host_abort("nested call");
    h.in_call = true;
    h.created.clear();
    std::vector<mxArray*> slots(static_cast<size_t>(nlhs < 1 ? 1 : nlhs), nullptr);
    std::vector<const mxArray*> args(inputs);
    CallResult result;
    try {
        fn(nlhs, slots.data(), static_cast<int>(args.size()), args.empty() ? nullptr : args.data());
        result.ok = true;
    } catch (const MexError& e) {
        result.error = e.message;
        result.identifier = e.identifier;
    }
    result.arrays_created = static_cast<int>(h.created.size());
    // The host keeps what the slots hold on success and frees everything else the call made.
    for (mxArray* a : h.created) {
        bool kept = false;
        if (result.ok)
            for (mxArray* s : slots) kept = kept || s == a;
        if (!kept) destroy(a);
    }
    for (mxArray* s : slots) {
        bool made_here = false;
        for (mxArray* a : h.created) made_here = made_here || s == a;
        if (s && !made_here) host_abort("an output slot holds an array the call did not create");
        result.slots.emplace_back(result.ok ? s : nullptr);
    }
    h.created.clear();
    if (!h.texts.empty()) host_abort("a text from mxArrayToString was not given back with mxFree");
    h.fail_next_create = false;
    h.in_call = false;
    return result;
}

}  // namespace testhost

extern "C" void mexErrMsgIdAndTxt(const char* id, const char* format, ...) {
    char message[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format ? format : "", args);
    va_end(args);
    throw testhost::MexError{message, id ? id : ""};
}
