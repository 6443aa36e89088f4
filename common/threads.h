// Threads within one call, when the caller asks for them.
//
// The thread count comes from the environment variable TENSORSTEP_NUM_THREADS, read at each call
// by the calling thread: unset, empty or 1 is one thread (the calling thread alone); a whole
// number N > 1 is up to N threads; `auto` is as many as the process may run on. The threads are
// started by the call and joined before it returns, and they only compute: every call to the host
// stays on the calling thread.
//
// Work is handed out through a WorkQueue, never by worker index, so that a thread that cannot be
// started only leaves its share to the others: the result never depends on how many threads ran.
// Each loop decides its own thread count from the setting and its work (loop_threads), and runs
// through for_each_item, which also lets the host stop the call between items.
#ifndef TENSORSTEP_COMMON_THREADS_H
#define TENSORSTEP_COMMON_THREADS_H

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <thread>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#elif defined(__linux__)
#include <sched.h>
#endif

// The processors this process may run on: its CPU affinity mask on Linux, the active
// processors of its group on Windows, what the standard library reports elsewhere; at least 1.
inline int available_processors() {
#if defined(_WIN32)
    const DWORD n = GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
    WORD group = 0;
    const HANDLE process = GetCurrentProcess();
    USHORT groups = 1;
    if (GetProcessGroupAffinity(process, &groups, &group) && groups == 1) {
        const DWORD in_group = GetActiveProcessorCount(group);
        if (in_group > 0) return static_cast<int>(in_group);
    }
    return n > 0 ? static_cast<int>(n) : 1;
#elif defined(__linux__)
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0) return n;
    }
    const unsigned n = std::thread::hardware_concurrency();
    return n > 0 ? static_cast<int>(n) : 1;
#else
    const unsigned n = std::thread::hardware_concurrency();
    return n > 0 ? static_cast<int>(n) : 1;
#endif
}

// The most threads any call starts, whatever it is asked for.
constexpr int kMaxThreads = 1024;

// The thread count for a value of TENSORSTEP_NUM_THREADS (nullptr when unset). False for a value
// that is none of: empty, a whole number from 1 (written in decimal digits alone), `auto`.
// Numbers beyond kMaxThreads count as kMaxThreads.
inline bool parse_thread_setting(const char* value, int* threads) {
    if (!value || !*value) return *threads = 1, true;
    if (std::strcmp(value, "auto") == 0) return *threads = available_processors(), true;
    int64_t n = 0;
    for (const char* p = value; *p; ++p) {
        if (*p < '0' || *p > '9') return false;
        n = n * 10 + (*p - '0');
        if (n > kMaxThreads) n = kMaxThreads + 1;
    }
    if (n < 1) return false;
    *threads = n > kMaxThreads ? kMaxThreads : static_cast<int>(n);
    return true;
}

// No more threads than there are pieces of `min_work` in `work`: a thread given less would cost
// more to start than it saves.
inline int threads_for(int requested, int64_t work, int64_t min_work) {
    const int64_t most = min_work > 0 ? work / min_work : work;
    if (most < 1) return 1;
    return requested < most ? requested : static_cast<int>(most);
}

// What bounds the threads of one loop: its work in voxels and the least of it worth a thread of
// its own; the items it hands out and the fewest a thread should take; and the most threads that
// can be busy together, for items that wait on one another (no bound unless given).
struct LoopWork {
    int64_t voxels;
    int64_t voxels_per_thread;
    int64_t items;
    int64_t items_per_thread = 1;
    int64_t busy_at_once = INT64_MAX;
};

// The threads a loop runs on when the thread setting allows `setting`: the one place where a
// call's thread count is decided. At least 1, whatever the work.
inline int loop_threads(int setting, const LoopWork& w) {
    int threads = threads_for(setting > 1 ? setting : 1, w.voxels, w.voxels_per_thread);
    threads = threads_for(threads, w.items, w.items_per_thread);
    return threads_for(threads, w.busy_at_once, 1);
}

// How a host lets the user interrupt a call. asked(host) says whether the user wants the call to
// stop; a host with no way to tell leaves it null. It is asked on the calling thread alone,
// between the items of a loop (see for_each_item); once it has said yes the call stops for good:
// the loop that heard it sets *stopped (the computation's status, read by its caller), and every
// later loop of the call finds *stopped set and starts nothing.
struct Interrupt {
    bool (*asked)(void* host) = nullptr;
    void* host = nullptr;
    bool* stopped = nullptr;
};

// True once the call has stopped, or now that the host says it should (on the calling thread).
inline bool stop_now(const Interrupt& i) {
    if (i.stopped && *i.stopped) return true;
    if (!i.asked || !i.asked(i.host)) return false;
    if (i.stopped) *i.stopped = true;
    return true;
}

// Hands out the items 0 .. count-1, each once, to whichever thread asks first, until stopped.
struct WorkQueue {
    explicit WorkQueue(int64_t n) : count(n) {}
    bool take(int64_t* item) {
        if (halted.load(std::memory_order_relaxed)) return false;
        const int64_t i = next.fetch_add(1, std::memory_order_relaxed);
        if (i >= count) return false;
        *item = i;
        return true;
    }
    // No item is handed out after this; those taken already are still computed.
    void halt() { halted.store(true, std::memory_order_relaxed); }
    std::atomic<int64_t> next{0};
    std::atomic<bool> halted{false};
    const int64_t count;
};

// Runs work() on `threads` threads, the calling thread among them, and returns once every one
// has finished. A thread the system refuses to start is left out.
template <class Work>
void run_parallel(int threads, Work&& work) {
    std::vector<std::thread> started;
    if (threads > 1) {
        try {
            started.reserve(static_cast<size_t>(threads - 1));
            for (int i = 1; i < threads; ++i) started.emplace_back([&work] { work(); });
        } catch (const std::system_error&) {
            // Carry on with the threads already running.
        } catch (const std::bad_alloc&) {
        }
    }
    work();
    for (std::thread& t : started) t.join();
}

// One loop of a call: item(i, set) for every i in 0 .. count-1, on up to `threads` threads, each
// item computed by one thread as it would be on one; set (0 .. threads-1) numbers the thread
// running it, for buffers of its own. Before each item it takes, the calling thread asks the
// interrupt: once it says stop, no thread starts another item, and the loop returns false when
// the items already started are done. True when every item was computed.
template <class Item>
bool for_each_item(int threads, int64_t count, const Interrupt& interrupt, Item&& item) {
    if (threads <= 1 || count <= 1) {
        for (int64_t i = 0; i < count; ++i) {
            if (stop_now(interrupt)) return false;
            item(i, 0);
        }
        return true;
    }
    if (stop_now(interrupt)) return false;
    WorkQueue queue(count);
    std::atomic<int> sets{0};
    const std::thread::id caller = std::this_thread::get_id();
    bool stopped = false;  // written and read by the calling thread alone
    run_parallel(threads, [&] {
        const int set = sets.fetch_add(1, std::memory_order_relaxed);
        const bool calling = std::this_thread::get_id() == caller;
        int64_t i;
        while (true) {
            if (calling && !stopped && stop_now(interrupt)) {
                stopped = true;
                queue.halt();
            }
            if (!queue.take(&i)) break;
            item(i, set);
        }
    });
    return !stopped;
}

#endif
