// tensor3_ced_field through the built plug-in, as MATLAB calls it: which message each wrong input
// gets (and that nothing is created, nor any input changed), and what a good call hands back:
// the field of the computation, as one cell or as six arrays.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "ced_field_test_support.h"
#include "first_difference.h"
#include "input_snapshot.h"
#include "loader.h"
#include "testhost.h"
#include "thread_setting.h"

namespace ced_test {
namespace {

using testhost::Array;
using testhost::ClassId;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

testhost::MexFunction plugin() {
    return testhost::load_plugin("tensor3_ced_field");
}

// u (5x4x3, values in [0, 1)), sigma 1, rho 1.5, alpha 0.01, C 1e-3.
std::vector<Array> good_inputs() {
    // The extents and the seed 7 are repeated in expected(), which rebuilds this volume for the
    // reference. Change both together, or the plug-in's field is compared with that of another
    // volume.
    const Grid g{5, 4, 3};
    std::vector<Array> in;
    in.push_back(testhost::make_single({5, 4, 3}, random_volume(g, 7)));
    // The order of the pushes is the argument order: u at index 0, then sigma 1, rho 2, alpha 3
    // and C 4. The table of rejected calls replaces inputs by these indices, and what it appends
    // lands at index 5 (structure) and then 6 (spacing).
    for (double v : {1.0, 1.5, 0.01, 1e-3}) in.push_back(testhost::make_double_scalar(v));
    return in;
}

// The pointers are borrowed from the arrays in `in`, which must stay alive and unchanged while the
// result is in use.
std::vector<const mxArray*> handles(const std::vector<Array>& in) {
    std::vector<const mxArray*> h;
    for (const Array& a : in) h.push_back(a.get());
    return h;
}

// One row of the table of bad calls: `change` edits a fresh good_inputs() in place, then the
// plug-in is called with `nlhs` outputs. The error text is compared whole, and `mnemonic` is the
// last part of the identifier.
struct Rejected {
    const char* what;
    std::function<void(std::vector<Array>&)> change;
    int nlhs;
    const char* mnemonic;
    const char* message;
    const char* threads = nullptr;  // TENSORSTEP_NUM_THREADS for the call, when set
};

const char kCount[] =
    "5 to 7 inputs are required: u, sigma, rho, alpha, C and, optionally, structure and spacing";
const char kSigma[] = "Input sigma must be a real finite double scalar >= 0";
const char kRho[] = "Input rho must be a real finite double scalar >= 0";
const char kAlpha[] = "Input alpha must be a real double scalar in (0, 1]";
// The range is checked in single precision too: 1e-50 is positive as a double but rounds to 0 as a
// float, and 1e39 is finite as a double but above the largest float, about 3.4e38. Both get this
// message.
const char kC[] = "Input C must be a real finite double scalar > 0 (and within single range)";
const char kStructure[] = "Input structure must be 'plane', 'line' or 'edge'";
const char kSpacing[] = "Input spacing must be a real finite double vector of three values > 0";

// Stores the factory, not an array: kRejected is initialised before the tests start, and `make`
// runs only when a row's change is applied. The index is not checked, so `i` must be one of the
// five positions that good_inputs() fills.
auto put(size_t i, std::function<Array()> make) {
    return [i, make](std::vector<Array>& in) { in[i] = make(); };
}
auto scalar(size_t i, double v) {
    return put(i, [v] { return testhost::make_double_scalar(v); });
}
// Appends rather than replaces, so on the five good inputs the text becomes the sixth, the
// structure. Only the pointer is captured, so `text` must outlive the table, as a string literal
// does.
auto word(const char* text) {
    return [text](std::vector<Array>& in) { in.push_back(testhost::make_char(text)); };
}

// The structure word and then the spacing `h`.
auto spacing(std::vector<double> h) {
    return [h](std::vector<Array>& in) {
        // Inputs are positional, so a spacing needs a structure before it. The word is a valid
        // one, which leaves the spacing as the only thing to reject.
        in.push_back(testhost::make_char("plane"));
        in.push_back(testhost::make_double({1, static_cast<int64_t>(h.size())}, h));
    };
}

// Rows are independent, since each starts from new inputs. Most break one thing; those that break
// two pin down the order of the checks, and expect the message of the check that comes first. The
// last row does so for the thread setting, which is reported ahead of the wrong number of outputs.
const Rejected kRejected[] = {
    {"four inputs", [](std::vector<Array>& in) { in.pop_back(); }, 1, "nargin", kCount},
    {"eight inputs",
     [](std::vector<Array>& in) {
         // A valid word and a valid spacing bring the count to seven, the most allowed, so the
         // scalar after them is wrong only by being the eighth.
         in.push_back(testhost::make_char("plane"));
         in.push_back(testhost::make_double({1, 3}, {1.0, 1.0, 1.0}));
         in.push_back(testhost::make_double_scalar(1));
     },
     1, "nargin", kCount},
    {"double u",
     put(0,
         [] {
             return testhost::make_double({5, 4, 3});
         }),
     1, "notRealSingle", "Input u must be a real single-precision array"},
    {"complex u",
     put(0,
         [] {
             // The class is right here; the last argument asks for complex data, which is what
             // must be refused.
             return testhost::make(ClassId::Single, {5, 4, 3}, true);
         }),
     1, "notRealSingle", "Input u must be a real single-precision array"},
    {"four-dimensional u",
     put(0,
         [] {
             // The fourth extent has to be above 1: MATLAB drops trailing extents of 1, so 5x4x3x1
             // would count as three-dimensional.
             return testhost::make_single({5, 4, 3, 2});
         }),
     1, "not3D", "Input u must have at most three dimensions"},
    {"negative sigma", scalar(1, -0.5), 1, "badScale", kSigma},
    {"NaN sigma", scalar(1, kNaN), 1, "badScale", kSigma},
    {"infinite sigma", scalar(1, kInf), 1, "badScale", kSigma},
    {"single sigma", put(1, [] { return testhost::make_single_scalar(1.0f); }), 1, "badScale",
     kSigma},
    {"two sigmas",
     put(1,
         [] {
             // Both values would be valid alone, so only the number of elements is wrong.
             return testhost::make_double({1, 2}, {1.0, 2.0});
         }),
     1, "badScale", kSigma},
    {"sparse sigma",
     put(1,
         [] {
             // One double element of valid value: only the sparse storage sets it apart from a
             // good sigma.
             return testhost::make_sparse_double({1, 1}, {1.0});
         }),
     1, "badScale", kSigma},
    {"negative rho", scalar(2, -1.0), 1, "badScale", kRho},
    {"alpha 0", scalar(3, 0.0), 1, "badAlpha", kAlpha},
    {"alpha above 1", scalar(3, 1.5), 1, "badAlpha", kAlpha},
    {"NaN alpha", scalar(3, kNaN), 1, "badAlpha", kAlpha},
    {"C 0", scalar(4, 0.0), 1, "badC", kC},
    {"negative C", scalar(4, -1e-3), 1, "badC", kC},
    {"infinite C", scalar(4, kInf), 1, "badC", kC},
    {"C that is 0 in single precision", scalar(4, 1e-50), 1, "badC", kC},
    {"C beyond single range", scalar(4, 1e39), 1, "badC", kC},
    {"structure 'sheet'", word("sheet"), 1, "badStructure", kStructure},
    {"structure 'planes'", word("planes"), 1, "badStructure", kStructure},
    {"structure 'edges'", word("edges"), 1, "badStructure", kStructure},
    {"structure 'edg'", word("edg"), 1, "badStructure", kStructure},
    {"structure a number",
     [](std::vector<Array>& in) { in.push_back(testhost::make_double_scalar(1)); }, 1,
     "badStructure", kStructure},
    {"spacing with a zero", spacing({1, 0, 1}), 1, "badSpacing", kSpacing},
    {"negative spacing", spacing({1, 1, -2}), 1, "badSpacing", kSpacing},
    {"infinite spacing", spacing({kInf, 1, 1}), 1, "badSpacing", kSpacing},
    {"NaN spacing", spacing({1, kNaN, 1}), 1, "badSpacing", kSpacing},
    {"two spacings", spacing({1, 2}), 1, "badSpacing", kSpacing},
    {"four spacings", spacing({1, 2, 3, 4}), 1, "badSpacing", kSpacing},
    {"single spacing",
     [](std::vector<Array>& in) {
         in.push_back(testhost::make_char("plane"));
         in.push_back(testhost::make(ClassId::Single, {1, 3}, false));
     },
     1, "badSpacing", kSpacing},
    {"two outputs", [](std::vector<Array>&) {}, 2, "nargout",
     "Ask for one output (a 1x6 cell array of the components) or for six: Dxx, Dxy, Dxz, Dyy, "
     "Dyz, Dzz"},
    {"seven outputs", [](std::vector<Array>&) {}, 7, "nargout",
     "Ask for one output (a 1x6 cell array of the components) or for six: Dxx, Dxy, Dxz, Dyy, "
     "Dyz, Dzz"},
    {"sigma of 2^24 voxels", scalar(1, 6e6), 1, "scaleTooLarge",
     "Inputs sigma and rho are too large: 3*sigma and 3*rho must be below 2^24"},
    // The first failing check wins: u before the scales, the scales before the word.
    {"double u and negative sigma",
     [](std::vector<Array>& in) {
         in[0] = testhost::make_double({5, 4, 3});
         in[1] = testhost::make_double_scalar(-1);
     },
     1, "notRealSingle", "Input u must be a real single-precision array"},
    {"alpha 0 and a wrong word",
     [](std::vector<Array>& in) {
         in[3] = testhost::make_double_scalar(0);
         in.push_back(testhost::make_char("x"));
     },
     1, "badAlpha", kAlpha},
    {"double four-dimensional u",
     put(0,
         [] {
             // The single array of these extents gets not3D; as a double it must get
             // notRealSingle, so the class is checked before the number of dimensions.
             return testhost::make_double({5, 4, 3, 2});
         }),
     1, "notRealSingle", "Input u must be a real single-precision array"},
    {"a bad thread setting and two outputs", [](std::vector<Array>&) {}, 2, "threads",
     "TENSORSTEP_NUM_THREADS must be empty, a whole number of at least 1, or auto (it is \"0\")",
     "0"},
};

TEST(CedFieldGateway, EachWrongInputGetsItsMessageAndNothingIsCreated) {
    for (const Rejected& c : kRejected) {
        SCOPED_TRACE(c.what);
        std::vector<Array> in = good_inputs();
        c.change(in);
        // Taken after the row's change and before the call, so that a difference found afterwards
        // can only come from the call, not from the change.
        const std::vector<robustness::InputRecord> before =
            robustness::snapshot_inputs(handles(in));
        // The setting has to be in place during the call, so the scope object is a named variable
        // that lives to the end of this iteration. An unnamed temporary would be gone before the
        // plug-in runs.
        const test_support::ThreadSettingScope threads(
            c.threads ? test_support::ThreadSetting::of(c.threads) : test_support::ThreadSetting{});
        const testhost::CallResult r = testhost::call(plugin(), c.nlhs, handles(in));
        // These are EXPECT rather than ASSERT checks, so a failing row still reports all its
        // mismatches and the rows after it still run.
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, c.message);
        EXPECT_EQ(r.identifier, std::string("tensorstep:tensor3_ced_field:") + c.mnemonic);
        EXPECT_EQ(r.arrays_created, 0);
        EXPECT_EQ(robustness::changed_inputs(before), "");
    }
}

// The working volume of a u larger than any memory cannot be had: an error, before any
// output exists and before u is read. (The thread-sanitizer stage leaves out the tests of this
// name: its allocator ends the process on such a request rather than fail it.)
TEST(CedFieldGateway, ReportsMemoryItCannotGet) {
    std::vector<Array> in = good_inputs();
    // Rows of 2^31 - 1 values and a rho of 5e6 voxels (a radius of 1.5e7): the rings of rows
    // alone would take about 10^18 bytes.
    in[0] = testhost::make_unbacked_single({2147483647, 2147483647, 2});
    // 3 * 5e6 = 1.5e7 stays below the limit of 2^24 = 16777216, so the call gets past the scale
    // check and reaches the allocation. With 6e6, as in the table's sigma row, 1.8e7 would give
    // scaleTooLarge instead.
    in[2] = testhost::make_double_scalar(5e6);
    const testhost::CallResult r = testhost::call(plugin(), 1, handles(in));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "Not enough memory for the working volumes");
    EXPECT_EQ(r.identifier, "tensorstep:tensor3_ced_field:outOfMemory");
    EXPECT_EQ(r.arrays_created, 0);
}

