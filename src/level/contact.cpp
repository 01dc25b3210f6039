#include "level/contact.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "level/vec.h"
#include "raymath.h"

bool rayHitsFrontFace(Vector3 direction, Vector3 normal) {
    if (vec3Eql(normal, vec3Zero())) return false;
    float d = Vector3DotProduct(direction, normal);
    return d < 0.0f || isNearZero(d);
}

static float maxAbs(Vector3 v) { return std::fmax(std::fmax(std::fabs(v.x), std::fabs(v.y)), std::fabs(v.z)); }

// raylib's first test in a triangle: the determinant below its threshold means
// the ray runs along the triangle's plane and misses it. Formed by the same operations.
static bool triangleRejectsDirection(Vector3 direction, Vector3 p1, Vector3 p2, Vector3 p3) {
    const Vector3 edge1 = Vector3Subtract(p2, p1);
    const Vector3 edge2 = Vector3Subtract(p3, p1);
    const float det = Vector3DotProduct(edge1, Vector3CrossProduct(direction, edge2));
    return det > -0.000001f && det < 0.000001f;
}

// Whether every triangle that the quad tests below try turns the direction away
// at once, so that no point's ray can hit the face.
static bool quadRejectsDirection(Vector3 d, const Vector3 q[4]) {
    return triangleRejectsDirection(d, q[0], q[1], q[3]) && triangleRejectsDirection(d, q[1], q[2], q[3]) &&
           triangleRejectsDirection(d, q[1], q[2], q[0]) && triangleRejectsDirection(d, q[2], q[3], q[0]);
}

// One face of a cast box: its corners in the table's order, the spanning edges
// from the first corner and their cross product, along which raylib reports the normal.
struct CastFace {
    const Vector3* q;
    Vector3 e1;      // q[1] - q[0]
    Vector3 e2;      // q[3] - q[0]
    Vector3 n;       // e1 x e2
    float nn;        // n . n
    float min_side;  // the shorter edge's length
    bool facing;     // a hit could count as a front face
};

// Where a ray meets a face's plane, in the face's own coordinates, when that can
// be told reliably; used only to pass over quad tests that cannot hit.
struct PlaneHit {
    bool reliable;  // the ray crosses the plane at more than a grazing angle
    float a;        // along e1, 0 .. 1 on the face
    float b;        // along e2
    float pad;      // how far outside 0 .. 1 a quad test could still report a hit
};

static PlaneHit planeHit(Vector3 p, Vector3 d, float dd, const CastFace& f) {
    const float dn = Vector3DotProduct(d, f.n);
    // Within about a twentieth of a degree of the plane the crossing is left to
    // raylib; a zero or non-number value lands here too.
    if (!(dn * dn >= 0.000001f * dd * f.nn) || !(f.min_side > 0.0f)) return PlaneHit{false, 0.0f, 0.0f, 0.0f};
    // A start near the plane is left to the face test's own decision, which
    // measures from where the point lies rather than where its line crosses.
    const float offset = Vector3DotProduct(Vector3Subtract(f.q[0], p), f.n);
    if (!(offset * offset > 16.0f * face_plane_band * face_plane_band * f.nn)) return PlaneHit{false, 0.0f, 0.0f, 0.0f};
    const float t = offset / dn;
    const Vector3 w = Vector3Subtract(Vector3Add(p, Vector3Scale(d, t)), f.q[0]);
    const float a = Vector3DotProduct(Vector3CrossProduct(w, f.e2), f.n) / f.nn;
    const float b = Vector3DotProduct(Vector3CrossProduct(f.e1, w), f.n) / f.nn;
    // Generous against the rounding of both this and raylib's test, which grows
    // as the crossing flattens (k is one over the sine of its angle).
    const float k = std::sqrt(dd * f.nn) / std::fabs(dn);
    const float scale = (maxAbs(p) + maxAbs(f.q[0])) + std::fabs(t) * std::sqrt(dd);
    const float pad = 0.01f + 0.000004f * k * scale / f.min_side;
    return PlaneHit{std::isfinite(a) && std::isfinite(b) && std::isfinite(pad), a, b, pad};
}

