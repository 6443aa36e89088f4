// Byte-exact record of a call's inputs, taken before the call and compared after it: a plug-in
// must leave class, complexity, extents and every data byte of every input as it found them.
#ifndef TENSORSTEP_TESTS_INPUT_SNAPSHOT_H
#define TENSORSTEP_TESTS_INPUT_SNAPSHOT_H

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "testhost.h"

namespace robustness {

struct InputRecord {
    const mxArray* array;
    testhost::ClassId cls;
    bool complex;
    std::vector<int64_t> dims;
    std::vector<unsigned char> bytes;
};

// One record per input position (an array passed twice is recorded twice); null inputs are
// skipped.
inline std::vector<InputRecord> snapshot_inputs(const std::vector<const mxArray*>& inputs) {
    std::vector<InputRecord> records;
    for (const mxArray* a : inputs) {
        if (!a) continue;
        InputRecord r{a, testhost::class_of(a), testhost::is_complex(a), testhost::dims_of(a), {}};
        const size_t n = testhost::numel(a) * testhost::element_size(r.cls);
        const auto* p = static_cast<const unsigned char*>(testhost::data_of(a));
        if (n > 0 && p) r.bytes.assign(p, p + n);
        records.push_back(std::move(r));
    }
    return records;
}

// Empty when every input is as recorded; otherwise what changed, for the failure message.
inline std::string changed_inputs(const std::vector<InputRecord>& records) {
    std::ostringstream why;
    for (size_t i = 0; i < records.size(); ++i) {
        const InputRecord& r = records[i];
        const mxArray* a = r.array;
        if (testhost::class_of(a) != r.cls) why << "input " << i + 1 << ": class changed; ";
        if (testhost::is_complex(a) != r.complex)
            why << "input " << i + 1 << ": complexity changed; ";
        if (testhost::dims_of(a) != r.dims) {
            why << "input " << i + 1 << ": extents changed; ";
            continue;
        }
        const auto* p = static_cast<const unsigned char*>(testhost::data_of(a));
        if (r.bytes.empty() || std::memcmp(p, r.bytes.data(), r.bytes.size()) == 0) continue;
        size_t first = 0;
        while (p[first] == r.bytes[first]) ++first;
        why << "input " << i + 1 << ": data changed from byte " << first << "; ";
    }
    return why.str();
}

}  // namespace robustness

#endif
