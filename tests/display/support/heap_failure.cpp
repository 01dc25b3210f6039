/*
 * Replaces the program's global allocation operators so that one flag can make operator new fail.
 * The new forms all reach heapAlloc, the throwing ones through heapAllocOrThrow, and the delete
 * forms all end in free. Code that calls malloc directly does not pass through here and is
 * unaffected by failCppHeap.
 */
#include "display/support/heap_failure.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace {
// Initialised at compile time, so it is valid even for allocations made by static constructors.
std::atomic<bool> heap_fails{false};

// malloc underneath, or null once the heap is made to fail.
void* heapAlloc(std::size_t size, std::size_t align) {
    if (heap_fails.load(std::memory_order_relaxed)) return nullptr;
    // operator new must return a non-null pointer for size 0, but malloc(0) may return null, which
    // would look like a failure.
    if (size == 0) size = 1;
    if (align <= alignof(std::max_align_t)) return std::malloc(size);
    // The size is rounded up to a multiple of the alignment, as aligned_alloc requires in C11: 100
    // bytes at 64 become 163 / 64 * 64 = 128.
    return std::aligned_alloc(align, (size + align - 1) / align * align);
}

// The throwing forms.
void* heapAllocOrThrow(std::size_t size, std::size_t align) {
    void* p = heapAlloc(size, align);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}
}  // namespace

// Blocks allocated earlier stay valid and can still be deleted, since the delete forms do not look
// at the flag.
void failCppHeap() { heap_fails.store(true, std::memory_order_relaxed); }

void* operator new(std::size_t size) { return heapAllocOrThrow(size, alignof(std::max_align_t)); }
void* operator new[](std::size_t size) { return heapAllocOrThrow(size, alignof(std::max_align_t)); }
void* operator new(std::size_t size, std::align_val_t al) { return heapAllocOrThrow(size, static_cast<std::size_t>(al)); }
void* operator new[](std::size_t size, std::align_val_t al) { return heapAllocOrThrow(size, static_cast<std::size_t>(al)); }
// The nothrow forms call heapAlloc directly: an exception leaving a noexcept function would end
// the process.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return heapAlloc(size, alignof(std::max_align_t)); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return heapAlloc(size, alignof(std::max_align_t)); }
void* operator new(std::size_t size, std::align_val_t al, const std::nothrow_t&) noexcept {
    return heapAlloc(size, static_cast<std::size_t>(al));
}
void* operator new[](std::size_t size, std::align_val_t al, const std::nothrow_t&) noexcept {
    return heapAlloc(size, static_cast<std::size_t>(al));
}
// free takes blocks from both malloc and aligned_alloc, so the size and alignment arguments of the
// other forms can be ignored.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
