// Every kind of argument in every input slot of every plug-in, through the test host, which
// aborts on the data pointer of an array that holds no numbers and on a text the call does not
// give back: each kind gets the documented error (or, where the tables accept it, an output),
// and a text argument read 10,000 times leaves nothing behind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "loader.h"
#include "plugin_calls.h"

namespace plugin_test {
namespace {

using testhost::ClassId;

const std::vector<int64_t> kExtents{5, 4, 3};

struct Kind {
    const char* name;
    testhost::Array (*make)(const mxArray* good);
};

testhost::Array of_class(ClassId cls, const mxArray* good, bool complex = false) {
    return testhost::make(cls, testhost::dims_of(good), complex);
}

const Kind kKinds[] = {
    {"cell", [](const mxArray* g) { return of_class(ClassId::Cell, g); }},
    {"struct",
     [](const mxArray*) {
         return testhost::make(ClassId::Struct, {1, 1});
     }},
    {"function handle",
     [](const mxArray*) {
         return testhost::make(ClassId::FunctionHandle, {1, 1});
     }},
    {"object",
     [](const mxArray*) {
         return testhost::make(ClassId::Object, {1, 1});
     }},
    {"logical", [](const mxArray* g) { return of_class(ClassId::Logical, g); }},
    {"char", [](const mxArray*) { return testhost::make_char("x"); }},
    {"int32", [](const mxArray* g) { return of_class(ClassId::Int32, g); }},
    {"sparse",
     [](const mxArray*) {
         return testhost::make_sparse_double({1, 1}, {0.5});
     }},
    // The good argument made complex, its class kept.
    {"complex", [](const mxArray* g) { return of_class(testhost::class_of(g), g, true); }},
};

// The mnemonic of the error tables for `kind` in input `slot` of `p`; "" where they accept it.
std::string expected(const PluginInfo& p, int slot, const std::string& kind) {
    switch (p.family) {
        case test_support::Family::KernelUpdate:
            return "notRealSingle";
        case test_support::Family::Stencil:
            // Complexity is not checked: a complex volume or dt is read by its real part.
            if (kind == "complex") return "";
            if (slot < 7) return "notSingle";
            return kind == "sparse" ? "dtSparse" : "dtNotDouble";
        case test_support::Family::Field: {
            const char* const by_slot[] = {"notRealSingle", "badScale",     "badScale",  "badAlpha",
                                           "badC",          "badStructure", "badSpacing"};
            return by_slot[slot];
        }
    }
    return "?";
}

class ArgumentKinds : public testing::TestWithParam<PluginInfo> {
  protected:
    testhost::MexFunction fn() const { return testhost::load_plugin(GetParam().name); }
};

TEST_P(ArgumentKinds, EveryKindInEverySlotGetsTheDocumentedOutcome) {
    const PluginInfo& p = GetParam();
    test_support::PlannedInputs good = plausible_inputs(p, p.good_call(kExtents));
    // The field's optional inputs too: its word and its spacing.
    const testhost::Array word = testhost::make_char("plane");
    const testhost::Array spacing = testhost::make_double({1, 3}, {1.0, 2.0, 0.5});
    if (p.family == test_support::Family::Field) {
        good.inputs.push_back(word.get());
        good.inputs.push_back(spacing.get());
    }
    for (size_t slot = 0; slot < good.inputs.size(); ++slot) {
        for (const Kind& kind : kKinds) {
            SCOPED_TRACE(testing::Message() << "input " << slot + 1 << " " << kind.name);
            const testhost::Array arg = kind.make(good.inputs[slot]);
            std::vector<const mxArray*> in = good.inputs;
            in[slot] = arg.get();
            const testhost::CallResult r = testhost::call(fn(), 1, in);
            const std::string want = expected(p, static_cast<int>(slot), kind.name);
            if (want.empty()) {
                EXPECT_TRUE(r.ok) << r.error;
                continue;
            }
            EXPECT_FALSE(r.ok);
            EXPECT_EQ(r.identifier, p.identifier(want)) << r.error;
            EXPECT_EQ(r.arrays_created, 0);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(, ArgumentKinds, testing::ValuesIn(test_support::built_plugins()),
                         [](const testing::TestParamInfo<PluginInfo>& info) {
                             return std::string(info.param.name);
                         });

// The structure word is every character of a char row: the host's text conversion stops at a
// NUL, and a column or a matrix of characters is no word.
TEST(StructureWord, IsAllOfItsCharactersInOneRow) {
    const PluginInfo* p = test_support::find_plugin("tensor3_ced_field");
    ASSERT_NE(p, nullptr);
    const CallPlan plan = p->good_call({3, 3, 3});
    const test_support::PlannedInputs good = plausible_inputs(*p, plan);
    auto column = [](const std::string& text) {
        testhost::Array a = testhost::make(ClassId::Char, {static_cast<int64_t>(text.size()), 1});
        for (size_t i = 0; i < text.size(); ++i)
            static_cast<uint16_t*>(testhost::data_of(a.get()))[i] =
                static_cast<unsigned char>(text[i]);
        return a;
    };
    struct Word {
        const char* what;
        testhost::Array text;
        bool accepted;
    };
    Word words[] = {
        {"plane", testhost::make_char("plane"), true},
        {"LINE", testhost::make_char("LINE"), true},
        {"plane and a NUL", testhost::make_char(std::string("plane\0", 6)), false},
        {"line, a NUL and more", testhost::make_char(std::string("line\0xy", 7)), false},
        {"a NUL and plane", testhost::make_char(std::string("\0plane", 6)), false},
        {"plane as a column", column("plane"), false},
        {"plan", testhost::make_char("plan"), false},
        {"empty", testhost::make_char(""), false},
    };
    for (const Word& w : words) {
        SCOPED_TRACE(w.what);
        std::vector<const mxArray*> in = good.inputs;
        in.push_back(w.text.get());
        const testhost::CallResult r = testhost::call(testhost::load_plugin(p->name), 1, in);
        EXPECT_EQ(r.ok, w.accepted) << r.error;
        if (!w.accepted) {
            EXPECT_EQ(r.identifier, p->identifier("badStructure"));
        }
    }
}

// Every text is given back on every path (the host aborts a call that leaves one out); counted
// over many calls, accepted and refused alike, none is left.
TEST(StructureWord, TenThousandCallsLeaveNoText) {
    const PluginInfo* p = test_support::find_plugin("tensor3_ced_field");
    ASSERT_NE(p, nullptr);
    const CallPlan plan = p->good_call({2, 2, 1});
    const test_support::PlannedInputs good = plausible_inputs(*p, plan);
    const testhost::Array words[] = {testhost::make_char("line"), testhost::make_char("sheet")};
    const testhost::MexFunction fn = testhost::load_plugin(p->name);
    int accepted = 0;
    for (int i = 0; i < 10000; ++i) {
        std::vector<const mxArray*> in = good.inputs;
        in.push_back(words[i % 2].get());
        // The refused ones fail on the word, after it was read; some also on the outputs.
        if (i % 4 == 3) in[0] = words[0].get();
        accepted += testhost::call(fn, i % 3 == 2 ? 2 : 1, in).ok;
    }
    EXPECT_EQ(testhost::live_texts(), 0);
    EXPECT_GT(accepted, 0);
}

}  // namespace
}  // namespace plugin_test
