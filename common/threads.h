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

// Hands out the items 0 .. count-1, each once, to whichever thread asks first.
struct WorkQueue {
    explicit WorkQueue(int64_t n) : count(n) {}
    bool take(int64_t* item) {
        const int64_t i = next.fetch_add(1, std::memory_order_relaxed);
        if (i >= count) return false;
        *item = i;
        return true;
    }
    std::atomic<int64_t> next{0};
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

#endif
