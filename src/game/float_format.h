#pragma once
// Fixed-point text of an f32 with five decimals, rounded on its shortest
// round-trip digits.

#include <cstddef>

// Longest text: a sign, 39 integer digits, the point and five decimals.
inline constexpr size_t fixed5_max_len = 46;

// Writes value into out (room for fixed5_max_len bytes, no terminator) and
// returns the length: "-0.70711", "10.00000", "nan", "-inf".
size_t formatFixed5(float value, char* out);
