// The description of one call of a plug-in, before any array exists: for each input its class,
// complexity and extents (or the array of an earlier position passed again), the number of
// outputs asked for, whether the host fails to create the output, and TENSORSTEP_NUM_THREADS.
// The robustness tests and the fuzzer write their calls this way and run them through
// run_plan, which also checks that the call left every input as it was.
#ifndef TENSORSTEP_TESTS_CALL_PLAN_H
#define TENSORSTEP_TESTS_CALL_PLAN_H

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "input_snapshot.h"
#include "testhost.h"
#include "thread_setting.h"

namespace test_support {

struct ArrayPlan {
    testhost::ClassId cls = testhost::ClassId::Single;
    bool complex = false;
    std::vector<int64_t> dims;
    int same_as = -1;  // >= 0: the array of that earlier position, passed again
    int fill = 0;      // how the filling function of the test fills it
};

struct CallPlan {
    std::vector<ArrayPlan> inputs;
    int nlhs = 1;
    bool fail_create = false;  // the host cannot create the output
    ThreadSetting threads;
};

inline const char* class_name(testhost::ClassId c) {
    static const char* const names[] = {
        "double", "single", "int8",    "uint8", "int16", "uint16", "int32",           "uint32",
        "int64",  "uint64", "logical", "char",  "cell",  "struct", "function handle", "object"};
    return names[static_cast<int>(c)];
}

// One line for the counts and one per input, for failure messages.
inline std::string describe(const CallPlan& call) {
    std::ostringstream s;
    s << "nlhs=" << call.nlhs << " nrhs=" << call.inputs.size()
      << (call.fail_create ? " (output creation fails)" : "") << " TENSORSTEP_NUM_THREADS "
      << call.threads.describe() << "\n";
    for (size_t i = 0; i < call.inputs.size(); ++i) {
        const ArrayPlan& a = call.inputs[i];
        s << "  input " << i + 1 << ": ";
        if (a.same_as >= 0) {
            s << "same array as input " << a.same_as + 1 << "\n";
            continue;
        }
        s << class_name(a.cls) << (a.complex ? " complex" : "") << " [";
        for (size_t k = 0; k < a.dims.size(); ++k) s << (k ? "x" : "") << a.dims[k];
        s << "] fill " << a.fill << "\n";
    }
    return s.str();
}

// The arrays of a plan: those made for it, and the input list with repeated arrays in place.
struct PlannedInputs {
    std::vector<testhost::Array> owned;
    std::vector<const mxArray*> inputs;
};

// Makes the arrays of a plan (zeroed) and has fill(position, plan, array) fill each one.
template <class Fill>
PlannedInputs make_inputs(const CallPlan& call, Fill&& fill) {
    PlannedInputs made;
    for (size_t i = 0; i < call.inputs.size(); ++i) {
        const ArrayPlan& a = call.inputs[i];
        if (a.same_as >= 0) {
            made.inputs.push_back(made.inputs[static_cast<size_t>(a.same_as)]);
            continue;
        }
        made.owned.push_back(testhost::make(a.cls, a.dims, a.complex));
        fill(i, a, made.owned.back());
        made.inputs.push_back(made.owned.back().get());
    }
    return made;
}

struct PlanResult {
    testhost::CallResult result;
    std::string changed_inputs;  // empty when every input is as it was before the call
};

// Calls `fn` as the plan says, on inputs made for it.
inline PlanResult run_plan(testhost::MexFunction fn, const CallPlan& call,
                           const std::vector<const mxArray*>& inputs) {
    const std::vector<robustness::InputRecord> before = robustness::snapshot_inputs(inputs);
    PlanResult out;
    {
        const ThreadSettingScope threads(call.threads);
        if (call.fail_create) testhost::fail_next_create();
        out.result = testhost::call(fn, call.nlhs, inputs);
    }
    out.changed_inputs = robustness::changed_inputs(before);
    return out;
}

}  // namespace test_support

#endif
