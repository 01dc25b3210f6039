#pragma once
// Where a point lies against a hitbox, computed apart from the code under test:
// a depth in double precision with the rounding allowance of a moved point, and
// an exact inside test on the f32 values for where a point starts.

#include <array>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "base/allocator.h"
#include "level/contact.h"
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
inline double depthInside(Vec3d point, const Hitbox& h) {
    const Vec3d a = vec3dFrom(h.side1), b = vec3dFrom(h.side2), c = vec3dFrom(h.side3);
    const Vec3d rel = vec3dSub(point, vec3dFrom(h.origin));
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
inline double depthInside(Vector3 point, const Hitbox& h) { return depthInside(vec3dFrom(point), h); }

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

// The eight corners of the box as the cast forms them.
inline std::array<Vector3, 8> boxCorners(const Hitbox& h) { return ::boxCorners(h.origin, h.side1, h.side2, h.side3); }

// How far the corners that the cast forms (f32 sums, in the cast's order) lie
// from the box's exact ones, at most: the faces the cast tests are only this
// near the box.
inline double cornerRounding(const Hitbox& h) {
    const std::array<Vector3, 8> rounded = boxCorners(h);
    const Vec3d o = vec3dFrom(h.origin), a = vec3dFrom(h.side1), b = vec3dFrom(h.side2), c = vec3dFrom(h.side3);
    const Vec3d exact[8] = {o,
                            vec3dAdd(o, a),
                            vec3dAdd(o, b),
                            vec3dAdd(o, c),
                            vec3dAdd(vec3dAdd(o, a), b),
                            vec3dAdd(vec3dAdd(o, a), c),
                            vec3dAdd(vec3dAdd(o, b), c),
                            vec3dAdd(vec3dAdd(vec3dAdd(o, a), b), c)};
    double worst = 0.0;
    for (int k = 0; k < 8; ++k) worst = std::fmax(worst, vec3dLength(vec3dSub(vec3dFrom(rounded[k]), exact[k])));
    return worst;
}

inline float largestCoordinate(Vector3 v) { return std::fmax(std::fmax(std::fabs(v.x), std::fabs(v.y)), std::fabs(v.z)); }

// How far from a box's surface a contact may lie by rounding alone: two ulps
// of the largest magnitude the cast works with (a coordinate of the start, of
// the contact or of the box's corners, an edge of the box, or the distance
// travelled), and three times the corners' own rounding (a face's fourth
// corner is implied by its other three).
inline double contactAllowance(Vector3 start, Vector3 direction, float distance, const Hitbox& h) {
    const Vector3 contact = vec3Add(start, vec3Scale(direction, distance));
    float m = std::fmax(std::fmax(largestCoordinate(start), largestCoordinate(contact)), std::fabs(distance));
    for (const Vector3& side : {h.side1, h.side2, h.side3}) m = std::fmax(m, largestCoordinate(side));
    for (const Vector3& corner : boxCorners(h)) m = std::fmax(m, largestCoordinate(corner));
    return endAllowance(Vector3{m, 0.0f, 0.0f}) + 3.0 * cornerRounding(h);
}

// Whether a cast's hit is raylib's own: one of its quad tests of a face of the
// box, in either split, gives it bit for bit.
inline bool isQuadTestHit(Vector3 start, Vector3 direction, const Hitbox& h, const RayCollision& hit) {
    const Ray ray{start, direction};
    for (const BoxFace& face : boxFaces(h.origin, h.side1, h.side2, h.side3)) {
        const Vector3* q = face.corners;
        for (const RayCollision& r : {GetRayCollisionQuad(ray, q[0], q[1], q[2], q[3]),
                                      GetRayCollisionQuad(ray, q[1], q[2], q[3], q[0])}) {
            if (r.hit && std::memcmp(&r.distance, &hit.distance, sizeof(float)) == 0 &&
                std::memcmp(&r.normal, &hit.normal, sizeof(Vector3)) == 0)
                return true;
        }
    }
    return false;
}

// How far off a face a hit of raylib's f32 quad test can lie. Its barycentric
// test and its distance round by a few f32 epsilons of the lengths it works
// with (from the start to the corners, the distance, the edges), over the sine
// of the narrowest corner of the triangles it splits a face into and over the
// sine of the angle at which the ray meets the face.
inline double quadTestRounding(Vector3 start, float distance, const Hitbox& h, double sine) {
    double reach = 0.0;
    for (const Vector3& corner : boxCorners(h))
        reach = std::fmax(reach, vec3dLength(vec3dSub(vec3dFrom(corner), vec3dFrom(start))));
    double edge = 0.0;
    for (const Vector3& side : {h.side1, h.side2, h.side3}) edge = std::fmax(edge, vec3dLength(vec3dFrom(side)));
    // raylib's triangles (p1 p2 p4), (p2 p3 p4) and, split the other way, (p2 p3 p1), (p3 p4 p1).
    double narrowest = 1.0;
    for (const BoxFace& face : boxFaces(h.origin, h.side1, h.side2, h.side3)) {
        const Vector3* q = face.corners;
        const int triangles[4][3] = {{0, 1, 3}, {1, 2, 3}, {1, 2, 0}, {2, 3, 0}};
        for (const auto& t : triangles) {
            const Vec3d e1 = vec3dSub(vec3dFrom(q[t[1]]), vec3dFrom(q[t[0]]));
            const Vec3d e2 = vec3dSub(vec3dFrom(q[t[2]]), vec3dFrom(q[t[0]]));
            narrowest = std::fmin(narrowest, vec3dLength(vec3dCross(e1, e2)) / (vec3dLength(e1) * vec3dLength(e2)));
        }
    }
    return double(FLT_EPSILON) * (reach + std::fabs(double(distance)) + edge) /
           (std::fmax(narrowest, 1e-30) * std::fmax(sine, 1e-30));
}

// Whether the segment from start along unit direction for length comes within
// grow of the hitbox: into the box with every face plane moved grow outward.
inline bool segmentMeetsGrownBox(Vector3 start, Vector3 direction, double length, const Hitbox& h, double grow) {
    const Vec3d sides[3] = {vec3dFrom(h.side1), vec3dFrom(h.side2), vec3dFrom(h.side3)};
    const Vec3d rel = vec3dSub(vec3dFrom(start), vec3dFrom(h.origin));
    const Vec3d d = vec3dFrom(direction);
    double t_near = 0.0, t_far = length;
    for (int k = 0; k < 3; ++k) {
        // The slab between the two faces that side k leads across, as distances along its unit normal.
        Vec3d n = vec3dCross(sides[(k + 1) % 3], sides[(k + 2) % 3]);
        const double n_length = vec3dLength(n);
        if (!(n_length > 0.0)) return false;
        n = vec3dScale(n, 1.0 / n_length);
        double span = vec3dDot(sides[k], n);
        if (span < 0.0) {
            n = vec3dScale(n, -1.0);
            span = -span;
        }
        const double lo = -grow, hi = span + grow;
        const double p = vec3dDot(rel, n), v = vec3dDot(d, n);
        if (v == 0.0) {
            if (p < lo || p > hi) return false;
            continue;
        }
        double t1 = (lo - p) / v, t2 = (hi - p) / v;
        if (t1 > t2) std::swap(t1, t2);
        t_near = std::fmax(t_near, t1);
        t_far = std::fmin(t_far, t2);
        if (t_near > t_far) return false;
    }
    return true;
}

// How deep a point may end inside a hitbox after a motion from outside it:
// the rounding of its own coordinates, and its travel times into_plane, the
// least lean into a face that counts as moving into it (a motion leaning in
// by less runs along the face).
inline double motionAllowance(Vector3 before, Vector3 after) {
    return endAllowance(after) + double(into_plane) * vec3dLength(vec3dSub(vec3dFrom(after), vec3dFrom(before)));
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
