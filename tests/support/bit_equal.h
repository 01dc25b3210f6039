#pragma once
// Bit-for-bit equality for the tests that hold the game to a reference: unlike
// ==, +0 and -0 differ and a NaN matches the same NaN (level_equal.h uses ==).

#include <cstdint>
#include <cstring>

#include "level/objects.h"
#include "level/types.h"

inline bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }
inline bool sameBits(uint32_t a, uint32_t b) { return a == b; }
inline bool sameBits(Vector3 a, Vector3 b) { return sameBits(a.x, b.x) && sameBits(a.y, b.y) && sameBits(a.z, b.z); }

inline bool sameBits(const Camera3D& a, const Camera3D& b) {
    return sameBits(a.position, b.position) && sameBits(a.target, b.target) && sameBits(a.up, b.up) &&
           sameBits(a.fovy, b.fovy) && a.projection == b.projection;
}

inline bool sameBits(const Hitbox& a, const Hitbox& b) {
    return a.owner == b.owner && sameBits(a.origin, b.origin) && sameBits(a.side1, b.side1) &&
           sameBits(a.side2, b.side2) && sameBits(a.side3, b.side3) && a.kind == b.kind && a.stick == b.stick;
}

inline bool sameBits(const Wall& a, const Wall& b) {
    return gridPointEql(a.start, b.start) && gridPointEql(a.end, b.end) && sameBits(a.height, b.height) &&
           sameBits(a.thickness, b.thickness);
}

inline bool sameBits(const Platform& a, const Platform& b) {
    return gridPointEql(a.corner_a, b.corner_a) && gridPointEql(a.corner_b, b.corner_b) && sameBits(a.z, b.z) &&
           sameBits(a.thickness, b.thickness);
}

inline bool sameBits(const Parallelogram& a, const Parallelogram& b) {
    return sameBits(a.origin, b.origin) && sameBits(a.side1, b.side1) && sameBits(a.side2, b.side2) &&
           sameBits(a.side3, b.side3) && a.model_index == b.model_index && a.stick_mode == b.stick_mode &&
           a.sides == b.sides;
}

// Two lists of any kind (std::vector, base::List, span) of the same length, element for element.
template <typename T, typename U>
bool allSameBits(const T& a, const U& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (!sameBits(a[i], b[i])) return false;
    return true;
}