// The least angle (its sine) at which a start on a face's plane counts as
// moving into the face: far above the few ulps by which a direction slid along
// the plane can lean into it, far below the grazing tolerance, which would let
// a point on the plane sink 1e-5 into the face in a frame.
static constexpr float into_plane = 0.000001f;

// raylib's triangle test counts only hits more than 1e-6 along the ray, and it
// forms the distance with a cancellation that grows with how far the corners
// lie, so a point on a face's plane, or a rounding step to either side of it,
// passes through the face. Such a start is decided here, in double precision
// on the f32 values so that no rounding of a backed-off start can put it back
// on the plane: a point within face_plane_band of the plane, moving into the
// face at more than into_plane, meets the face where it crosses the plane (at
// once from on or behind it), if the crossing lies on the face.
static RayCollision castFromFacePlane(Ray ray, Vector3 p1, Vector3 p2, Vector3 p4) {
    const Vec3d e1 = vec3dSub(vec3dFrom(p2), vec3dFrom(p1));
    const Vec3d e2 = vec3dSub(vec3dFrom(p4), vec3dFrom(p1));
    const Vec3d n = vec3dCross(e1, e2);
    const double nn = vec3dDot(n, n);
    const Vec3d d = vec3dFrom(ray.direction);
    const double dd = vec3dDot(d, d);
    if (!(nn > 0.0) || !(dd > 0.0) || !std::isfinite(nn) || !std::isfinite(dd)) return noRayCollision();
    const double n_length = std::sqrt(nn);
    const Vec3d w = vec3dSub(vec3dFrom(ray.position), vec3dFrom(p1));
    // Signed distance from the plane, positive on the side the normal points to.
    const double s = vec3dDot(w, n) / n_length;
    if (!(std::fabs(s) <= double(face_plane_band))) return noRayCollision();
    // Into the face at all; a motion along it, within the rounding of a slid direction, slides on.
    const double dn = vec3dDot(d, n) / n_length;
    if (!(dn < -double(into_plane) * std::sqrt(dd))) return noRayCollision();
    // Where the line crosses the plane; from behind it that lies just back along the ray.
    const double t = s / -dn;
    const double reach = t > 0.0 ? t : 0.0;
    const Vec3d x = vec3dAdd(w, vec3dScale(d, reach));
    // The crossing in the face's own coordinates along e1 and e2: (x x e2) . n and (e1 x x) . n over n . n.
    const double a = vec3dDot(vec3dCross(x, e2), n) / nn;
    const double b = vec3dDot(vec3dCross(e1, x), n) / nn;
    // Edges belong to the face, with room across them for the rounding of the
    // corners, whose sums leave a face a little off a parallelogram and off the
    // edges it shares with its neighbours: a start at a corner must meet one of them.
    const double reach_of_corners = std::fmax(std::fmax(maxAbs(p1), maxAbs(p2)), std::fmax(maxAbs(p4), 1.0f));
    const double edge = 0.000001 * reach_of_corners;
    // In the face's coordinates: the edges along e2 lie |n| / |e2| apart, those along e1 |n| / |e1|.
    const double a_pad = edge * vec3dLength(e2) / n_length;
    const double b_pad = edge * vec3dLength(e1) / n_length;
    if (!(a >= -a_pad && a <= 1.0 + a_pad && b >= -b_pad && b <= 1.0 + b_pad)) return noRayCollision();
    // Reported as raylib reports a hit on the face's first triangle.
    RayCollision r;
    r.hit = true;
    r.distance = float(reach);
    r.normal = Vector3Normalize(Vector3CrossProduct(Vector3Subtract(p2, p1), Vector3Subtract(p4, p1)));
    r.point = Vector3Add(ray.position, Vector3Scale(ray.direction, float(t)));
    return r;
}

