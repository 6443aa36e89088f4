// The answers of platform/linux/glibc_compat.cpp, compared with what this machine's glibc gives.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <pthread.h>

#include <cstdint>
#include <exception>

extern "C" {
// C linkage puts no parameter types into the symbol, so a declaration here that drifts from its
// definition still links. Keep the two in step by hand.
int __wrap_pthread_create(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
int __wrap_pthread_join(pthread_t, void**);
int __wrap_pthread_once(pthread_once_t*, void (*)());
int __wrap___pthread_key_create(pthread_key_t*, void (*)(void*));
extern const char __wrap___libc_single_threaded;
#if defined(DLFO_EH_SEGMENT_TYPE)
int __wrap__dl_find_object(void*, dl_find_object*);
#endif
}

namespace {

// Handing the argument back lets the test recognise the pointer that comes out of the join.
void* add_one(void* arg) {
    ++*static_cast<int*>(arg);
    return arg;
}

// The counter belongs to the calling thread. That is enough here, because pthread_once runs its
// routine on the thread that calls it. Passing false reads the count without changing it.
int once_calls(bool count) {
    thread_local int calls = 0;
    return count ? ++calls : calls;
}

void count_once() {
    once_calls(true);
}

}  // namespace

TEST(GlibcCompat, ThreadFunctionsReachGlibc) {
    int value = 41;
    pthread_t thread;
    ASSERT_EQ(__wrap_pthread_create(&thread, nullptr, add_one, &value), 0);
    void* result = nullptr;
    ASSERT_EQ(__wrap_pthread_join(thread, &result), 0);
    EXPECT_EQ(value, 42);
    EXPECT_EQ(result, &value);

    pthread_once_t once = PTHREAD_ONCE_INIT;
    EXPECT_EQ(__wrap_pthread_once(&once, count_once), 0);
    // The second call on the same control must succeed without running the routine, so the count
    // stays at 1.
    EXPECT_EQ(__wrap_pthread_once(&once, count_once), 0);
    EXPECT_EQ(once_calls(false), 1);

    pthread_key_t key;
    // No destructor is given because the stored value is the address of a local variable. The
    // plain glibc calls below accept the key only if the wrapper made a real one.
    ASSERT_EQ(__wrap___pthread_key_create(&key, nullptr), 0);
    EXPECT_EQ(pthread_setspecific(key, &value), 0);
    EXPECT_EQ(pthread_getspecific(key), &value);
    EXPECT_EQ(pthread_key_delete(key), 0);

    // Zero tells the C++ runtime that other threads may exist, so it keeps its reference counts
    // atomic.
    EXPECT_EQ(__wrap___libc_single_threaded, 0);
}

#if defined(DLFO_EH_SEGMENT_TYPE)
// The unwinder reads the unwind table; the range must hold the address.
TEST(GlibcCompat, FindObjectAgreesWithGlibc) {
    int on_stack = 0;
    struct Case {
        const char* what;
        void* address;
    };
    const Case cases[] = {
        {"this program", reinterpret_cast<void*>(&add_one)},
        {"libc", reinterpret_cast<void*>(&pthread_getspecific)},
        {"libstdc++", reinterpret_cast<void*>(&std::terminate)},
        {"the stack", &on_stack},
        {"address 0", nullptr},
    };
    for (const Case& c : cases) {
        dl_find_object want{};
        dl_find_object got{};
        const int want_rc = _dl_find_object(c.address, &want);
        const int got_rc = __wrap__dl_find_object(c.address, &got);
        EXPECT_EQ(got_rc, want_rc) << c.what;
        // The fields have meaning only after a return of 0. When just one of the two calls
        // succeeds, the comparison of the return codes has already failed.
        if (want_rc == 0 && got_rc == 0) {
            EXPECT_EQ(got.dlfo_eh_frame, want.dlfo_eh_frame) << c.what;
            const auto a = reinterpret_cast<uintptr_t>(c.address);
            // The range is half open, start <= address < end. It is held against the address and
            // not against glibc's bounds, so a range of another width passes.
            EXPECT_LE(reinterpret_cast<uintptr_t>(got.dlfo_map_start), a) << c.what;
            EXPECT_GT(reinterpret_cast<uintptr_t>(got.dlfo_map_end), a) << c.what;
        }
    }
}
#endif
