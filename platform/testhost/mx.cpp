// libmx and the host side of the test host.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

#include "host_state.h"

// The record behind every mxArray pointer. count is the product of dims, and real and imag stay
// null when it is 0 at creation or the class holds no numbers. For sparse and unbacked arrays
// count exceeds what real has room for, so it does not bound reads there.
struct mxArray_tag {
    testhost::ClassId cls;
    bool complex;
    std::vector<int32_t> dims;
    size_t count;
    void* real;
    void* imag;
    bool sparse = false;
    std::vector<mxArray_tag*> cells;  // of a cell array, owned
};

namespace testhost {

// Built on first use and shared by the whole process, so call() and the MEX functions work on the
// same lists.
HostState& host() {
    static HostState state;
    return state;
}

void host_abort(const char* what) {
    std::fprintf(stderr, "test host: %s\n", what);
    std::abort();
}

namespace {

// Serves both create() and the MEX creation calls, so a failed allocation comes back as nullptr:
// create() aborts on it, while the MEX calls hand it to the plug-in.
mxArray* new_array(ClassId cls, const std::vector<int64_t>& requested, bool complex) {
    // Extents are normalised to two or more: {7} becomes {7, 1} and {5, 1, 1} becomes {5, 1}.
    std::vector<int32_t> dims;
    for (int64_t d : requested) {
        if (d > std::numeric_limits<int32_t>::max()) host_abort("extent beyond 32 bits");
        // A negative extent counts as 0, so {-3, 4} gives an empty 0-by-4 array.
        dims.push_back(d < 0 ? 0 : static_cast<int32_t>(d));
    }
    while (dims.size() < 2) dims.push_back(1);
    while (dims.size() > 2 && dims.back() == 1) dims.pop_back();
    // An element count beyond size_t is an allocation no host can make.
    size_t count = 1;
    for (int32_t d : dims)
        if (__builtin_mul_overflow(count, static_cast<size_t>(d), &count)) return nullptr;
    void* real = nullptr;
    void* imag = nullptr;
    if (!has_data(cls) && cls != ClassId::Cell)
        return new mxArray_tag{cls, false, std::move(dims), count, nullptr, nullptr, false, {}};
    // The vector starts with count null pointers, which are the empty cells.
    if (cls == ClassId::Cell)
        return new mxArray_tag{cls,     false,   std::move(dims), count,
                               nullptr, nullptr, false,           std::vector<mxArray*>(count)};
    // An empty array skips calloc and keeps a null data pointer, so null here does not mean
    // failure.
    if (count > 0) {
        real = std::calloc(count, element_size(cls));
        if (complex) imag = std::calloc(count, element_size(cls));
        // Either part may fail alone; free ignores the null one, so the part that did succeed is
        // not leaked.
        if (!real || (complex && !imag)) {
            std::free(real);
            std::free(imag);
            return nullptr;
        }
    }
    return new mxArray_tag{cls, complex, std::move(dims), count, real, imag, false, {}};
}

void check(const mxArray* a) {
    if (!a) host_abort("null array passed to a MEX call");
}

}  // namespace

size_t element_size(ClassId cls) {
    switch (cls) {
        case ClassId::Double:
        case ClassId::Int64:
        case ClassId::Uint64:
            return 8;
        case ClassId::Single:
        case ClassId::Int32:
        case ClassId::Uint32:
            return 4;
        case ClassId::Int16:
        case ClassId::Uint16:
        case ClassId::Char:
            return 2;
        case ClassId::Int8:
        case ClassId::Uint8:
        case ClassId::Logical:
            return 1;
        case ClassId::Cell:
            return sizeof(mxArray*);
        case ClassId::Struct:
        case ClassId::FunctionHandle:
        case ClassId::Object:
            return 0;
    }
    // Reached only by a value outside the enumeration, since the switch names each class.
    return 1;
}

bool has_data(ClassId cls) {
    return cls != ClassId::Cell && cls != ClassId::Struct && cls != ClassId::FunctionHandle &&
           cls != ClassId::Object;
}

int live_texts() {
    return static_cast<int>(host().texts.size());
}

// The array is not entered in HostState::created, so call() does not free it and the test stays
// its owner.
mxArray* create(ClassId cls, const std::vector<int64_t>& dims, bool complex) {
    mxArray* a = new_array(cls, dims, complex);
    if (!a) host_abort("out of memory");
    return a;
}

// Recurses through the cells, so freeing a cell array frees all it holds; empty cells end at the
// null test.
void destroy(mxArray* a) {
    if (!a) return;
    for (mxArray* c : a->cells) destroy(c);
    std::free(a->real);
    std::free(a->imag);
    delete a;
}

// The comma operator runs check first, so a null array aborts before it is dereferenced.
ClassId class_of(const mxArray* a) {
    return check(a), a->cls;
}
bool is_complex(const mxArray* a) {
    return check(a), a->complex;
}
bool is_sparse(const mxArray* a) {
    return check(a), a->sparse;
}
const mxArray* cell_at(const mxArray* a, size_t index) {
    check(a);
    if (a->cls != ClassId::Cell || index >= a->cells.size()) host_abort("cell_at: no such cell");
    return a->cells[index];
}
std::vector<int64_t> dims_of(const mxArray* a) {
    check(a);
    return std::vector<int64_t>(a->dims.begin(), a->dims.end());
}
size_t numel(const mxArray* a) {
    return check(a), a->count;
}
// Unlike mxGetData this accepts any class and gives null for one without numbers.
void* data_of(const mxArray* a) {
    return check(a), a->real;
}

Array& Array::operator=(Array&& o) noexcept {
    // Without this test a self-move would destroy the array and leave the handle empty.
    if (this != &o) {
        destroy(a_);
        a_ = o.a_;
        o.a_ = nullptr;
    }
    return *this;
}

Array make(ClassId cls, const std::vector<int64_t>& dims, bool complex) {
    return Array(create(cls, dims, complex));
}

Array make_single(const std::vector<int64_t>& dims, const std::vector<float>& values) {
    Array a = make(ClassId::Single, dims);
    // No values means the zeroed elements stay; otherwise the count must match exactly, so {2, 3}
    // takes 6 values.
    if (!values.empty()) {
        if (values.size() != numel(a.get())) host_abort("make_single: value count");
        std::memcpy(a.f32(), values.data(), values.size() * sizeof(float));
    }
    return a;
}

Array make_double(const std::vector<int64_t>& dims, const std::vector<double>& values) {
    Array a = make(ClassId::Double, dims);
    if (!values.empty()) {
        if (values.size() != numel(a.get())) host_abort("make_double: value count");
        std::memcpy(a.f64(), values.data(), values.size() * sizeof(double));
    }
    return a;
}

Array make_double_scalar(double value) {
    return make_double({1, 1}, {value});
}
Array make_single_scalar(float value) {
    return make_single({1, 1}, {value});
}

Array make_char(const std::string& text) {
    Array a = make(ClassId::Char, {1, static_cast<int64_t>(text.size())});
    // Two bytes a character, as the host stores them.
    auto* chars = static_cast<uint16_t*>(data_of(a.get()));
    // Going through unsigned char keeps a byte such as 0xE9 at 0x00E9; a signed char would widen
    // to 0xFFE9.
    for (size_t i = 0; i < text.size(); ++i) chars[i] = static_cast<unsigned char>(text[i]);
    return a;
}

Array make_sparse_double(const std::vector<int64_t>& dims, const std::vector<double>& nonzeros) {
    // Storage is allocated for the non-zeros alone, then the extents are overwritten: {4, 5} with
    // 3 non-zeros reports 20 elements over 3 stored doubles.
    Array a = make(ClassId::Double, {1, static_cast<int64_t>(nonzeros.size())});
    if (!nonzeros.empty()) std::memcpy(a.f64(), nonzeros.data(), nonzeros.size() * sizeof(double));
    mxArray* m = a.get();
    m->sparse = true;
    m->dims.clear();
    size_t count = 1;
    for (int64_t d : dims) {
        m->dims.push_back(static_cast<int32_t>(d));
        count *= static_cast<size_t>(d);
    }
    m->count = count;
    return a;
}

Array make_unbacked_single(const std::vector<int64_t>& dims) {
    // One real element backs the array, so its data pointer is not null, while {1000, 1000, 1000}
    // makes it report 10^9 elements.
    Array a = make_single({1, 1});
    mxArray* m = a.get();
    m->dims.clear();
    size_t count = 1;
    for (int64_t d : dims) {
        // The sign is tested before the cast to size_t, which would turn a negative extent into a
        // huge one.
        if (d < 0 || d > std::numeric_limits<int32_t>::max() ||
            __builtin_mul_overflow(count, static_cast<size_t>(d), &count))
            host_abort("make_unbacked_single: extents beyond what a host reports");
        m->dims.push_back(static_cast<int32_t>(d));
    }
    m->count = count;
    return a;
}

void fail_next_create() {
    // The first creation call to follow uses the flag up, whether for a cell matrix or a numeric
    // array; call() clears it at the end if none did.
    host().fail_next_create = true;
}

}  // namespace testhost

