// What libmx and libmex of the test host share about the call in progress.
#ifndef TENSORSTEP_TESTHOST_HOST_STATE_H
#define TENSORSTEP_TESTHOST_HOST_STATE_H

#include <string>
#include <vector>

#include "testhost.h"

namespace testhost {

struct HostState {
    bool in_call = false;
    bool fail_next_create = false;
    std::vector<mxArray*> created;  // arrays the plug-in created during the call, not in a cell
    std::vector<char*> texts;       // from mxArrayToString, not yet given back with mxFree
};

HostState& host();
[[noreturn]] void host_abort(const char* what);

}  // namespace testhost

#endif
