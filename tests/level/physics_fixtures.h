#pragma once
// Small boxes and comparisons shared by the physics tests.

#include <gtest/gtest.h>

#include <cmath>

#include "level/types.h"

// An axis-aligned hitbox from its lower corner and size, in the left-handed edge
// order the builders use: the Y edge before the X edge.
inline Hitbox axisHitbox(Vector3 lo, Vector3 size, HitboxKind kind = HitboxKind::wall, int32_t owner = -1,
                         HitboxStick stick = HitboxStick::none) {
    return Hitbox{owner, lo, Vector3{0.0f, size.y, 0.0f}, Vector3{size.x, 0.0f, 0.0f}, Vector3{0.0f, 0.0f, size.z},
                  kind, stick};
}

// A float moved by whole ulps, up (n > 0) or down.
inline float ulpsFrom(float x, int n) {
    for (; n > 0; --n) x = std::nextafter(x, INFINITY);
    for (; n < 0; ++n) x = std::nextafter(x, -INFINITY);
    return x;
}

// The tolerance holds per axis, not for the distance. A NaN on either side makes the comparison
// false, so such vectors are never near.
inline bool vecNear(Vector3 a, Vector3 b, float eps = 1e-5f) {
    return std::fabs(a.x - b.x) <= eps && std::fabs(a.y - b.y) <= eps && std::fabs(a.z - b.z) <= eps;
}

inline bool vecFinite(Vector3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

#define EXPECT_VEC_NEAR(a, b, eps)                                                                      \
    do {                                                                                                \
        Vector3 va_ = (a), vb_ = (b);                                                                   \
        EXPECT_TRUE(vecNear(va_, vb_, eps)) << "(" << va_.x << ", " << va_.y << ", " << va_.z << ") vs (" \
                                            << vb_.x << ", " << vb_.y << ", " << vb_.z << ")";          \
    } while (0)

// The arguments are copied first, so each is evaluated once. A braced vector needs parentheses
// around it, since the preprocessor splits arguments at its commas. Here 0 equals -0, and NaN
// equals nothing.
#define EXPECT_VEC_EQ(a, b)                                                                             \
    do {                                                                                                \
        Vector3 va_ = (a), vb_ = (b);                                                                   \
        EXPECT_TRUE(va_.x == vb_.x && va_.y == vb_.y && va_.z == vb_.z)                                 \
            << "(" << va_.x << ", " << va_.y << ", " << va_.z << ") vs (" << vb_.x << ", " << vb_.y << ", " \
            << vb_.z << ")";                                                                            \
    } while (0)
