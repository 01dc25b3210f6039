#pragma once
// Where a point lies against a hitbox, computed apart from the code under test:
// a depth in double precision with the rounding allowance of a moved point, and
// an exact inside test on the f32 values for where a point starts.

#include <cmath>
#include <cstdlib>

#include "base/allocator.h"
#include "level/types.h"
#include "level/vec.h"

namespace hitbox_depth {

// Plain malloc, so the checks do not depend on the game's allocators.
inline base::Allocator mallocAllocator() {
    return base::Allocator{
        nullptr,
        [](void*, size_t size, size_t align) -> void* {
            return std::aligned_alloc(align < 16 ? 16 : align, (size + 15) / 16 * 16);
        },
        nullptr,
        [](void*, void* ptr, size_t) { std::free(ptr); },
    };
}

// How deep the point lies inside the hitbox: the distance to the nearest face
// plane, positive inside, negative beyond a face plane. A flat box has no inside.
// Rounded: near a face plane its sign is only as good as double precision.
inline double depthInside(Vector3 point, const Hitbox& h) {
    const Vec3d a = vec3dFrom(h.side1), b = vec3dFrom(h.side2), c = vec3dFrom(h.side3);
    const Vec3d rel = vec3dSub(vec3dFrom(point), vec3dFrom(h.origin));
    const Vec3d bc = vec3dCross(b, c), ca = vec3dCross(c, a), ab = vec3dCross(a, b);
    double det = vec3dDot(a, bc);
    if (std::fabs(det) < 1e-12) return -INFINITY;
    double coords[3] = {vec3dDot(rel, bc) / det, vec3dDot(rel, ca) / det, vec3dDot(rel, ab) / det};
    double spans[3] = {std::fabs(det) / vec3dLength(bc), std::fabs(det) / vec3dLength(ca),
                       std::fabs(det) / vec3dLength(ab)};
    double depth = INFINITY;
    for (int k = 0; k < 3; ++k) {
        depth = std::fmin(depth, coords[k] * spans[k]);
        depth = std::fmin(depth, (1.0 - coords[k]) * spans[k]);
    }
    return depth;
}

// A point counts as outside a hitbox when it lies on or beyond one of its face
// planes (depth <= 0, exactly, on its f32 values), and as inside when it lies
// deeper within every face than the rounding of its own coordinates, two ulps
// of the largest: a point on a slanted plane, or carried with a box by the same
// step, can come to lie a rounding step behind the plane, from where the face
// test still meets it.
inline double endAllowance(Vector3 point) {
    const float m = std::fmax(std::fmax(std::fabs(point.x), std::fabs(point.y)), std::fmax(std::fabs(point.z), 1.0f));
    return 2.0 * double(std::nextafter(m, INFINITY) - m);
}

// ---------------------------------------------------------------------------
// Exact signs. A sum of doubles is kept as an expansion: terms that do not
// overlap, smallest first, whose exact sum is the value, so its sign is the sign
// of its largest term. Products of f32 values are exact in double, and the
// rounding error of each sum and product is caught by an error-free step, so no
// sign below depends on rounding.

struct Expansion {
    double terms[64];
    int count = 0;
};

// s + err == a + b exactly.
inline void twoSum(double a, double b, double& s, double& err) {
    s = a + b;
    double bv = s - a;
    double av = s - bv;
    err = (a - av) + (b - bv);
}

// Adds b to e, keeping it exact.
inline void grow(Expansion& e, double b) {
    double q = b;
    int n = 0;
    for (int i = 0; i < e.count; ++i) {
        double s, err;
        twoSum(q, e.terms[i], s, err);
        if (err != 0.0) e.terms[n++] = err;
        q = s;
    }
    e.terms[n++] = q;
    e.count = n;
}

// Adds a * b exactly.
inline void addProduct(Expansion& e, double a, double b) {
    double p = a * b;
    grow(e, std::fma(a, b, -p));
    grow(e, p);
}

inline int sign(const Expansion& e) {
    for (int i = e.count - 1; i >= 0; --i)
        if (e.terms[i] != 0.0) return e.terms[i] > 0.0 ? 1 : -1;
    return 0;
}

// The sign of x . (u x v), where each component of x is the exact sum of up to
// three f32 values (x_parts[k][0] + x_parts[k][1] + x_parts[k][2]).
inline int tripleSign(const float x_parts[3][3], Vector3 u, Vector3 v) {
    // (u x v)_k = u_i v_j - u_j v_i: each product is exact, their difference is two terms.
    const double cross_terms[3][2] = {
        {double(u.y) * v.z, -(double(u.z) * v.y)},
        {double(u.z) * v.x, -(double(u.x) * v.z)},
        {double(u.x) * v.y, -(double(u.y) * v.x)},
    };
    Expansion e;
    for (int k = 0; k < 3; ++k)
        for (float part : x_parts[k])
            for (double n : cross_terms[k]) addProduct(e, part, n);
    return sign(e);
}

// Whether the point lies strictly inside the hitbox, decided exactly on the f32
// values: beyond no face plane and on none. A flat box has no inside.
inline bool strictlyInside(Vector3 point, const Hitbox& h) {
    const Vector3 sides[3] = {h.side1, h.side2, h.side3};
    // The corners' bounds in double, widened far beyond their rounding: cheap
    // and sure, so the exact test below only runs near the box.
    const auto component = [](Vector3 v, int k) { return k == 0 ? v.x : k == 1 ? v.y : v.z; };
    for (int k = 0; k < 3; ++k) {
        double a = component(h.origin, k), b = a;
        for (const Vector3& side : sides) {
            const double si = component(side, k);
            if (si < 0.0) a += si; else b += si;
        }
        const double slack = 1e-9 * (1.0 + std::fabs(a) + std::fabs(b));
        const double p = component(point, k);
        if (!(p > a - slack && p < b + slack)) return false;
    }
    // point = origin + t1 side1 + t2 side2 + t3 side3; inside when every t lies in (0, 1).
    // t_k = (point - origin) . n_k / det with n_k the cross of the other two sides.
    const float zero_parts[3][3] = {{h.side1.x, 0.0f, 0.0f}, {h.side1.y, 0.0f, 0.0f}, {h.side1.z, 0.0f, 0.0f}};
    const int det = tripleSign(zero_parts, h.side2, h.side3);
    if (det == 0) return false;
    const float near_parts[3][3] = {{point.x, -h.origin.x, 0.0f},
                                    {point.y, -h.origin.y, 0.0f},
                                    {point.z, -h.origin.z, 0.0f}};
    for (int k = 0; k < 3; ++k) {
        const Vector3 u = sides[(k + 1) % 3], v = sides[(k + 2) % 3];
        const Vector3 s = sides[k];
        const float far_parts[3][3] = {{point.x, -h.origin.x, -s.x},
                                       {point.y, -h.origin.y, -s.y},
                                       {point.z, -h.origin.z, -s.z}};
        if (tripleSign(near_parts, u, v) != det) return false;   // t_k > 0
        if (tripleSign(far_parts, u, v) != -det) return false;   // t_k < 1
    }
    return true;
}

}  // namespace hitbox_depth
