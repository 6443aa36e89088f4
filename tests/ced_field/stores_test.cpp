// tensor3_ced_field with its volumes written by streaming stores and by ordinary ones: the same
// bits, those of the plain reference, on rows longer and shorter than the stores' buffer and
// than a cache line, on outputs that start anywhere within a line (as a host's allocator may
// hand them out: 16-byte aligned, or only 4-byte), and on several threads.
#include <cstdint>
#include <memory>

#include "ced_field_test_support.h"
#include "volume_memory.h"

namespace ced_test {
namespace {

// One call on one path, its outputs `offset` floats past the start of a cache line, each with
// a guard before and after it; streaming stores as the plan has them, or switched off.
Field<float> run_stores(const Path<CedFieldFunction>& path, const std::vector<float>& u,
                        const Grid& g, const Params& p, int threads, ptrdiff_t offset,
                        bool streaming) {
    const float guard = 1234.5f;
    const size_t room = g.size() + static_cast<size_t>(offset) + 1;
    FloatBlock buf[6];
    float* out[6];
    for (int c = 0; c < 6; ++c) {
        buf[c] = allocate_floats(room);
        for (size_t i = 0; i < room; ++i) buf[c][i] = i < size_t(offset) ? guard : std::nanf("");
        buf[c][room - 1] = guard;
        out[c] = buf[c].get() + offset;
    }
    const CedFieldArgs a{u.data(),    {g.nx, g.ny, g.nz},
                         p.sigma,     p.rho,
                         p.alpha,     p.C,
                         p.structure, {out[0], out[1], out[2], out[3], out[4], out[5]},
                         threads};
    CedFieldPlan plan;
    EXPECT_EQ(ced_field_plan(a, &plan), CedFieldStatus::kOk);
    plan.streaming = streaming;
    path.run(a, plan);
    Field<float> f;
    for (int c = 0; c < 6; ++c) {
        for (ptrdiff_t i = 0; i < offset; ++i)
            EXPECT_EQ(buf[c][i], guard) << kNames[c] << ": write before the volume";
        EXPECT_EQ(buf[c][room - 1], guard) << kNames[c] << ": write after the volume";
        f[c].assign(out[c], out[c] + g.size());
    }
    return f;
}

TEST(CedFieldStores, StreamingAndOrdinaryStoresGiveTheBitsOfTheReference) {
    // Rows of one vector and less, of a few lines and of more than the buffer of the stores
    // (1024 values), so that the products pass copies a row out in parts; planes of one row and
    // of odd row counts.
    const std::array<int32_t, 3> shapes[] = {{1100, 3, 4}, {37, 29, 5}, {64, 40, 3},
                                             {3, 17, 6},   {300, 7, 6}, {16, 1, 9}};
    const Params p{1.0, 1.5, 0.01f, 1e-6f, CedStructure::kPlane};
    uint32_t seed = 70;
    for (const auto& e : shapes) {
        const Grid g{e[0], e[1], e[2]};
        const std::vector<float> u = random_volume(g, ++seed);
        const Field<float> want = ced_reference::field_float(u, g, p);
        for (const Path<CedFieldFunction>& path : paths())
            for (int threads : {1, 3})
                for (ptrdiff_t offset : {0, 1, 4, 13})
                    for (bool streaming : {true, false}) {
                        SCOPED_TRACE(testing::Message()
                                     << e[0] << "x" << e[1] << "x" << e[2] << " " << path.name
                                     << ", " << threads << " threads, outputs " << offset
                                     << " floats into a line, streaming " << streaming);
                        EXPECT_TRUE(same_field(
                            run_stores(path, u, g, p, threads, offset, streaming), want, g));
                    }
    }
}

}  // namespace
}  // namespace ced_test
