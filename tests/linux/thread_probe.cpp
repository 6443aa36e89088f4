// Test fixture, not a shipped plug-in: a mexFunction that does what the C++ runtime needs the C
// library for once a plug-in uses threads. It starts and joins a thread, runs a once-call,
// throws and catches an exception (the unwinder finds the plug-in's unwind table), and returns
// a 1x1 single holding the thread's result, 1 + 2 + ... + 100 = 5050.
#include <mutex>
#include <stdexcept>
#include <thread>

#include "mex_api.h"

namespace {

[[gnu::noinline]] void fail(int n) {
    if (n > 0) {
        throw std::runtime_error("probe");
    }
}

}  // namespace

void mexFunction(int, mxArray* plhs[], int, const mxArray*[]) {
    float sum = 0.0f;
    std::thread worker([&sum] {
        for (int i = 1; i <= 100; ++i) {
            sum += static_cast<float>(i);
        }
    });
    worker.join();

    std::once_flag once;
    std::call_once(once, [&sum] { sum += 0.0f; });

    bool caught = false;
    try {
        fail(1);
    } catch (const std::runtime_error&) {
        caught = true;
    }

    const int dims[2] = {1, 1};
    plhs[0] = mxCreateNumericArray_700(2, dims, mxSINGLE_CLASS, mxREAL);
    if (!plhs[0]) {
        mexErrMsgIdAndTxt("tensorstep:thread_probe:outOfMemory",
                          "Could not create the output array");
    }
    *static_cast<float*>(mxGetData(plhs[0])) = caught ? sum : -1.0f;
}
