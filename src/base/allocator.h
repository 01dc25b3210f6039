#pragma once
// The explicit allocator that every list is given, and the two allocators of
// the game: the general-purpose allocator (leak-checked) and the frame arena.

#include <cstddef>
#include <cstdint>

namespace base {

// A plain table of functions over a context, so lists can take either allocator.
struct Allocator {
    void* ctx = nullptr;
    // Returns null when out of memory.
    void* (*alloc_fn)(void* ctx, size_t size, size_t align) = nullptr;
    // Grows or shrinks a block in place; false when it cannot.
    bool (*resize_fn)(void* ctx, void* ptr, size_t old_size, size_t new_size) = nullptr;
    void (*free_fn)(void* ctx, void* ptr, size_t size) = nullptr;
};

// One allocation; null when out of memory.
inline void* allocBytes(Allocator a, size_t size, size_t align) { return a.alloc_fn(a.ctx, size, align); }
// Tries to resize the block in place.
inline bool resizeBytes(Allocator a, void* ptr, size_t old_size, size_t new_size) {
    return a.resize_fn != nullptr && a.resize_fn(a.ctx, ptr, old_size, new_size);
}
// Releases one block; null is ignored.
inline void freeBytes(Allocator a, void* ptr, size_t size) {
    if (ptr != nullptr) a.free_fn(a.ctx, ptr, size);
}

// ---------------------------------------------------------------------------
// General-purpose allocator

// Result of the shutdown leak check.
enum class LeakCheck : uint8_t { ok, leak };

struct GpaBlock;  // header in front of every live block

struct GeneralPurposeAllocator {
    GpaBlock* live = nullptr;        // most recent live block first
    uint64_t allocations = 0;        // allocations asked for so far (failed ones included)
    uint64_t live_count = 0;         // blocks not yet freed
    uint64_t fail_at = 0;            // tests only: 1-based allocation number that fails; 0 never
    bool initialized = false;        // between initGpa and deinitGpa
};

// Makes the allocator ready; warms up the trace machinery so tracing never allocates later.
void initGpa(GeneralPurposeAllocator& gpa);
// Reports each live block with its allocation trace on standard error and returns the result.
LeakCheck deinitGpa(GeneralPurposeAllocator& gpa);
// The allocator interface over gpa.
Allocator gpaAllocator(GeneralPurposeAllocator& gpa);
// "[GAME] GPA memory leak check: base.LeakCheck.ok\n" (or .leak).
void printLeakCheck(LeakCheck result);

// ---------------------------------------------------------------------------
// Frame arena

struct ArenaBlock;  // header at the start of every mapped block

struct FrameArena {
    ArenaBlock* blocks = nullptr;    // current block first
    uint64_t page_requests = 0;      // mappings asked of the operating system (failed ones included)
    uint64_t allocations = 0;        // allocations asked for so far (failed ones included)
    uint64_t fail_page_request_at = 0;  // tests only: 1-based page request that fails; 0 never
    uint64_t fail_alloc_at = 0;      // tests only: 1-based allocation that fails; 0 never
    bool fail_all_page_requests = false;  // tests only: every request from now on fails
};

// Makes an empty arena; takes no memory yet.
void initArena(FrameArena& arena);
// Returns every mapped block to the operating system.
void deinitArena(FrameArena& arena);
// Drops every allocation, keeping one block as large as all blocks together;
// false when that block could not be had (less memory is kept, the arena still works).
bool resetArena(FrameArena& arena);
// The allocator interface over the arena.
Allocator arenaAllocator(FrameArena& arena);
// Bytes the arena holds in all its blocks, headers included.
size_t arenaCapacity(const FrameArena& arena);

}  // namespace base
