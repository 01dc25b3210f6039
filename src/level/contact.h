#pragma once
// The geometric questions all collision of the player rests on: where moving
// points first meet a box, how far they may go before touching any hitbox of a
// list, and which feature of a hitbox lies nearest to a point. Pure functions.

#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>

#include "level/types.h"
#include "level/vec.h"
#include "raylib.h"

// Gap within which a point counts as touching a hitbox that has a skin.
inline constexpr float contact_skin = 0.005f;

// The feature of a box nearest to a point; the value is how many of the point's
// three box coordinates lie inside [0, 1].
enum class FeatureKind : uint32_t { corner = 0, edge = 1, face = 2, inside = 3 };

struct ClosestFeature {
    float distance;                 // face: signed, positive outside; edge, corner: length; inside: 0
    FeatureKind feature;
    std::optional<Vector3> normal;  // the face's outward unit normal, present only for a face
};

// Whether a face with this normal counts for a ray going along direction.
bool rayHitsFrontFace(Vector3 direction, Vector3 normal);

// The least angle (its sine) at which a motion counts as moving into a face:
// far above the few ulps by which a direction slid along the face's plane can
// lean into it, far below the grazing tolerance, which would let a point on
// the plane sink 1e-5 into the face in a frame. A motion that leans in by less
// runs along the face, and ends at most its length times this past the plane.
inline constexpr float into_plane = 0.000001f;

// A start this far behind a face's plane (world units, measured across it),
// on the face, still meets the face when it moves into it: a point left a
// rounding step inside a box stops there.
inline constexpr float face_plane_band = 0.00001f;

// One axis of a slab test: narrows [t_near, t_far] to where the ray lies
// within [lo, hi] along the axis; false when it surely misses. A value that is
// not a number never turns a ray away.
inline bool slabMayMeet(float p, float d, float inverse, float lo, float hi, float& t_near, float& t_far) {
    if (d == 0.0f) return !(p < lo || p > hi);
    float t1 = (lo - p) * inverse;
    float t2 = (hi - p) * inverse;
    if (t1 > t2) std::swap(t1, t2);
    if (t1 > t_near) t_near = t1;
    if (t2 < t_far) t_far = t2;
    return !(t_near > t_far);
}

// Whether a ray may meet the box [lo, hi]; a slab test that never turns away a
// ray that could hit one of the box's faces (hi and lo are grown by the caller,
// far beyond the rounding of the reciprocal direction inv_d).
inline bool rayMayMeetBounds(Vector3 p, Vector3 d, Vector3 inv_d, const float lo[3], const float hi[3]) {
    float t_near = 0.0f;
    float t_far = INFINITY;
    return slabMayMeet(p.x, d.x, inv_d.x, lo[0], hi[0], t_near, t_far) &&
           slabMayMeet(p.y, d.y, inv_d.y, lo[1], hi[1], t_near, t_far) &&
           slabMayMeet(p.z, d.z, inv_d.z, lo[2], hi[2], t_near, t_far);
}

// One face of a box as a cast tests it: its corners in the order that makes
// raylib report the normal out of the box, and the box's edge from the face
// into the box.
struct BoxFace {
    Vector3 corners[4];
    Vector3 inward;
};

// The eight corners of the box, each formed once by these sums: c0 = origin,
// c1 = c0 + side1, c2 = c0 + side2, c3 = c0 + side3, c12 = c1 + side2,
// c13 = c1 + side3, c23 = c2 + side3, c123 = c12 + side3; in that order.
inline std::array<Vector3, 8> boxCorners(Vector3 origin, Vector3 side1, Vector3 side2, Vector3 side3) {
    const Vector3 c1 = vec3Add(origin, side1);
    const Vector3 c2 = vec3Add(origin, side2);
    const Vector3 c12 = vec3Add(c1, side2);
    return {origin, c1, c2, vec3Add(origin, side3), c12, vec3Add(c1, side3), vec3Add(c2, side3), vec3Add(c12, side3)};
}