RayCollision castRayAtFace(Ray ray, Vector3 p1, Vector3 p2, Vector3 p3, Vector3 p4) {
    RayCollision r = GetRayCollisionQuad(ray, p1, p2, p3, p4);
    // raylib splits the quad along p2-p4, and rounding can drop a ray that meets
    // the face on that diagonal from both halves; the other split has it inside.
    if (!r.hit) r = GetRayCollisionQuad(ray, p2, p3, p4, p1);
    if (!r.hit) r = castFromFacePlane(ray, p1, p2, p4);
    return r;
}

RayCollision castPointsAtBox(std::span<const Vector3> points, Vector3 direction, Vector3 origin,
                             Vector3 side1, Vector3 side2, Vector3 side3) {
    RayCollision best = noRayCollision();
    if (points.empty()) return best;

    // raylib's quad tests decide every hit. What follows only passes over tests
    // that cannot hit, or whose hit could not count: rays that miss the box's
    // grown bounds, faces turned clearly away from the direction or along which
    // it runs, and faces whose plane the ray clearly crosses outside them.
    // The bounds come from the sides, grown far beyond the rounding by which
    // they may differ from the corners' own.
    float lo[3];
    float hi[3];
    {
        const float o[3] = {origin.x, origin.y, origin.z};
        const Vector3 sides[3] = {side1, side2, side3};
        for (int i = 0; i < 3; ++i) {
            lo[i] = o[i];
            hi[i] = o[i];
            for (const Vector3& sd : sides) {
                const float c = i == 0 ? sd.x : i == 1 ? sd.y : sd.z;
                if (c < 0.0f) lo[i] += c;
                if (c > 0.0f) hi[i] += c;
            }
            const float pad = 0.001f + 0.00001f * std::fmax(std::fabs(lo[i]), std::fabs(hi[i]));
            lo[i] -= pad;
            hi[i] += pad;
        }
    }
    const Vector3 inv_d{1.0f / direction.x, 1.0f / direction.y, 1.0f / direction.z};
    bool may_meet[8] = {};
    bool any = false;
    for (size_t k = 0; k < points.size() && k < 8; ++k) {
        may_meet[k] = rayMayMeetBounds(points[k], direction, inv_d, lo, hi);
        any = any || may_meet[k];
    }
    if (!any && points.size() <= 8) return best;

    // Each corner shared by several faces is formed once.
    const Vector3 c0 = origin;
    const Vector3 c1 = vec3Add(c0, side1);
    const Vector3 c2 = vec3Add(c0, side2);
    const Vector3 c3 = vec3Add(c0, side3);
    const Vector3 c13 = vec3Add(c1, side3);
    const Vector3 c12 = vec3Add(c1, side2);
    const Vector3 c23 = vec3Add(c2, side3);
    const Vector3 c123 = vec3Add(c12, side3);

    // Corner orders that make raylib report every normal pointing out of the box.
    const Vector3 quads[6][4] = {
        {c13, c1, c0, c3},     // side2_neg
        {c2, c12, c123, c23},  // side2_pos
        {c0, c2, c23, c3},     // side1_neg
        {c123, c12, c1, c13},  // side1_pos
        {c12, c2, c0, c1},     // side3_neg
        {c3, c23, c123, c13},  // side3_pos
    };

    const float dd = Vector3DotProduct(direction, direction);
    CastFace faces[6];
    bool faces_ready = false;
    for (size_t k = 0; k < points.size(); ++k) {
        const Vector3 point = points[k];
        if (!(k < 8 ? may_meet[k] : rayMayMeetBounds(point, direction, inv_d, lo, hi))) continue;
        if (!faces_ready) {
            // Formed once, for the first point whose ray may meet the box.
            for (int k = 0; k < 6; ++k) {
                CastFace& f = faces[k];
                f.q = quads[k];
                f.e1 = Vector3Subtract(f.q[1], f.q[0]);
                f.e2 = Vector3Subtract(f.q[3], f.q[0]);
                f.n = Vector3CrossProduct(f.e1, f.e2);
                f.nn = Vector3DotProduct(f.n, f.n);
                f.min_side = std::sqrt(std::fmin(Vector3DotProduct(f.e1, f.e1), Vector3DotProduct(f.e2, f.e2)));
                // Turned away by more than about half a degree, and by more than 0.0003
                // along the unit normal: raylib's normal of any of its triangles, a few
                // rounding steps off this one, fails the front-face test too.
                // raylib turns a direction along the face's plane away in every
                // triangle, and the face test from the plane wants a clear angle.
                const float dn = Vector3DotProduct(direction, f.n);
                const bool grazing = !(dn < 0.0f) || dn * dn <= 0.25f * into_plane * into_plane * dd * f.nn;
                f.facing = !(dn > 0.0f && dn * dn > std::fmax(0.0001f * dd, 9e-8f) * f.nn) &&
                           !(grazing && quadRejectsDirection(direction, f.q));
            }
            faces_ready = true;
        }
        const Ray ray{point, direction};
        for (const CastFace& f : faces) {
            if (!f.facing) continue;
            const PlaneHit h = planeHit(point, direction, dd, f);
            if (h.reliable && (h.a < -h.pad || h.a > 1.0f + h.pad || h.b < -h.pad || h.b > 1.0f + h.pad)) continue;
            const Vector3* q = f.q;
            const RayCollision r = castRayAtFace(ray, q[0], q[1], q[2], q[3]);
            if (!r.hit || !rayHitsFrontFace(direction, r.normal)) continue;
            // Strict: on equal distances the earlier point and face stay.
            if (!best.hit || best.distance > r.distance) best = r;
        }
    }
    return best;
}

