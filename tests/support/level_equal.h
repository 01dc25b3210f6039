/*
 * Pairs matching members and stops at the first mismatch, so equality means the same stored
 * description, not merely the same shape.
 */
#pragma once
// Field-by-field equality of level objects for tests (floats compared exactly).

#include "level/objects.h"

inline bool sameWall(const Wall& a, const Wall& b) {
    // Ends pair by role: {0, 0} to {4, 0} differs from {4, 0} to {0, 0}.
    return gridPointEql(a.start, b.start) && gridPointEql(a.end, b.end) && a.height == b.height &&
           a.thickness == b.thickness;
}

inline bool samePlatform(const Platform& a, const Platform& b) {
    return gridPointEql(a.corner_a, b.corner_a) && gridPointEql(a.corner_b, b.corner_b) && a.z == b.z &&
           a.thickness == b.thickness;
}

inline bool sameParallelogram(const Parallelogram& a, const Parallelogram& b) {
    return vec3Eql(a.origin, b.origin) && vec3Eql(a.side1, b.side1) && vec3Eql(a.side2, b.side2) &&
           vec3Eql(a.side3, b.side3) && a.model_index == b.model_index && a.stick_mode == b.stick_mode &&
           a.sides == b.sides;
}
