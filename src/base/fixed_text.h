#pragma once
// Text written into storage the caller owns, cut short when it is full: for the
// lines that must be written when memory has run out.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace base {

struct FixedText {
    std::span<char> storage;
    size_t size = 0;         // bytes written
    bool truncated = false;  // something did not fit
};

// Appends what fits of text.
void appendText(FixedText& out, std::string_view text);
// Appends v in decimal, or nothing when it does not fit whole.
void appendUnsigned(FixedText& out, uint64_t v);
// The text written so far.
std::string_view textOf(const FixedText& out);

}  // namespace base
