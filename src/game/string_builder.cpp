/*
 * Builds text in a buffer inside the StringBuilder itself, without touching the heap.
 * initStringBuilder lays an allocator over the buffer and lets the list claim the whole capacity
 * at once, so a later request for more room is refused and comes back as an error. Clearing resets
 * the length and keeps that claim.
 */
#include "game/string_builder.h"

#include <cstring>

#include "base/invariant.h"

static void* fbaAlloc(void* ctx, size_t size, size_t align) {
    auto& fba = *static_cast<FixedBufferAllocator*>(ctx);
    // Rounds up to a multiple of align, which must be a power of two: used 5 with align 8 starts
    // at 8. The offset is aligned, not the address, so the buffer itself must be aligned well
    // enough.
    size_t start = (fba.used + (align - 1)) & ~(align - 1);
    // Subtracting instead of adding start and size keeps a huge size from overflowing past the
    // check.
    if (start > fba.size || fba.size - start < size) return nullptr;
    fba.used = start + size;
    return fba.buffer + start;
}

static bool fbaResize(void* ctx, void* ptr, size_t old_size, size_t new_size) {
    auto& fba = *static_cast<FixedBufferAllocator*>(ctx);
    // Only the last block handed out can change size, and only within the buffer.
    auto* p = static_cast<uint8_t*>(ptr);
    // An earlier block may shrink in place, though its bytes are not regained, but it cannot grow.
    if (p + old_size != fba.buffer + fba.used) return new_size <= old_size;
    size_t start = static_cast<size_t>(p - fba.buffer);
    if (fba.size - start < new_size) return false;
    fba.used = start + new_size;
    return true;
}

static void fbaFree(void* ctx, void* ptr, size_t size) {
    auto& fba = *static_cast<FixedBufferAllocator*>(ctx);
    // The last block gives its bytes back; any other is left until the buffer ends.
    auto* p = static_cast<uint8_t*>(ptr);
    if (p + size == fba.buffer + fba.used) fba.used = static_cast<size_t>(p - fba.buffer);
}

void initFixedBufferAllocator(FixedBufferAllocator& fba, uint8_t* buffer, size_t size) {
    fba.buffer = buffer;
    fba.size = size;
    fba.used = 0;
}

base::Allocator fixedBufferAllocator(FixedBufferAllocator& fba) {
    return base::Allocator{&fba, fbaAlloc, fbaResize, fbaFree};
}

base::Status initStringBuilder(StringBuilder& sb, size_t capacity) {
    base::invariant(capacity <= string_builder_capacity, "string_builder capacity above its buffer");
    initFixedBufferAllocator(sb.fba, sb.buffer, capacity);
    TRY_ASSIGN(sb.bytes, base::List<uint8_t>::initCapacity(fixedBufferAllocator(sb.fba), capacity));
    return {};
}

void clearStringBuilder(StringBuilder& sb) { sb.bytes.clear(); }

base::Status appendText(StringBuilder& sb, std::string_view text) {
    // The list asks its allocator for more room, which the full buffer refuses.
    TRY(sb.bytes.ensureCapacity(sb.bytes.len + text.size()));
    // Room is secured before copying: with 510 bytes held, 3 more are refused and the length stays
    // 510. An empty view may hold a null pointer, which memcpy must not get.
    if (!text.empty()) std::memcpy(sb.bytes.items + sb.bytes.len, text.data(), text.size());
    sb.bytes.len += text.size();
    return {};
}

base::Status appendByte(StringBuilder& sb, uint8_t byte) {
    TRY(sb.bytes.append(byte));
    return {};
}

std::string_view builderText(const StringBuilder& sb) {
    // The view points into the builder, so it is good until the text is next changed.
    return std::string_view(reinterpret_cast<const char*>(sb.bytes.items), sb.bytes.len);
}
