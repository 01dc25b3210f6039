#pragma once
// The vector operations and tolerance tests that all geometry is written with.
// Every result is formed in f32 in the order written; the dot product is always
// raylib's Vector3DotProduct.

#include <bit>
#include <cmath>
#include <cstdint>
#include <optional>

#include "base/invariant.h"
#include "raylib.h"
#include "raymath.h"

// The tolerance of every nearness test (strict).
inline constexpr float tolerance = 0.0001f;

inline Vector3 vec3Zero() { return Vector3{0.0f, 0.0f, 0.0f}; }
inline Vector3 vec3One() { return Vector3{1.0f, 1.0f, 1.0f}; }

inline Vector3 vec3Add(Vector3 a, Vector3 b) { return Vector3{a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vector3 vec3Sub(Vector3 a, Vector3 b) { return Vector3{a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vector3 vec3Scale(Vector3 v, float s) { return Vector3{s * v.x, s * v.y, s * v.z}; }
// Flips every sign, so 0 becomes -0.
inline Vector3 vec3Negate(Vector3 v) { return Vector3{-v.x, -v.y, -v.z}; }
inline Vector3 vec3Cross(Vector3 a, Vector3 b) {
    return Vector3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float vec3LengthSqr(Vector3 v) { return (v.x * v.x + v.y * v.y) + v.z * v.z; }
inline float vec3Length(Vector3 v) { return std::sqrt(vec3LengthSqr(v)); }
// A zero vector (exactly) normalises to zero.
inline Vector3 vec3Normalize(Vector3 v) {
    float l = vec3Length(v);
    if (l == 0.0f) return vec3Zero();
    float inv = 1.0f / l;
    return vec3Scale(v, inv);
}
// v lengthened by s along its own direction.
inline Vector3 vec3Extend(Vector3 v, float s) { return vec3Add(v, vec3Scale(vec3Normalize(v), s)); }
// Projection of a on b (b not zero); the quotient is formed before the scale.
inline Vector3 vec3Project(Vector3 a, Vector3 b) {
    float q = Vector3DotProduct(a, b) / vec3LengthSqr(b);
    return vec3Scale(b, q);
}
// a without its component along b.
inline Vector3 vec3Reject(Vector3 a, Vector3 b) { return vec3Sub(a, vec3Project(a, b)); }

inline bool isNearZero(float x) { return std::fabs(x) < tolerance; }
inline bool isNearZeroPlane(float x) { return std::fabs(x) < tolerance; }
inline bool isNearEqual(float a, float b) { return std::fabs(a - b) < tolerance; }
inline bool isNearOne(float x) { return std::fabs(x + (-1.0f)) < tolerance; }

// v without its components along a and b, which must be perpendicular; both
// projections are taken of v itself.
inline Vector3 vec3RejectTwo(Vector3 v, Vector3 a, Vector3 b) {
    base::invariant(isNearZero(Vector3DotProduct(a, b)), "vec3RejectTwo: the two axes are not perpendicular");
    return vec3Sub(vec3Sub(v, vec3Project(v, a)), vec3Project(v, b));
}
inline Vector3 vec3WithOverrides(Vector3 v, std::optional<float> x, std::optional<float> y,
                                 std::optional<float> z) {
    if (x) v.x = *x;
    if (y) v.y = *y;
    if (z) v.z = *z;
    return v;
}
// Exact comparison: 0 equals -0, NaN equals nothing.
inline bool vec3Eql(Vector3 a, Vector3 b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
// The same bits: unlike vec3Eql, +0 and -0 differ, and a NaN equals its own copy.
inline bool vec3SameBits(Vector3 a, Vector3 b) {
    return std::bit_cast<uint32_t>(a.x) == std::bit_cast<uint32_t>(b.x) &&
           std::bit_cast<uint32_t>(a.y) == std::bit_cast<uint32_t>(b.y) &&
           std::bit_cast<uint32_t>(a.z) == std::bit_cast<uint32_t>(b.z);
}

inline Vector2 vec2FromInts(int32_t x, int32_t y) { return Vector2{static_cast<float>(x), static_cast<float>(y)}; }
inline Vector3 vec2ToVec3(Vector2 v) { return Vector3{v.x, v.y, 0.0f}; }
inline Vector2 vec2Sub(Vector2 a, Vector2 b) { return Vector2{a.x - b.x, a.y - b.y}; }
inline Vector2 vec2Scale(Vector2 v, float s) { return Vector2{s * v.x, s * v.y}; }

inline Vector4 vec4Add(Vector4 a, Vector4 b) { return Vector4{a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w}; }
inline Vector4 vec4Scale(Vector4 v, float s) { return Vector4{s * v.x, s * v.y, s * v.z, s * v.w}; }
// The weighted sum a * (1 - t) + b * t.
inline Vector4 vec4Lerp(Vector4 a, Vector4 b, float t) { return vec4Add(vec4Scale(a, 1.0f - t), vec4Scale(b, t)); }

// A vector in double precision, for the few decisions that f32 rounding would
// spoil; formed from f32 values, each operation in the order written.
struct Vec3d {
    double x, y, z;
};
inline Vec3d vec3dFrom(Vector3 v) { return Vec3d{v.x, v.y, v.z}; }
inline Vec3d vec3dAdd(Vec3d a, Vec3d b) { return Vec3d{a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3d vec3dSub(Vec3d a, Vec3d b) { return Vec3d{a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3d vec3dScale(Vec3d v, double s) { return Vec3d{v.x * s, v.y * s, v.z * s}; }
inline double vec3dDot(Vec3d a, Vec3d b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3d vec3dCross(Vec3d a, Vec3d b) {
    return Vec3d{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline double vec3dLength(Vec3d v) { return std::sqrt(vec3dDot(v, v)); }

// The no-hit value of every cast and pick.
inline RayCollision noRayCollision() { return RayCollision{false, 0.0f, vec3Zero(), vec3Zero()}; }