using testhost::ClassId;

extern "C" {

void* mxGetData(const mxArray* a) {
    testhost::check(a);
    // Stops on the class, not on a null pointer, because an empty numeric array legitimately
    // returns null.
    if (!testhost::has_data(a->cls)) testhost::host_abort("mxGetData of an array without numbers");
    return a->real;
}

const int* mxGetDimensions_700(const mxArray* a) {
    testhost::check(a);
    // Points into the array's own record, so it is valid only while the array lives.
    return a->dims.data();
}

int mxGetNumberOfDimensions_700(const mxArray* a) {
    testhost::check(a);
    return static_cast<int>(a->dims.size());
}

size_t mxGetNumberOfElements(const mxArray* a) {
    testhost::check(a);
    return a->count;
}

bool mxIsSingle(const mxArray* a) {
    return testhost::class_of(a) == ClassId::Single;
}
bool mxIsDouble(const mxArray* a) {
    return testhost::class_of(a) == ClassId::Double;
}
bool mxIsComplex(const mxArray* a) {
    return testhost::is_complex(a);
}
bool mxIsSparse(const mxArray* a) {
    return testhost::is_sparse(a);
}
bool mxIsChar(const mxArray* a) {
    return testhost::class_of(a) == ClassId::Char;
}

size_t mxGetM(const mxArray* a) {
    testhost::check(a);
    // Index 0 exists because new_array pads the extents to at least two.
    return static_cast<size_t>(a->dims[0]);
}

char* mxArrayToString(const mxArray* a) {
    testhost::HostState& h = testhost::host();
    if (!h.in_call) testhost::host_abort("mxArrayToString outside a call");
    if (testhost::class_of(a) != ClassId::Char) return nullptr;
    char* s = new char[a->count + 1];
    // Recorded so that mxFree can recognise the pointer and call() can tell at its end whether a
    // text is still out.
    h.texts.push_back(s);
    const auto* chars = static_cast<const uint16_t*>(a->real);
    // Keeps the low byte of each 16-bit character, which undoes the widening in make_char.
    for (size_t i = 0; i < a->count; ++i) s[i] = static_cast<char>(chars[i]);
    s[a->count] = '\0';
    return s;
}

void mxFree(void* memory) {
    if (!memory) return;
    std::vector<char*>& texts = testhost::host().texts;
    for (size_t i = 0; i < texts.size(); ++i)
        if (texts[i] == memory) {
            // Deletes through the stored char pointer, since the void pointer passed in has lost
            // the type delete[] needs, and drops the entry so the list holds only texts still out.
            delete[] texts[i];
            texts.erase(texts.begin() + static_cast<ptrdiff_t>(i));
            return;
        }
    testhost::host_abort("mxFree of memory the host did not hand out");
}

mxArray* mxCreateCellMatrix_700(int m, int n) {
    testhost::HostState& h = testhost::host();
    if (!h.in_call) testhost::host_abort("array created outside a call");
    // The flag is cleared before returning, so just one creation fails and later ones succeed.
    if (h.fail_next_create) {
        h.fail_next_create = false;
        return nullptr;
    }
    mxArray* a = testhost::new_array(ClassId::Cell, {m, n}, false);
    // Entering the array in created lets call() free it if the plug-in ends with an error or does
    // not return it.
    if (a) h.created.push_back(a);
    return a;
}

void mxSetCell_700(mxArray* cell, int index, mxArray* value) {
    testhost::HostState& h = testhost::host();
    testhost::check(cell);
    if (cell->cls != ClassId::Cell || index < 0 || static_cast<size_t>(index) >= cell->count)
        testhost::host_abort("mxSetCell_700: no such cell");
    // The cell owns the value from now on.
    bool found = false;
    // The value leaves created because call() would otherwise free it once by itself and again
    // through its cell.
    for (size_t i = 0; i < h.created.size(); ++i)
        if (h.created[i] == value) {
            h.created.erase(h.created.begin() + static_cast<ptrdiff_t>(i));
            found = true;
            break;
        }
    // An input, a null pointer or a value already placed in a cell is not in the list, so each of
    // these aborts; this keeps every stored array at a single owner.
    if (!found) testhost::host_abort("mxSetCell_700: value not created in this call");
    // Frees what the cell held before, so overwriting an element does not leak; for an empty cell
    // this does nothing.
    testhost::destroy(cell->cells[static_cast<size_t>(index)]);
    cell->cells[static_cast<size_t>(index)] = value;
}

mxArray* mxCreateNumericArray_700(int ndim, const int* dims, int class_id, int complexity) {
    testhost::HostState& h = testhost::host();
    if (!h.in_call) testhost::host_abort("array created outside a call");
    if (class_id != mxSINGLE_CLASS) testhost::host_abort("only single arrays are created");
    if (ndim < 0 || (ndim > 0 && !dims)) testhost::host_abort("bad extents list");
    if (h.fail_next_create) {
        h.fail_next_create = false;
        return nullptr;
    }
    // Widened to 64 bits as new_array expects. With ndim 0 the list is empty and the padding there
    // yields a 1-by-1 array.
    std::vector<int64_t> d(dims, dims + ndim);
    mxArray* a = testhost::new_array(ClassId::Single, d, complexity != mxREAL);
    if (a) h.created.push_back(a);
    return a;
}

}  // extern "C"
