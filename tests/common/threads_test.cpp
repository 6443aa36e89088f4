// common/threads.h: the reading of TENSORSTEP_NUM_THREADS, the cap on threads by the work there
// is, the work queue, which must hand every item out exactly once however many threads ask, and
// the loop that the host's interrupt stops between items.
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

TEST(LoopThreads, TheSettingCappedByEveryBoundOfTheWork) {
    struct Case {
        int setting;
        LoopWork work;
        int threads;
    };
    const Case cases[] = {
        {8, {1 << 20, 1024, 64}, 8},        // nothing binds
        {8, {10000, 4096, 64}, 2},          // the voxels
        {8, {1 << 20, 1024, 5}, 5},         // the items
        {8, {1 << 20, 1024, 64, 2}, 8},     // two items a thread
        {8, {1 << 20, 1024, 9, 2}, 4},      //
        {8, {1 << 20, 1024, 64, 2, 3}, 3},  // busy at once
        {8, {1 << 20, 1024, 64, 2, 0}, 1},  // none busy: the calling thread alone
        {8, {0, 1024, 0}, 1},               // no work
        {1, {1 << 20, 1, 1 << 20}, 1},      //
        {-3, {1 << 20, 1, 1 << 20}, 1},     // a setting below 1
    };
    for (const Case& c : cases) {
        const LoopWork& w = c.work;
        EXPECT_EQ(loop_threads(c.setting, w), c.threads)
            << c.setting << " {" << w.voxels << ", " << w.voxels_per_thread << ", " << w.items
            << ", " << w.items_per_thread << ", " << w.busy_at_once << "}";
    }
}

// A host's interrupt that says stop from its k-th question on, and notes who asked.
struct StopAfter {
    int k;
    std::atomic<int> asked{0};
    std::thread::id caller = std::this_thread::get_id();
    std::atomic<bool> other_thread_asked{false};
    static bool ask(void* host) {
        StopAfter& s = *static_cast<StopAfter*>(host);
        if (std::this_thread::get_id() != s.caller) s.other_thread_asked = true;
        return s.asked.fetch_add(1) + 1 >= s.k;
    }
};

// Labelled `threads` (ThreadSanitizer stage): the calling thread stops the loop while the others
// work; no item is computed twice or after the loop returns, and only the calling thread asks.
TEST(ForEachItem, StopsBetweenItemsWhenTheHostSaysSo) {
    const int64_t count = 2000;
    for (int threads : {1, 2, 5}) {
        for (int k : {1, 2, 7, 1000000}) {
            SCOPED_TRACE(testing::Message() << threads << " threads, stop at question " << k);
            StopAfter host{k};
            bool stopped = false;
            std::vector<std::atomic<int>> done(count);
            int64_t by_caller = 0;  // items of the calling thread, counted by it alone
            // The other threads hold their first item until the calling thread has asked k
            // times, so that they cannot finish the loop before it is told to stop.
            const bool hold = k < count;
            const bool finished =
                for_each_item(threads, count, Interrupt{&StopAfter::ask, &host, &stopped},
                              [&](int64_t i, int set) {
                                  EXPECT_GE(set, 0);
                                  EXPECT_LT(set, threads);
                                  while (hold && std::this_thread::get_id() != host.caller &&
                                         host.asked.load() < k)
                                      std::this_thread::yield();
                                  done[static_cast<size_t>(i)].fetch_add(1);
                                  if (std::this_thread::get_id() == host.caller) ++by_caller;
                              });
            int64_t computed = 0, twice = 0;
            for (const auto& d : done) computed += d.load() > 0, twice += d.load() > 1;
            EXPECT_EQ(twice, 0);
            EXPECT_FALSE(host.other_thread_asked.load());
            const bool all = k > count + 1;
            EXPECT_EQ(finished, all);
            EXPECT_EQ(stopped, !all);
            if (all) {
                EXPECT_EQ(computed, count);
            } else {
                // The question that said stop was the last one asked.
                EXPECT_EQ(host.asked.load(), k);
                // Each question but the first comes after an item of the calling thread; on
                // several threads the first is asked before the threads start, the second before
                // the calling thread's first item. (The other threads may still take items
                // between the answer and the moment the calling thread stops the queue, so their
                // count depends on how the system schedules them.)
                if (threads == 1) {
                    EXPECT_EQ(computed, k - 1);
                } else {
                    EXPECT_EQ(by_caller, k >= 2 ? k - 2 : 0);
                }
            }
            // A call that has stopped starts nothing more, and asks no more.
            const int asked = host.asked.load();
            int64_t later = 0;
            if (stopped) {
                EXPECT_FALSE(for_each_item(threads, count,
                                           Interrupt{&StopAfter::ask, &host, &stopped},
                                           [&](int64_t, int) { ++later; }));
                EXPECT_EQ(later, 0);
                EXPECT_EQ(host.asked.load(), asked);
            }
        }
    }
}

TEST(ForEachItem, WithoutAnInterruptEveryItemRuns) {
    for (int threads : {1, 3}) {
        std::vector<std::atomic<int>> done(100);
        EXPECT_TRUE(for_each_item(threads, 100, Interrupt{},
                                  [&](int64_t i, int) { done[static_cast<size_t>(i)]++; }));
        for (const auto& d : done) EXPECT_EQ(d.load(), 1);
    }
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
