/*
 * Provides two allocators behind the same table of three functions. The general-purpose one puts a
 * GpaBlock header in front of each malloc'd block and links it into gpa.live, so that shutdown can
 * walk whatever was not freed. The arena carves allocations from the front block of a list of
 * mappings, puts a larger block in front when that one is full, and takes everything back at once
 * in resetArena. Neither takes a lock, so threads sharing one must do their own locking.
 */
#include "base/allocator.h"

#include <execinfo.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/invariant.h"
#include "base/message.h"

namespace base {

// ---------------------------------------------------------------------------
// General-purpose allocator: malloc underneath, a header per block that links
// the live blocks and keeps the allocation's call trace.

static constexpr int trace_depth = 16;

struct alignas(16) GpaBlock {
    GpaBlock* prev;
    GpaBlock* next;
    size_t size;
    size_t offset;  // from the malloc'd pointer to the header
    void* trace[trace_depth];
    int trace_len;
};

// Valid only for a pointer that gpaAlloc returned, where the header ends exactly at the caller's
// first byte.
static GpaBlock* headerOf(void* ptr) { return reinterpret_cast<GpaBlock*>(static_cast<char*>(ptr) - sizeof(GpaBlock)); }

static void* gpaAlloc(void* ctx, size_t size, size_t align) {
    auto& gpa = *static_cast<GeneralPurposeAllocator*>(ctx);
    invariant(gpa.initialized, "general-purpose allocator used outside its lifetime");
    // Counted before anything can fail: with fail_at = 3 the third request returns null and the
    // fourth goes through again.
    gpa.allocations += 1;
    if (gpa.fail_at != 0 && gpa.allocations == gpa.fail_at) return nullptr;
    invariant(align <= alignof(GpaBlock), "general-purpose allocator: alignment above 16");
    // malloc gives 16-byte alignment and the header is a multiple of 16 long.
    size_t pad = sizeof(GpaBlock);
    char* raw = static_cast<char*>(std::malloc(pad + size));
    if (raw == nullptr) return nullptr;
    char* user = raw + pad;
    GpaBlock* h = headerOf(user);
    h->size = size;
    h->offset = static_cast<size_t>(reinterpret_cast<char*>(h) - raw);
    h->trace_len = backtrace(h->trace, trace_depth);
    // New blocks go in at the front, so a null prev marks the block gpa.live points to; gpaFree
    // relies on this when it unlinks.
    h->prev = nullptr;
    h->next = gpa.live;
    if (gpa.live != nullptr) gpa.live->prev = h;
    gpa.live = h;
    gpa.live_count += 1;
    return user;
}

static void gpaFree(void* ctx, void* ptr, size_t size) {
    auto& gpa = *static_cast<GeneralPurposeAllocator*>(ctx);
    GpaBlock* h = headerOf(ptr);
    // After a shrink the caller must pass the new size, which gpaResize stored in the header.
    invariant(h->size == size, "general-purpose allocator: block freed with the wrong size");
    if (h->prev != nullptr) h->prev->next = h->next; else gpa.live = h->next;
    if (h->next != nullptr) h->next->prev = h->prev;
    gpa.live_count -= 1;
    std::free(reinterpret_cast<char*>(h) - h->offset);
}

// A refused growth makes List allocate, copy and free instead. A block shrunk from 100 to 40 bytes
// records 40, and growing it back to 80 is refused even though malloc's block still has the room.
static bool gpaResize(void*, void* ptr, size_t old_size, size_t new_size) {
    // Only shrinking is done in place; the block keeps its malloc'd size.
    GpaBlock* h = headerOf(ptr);
    if (new_size > old_size) return false;
    h->size = new_size;
    return true;
}

// Leaves fail_at alone, so a test may set it before this call.
void initGpa(GeneralPurposeAllocator& gpa) {
    invariant(!gpa.initialized, "general-purpose allocator initialized twice");
    void* warm[2];
    (void)backtrace(warm, 2);  // the first call loads the unwinder, which allocates
    gpa.live = nullptr;
    gpa.live_count = 0;
    gpa.allocations = 0;
    gpa.initialized = true;
}

LeakCheck deinitGpa(GeneralPurposeAllocator& gpa) {
    invariant(gpa.initialized, "general-purpose allocator shut down twice");
    LeakCheck result = gpa.live == nullptr ? LeakCheck::ok : LeakCheck::leak;
    for (GpaBlock* h = gpa.live; h != nullptr;) {
        char line[128];
        // The longest pointer and size still fit in 128 bytes, so n is the true length of the
        // text.
        int n = std::snprintf(line, sizeof line, "[GAME] leaked block %p of %zu bytes, allocated at:\n",
                              static_cast<void*>(reinterpret_cast<char*>(h) + sizeof(GpaBlock)), h->size);
        printLine(std::string_view(line, static_cast<size_t>(n)));
        flockfile(stderr);
        // Writes straight to the descriptor and, unlike backtrace_symbols, does not call malloc.
        backtrace_symbols_fd(h->trace, h->trace_len, STDERR_FILENO);
        funlockfile(stderr);
        // The leaked block is freed too, so its link must be read first.
        GpaBlock* next = h->next;
        std::free(reinterpret_cast<char*>(h) - h->offset);
        h = next;
    }
    gpa.live = nullptr;
    gpa.live_count = 0;
    gpa.initialized = false;
    return result;
}

// The table points at gpa, which must stay in place while any list uses it.
Allocator gpaAllocator(GeneralPurposeAllocator& gpa) { return Allocator{&gpa, gpaAlloc, gpaResize, gpaFree}; }

void printLeakCheck(LeakCheck result) {
    printLine(result == LeakCheck::ok ? "[GAME] GPA memory leak check: base.LeakCheck.ok\n"
                                      : "[GAME] GPA memory leak check: base.LeakCheck.leak\n");
}

// ---------------------------------------------------------------------------
// Frame arena: bump allocation in mmap'd blocks.

struct alignas(16) ArenaBlock {
    ArenaBlock* next;  // older block
    size_t size;       // whole mapping, header included
    size_t used;       // bytes used, header included
    size_t last;       // offset of the most recent allocation, for in-place growth
};

static size_t pageSize() {
    static const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    return page;
}

// Returns a block that is not yet in the arena's list, or null; linking it is the caller's job.
static ArenaBlock* mapBlock(FrameArena& arena, size_t min_size) {
    arena.page_requests += 1;
    if (arena.fail_all_page_requests) return nullptr;
    if (arena.fail_page_request_at != 0 && arena.page_requests == arena.fail_page_request_at) return nullptr;
    size_t page = pageSize();
    // Rounds up to whole pages: with 4096-byte pages, 5000 bytes become 8192.
    size_t size = (min_size + page - 1) / page * page;
    void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return nullptr;
    auto* b = static_cast<ArenaBlock*>(p);
    b->next = nullptr;
    b->size = size;
    b->used = sizeof(ArenaBlock);
    b->last = sizeof(ArenaBlock);
    return b;
}

static void unmapBlock(ArenaBlock* b) { munmap(b, b->size); }

static size_t alignUp(size_t v, size_t a) { return (v + a - 1) / a * a; }

// Works in offsets from the block's start, which is page-aligned, so an aligned offset gives an
// aligned address. In a fresh block the 32-byte header is followed by 100 bytes at offset 32,
// leaving used at 132; a request aligned to 16 then starts at 144.
static void* arenaAlloc(void* ctx, size_t size, size_t align) {
    auto& arena = *static_cast<FrameArena*>(ctx);
    arena.allocations += 1;
    if (arena.fail_alloc_at != 0 && arena.allocations == arena.fail_alloc_at) return nullptr;
    ArenaBlock* b = arena.blocks;
    if (b != nullptr) {
        size_t start = alignUp(b->used, align);
        if (start + size <= b->size) {
            b->last = start;
            b->used = start + size;
            return reinterpret_cast<char*>(b) + start;
        }
    }
    // A new block at least twice the current one, so a frame needs few mappings.
    size_t want = alignUp(sizeof(ArenaBlock), align) + size;
    // With 4096-byte pages the first block is 65536 bytes and the next 131072, unless one request
    // needs more. Room left in the older block stays unused until the reset.
    size_t grow = b != nullptr ? b->size * 2 : pageSize() * 16;
    ArenaBlock* nb = mapBlock(arena, want > grow ? want : grow);
    if (nb == nullptr) return nullptr;
    nb->next = arena.blocks;
    arena.blocks = nb;
    size_t start = alignUp(nb->used, align);
    nb->last = start;
    nb->used = start + size;
    return reinterpret_cast<char*>(nb) + start;
}

static bool arenaResize(void* ctx, void* ptr, size_t old_size, size_t new_size) {
    auto& arena = *static_cast<FrameArena*>(ctx);
    ArenaBlock* b = arena.blocks;
    if (b == nullptr) return false;
    // For a pointer into another block this difference is meaningless and may wrap to a huge
    // value; the test against b->size comes first to reject it.
    size_t offset = static_cast<size_t>(static_cast<char*>(ptr) - reinterpret_cast<char*>(b));
    bool is_last = offset < b->size && offset == b->last && b->last + old_size == b->used;
    // A block that is not the latest may shrink, but its spare bytes are not reclaimed.
    if (!is_last) return new_size <= old_size;
    if (offset + new_size > b->size) return false;
    b->used = offset + new_size;
    return true;
}

static void arenaFree(void* ctx, void* ptr, size_t size) {
    // Only the most recent allocation gives its bytes back; the rest wait for the reset.
    auto& arena = *static_cast<FrameArena*>(ctx);
    ArenaBlock* b = arena.blocks;
    if (b == nullptr) return;
    size_t offset = static_cast<size_t>(static_cast<char*>(ptr) - reinterpret_cast<char*>(b));
    // last stays where it is, so only one free in a row gives bytes back. With A at 32 and B at
    // 144, freeing B sets used to 144; freeing A then does nothing, since last is still 144.
    if (offset < b->size && offset == b->last && b->last + size == b->used) b->used = b->last;
}

// Forgets any blocks without unmapping them, so an arena in use needs deinitArena first. The
// test-only failure settings are kept.
void initArena(FrameArena& arena) {
    arena.blocks = nullptr;
    arena.page_requests = 0;
    arena.allocations = 0;
}

void deinitArena(FrameArena& arena) {
    for (ArenaBlock* b = arena.blocks; b != nullptr;) {
        // The link lies inside the mapping, so it must be read before the unmapping.
        ArenaBlock* next = b->next;
        unmapBlock(b);
        b = next;
    }
    arena.blocks = nullptr;
}

bool resetArena(FrameArena& arena) {
    ArenaBlock* b = arena.blocks;
    if (b == nullptr) return true;
    // With a single block the reset only rewinds it and asks for no pages, so frames that fit cost
    // no system calls here.
    if (b->next == nullptr) {
        b->used = sizeof(ArenaBlock);
        b->last = b->used;
        return true;
    }
    size_t total = 0;
    for (ArenaBlock* it = b; it != nullptr; it = it->next) total += it->size;
    // Mapped while the old blocks are still held, so a failure loses nothing. Blocks of 65536 and
    // 131072 bytes are replaced by one of 196608.
    ArenaBlock* merged = mapBlock(arena, total);
    if (merged != nullptr) {
        deinitArena(arena);
        arena.blocks = merged;
        return true;
    }
    // Keep the largest block we already have and give the rest back.
    ArenaBlock* keep = b;
    for (ArenaBlock* it = b; it != nullptr; it = it->next)
        if (it->size > keep->size) keep = it;
    // Reached only when the merged block was refused. The next frame starts with less room and may
    // have to map again.
    for (ArenaBlock* it = b; it != nullptr;) {
        ArenaBlock* next = it->next;
        if (it != keep) unmapBlock(it);
        it = next;
    }
    keep->next = nullptr;
    keep->used = sizeof(ArenaBlock);
    keep->last = keep->used;
    arena.blocks = keep;
    return false;
}

Allocator arenaAllocator(FrameArena& arena) { return Allocator{&arena, arenaAlloc, arenaResize, arenaFree}; }

size_t arenaCapacity(const FrameArena& arena) {
    size_t total = 0;
    for (ArenaBlock* it = arena.blocks; it != nullptr; it = it->next) total += it->size;
    return total;
}

}  // namespace base