// The field of the plain reference for the volume of good_inputs().
Field<float> expected(const Params& p) {
    const Grid g{5, 4, 3};
    return ced_reference::field_float(random_volume(g, 7), g, p);
}

// Copies the elements out, so the result does not depend on the array's lifetime. The cast checks
// nothing: `a` must hold real single data.
std::vector<float> values(const mxArray* a) {
    const float* p = static_cast<const float*>(testhost::data_of(a));
    return std::vector<float>(p, p + testhost::numel(a));
}

TEST(CedFieldGateway, OneCellOrSixArraysOfTheField) {
    // The word, and the scales where they differ from those of good_inputs(): the ends of
    // their ranges are accepted.
    const struct {
        // Null leaves the structure out, so the call has five inputs and must behave as plane. The
        // words in capitals and mixed case show that case is ignored.
        const char* word;
        Params p;
    } calls[] = {{nullptr, {1.0, 1.5, 0.01f, 1e-3f, CedStructure::kPlane}},
                 {"plane", {1.0, 1.5, 0.01f, 1e-3f, CedStructure::kPlane}},
                 {"LINE", {1.0, 1.5, 0.01f, 1e-3f, CedStructure::kLine}},
                 {"Line", {1.0, 1.5, 0.01f, 1e-3f, CedStructure::kLine}},
                 {"edge", {1.0, 1.5, 0.01f, 1e-3f, CedStructure::kEdge}},
                 {"EDGE", {1.0, 1.5, 0.01f, 1e-3f, CedStructure::kEdge}},
                 {nullptr, {1.0, 1.5, 1.0f, 1e-3f, CedStructure::kPlane}},
                 {"line", {0.0, 0.0, 0.01f, 1e-3f, CedStructure::kLine}}};
    for (const auto& w : calls) {
        SCOPED_TRACE(testing::Message() << (w.word ? w.word : "(default)") << " sigma " << w.p.sigma
                                        << " rho " << w.p.rho << " alpha " << w.p.alpha);
        std::vector<Array> in = good_inputs();
        in[1] = testhost::make_double_scalar(w.p.sigma);
        in[2] = testhost::make_double_scalar(w.p.rho);
        // Alpha comes from a float literal, and widening it to double is exact, so the plug-in and
        // the reference work from the same value. C is not replaced, so each row has to keep
        // 1e-3f, the single value of the 1e-3 in good_inputs().
        in[3] = testhost::make_double_scalar(w.p.alpha);
        if (w.word) in.push_back(testhost::make_char(w.word));
        const Field<float> want = expected(w.p);
        // MATLAB passes 0 when the caller assigns no output, yet a first result may still be
        // returned; it must be the same cell as for 1.
        for (int nlhs : {0, 1, 6}) {
            SCOPED_TRACE(nlhs);
            const testhost::CallResult r = testhost::call(plugin(), nlhs, handles(in));
            // Stops here on failure, because the slots read below hold results only after a good
            // call.
            ASSERT_TRUE(r.ok) << r.error;
            std::vector<const mxArray*> out;
            if (nlhs <= 1) {
                const mxArray* cell = r.slots[0].get();
                ASSERT_EQ(testhost::class_of(cell), ClassId::Cell);
                EXPECT_EQ(testhost::dims_of(cell), (std::vector<int64_t>{1, 6}));
                // The components are borrowed from the cell, which `r` keeps alive until the end
                // of this pass.
                for (size_t c = 0; c < 6; ++c) out.push_back(testhost::cell_at(cell, c));
            } else {
                for (const Array& s : r.slots) out.push_back(s.get());
            }
            // Must hold before the loop indexes `out`; for six outputs it also checks the number
            // of slots returned.
            ASSERT_EQ(out.size(), 6u);
            for (size_t c = 0; c < 6; ++c) {
                EXPECT_EQ(testhost::dims_of(out[c]), (std::vector<int64_t>{5, 4, 3}));
                // An empty string means no difference. The comparison is bit for bit, not within a
                // tolerance, so the plug-in has to reproduce the float reference exactly.
                EXPECT_EQ(first_difference(values(out[c]), want[c]), "") << kNames[c];
            }
        }
    }
}

// A 2-D u is a volume of one plane; zero extents give six empty volumes of those extents.
TEST(CedFieldGateway, PlanesAndEmptyVolumes) {
    const std::vector<std::vector<int64_t>> shapes = {{6, 5}, {7, 1}, {0, 4, 3}, {4, 0}, {0, 0}};
    for (const std::vector<int64_t>& d : shapes) {
        SCOPED_TRACE(testing::Message() << d.size() << " extents, first " << d[0]);
        std::vector<Array> in = good_inputs();
        in[0] = testhost::make_single(d);
        const testhost::CallResult r = testhost::call(plugin(), 6, handles(in));
        ASSERT_TRUE(r.ok) << r.error;
        std::vector<int64_t> want = d;
        // Pads missing extents with 1, so {6, 5} becomes {6, 5, 1} and {4, 0} becomes {4, 0, 1},
        // while {0, 4, 3} stays as it is. The output's extents are padded alike, so it may report
        // a single plane with two extents or three.
        want.resize(3, 1);
        for (const Array& s : r.slots) {
            std::vector<int64_t> got = testhost::dims_of(s.get());
            got.resize(3, 1);
            EXPECT_EQ(got, want);
        }
    }
}

}  // namespace
}  // namespace ced_test
