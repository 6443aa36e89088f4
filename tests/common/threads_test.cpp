// common/threads.h: the reading of TENSORSTEP_NUM_THREADS, the cap on threads by the work there
// is, and the work queue, which must hand every item out exactly once however many threads ask.
#include "threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(ParseThreadSetting, ValidValues) {
    struct Case {
        const char* value;
        int threads;
    };
    const Case cases[] = {
        {nullptr, 1},
        {"", 1},
        {"1", 1},
        {"2", 2},
        {"007", 7},
        {"1024", 1024},
        {"1025", 1024},
        {"99999", 1024},
        // Far beyond 64 bits: no overflow, still the most threads.
        {"123456789012345678901234567890", 1024},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        int threads = -1;
        EXPECT_TRUE(parse_thread_setting(c.value, &threads));
        EXPECT_EQ(threads, c.threads);
    }
    int threads = -1;
    EXPECT_TRUE(parse_thread_setting("auto", &threads));
    EXPECT_EQ(threads, available_processors());
    EXPECT_GE(threads, 1);
}

TEST(ParseThreadSetting, ValuesThatNameNoThreadCount) {
    for (const char* value : {"abc", "0", "00", "-1", "1.5", " 2", "2 ", "+3", "0x4", "1e3", "AUTO",
                              "auto ", " auto", "4 threads"}) {
        int threads = -1;
        EXPECT_FALSE(parse_thread_setting(value, &threads)) << "\"" << value << "\"";
    }
}

TEST(ThreadsFor, NoMoreThreadsThanPiecesOfWork) {
    struct Case {
        int requested;
        int64_t work, min_work;
        int threads;
    };
    const Case cases[] = {
        {8, 1000, 100, 8}, {8, 1000, 300, 3}, {8, 1000, 1000, 1},
        {8, 999, 1000, 1}, {8, 0, 100, 1},    {1, 1 << 20, 1, 1},
        {4, 10, 0, 4},     {16, 3, 0, 3},     {1024, INT64_MAX, 1, 1024},
    };
    for (const Case& c : cases)
        EXPECT_EQ(threads_for(c.requested, c.work, c.min_work), c.threads)
            << "threads_for(" << c.requested << ", " << c.work << ", " << c.min_work << ")";
}

// Labelled `threads` (ThreadSanitizer stage): many threads take from one queue at once.
TEST(WorkQueue, EveryItemOnceWhateverTheThreadCount) {
    for (int threads : {1, 2, 3, 8, 33}) {
        SCOPED_TRACE(testing::Message() << threads << " threads");
        const int64_t count = 5000;
        std::vector<int> taken(count, 0);  // each item is written by the thread that took it
        std::atomic<int> workers{0};
        WorkQueue queue(count);
        run_parallel(threads, [&] {
            workers.fetch_add(1);
            int64_t item;
            while (queue.take(&item)) ++taken[static_cast<size_t>(item)];
        });
        EXPECT_EQ(workers.load(), threads);
        int64_t wrong = 0;
        for (int t : taken) wrong += t != 1;
        EXPECT_EQ(wrong, 0);
        int64_t item;
        EXPECT_FALSE(queue.take(&item));
    }
}

TEST(WorkQueue, OneThreadIsTheCallingThread) {
    const std::thread::id caller = std::this_thread::get_id();
    for (int threads : {-1, 0, 1}) {
        int runs = 0;
        bool on_caller = true;
        run_parallel(threads, [&] {
            ++runs;
            on_caller = on_caller && std::this_thread::get_id() == caller;
        });
        EXPECT_EQ(runs, 1) << threads;
        EXPECT_TRUE(on_caller) << threads;
    }
}

TEST(WorkQueue, EmptyQueueGivesNothing) {
    WorkQueue queue(0);
    int64_t item = -7;
    EXPECT_FALSE(queue.take(&item));
    EXPECT_EQ(item, -7);
}

}  // namespace