// The six faces of the box in the cast's order: side2_neg, side2_pos,
// side1_neg, side1_pos, side3_neg, side3_pos. A corner shared by several faces
// is one value (boxCorners).
inline std::array<BoxFace, 6> boxFaces(Vector3 origin, Vector3 side1, Vector3 side2, Vector3 side3) {
    const auto [c0, c1, c2, c3, c12, c13, c23, c123] = boxCorners(origin, side1, side2, side3);
    return {{
        {{c13, c1, c0, c3}, side2},
        {{c2, c12, c123, c23}, vec3Negate(side2)},
        {{c0, c2, c23, c3}, side1},
        {{c123, c12, c1, c13}, vec3Negate(side1)},
        {{c12, c2, c0, c1}, side3},
        {{c3, c23, c123, c13}, vec3Negate(side3)},
    }};
}

// One face of a cast: raylib's quad test; on a miss the quad's other diagonal
// split, so that a ray meeting the face on the diagonal still hits; and on a
// miss of both, for a motion into the face at more than a rounding angle, the
// face decided in double precision: where the motion crosses the face's plane
// from in front of it, or at distance 0 from a start on the plane or within
// face_plane_band behind it that lies on the face (within the box's two other
// slabs, to a rounding step of the corners). raylib drops such hits when they
// lie within its epsilon of the ray's start, or near an edge or at a shallow
// angle by rounding.
RayCollision castRayAtFace(Ray ray, const BoxFace& face);

// Nearest front-face hit of any of the points, cast along direction, on the box,
// each face tested by castRayAtFace.
RayCollision castPointsAtBox(std::span<const Vector3> points, Vector3 direction, Vector3 origin,
                             Vector3 side1, Vector3 side2, Vector3 side3);

// The casts made within one move of the player, remembered by box and
// direction, so that the slide in both visiting orders and the nearest contact
// after it cast each box along each direction once. castPointsAtBox is a pure
// function of its arguments, so a remembered result is the result. Every cast
// through one memo uses the same points and the same list of hitboxes.
struct CastMemo {
    static constexpr size_t boxes = 16;      // boxes past these are cast every time
    static constexpr size_t directions = 4;  // per box; more are cast every time
    struct Entry {
        Vector3 direction;
        RayCollision result;
    };
    Entry entries[boxes][directions];
    uint8_t used[boxes] = {};
};

// castPointsAtBox on hitboxes[index], through the memo when there is one.
RayCollision castHitbox(CastMemo* memo, std::span<const Vector3> points, Vector3 direction,
                        std::span<const Hitbox> hitboxes, size_t index);

// The contact skin of the hitbox's kind.
float hitboxSkin(const Hitbox& hitbox);

// Whether a gap lies within tolerance of the skin.
bool isNearSkin(float distance);
bool isWallContact(float distance);
bool isPlatformContact(float distance);
bool isParallelogramContact(float distance);
// Whether a gap of this size counts as touching a hitbox of this kind.
bool isContact(const Hitbox& hitbox, float distance);

// Nearest skin-adjusted contact of the points moving along direction, up to
// max_length; the point and normal are the cast's own.
RayCollision findNearestContact(std::span<const Vector3> points, Vector3 direction, float max_length,
                                std::span<const Hitbox> hitboxes, CastMemo* memo = nullptr);

// The matrix that maps box coordinates (u, v, w) to a * u + b * v + c * w.
Matrix basisMatrix(Vector3 a, Vector3 b, Vector3 c);

// Signed distance of point from the plane through zero spanned by a and b,
// positive on the side a x b points to.
float distanceFromSidePlane(Vector3 point, Vector3 a, Vector3 b);

// The feature of the hitbox nearest to point.
ClosestFeature closestFeature(Vector3 point, const Hitbox& hitbox);
