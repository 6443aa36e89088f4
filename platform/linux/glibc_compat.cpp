// Keeps a Linux plug-in loadable with the C library of older distributions (glibc 2.17 and up)
// when it is built against a newer one.
//
// The C++ runtime is linked into each plug-in. Its threads, once-calls, thread keys and
// unwinder refer to C library functions that newer glibc versions give a new symbol version
// (pthread_create@GLIBC_2.34, ...) or that older ones lack altogether (_dl_find_object,
// __libc_single_threaded). The plug-in is linked with -Wl,--wrap=<symbol> for each of them
// (cmake/GlibcCompat.cmake), which sends every reference to <symbol> to __wrap_<symbol> below:
//
// - a function that an older glibc already had is called under its first version, bound with
//   .symver (x86-64: GLIBC_2.2.5, found in libpthread before glibc 2.34 and in libc since);
// - _dl_find_object, which the unwinder uses to find a frame's unwind table, is answered from
//   dl_iterate_phdr, as unwinders did before it existed;
// - __libc_single_threaded reads as 0, "other threads may run", so the runtime always takes its
//   thread-safe path.
//
// A symbol newly listed in cmake/GlibcCompat.cmake needs its wrapper here.
#include <dlfcn.h>
#include <link.h>
#include <pthread.h>

#include <cstddef>
#include <cstdint>

extern "C" {

// The first versions of the thread functions.
int tensorstep_glibc_pthread_create(pthread_t* thread, const pthread_attr_t* attr,
                                    void* (*start)(void*), void* arg);
int tensorstep_glibc_pthread_join(pthread_t thread, void** result);
int tensorstep_glibc_pthread_once(pthread_once_t* once, void (*init)());
int tensorstep_glibc_pthread_key_create(pthread_key_t* key, void (*destroy)(void*));
__asm__(".symver tensorstep_glibc_pthread_create, pthread_create@GLIBC_2.2.5");
__asm__(".symver tensorstep_glibc_pthread_join, pthread_join@GLIBC_2.2.5");
__asm__(".symver tensorstep_glibc_pthread_once, pthread_once@GLIBC_2.2.5");
__asm__(".symver tensorstep_glibc_pthread_key_create, __pthread_key_create@GLIBC_2.2.5");

int __wrap_pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*start)(void*),
                          void* arg) {
    return tensorstep_glibc_pthread_create(thread, attr, start, arg);
}

int __wrap_pthread_join(pthread_t thread, void** result) {
    return tensorstep_glibc_pthread_join(thread, result);
}

int __wrap_pthread_once(pthread_once_t* once, void (*init)()) {
    return tensorstep_glibc_pthread_once(once, init);
}

int __wrap___pthread_key_create(pthread_key_t* key, void (*destroy)(void*)) {
    return tensorstep_glibc_pthread_key_create(key, destroy);
}

// Read only: "other threads may run".
extern const char __wrap___libc_single_threaded = 0;

}  // extern "C"

#if defined(DLFO_EH_SEGMENT_TYPE)
namespace {

struct FindObject {
    uintptr_t address;
    dl_find_object* result;
    bool found;
};

// Fills the record when `info` describes the loaded object that holds the address.
int find_object_in(dl_phdr_info* info, size_t, void* data) {
    FindObject* find = static_cast<FindObject*>(data);
    uintptr_t start = UINTPTR_MAX;
    uintptr_t end = 0;
    bool holds = false;
    void* eh_frame = nullptr;
    for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        const uintptr_t begin = info->dlpi_addr + segment.p_vaddr;
        if (segment.p_type == PT_LOAD) {
            const uintptr_t stop = begin + segment.p_memsz;
            start = begin < start ? begin : start;
            end = stop > end ? stop : end;
            holds = holds || (find->address >= begin && find->address < stop);
        } else if (segment.p_type == DLFO_EH_SEGMENT_TYPE) {
            eh_frame = reinterpret_cast<void*>(begin);
        }
    }
    if (!holds) {
        return 0;
    }
    *find->result = dl_find_object{};
    find->result->dlfo_map_start = reinterpret_cast<void*>(start);
    find->result->dlfo_map_end = reinterpret_cast<void*>(end);
    find->result->dlfo_eh_frame = eh_frame;
    find->found = true;
    return 1;
}

}  // namespace

// The object that holds `address`: its mapped range and unwind table (dlfo_link_map is left
// null; the unwinder does not read it). 0 when found, -1 otherwise, as _dl_find_object.
extern "C" int __wrap__dl_find_object(void* address, dl_find_object* result) {
    FindObject find{reinterpret_cast<uintptr_t>(address), result, false};
    dl_iterate_phdr(find_object_in, &find);
    return find.found ? 0 : -1;
}
#endif
