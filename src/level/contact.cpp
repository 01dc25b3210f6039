#include "level/contact.h"

#include <cmath>

#include "level/vec.h"
#include "raymath.h"

bool rayHitsFrontFace(Vector3 direction, Vector3 normal) {
    if (vec3Eql(normal, vec3Zero())) return false;
    float d = Vector3DotProduct(direction, normal);
    return d < 0.0f || isNearZero(d);
}

RayCollision castPointsAtBox(std::span<const Vector3> points, Vector3 direction, Vector3 origin,
                             Vector3 side1, Vector3 side2, Vector3 side3) {
    RayCollision best = noRayCollision();
    if (points.empty()) return best;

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
        {c13, c1, c0, c3},       // side2_neg
        {c2, c12, c123, c23},    // side2_pos
        {c0, c2, c23, c3},       // side1_neg
        {c123, c12, c1, c13},    // side1_pos
        {c12, c2, c0, c1},       // side3_neg
        {c3, c23, c123, c13},    // side3_pos
    };

    for (const Vector3& point : points) {
        const Ray ray{point, direction};
        for (const auto& q : quads) {
            RayCollision r = GetRayCollisionQuad(ray, q[0], q[1], q[2], q[3]);
            // raylib splits the quad along p2-p4, and rounding can drop a ray that meets
            // the face on that diagonal from both halves; the other split has it inside.
            if (!r.hit) r = GetRayCollisionQuad(ray, q[1], q[2], q[3], q[0]);
            if (!r.hit || !rayHitsFrontFace(direction, r.normal)) continue;
            // Strict: on equal distances the earlier point and face stay.
            if (!best.hit || best.distance > r.distance) best = r;
        }
    }
    return best;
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
                                std::span<const Hitbox> hitboxes) {
    RayCollision best = noRayCollision();
    for (const Hitbox& hitbox : hitboxes) {
        const float skin = hitboxSkin(hitbox);
        RayCollision r = castPointsAtBox(points, direction, hitbox.origin, hitbox.side1, hitbox.side2, hitbox.side3);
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
