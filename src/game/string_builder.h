#pragma once
// The frame's fixed 512-byte text buffer in which the head-up labels are formatted.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/allocator.h"
#include "base/list.h"
#include "base/result.h"

inline constexpr size_t string_builder_capacity = 512;

// Hands out one buffer from its start; never takes memory elsewhere.
struct FixedBufferAllocator {
    uint8_t* buffer = nullptr;  // the memory handed out
    size_t size = 0;            // bytes in buffer
    size_t used = 0;            // bytes handed out so far
};

void initFixedBufferAllocator(FixedBufferAllocator& fba, uint8_t* buffer, size_t size);
// The allocator interface over fba; a request that does not fit gets null.
base::Allocator fixedBufferAllocator(FixedBufferAllocator& fba);

// A byte list whose storage is its own buffer: it cannot grow, and it stays
// where it was made (the list points into the buffer).
struct StringBuilder {
    alignas(16) uint8_t buffer[string_builder_capacity];
    FixedBufferAllocator fba;
    base::List<uint8_t> bytes;

    StringBuilder() = default;
    StringBuilder(const StringBuilder&) = delete;
    StringBuilder& operator=(const StringBuilder&) = delete;
};

// Buffer, allocator over it, then the list taking all of it. A capacity below
// 512 is for tests that need a full builder; the game uses the default.
base::Status initStringBuilder(StringBuilder& sb, size_t capacity = string_builder_capacity);
// Length 0; capacity and storage stay.
void clearStringBuilder(StringBuilder& sb);
// Appends all of text, or nothing with OutOfMemory when it does not fit.
base::Status appendText(StringBuilder& sb, std::string_view text);
// Appends one byte, or nothing with OutOfMemory when the builder is full.
base::Status appendByte(StringBuilder& sb, uint8_t byte);
// The bytes written so far.
std::string_view builderText(const StringBuilder& sb);
