// A small stand-in for the MATLAB host, for C++ tests and benchmarks.
//
// It implements the MEX calls of platform/mex_api.h over a plain array record and calls a
// plug-in's mexFunction the way MATLAB does: output slots (at least one), input list, counts.
// Like MATLAB it keeps extents as 32-bit integers, drops trailing singleton extents beyond the
// second, and ends the call when mexErrMsgIdAndTxt is called: the identifier and message come
// back to the test and every array the call created is freed.
//
// It is stricter than a host where a host is dangerous or forgiving: the data pointer of an
// array that holds no numbers (a cell, a struct, a function handle, an object) is refused by
// aborting the process, as Octave does, and a text from mxArrayToString that the call has not
// given back with mxFree by the time it ends aborts it too.
#ifndef TENSORSTEP_TESTHOST_H
#define TENSORSTEP_TESTHOST_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "mex_api.h"

namespace testhost {

enum class ClassId {
    Double,
    Single,
    Int8,
    Uint8,
    Int16,
    Uint16,
    Int32,
    Uint32,
    Int64,
    Uint64,
    Logical,
    Char,
    Cell,
    // Arrays that hold no numbers and whose data a plug-in must never ask for; they are made
    // with no data.
    Struct,
    FunctionHandle,
    Object,
};

// A class whose arrays have data a plug-in may ask for: the numeric classes, logical and char.
bool has_data(ClassId cls);

size_t element_size(ClassId cls);

// Arrays made by a test belong to the test; free them with destroy() (or hold them in an Array).
// Elements start zeroed.
mxArray* create(ClassId cls, const std::vector<int64_t>& dims, bool complex = false);
void destroy(mxArray* array);

ClassId class_of(const mxArray* array);
bool is_complex(const mxArray* array);
bool is_sparse(const mxArray* array);
// Element `index` of a cell array (nullptr for an empty cell).
const mxArray* cell_at(const mxArray* array, size_t index);
// Extents as the host keeps them, trailing singletons beyond the second dropped.
std::vector<int64_t> dims_of(const mxArray* array);
size_t numel(const mxArray* array);
void* data_of(const mxArray* array);

// Owning handle for a test's array.
class Array {
  public:
    Array() = default;
    explicit Array(mxArray* a) : a_(a) {}
    Array(const Array&) = delete;
    Array& operator=(const Array&) = delete;
    Array(Array&& o) noexcept : a_(o.a_) { o.a_ = nullptr; }
    Array& operator=(Array&& o) noexcept;
    ~Array() { destroy(a_); }
    mxArray* get() const { return a_; }
    float* f32() const { return static_cast<float*>(data_of(a_)); }
    double* f64() const { return static_cast<double*>(data_of(a_)); }

  private:
    mxArray* a_ = nullptr;
};

Array make(ClassId cls, const std::vector<int64_t>& dims, bool complex = false);
Array make_single(const std::vector<int64_t>& dims, const std::vector<float>& values = {});
Array make_double(const std::vector<int64_t>& dims, const std::vector<double>& values = {});
Array make_double_scalar(double value);
Array make_single_scalar(float value);
// A char row vector holding `text`.
Array make_char(const std::string& text);
// A sparse double matrix of extents dims whose stored non-zeros are `nonzeros`, in storage
// order: its data holds those alone, as a host's sparse array does.
Array make_sparse_double(const std::vector<int64_t>& dims, const std::vector<double>& nonzeros);
// A single array of extents dims whose data has room for one element alone: it stands for an
// input larger than any memory, for a call that must fail before it reads the input's data.
Array make_unbacked_single(const std::vector<int64_t>& dims);

using MexFunction = void (*)(int, mxArray*[], int, const mxArray*[]);

struct CallResult {
    bool ok = false;           // false when the call ended through mexErrMsgIdAndTxt
    std::string error;         // the message of the error
    std::string identifier;    // and its identifier
    std::vector<Array> slots;  // the output slots, max(nlhs, 1) of them; empty ones hold nullptr
    int arrays_created = 0;    // arrays the plug-in created during the call, kept or not
};

CallResult call(MexFunction fn, int nlhs, const std::vector<const mxArray*>& inputs);

// Texts from mxArrayToString not yet given back with mxFree (0 outside a call: a call that ends
// with texts still out aborts).
int live_texts();

// Makes the next mxCreateNumericArray_700 of the current or next call return nullptr, as a host
// out of memory would.
void fail_next_create();

// Thrown by mexErrMsgIdAndTxt and caught by call().
struct MexError {
    std::string message;
    std::string identifier;
};

}  // namespace testhost

#endif
