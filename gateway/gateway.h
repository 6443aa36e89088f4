// What the gateways of all plug-ins share, whatever the host.
//
// A gateway is a plain function of a Call: views of the inputs (class, complexity, sparsity,
// dimensions, element count, data), the number of outputs asked for, and the host's way of
// creating outputs. It runs its checks in order and returns the first failure as an Error
// (mnemonic and message) before it creates anything; otherwise it creates its outputs, fills
// them and returns no error. The host glue (platform/mex for MEX files, platform/octave for
// native Octave functions) builds the views, and raises a returned Error with the identifier
// tensorstep:<function>:<mnemonic>, so checks and messages are written once for every host.
#ifndef TENSORSTEP_GATEWAY_GATEWAY_H
#define TENSORSTEP_GATEWAY_GATEWAY_H

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "threads.h"
#include "volume_dims.h"

namespace gateway {

enum class ArgClass { Other, Double, Single, Char };

// One input as the gateway sees it. The host reads the extents only of the inputs whose slot
// asks for them (see Slot); for the others ndims is 0 and extent is {1, 1, 1}.
struct Arg {
    ArgClass cls = ArgClass::Other;
    bool complex = false;
    bool sparse = false;
    int ndims = 0;                  // as the host reports them: trailing singletons dropped
    int32_t extent[3] = {1, 1, 1};  // the first three extents, 1 where fewer are reported
    uint64_t numel = 0;
    const void* data = nullptr;  // the real part; may be null when numel is 0
    std::string_view text;       // the characters of a Char input
};

// A named input position: its name in messages, and whether the gateway reads its extents.
struct Slot {
    const char* name;
    bool extents;
};

// How the host makes outputs: `count` real single volumes with extents `dims`, all in slot 0 as
// one 1 x count cell array when as_cell, else in slots 0 .. count-1; their data in data[0 ..
// count-1]. Returns false when the host could not create them (a host frees whatever the
// failed call created).
struct Outputs {
    void* host;
    bool (*create)(void* host, int count, bool as_cell, const VolumeDims& dims, float** data);
};

struct Call {
    int nlhs;         // outputs asked for (0 when the caller takes none)
    int nrhs;         // inputs passed
    const Arg* args;  // views of the first min(nrhs, slots) inputs
    Outputs outputs;
    // How the host tells that the user has interrupted the call (asked and host; a MEX host has
    // no way to tell and leaves it empty). The gateway hands it to the computation.
    Interrupt interrupt = {};
};

// A failed check; no mnemonic means no failure.
struct Error {
    const char* mnemonic = nullptr;
    std::string message;
    explicit operator bool() const { return mnemonic != nullptr; }
};

// The computation stopped because the host said it was interrupted: no error text; the host
// frees the outputs and raises its own interrupt.
inline Error interrupted() {
    return Error{"interrupted", std::string()};
}
inline bool is_interrupted(const Error& e) {
    return e.mnemonic && std::string_view(e.mnemonic) == "interrupted";
}

// The call's interrupt as a computation takes it, its status written to *stopped.
inline Interrupt interrupt_of(const Call& call, bool* stopped) {
    return Interrupt{call.interrupt.asked, call.interrupt.host, stopped};
}

using Gateway = Error (*)(const Call&);

// A plug-in as its hosts see it.
struct Plugin {
    const char* name;  // the function name, the middle of every identifier
    const Slot* slots;
    int nslots;
    Gateway run;
};

inline Error fail(const char* mnemonic, std::string message) {
    return Error{mnemonic, std::move(message)};
}
// "Input NAME <must>", for a message about one named input.
inline Error input_error(const char* mnemonic, const Slot& slot, const char* must) {
    return fail(mnemonic, std::string("Input ") + slot.name + " " + must);
}

// The extents of a volume input: its first three, a missing one counting as 1.
inline VolumeDims volume_dims(const Arg& a) {
    return VolumeDims{a.extent[0], a.extent[1], a.extent[2]};
}

// A real single array.
inline bool is_real_single(const Arg& a) {
    return a.cls == ArgClass::Single && !a.complex;
}

// A real, full double with exactly one element.
inline bool is_real_double_scalar(const Arg& a) {
    return a.cls == ArgClass::Double && !a.complex && !a.sparse && a.numel == 1;
}

// The first element of a single or a double input with at least one element.
inline float first_single(const Arg& a) {
    return *static_cast<const float*>(a.data);
}
inline double first_double(const Arg& a) {
    return *static_cast<const double*>(a.data);
}

// Rejects a call that asks for more than `most` outputs, before any work.
inline Error at_most_outputs(const Call& call, int most, const char* message) {
    return call.nlhs > most ? fail("nargout", message) : Error{};
}

// The thread count this call may use, from TENSORSTEP_NUM_THREADS, or the error for a value that
// means none.
inline Error thread_setting(int* threads) {
    const char* value = std::getenv("TENSORSTEP_NUM_THREADS");
    if (parse_thread_setting(value, threads)) return Error{};
    std::string shown(value);
    if (shown.size() > 40) shown = shown.substr(0, 40) + "...";
    return fail(
        "threads",
        "TENSORSTEP_NUM_THREADS must be empty, a whole number of at least 1, or auto (it is \"" +
            shown + "\")");
}

// Creates the outputs, or the error `message` when the host cannot.
inline Error create_outputs(const Call& call, int count, bool as_cell, const VolumeDims& dims,
                            float** data, const char* message) {
    if (!call.outputs.create(call.outputs.host, count, as_cell, dims, data))
        return fail("outOfMemory", message);
    return Error{};
}

}  // namespace gateway

#endif