// Whether two directions are the same bits, so that a cast along one is the cast along the other.
static bool sameBits(Vector3 a, Vector3 b) { return std::memcmp(&a, &b, sizeof(Vector3)) == 0; }

RayCollision castHitbox(CastMemo* memo, std::span<const Vector3> points, Vector3 direction,
                        std::span<const Hitbox> hitboxes, size_t index) {
    const Hitbox& h = hitboxes[index];
    if (memo == nullptr || index >= CastMemo::boxes) {
        return castPointsAtBox(points, direction, h.origin, h.side1, h.side2, h.side3);
    }
    CastMemo::Entry* entries = memo->entries[index];
    uint8_t& used = memo->used[index];
    for (uint8_t k = 0; k < used; ++k) {
        if (sameBits(entries[k].direction, direction)) return entries[k].result;
    }
    const RayCollision r = castPointsAtBox(points, direction, h.origin, h.side1, h.side2, h.side3);
    if (used < CastMemo::directions) entries[used++] = CastMemo::Entry{direction, r};
    return r;
}

float hitboxSkin(const Hitbox& hitbox) {
    switch (hitbox.kind) {
        case HitboxKind::wall:
        case HitboxKind::platform:
        case HitboxKind::parallelogram:
        case HitboxKind::ground:
            return contact_skin;
        case HitboxKind::none:
            break;
    }
    return 0.0f;
}

bool isNearSkin(float distance) { return std::fabs(distance + (-contact_skin)) < tolerance; }

// A gap up to the skin touches, a negative one included; tolerance stretches the bound.
static bool isSkinContact(float distance) { return distance <= contact_skin || isNearSkin(distance); }

bool isWallContact(float distance) { return isSkinContact(distance); }
bool isPlatformContact(float distance) { return isSkinContact(distance); }
bool isParallelogramContact(float distance) { return isSkinContact(distance); }

bool isContact(const Hitbox& hitbox, float distance) {
    switch (hitbox.kind) {
        case HitboxKind::wall:
            return isWallContact(distance);
        case HitboxKind::platform:
            return isPlatformContact(distance);
        case HitboxKind::parallelogram:
            return isParallelogramContact(distance);
        case HitboxKind::ground:
            return isSkinContact(distance);
        case HitboxKind::none:
            break;
    }
    return isNearZero(distance);
}

