// The gateway of both stencil plug-ins, through the built plug-ins: which message wins when
// inputs are wrong, that a failed call creates nothing, and what a good call hands back. What
// every plug-in's gateway shares (output counts, failed output creation, inputs left as they
// were, the thread setting) is tested over all plug-ins in tests/plugins.
#include <functional>
#include <string>

#include "plugin_support.h"

namespace stencil_test {
namespace {

using testhost::Array;
using testhost::ClassId;

// The mnemonic of the error's identifier (tensorstep:<plug-in>:<mnemonic>) and its message.
struct Expected {
    std::string mnemonic;
    std::string message;
};
// The constants stand in the order in which the checks must win: count, class of u and the tensor,
// class of dt, empty dt, sparse dt, dimensions of u, then matching extents. A change to the
// gateway that reorders its checks breaks the cases below that have more than one fault.
const Expected kCount{"nargin", "8 input variables are required."};
const Expected kSingle{"notSingle", "Inputs u,Dxx,Dxy,Dxz,Dyy,Dyz and Dzz must be single"};
const Expected kDouble{"dtNotDouble", "Input dt must be double"};
const Expected kEmpty{"dtEmpty", "Input dt must not be empty"};
const Expected kSparse{"dtSparse", "Input dt must not be sparse"};
const Expected k3D{"not3D", "Image must be 3D"};
// All size mismatches share one mnemonic, so only the message tells which component was wrong.
Expected size_of_u(const std::string& name) {
    return {"sizeMismatch", "Input " + name + " must have the size of u"};
}

// Indexed by position in the call. dt, input 7, has no entry because its errors have messages of
// their own.
const char* const kNames[7] = {"u", "Dxx", "Dxy", "Dxz", "Dyy", "Dyz", "Dzz"};

struct ErrorCase {
    std::string what;
    std::function<void(std::vector<Array>&)> change;  // applied to eight good 4x3x2 inputs
    Expected expected;
};

// The helpers return closures that run later, once this function has returned, so they capture
// their arguments by value.
std::vector<ErrorCase> error_cases() {
    // Drops inputs from the end: keep(7) removes dt and leaves u and the six components.
    const auto keep = [](size_t n) { return [n](std::vector<Array>& a) { a.resize(n); }; };
    // Holds a maker, not an array, so each application of the case builds a fresh input.
    const auto put = [](size_t i, std::function<Array()> make) {
        return [i, make](std::vector<Array>& a) { a[i] = make(); };
    };
    // Applies f, then g. After keep(7) only indexes 0 to 6 may be replaced, since put does not
    // grow the vector.
    const auto both = [](std::function<void(std::vector<Array>&)> f,
                         std::function<void(std::vector<Array>&)> g) {
        return [f, g](std::vector<Array>& a) { f(a), g(a); };
    };
    const auto single = [](std::vector<int64_t> d) {
        return [d] { return testhost::make_single(d); };
    };
    const auto dbl = [](std::vector<int64_t> d) {
        return [d] { return testhost::make_double(d); };
    };
    const auto of = [](ClassId c, std::vector<int64_t> d) {
        return [c, d] { return testhost::make(c, d); };
    };

    // Cases with several faults pin the order of the checks. With dt single and u 4x3, for
    // example, the message about dt must come back, not the one about dimensions.
    std::vector<ErrorCase> cases = {
        {"no inputs", keep(0), kCount},
        {"seven inputs", keep(7), kCount},
        {"seven inputs, u double", both(keep(7), put(0, dbl({4, 3, 2}))), kCount},
        {"Dxy int32", put(2, of(ClassId::Int32, {4, 3, 2})), kSingle},
        {"Dzz double and dt single", both(put(6, dbl({4, 3, 2})), put(7, single({1, 1}))), kSingle},
        {"u two-dimensional double", put(0, dbl({4, 3})), kSingle},
        {"u complex double, dt empty",
         both(put(0,
                  [] {
                      // The last argument makes u complex, so this call has three faults: class,
                      // complexity and the empty dt. The class message must win.
                      return testhost::make(ClassId::Double, {4, 3, 2}, true);
                  }),
              put(7, dbl({0, 0}))),
         kSingle},
        {"dt single", put(7, single({1, 1})), kDouble},
        {"dt int32", put(7, of(ClassId::Int32, {1, 1})), kDouble},
        {"dt single and u two-dimensional", both(put(7, single({1, 1})), put(0, single({4, 3}))),
         kDouble},
        {"dt empty", put(7, dbl({0, 0})), kEmpty},
        {"dt 1x0 and u two-dimensional", both(put(7, dbl({1, 0})), put(0, single({4, 3}))), kEmpty},
        {"u two-dimensional", put(0, single({4, 3})), k3D},
        {"u 4x3x1, reported as two-dimensional", put(0, single({4, 3, 1})), k3D},
        {"u four-dimensional", put(0, single({4, 3, 2, 2})), k3D},
        {"u two-dimensional and Dxx of other extents",
         both(put(0, single({4, 3})), put(1, single({5, 5, 5}))), k3D},
        {"Dyz two-dimensional", put(5, single({4, 3})), size_of_u("Dyz")},
        {"Dxy with as many elements in another shape", put(2, single({3, 4, 2})), size_of_u("Dxy")},
        {"Dzz four-dimensional", put(6, single({4, 3, 2, 2})), size_of_u("Dzz")},
        {"Dxz and Dxx of other extents", both(put(3, single({4, 3, 3})), put(1, single({4, 3, 3}))),
         size_of_u("Dxx")},
        // A sparse array's data holds its non-zeros only: dt(1) = 0 here, the data 0.5.
        {"dt sparse [0 0.5]",
         put(7,
             [] {
                 return testhost::make_sparse_double({1, 2}, {0.5});
             }),
         kSparse},
        {"dt sparse and u two-dimensional",
         both(put(7,
                  [] {
                      // The one stored value is dt(1) itself here, yet the sparse dt must still be
                      // refused, and before u is found to be two-dimensional.
                      return testhost::make_sparse_double({1, 1}, {0.5});
                  }),
              put(0, single({4, 3}))),
         kSparse},
        {"dt sparse empty",
         put(7,
             [] {
                 // Both empty and sparse: the empty check comes first.
                 return testhost::make_sparse_double({0, 0}, {});
             }),
         kEmpty},
    };
    for (size_t i = 0; i < 7; ++i)
        cases.push_back({std::string(kNames[i]) + " double", put(i, dbl({4, 3, 2})), kSingle});
    // Starts at 1 because u sets the size the others are held to. A 4x3x3 u is a valid volume, and
    // the mismatch would be reported for Dxx instead.
    for (size_t i = 1; i < 7; ++i)
        cases.push_back(
            {std::string(kNames[i]) + " 4x3x3", put(i, single({4, 3, 3})), size_of_u(kNames[i])});
    return cases;
}

class StencilGateway : public testing::TestWithParam<Plugin> {
  protected:
    testhost::MexFunction fn() const { return testhost::load_plugin(GetParam().name); }
};

TEST_P(StencilGateway, FirstFailingCheckWinsAndNothingIsCreated) {
    // The extents must stay 4x3x2: the cases rely on them, such as the 3x4x2 Dxy, which has the
    // same 24 elements in another shape.
    const Volumes good = random_volumes(4, 3, 2, 1, 0.0);
    for (const ErrorCase& c : error_cases()) {
        SCOPED_TRACE(c.what);
        // Built anew for each case, because the change replaces or removes elements of the vector.
        std::vector<Array> in = host_inputs(good, 0.1);
        c.change(in);
        const testhost::CallResult r = testhost::call(fn(), 1, handles(in));
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, c.expected.message);
        EXPECT_EQ(r.identifier,
                  std::string("tensorstep:") + GetParam().name + ":" + c.expected.mnemonic);
        EXPECT_EQ(r.arrays_created, 0);
    }
}

TEST_P(StencilGateway, NinthInputAndLaterElementsOfDtAreIgnored) {
    const Volumes v = random_volumes(5, 4, 3, 5, 0.0);
    const std::vector<float> want = reference_step(GetParam().scheme, v, 0.25f);
    std::vector<Array> in = host_inputs(v, 0.25);
    // Only the first element equals the step given to the reference; using 4.0 or -1.0 would give
    // another result.
    in[7] = testhost::make_double({1, 3}, {0.25, 4.0, -1.0});
    in.push_back(testhost::make(ClassId::Char, {1, 5}));
    const testhost::CallResult r = testhost::call(fn(), 1, handles(in));
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(first_difference(values(r), want), "");
}

TEST_P(StencilGateway, ZeroExtentGivesAnEmptyOutputOfTheSameExtents) {
    // A zero in the last place still leaves three dimensions, unlike a trailing 1, so none of
    // these is turned away as not 3D.
    for (const std::vector<int64_t>& d :
         {std::vector<int64_t>{0, 3, 2}, {3, 0, 2}, {3, 2, 0}, {0, 0, 0}}) {
        SCOPED_TRACE(testing::Message() << d[0] << "x" << d[1] << "x" << d[2]);
        std::vector<Array> in;
        for (int i = 0; i < 7; ++i) in.push_back(testhost::make_single(d));
        in.push_back(testhost::make_double_scalar(0.1));
        const testhost::CallResult r = testhost::call(fn(), 1, handles(in));
        // Must stop the test on failure, since the lines below read the output in slot 0.
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(testhost::dims_of(r.slots[0].get()), d);
        EXPECT_EQ(testhost::numel(r.slots[0].get()), 0u);
    }
}

// Extents of 1 and 2 make clamped neighbours coincide with the voxel itself.
TEST_P(StencilGateway, ExtentsOfOneAndTwoMatchTheReference) {
    // No entry has nz = 1: the host reports such an array as two-dimensional, and the gateway
    // rejects it.
    const int32_t dims[][3] = {{1, 3, 3}, {2, 3, 3}, {3, 1, 3}, {3, 2, 3}, {3, 3, 2},
                               {1, 1, 2}, {2, 2, 2}, {1, 2, 5}, {2, 1, 4}};
    uint32_t seed = 10;
    for (const auto& d : dims) {
        SCOPED_TRACE(testing::Message() << d[0] << "x" << d[1] << "x" << d[2]);
        const Volumes v = random_volumes(d[0], d[1], d[2], ++seed, 0.0);
        const testhost::CallResult r = call_plugin(GetParam(), v, 0.7);
        ASSERT_TRUE(r.ok) << r.error;
        // The plug-in receives the double 0.7 and the reference the single 0.7f; the two agree
        // because the step is rounded to single before use.
        EXPECT_EQ(first_difference(values(r), reference_step(GetParam().scheme, v, 0.7f)), "");
    }
}

TEST_P(StencilGateway, RandomVolumeMatchesTheReference) {
    struct Case {
        int32_t nx, ny, nz;
        double dt, special;
    };
    // The step of -2.5 must be accepted like the others: the gateway puts no condition on the sign
    // of dt.
    const Case cases[] = {{37, 11, 6, 0.37, 0.0}, {19, 8, 5, 0.1, 0.1}, {9, 9, 9, -2.5, 0.05}};
    uint32_t seed = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.nx << "x" << c.ny << "x" << c.nz << " dt " << c.dt);
        const Volumes v = random_volumes(c.nx, c.ny, c.nz, ++seed, c.special);
        const testhost::CallResult r = call_plugin(GetParam(), v, c.dt);
        ASSERT_TRUE(r.ok) << r.error;
        const VolumeDims dims{c.nx, c.ny, c.nz};
        EXPECT_EQ(
            first_difference(values(r),
                             reference_step(GetParam().scheme, v, static_cast<float>(c.dt)), &dims),
            "");
    }
}

// Every test above runs for each entry of kPlugins, so the stencils must share the messages and
// the order of checks; only the plug-in name in the identifier differs.
INSTANTIATE_TEST_SUITE_P(Plugins, StencilGateway, testing::ValuesIn(kPlugins), plugin_name);

}  // namespace
}  // namespace stencil_test
