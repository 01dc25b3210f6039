#pragma once
// The sizes of the long test runs come from the environment, so that the same
// test runs short in the suite and long from the stress script.

#include <cstdint>
#include <cstdlib>

// The number in the variable (decimal, or hex with 0x), or fallback when it is unset or empty.
inline uint64_t envNumber(const char* name, uint64_t fallback) {
    const char* text = std::getenv(name);
    if (text == nullptr || *text == '\0') return fallback;
    return std::strtoull(text, nullptr, 0);
}
