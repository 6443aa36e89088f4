// tensor3_ced_field on several threads: every path gives the bits of the plain reference for
// every thread count, more threads than planes or rows included.
#include "ced_field_test_support.h"
#include "ced_passes.h"

namespace ced_test {
namespace {

TEST(CedFieldThreads, EveryThreadCountGivesTheBitsOfOne) {
    const std::array<int32_t, 3> shapes[] = {{5, 3, 7},    {17, 1, 9},  {1, 17, 3},  {9, 9, 1},
                                             {37, 29, 23}, {64, 40, 9}, {19, 64, 33}};
    const Params params[] = {{1.0, 1.5, 0.01f, 1e-6f, CedStructure::kPlane},
                             {0.7, 2.0, 0.1f, 1e-5f, CedStructure::kLine}};
    uint32_t seed = 40;
    for (const auto& e : shapes) {
        const Grid g{e[0], e[1], e[2]};
        const std::vector<float> u = random_volume(g, ++seed);
        for (const Params& p : params) {
            const Field<float> want = ced_reference::field_float(u, g, p);
            for (const Path<CedFieldFunction>& path : paths())
                for (int threads : {1, 2, 3, 4, 7, 16, 64}) {
                    SCOPED_TRACE(testing::Message()
                                 << e[0] << "x" << e[1] << "x" << e[2] << " " << path.name << ", "
                                 << threads << " threads, sigma " << p.sigma);
                    EXPECT_TRUE(same_field(run(path, u, g, p, threads), want, g));
                }
        }
    }
}

// Each thread writes its row pointers at every step of a z sweep: the sets of the threads start
// on cache lines and hold whole lines, so that no two threads write to one line.
TEST(CedFieldThreads, RowPointersOfEachThreadOnLinesOfTheirOwn) {
    const std::vector<float> u(size_t{40} * 40 * 40, 0.5f);
    std::vector<float> out[6];
    for (auto& o : out) o.resize(u.size());
    for (const Params& p : {Params{1.0, 2.5, 0.01f, 1e-6f, CedStructure::kPlane},
                            Params{0.0, 0.7, 0.01f, 1e-6f, CedStructure::kPlane}}) {
        const CedFieldArgs a{u.data(),
                             {40, 40, 40},
                             p.sigma,
                             p.rho,
                             p.alpha,
                             p.C,
                             p.structure,
                             {out[0].data(), out[1].data(), out[2].data(), out[3].data(),
                              out[4].data(), out[5].data()},
                             7};
        CedFieldPlan plan;
        ASSERT_EQ(ced_field_plan(a, &plan), CedFieldStatus::kOk);
        ASSERT_GT(plan.threads, 1);
        EXPECT_EQ(plan.row_ptrs_size * sizeof(const float*) % 64, 0u);
        for (int set = 0; set < plan.threads; ++set) {
            const ced::RowBuffers b = ced::row_buffers(plan, set);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(b.ptrs) % 64, 0u) << "set " << set;
            EXPECT_GE(b.ptrs, plan.row_ptrs.get());
            EXPECT_LE(b.ptrs + plan.row_ptrs_size,
                      plan.row_ptrs.get() + plan.row_ptrs_size * plan.threads + ced::kLinePointers);
        }
    }
}

// The items of a plane round take every plane once, whatever the counts of planes and threads.
TEST(CedFieldThreads, ItemsOfAPlaneRoundTakeEveryPlaneOnce) {
    for (int64_t nz : {1, 2, 7, 8, 23, 256})
        for (int threads : {1, 2, 3, 8, 15, 64}) {
            std::vector<int> seen(static_cast<size_t>(nz), 0);
            for (int64_t k = 0; k < nz; ++k) {
                const int32_t z = ced::plane_of_item(k, nz, threads);
                ASSERT_TRUE(z >= 0 && z < nz) << "item " << k << " of " << nz << ", " << threads;
                ++seen[static_cast<size_t>(z)];
            }
            for (int64_t z = 0; z < nz; ++z)
                EXPECT_EQ(seen[static_cast<size_t>(z)], 1)
                    << "plane " << z << " of " << nz << ", " << threads << " threads";
        }
}

// Small volumes are left to fewer threads; large ones get as many as asked for.
TEST(CedFieldThreads, ThreadsForAVolume) {
    EXPECT_EQ(ced_field_threads(8, {10, 10, 10}), 1);
    EXPECT_EQ(ced_field_threads(64, {64, 64, 3}), 3);
    EXPECT_EQ(ced_field_threads(64, {64, 2, 64}), 2);
    EXPECT_EQ(ced_field_threads(15, {256, 256, 256}), 15);
    EXPECT_EQ(ced_field_threads(1, {256, 256, 256}), 1);
}

}  // namespace
}  // namespace ced_test
