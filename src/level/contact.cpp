#include "level/contact.h"

#include <cmath>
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
    const BoxFace* face;  // its corners q and the box's edge into the box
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
    const float offset = Vector3DotProduct(Vector3Subtract(f.face->corners[0], p), f.n);
    if (!(offset * offset > 16.0f * face_plane_band * face_plane_band * f.nn)) return PlaneHit{false, 0.0f, 0.0f, 0.0f};
    const float t = offset / dn;
    const Vector3 w = Vector3Subtract(Vector3Add(p, Vector3Scale(d, t)), f.face->corners[0]);
    const float a = Vector3DotProduct(Vector3CrossProduct(w, f.e2), f.n) / f.nn;
    const float b = Vector3DotProduct(Vector3CrossProduct(f.e1, w), f.n) / f.nn;
    // Generous against the rounding of both this and raylib's test, which grows
    // as the crossing flattens (k is one over the sine of its angle).
    const float k = std::sqrt(dd * f.nn) / std::fabs(dn);
    const float scale = (maxAbs(p) + maxAbs(f.face->corners[0])) + std::fabs(t) * std::sqrt(dd);
    const float pad = 0.01f + 0.000004f * k * scale / f.min_side;
    return PlaneHit{std::isfinite(a) && std::isfinite(b) && std::isfinite(pad), a, b, pad};
}

// raylib's triangle test counts only hits more than 1e-6 along the ray, it
// forms the distance with a cancellation that grows with how far the corners
// lie, and near an edge or at a shallow angle its f32 barycentric test can
// drop a ray that meets the face: a point on a face's plane, a rounding step
// to either side of it, or passing a box's edge nearly along both faces, then
// goes through. When raylib misses, the face is decided here, in double
// precision on the f32 values, so that no rounding can put a start back on
// the plane: a motion into the face at more than into_plane meets it where it
// meets the box there. From in front of the plane that is where it crosses
// the plane, if the crossing lies on the face; from on or behind the plane,
// within face_plane_band, at once, if the start lies on the face. On the face
// means within the box's two other slabs, to a rounding step of the corners.
static RayCollision castAtFaceInDouble(Ray ray, Vector3 p1, Vector3 p2, Vector3 p4, Vector3 inward) {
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
    if (!(s >= -double(face_plane_band))) return noRayCollision();
    // Into the face at all; a motion along it, within the rounding of a slid direction, slides on.
    const double dn = vec3dDot(d, n) / n_length;
    if (!(dn < -double(into_plane) * std::sqrt(dd))) return noRayCollision();
    // Where the motion meets the plane: ahead from in front of it, at once from on or behind it.
    const double t = s > 0.0 ? s / -dn : 0.0;
    const Vec3d x = vec3dAdd(w, vec3dScale(d, t));
    // That point across the two slabs that the face spans, x = a e1 + b e2 + c inward:
    // on the face for a and b in 0 .. 1.
    const Vec3d in = vec3dFrom(inward);
    const Vec3d e2_in = vec3dCross(e2, in);
    const Vec3d in_e1 = vec3dCross(in, e1);
    const double det = vec3dDot(e1, e2_in);
    if (!(std::fabs(det) > 0.0) || !std::isfinite(det)) return noRayCollision();
    const double a = vec3dDot(x, e2_in) / det;
    const double b = vec3dDot(x, in_e1) / det;
    // The slabs' planes lie where the corners that span them were rounded to:
    // allow an ulp of the largest coordinate across them. The slab across e1
    // is |det| / |e2 x inward| wide, the one across e2 |det| / |inward x e1|.
    const float reach = std::fmax(std::fmax(maxAbs(p1), maxAbs(p2)), std::fmax(maxAbs(p4), 1.0f));
    const double edge = double(std::nextafter(reach, INFINITY) - reach);
    const double a_pad = edge * vec3dLength(e2_in) / std::fabs(det);
    const double b_pad = edge * vec3dLength(in_e1) / std::fabs(det);
    if (!(a >= -a_pad && a <= 1.0 + a_pad && b >= -b_pad && b <= 1.0 + b_pad)) return noRayCollision();
    // Reported as raylib reports a hit on the face's first triangle.
    RayCollision r;
    r.hit = true;
    r.distance = float(t);
    r.normal = Vector3Normalize(Vector3CrossProduct(Vector3Subtract(p2, p1), Vector3Subtract(p4, p1)));
    // The point on the plane: the crossing, or the start's foot on the plane from behind it.
    const Vec3d on_plane = vec3dAdd(vec3dFrom(p1), s > 0.0 ? x : vec3dSub(w, vec3dScale(n, s / n_length)));
    r.point = Vector3{float(on_plane.x), float(on_plane.y), float(on_plane.z)};
    return r;
}

RayCollision castRayAtFace(Ray ray, const BoxFace& face) {
    const Vector3* q = face.corners;
    RayCollision r = GetRayCollisionQuad(ray, q[0], q[1], q[2], q[3]);
    // raylib splits the quad along p2-p4, and rounding can drop a ray that meets
    // the face on that diagonal from both halves; the other split has it inside.
    if (!r.hit) r = GetRayCollisionQuad(ray, q[1], q[2], q[3], q[0]);
    if (!r.hit) r = castAtFaceInDouble(ray, q[0], q[1], q[3], face.inward);
    return r;
}

RayCollision castPointsAtBox(std::span<const Vector3> points, Vector3 direction, Vector3 origin,
                             Vector3 side1, Vector3 side2, Vector3 side3) {
    RayCollision best = noRayCollision();
    if (points.empty()) return best;

    // Each face is decided by castRayAtFace. What follows only passes over
    // faces that cannot be hit, or whose hit could not count: rays that miss
    // the box's grown bounds, faces turned clearly away from the direction or
    // along which it runs, and faces whose plane the ray clearly crosses
    // outside them.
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

    const std::array<BoxFace, 6> box = boxFaces(origin, side1, side2, side3);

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
                f.face = &box[k];
                const Vector3* q = box[k].corners;
                f.e1 = Vector3Subtract(q[1], q[0]);
                f.e2 = Vector3Subtract(q[3], q[0]);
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
                           !(grazing && quadRejectsDirection(direction, q));
            }
            faces_ready = true;
        }
        const Ray ray{point, direction};
        for (const CastFace& f : faces) {
            if (!f.facing) continue;
            const PlaneHit h = planeHit(point, direction, dd, f);
            if (h.reliable && (h.a < -h.pad || h.a > 1.0f + h.pad || h.b < -h.pad || h.b > 1.0f + h.pad)) continue;
            const RayCollision r = castRayAtFace(ray, *f.face);
            if (!r.hit || !rayHitsFrontFace(direction, r.normal)) continue;
            // Strict: on equal distances the earlier point and face stay.
            if (!best.hit || best.distance > r.distance) best = r;
        }
    }
    return best;
}


RayCollision castHitbox(CastMemo* memo, std::span<const Vector3> points, Vector3 direction,
                        std::span<const Hitbox> hitboxes, size_t index) {
    const Hitbox& h = hitboxes[index];
    if (memo == nullptr || index >= CastMemo::boxes) {
        return castPointsAtBox(points, direction, h.origin, h.side1, h.side2, h.side3);
    }
    CastMemo::Entry* entries = memo->entries[index];
    uint8_t& used = memo->used[index];
    for (uint8_t k = 0; k < used; ++k) {
        // The same bits: a cast along one is the cast along the other.
        if (vec3SameBits(entries[k].direction, direction)) return entries[k].result;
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
