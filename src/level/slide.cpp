#include "level/slide.h"

#include "base/invariant.h"
#include "level/contact.h"
#include "level/vec.h"

Vector3 rejectNormals(std::optional<Vector3> first, std::optional<Vector3> second, Vector3 v) {
    base::invariant(!second || first, "rejectNormals: a second plane without a first");
    base::invariant(!first || !vec3Eql(*first, vec3Zero()), "rejectNormals: zero first normal");
    base::invariant(!second || !vec3Eql(*second, vec3Zero()), "rejectNormals: zero second normal");
    if (first && second) {
        base::invariant(isNearZero(Vector3DotProduct(*first, *second)), "rejectNormals: planes not at right angles");
        return vec3RejectTwo(v, *first, *second);
    }
    if (first) return vec3Reject(v, *first);
    return v;
}

// Whether what is left of a face's normal, once the slide planes are taken out,
// is only rounding: the face lies in a plane already slid along. A point on a
// face's plane can meet the same face again through its other triangle, whose
// normal raylib reports a few rounding steps off.
static bool isDependentNormal(Vector3 rest) { return isNearZero(vec3Length(rest)); }

Motion moveAndSlide(std::span<const Vector3> points, Motion motion, std::span<const Hitbox> hitboxes, bool reverse,
                    CastMemo* memo) {
    Vector3 d = motion.direction;
    float l = motion.length;
    std::optional<Vector3> p1;
    std::optional<Vector3> p2;
    const size_t n = hitboxes.size();
    bool again = true;
    while (again) {
        again = false;
        for (size_t i = 0; i < n; ++i) {
            const size_t index = reverse ? n - 1 - i : i;
            const Hitbox& h = hitboxes[index];
            RayCollision r = castHitbox(memo, points, d, hitboxes, index);
            if (!r.hit) continue;
            const float gap = Vector3DotProduct(vec3Negate(r.normal), vec3Scale(d, r.distance));
            if (!isContact(h, gap)) continue;  // ahead, not touched
            if (isNearZero(l)) continue;       // nothing left to slide
            const Vector3 v = vec3Scale(d, l);
            const Vector3 m = vec3Negate(r.normal);
            Vector3 v2;
            if (!p1) {
                p1 = m;
                v2 = vec3Reject(v, *p1);
            } else if (!p2) {
                const Vector3 s = rejectNormals(p1, std::nullopt, m);
                if (isDependentNormal(s)) continue;
                // Taken out of the first plane once more, so that the rounding of a short
                // rest does not leave the two planes off right angles.
                p2 = vec3Normalize(vec3Reject(vec3Normalize(s), *p1));
                v2 = vec3Reject(v, *p2);
            } else {
                const Vector3 s = rejectNormals(p1, p2, m);
                if (isDependentNormal(s)) continue;
                // A third independent face: the motion stops.
                l = 0.0f;
                d = vec3Zero();
                continue;
            }
            l = vec3Length(v2);
            d = isNearZero(l) ? vec3Zero() : vec3Scale(v2, 1.0f / l);
            again = true;
        }
    }
    return Motion{d, l};
}
