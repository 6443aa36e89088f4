// Memory for the volumes a computation works in: aligned to a cache line (64 bytes), and, where
// the system offers them, on huge pages. A volume is written once from start to end into memory
// no one has touched yet, so each of its 4 KiB pages costs a fault on first touch; a 2 MiB page
// costs one fault for 512 of them. On Linux a volume of 2 MiB or more is aligned to 2 MiB and
// advised for huge pages (madvise MADV_HUGEPAGE; the system may decline, and nothing else
// changes). The pages are not touched here: the threads that write a volume first fault its
// pages in, each its own part.
#ifndef TENSORSTEP_COMMON_VOLUME_MEMORY_H
#define TENSORSTEP_COMMON_VOLUME_MEMORY_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

constexpr size_t kCacheLine = 64;
constexpr size_t kHugePage = size_t{2} << 20;

// Asks for huge pages for the 2 MiB-aligned interior of [data, data + bytes), where the system
// offers them. Only a hint.
inline void advise_huge_pages(void* data, size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    const uintptr_t start = reinterpret_cast<uintptr_t>(data);
    const uintptr_t begin = (start + kHugePage - 1) & ~uintptr_t{kHugePage - 1};
    const uintptr_t end = (start + bytes) & ~uintptr_t{kHugePage - 1};
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)data;
    (void)bytes;
#endif
}

// The alignment of a block of `bytes`: 2 MiB from 2 MiB on, so that all of it may lie on huge
// pages, else a cache line.
inline size_t volume_alignment(size_t bytes) {
    return bytes >= kHugePage ? kHugePage : kCacheLine;
}

// Frees what allocate_floats returned.
struct FreeFloats {
    size_t alignment = kCacheLine;
    void operator()(float* p) const { ::operator delete[](p, std::align_val_t{alignment}); }
};
using FloatBlock = std::unique_ptr<float[], FreeFloats>;

// `count` floats, unset, aligned and advised as above; empty when the memory cannot be had.
inline FloatBlock allocate_floats(size_t count) {
    if (count > SIZE_MAX / sizeof(float)) return FloatBlock(nullptr, FreeFloats{kCacheLine});
    const size_t bytes = count * sizeof(float);
    const size_t alignment = volume_alignment(bytes);
    void* p = ::operator new[](bytes, std::align_val_t{alignment}, std::nothrow);
    if (p) advise_huge_pages(p, bytes);
    return FloatBlock(static_cast<float*>(p), FreeFloats{alignment});
}

#endif