RayCollision findNearestContact(std::span<const Vector3> points, Vector3 direction, float max_length,
                                std::span<const Hitbox> hitboxes, CastMemo* memo) {
    RayCollision best = noRayCollision();
    for (size_t i = 0; i < hitboxes.size(); ++i) {
        const Hitbox& hitbox = hitboxes[i];
        const float skin = hitboxSkin(hitbox);
        RayCollision r = castHitbox(memo, points, direction, hitboxes, i);
        if (!r.hit) continue;
        // How far the travel up to the hit reaches into the face, along its normal.
        const float gap = Vector3DotProduct(vec3Negate(r.normal), vec3Scale(direction, r.distance));
        // The quotient is only used when the gap is no contact, so never zero.
        float adjusted = r.distance - (r.distance / gap) * skin;
        if (isContact(hitbox, gap) || adjusted < 0.0f) adjusted = 0.0f;
        if (adjusted > max_length) continue;
        if (!best.hit || best.distance > adjusted) {
            best = r;
            best.distance = adjusted;
        }
    }
    return best;
}

Matrix basisMatrix(Vector3 a, Vector3 b, Vector3 c) {
    Matrix m{};
    m.m0 = a.x;
    m.m1 = a.y;
    m.m2 = a.z;
    m.m4 = b.x;
    m.m5 = b.y;
    m.m6 = b.z;
    m.m8 = c.x;
    m.m9 = c.y;
    m.m10 = c.z;
    m.m15 = 1.0f;
    return m;
}

float distanceFromSidePlane(Vector3 point, Vector3 a, Vector3 b) {
    return Vector3DotProduct(vec3Normalize(vec3Cross(a, b)), point);
}

static bool inUnit(float x) { return x >= 0.0f && x <= 1.0f; }

ClosestFeature closestFeature(Vector3 point, const Hitbox& hitbox) {
    const Vector3 rel = vec3Sub(point, hitbox.origin);
    const Vector3 coords = Vector3Transform(rel, MatrixInvert(basisMatrix(hitbox.side1, hitbox.side2, hitbox.side3)));
    const float u = coords.x;
    const float v = coords.y;
    const float w = coords.z;

    // A flat box has no inverse: no face can be told, so it is reported as a
    // corner at the origin, which never counts as standing on it.
    if (!std::isfinite(u) || !std::isfinite(v) || !std::isfinite(w)) {
        return ClosestFeature{vec3Length(rel), FeatureKind::corner, std::nullopt};
    }

    const int count = int(inUnit(u)) + int(inUnit(v)) + int(inUnit(w));
    if (count == 3) return ClosestFeature{0.0f, FeatureKind::inside, std::nullopt};

    if (count == 2) {
        Vector3 measured = rel;
        Vector3 a;
        Vector3 b;
        if (u < 0.0f) {
            a = hitbox.side2, b = hitbox.side3;
        } else if (u > 1.0f) {
            measured = vec3Sub(rel, hitbox.side1), a = hitbox.side3, b = hitbox.side2;
        } else if (v < 0.0f) {
            a = hitbox.side3, b = hitbox.side1;
        } else if (v > 1.0f) {
            measured = vec3Sub(rel, hitbox.side2), a = hitbox.side1, b = hitbox.side3;
        } else if (w < 0.0f) {
            a = hitbox.side1, b = hitbox.side2;
        } else {
            measured = vec3Sub(rel, hitbox.side3), a = hitbox.side2, b = hitbox.side1;
        }
        return ClosestFeature{distanceFromSidePlane(measured, a, b), FeatureKind::face,
                              vec3Normalize(vec3Cross(a, b))};
    }

    const float coord[3] = {u, v, w};
    const Vector3 side[3] = {hitbox.side1, hitbox.side2, hitbox.side3};
    Vector3 base = vec3Zero();
    if (count == 1) {
        Vector3 edge = vec3Zero();
        for (int i = 0; i < 3; ++i) {
            if (coord[i] > 1.0f) {
                base = vec3Add(base, side[i]);
            } else if (coord[i] >= 0.0f) {
                edge = side[i];
            }
        }
        return ClosestFeature{vec3Length(vec3Reject(vec3Sub(rel, base), edge)), FeatureKind::edge, std::nullopt};
    }

    for (int i = 0; i < 3; ++i) {
        if (coord[i] > 1.0f) base = vec3Add(base, side[i]);
    }
    return ClosestFeature{vec3Length(vec3Sub(base, rel)), FeatureKind::corner, std::nullopt};
}
