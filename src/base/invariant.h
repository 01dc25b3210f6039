#pragma once
// Broken invariants stop the program in every build type.

#include <cstdint>
#include <source_location>

namespace base {

// Prints the broken invariant with its place and aborts.
[[noreturn]] void invariantFailed(const char* message, std::source_location where);

// Stops the program when cond is false.
inline void invariant(bool cond, const char* message,
                      std::source_location where = std::source_location::current()) {
    if (!cond) [[unlikely]] invariantFailed(message, where);
}

// i32 addition that stops the program on overflow.
inline int32_t checkedAdd(int32_t a, int32_t b,
                          std::source_location where = std::source_location::current()) {
    int32_t r;
    if (__builtin_add_overflow(a, b, &r)) [[unlikely]] invariantFailed("integer overflow", where);
    return r;
}

}  // namespace base
