#pragma once
// The geometric questions all collision of the player rests on: where moving
// points first meet a box, how far they may go before touching any hitbox of a
// list, and which feature of a hitbox lies nearest to a point. Pure functions.

#include <cstdint>
#include <optional>
#include <span>

#include "level/types.h"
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

// A ray starting this near a face's plane (world units, measured across the
// plane), on either side of it, still meets the face when it moves into it.
inline constexpr float face_plane_band = 0.00001f;

// One face of a cast: raylib's quad test; on a miss the quad's other diagonal
// split, so that a ray meeting the face on the diagonal still hits; and then,
// for a ray that starts within face_plane_band of the face's plane and moves
// into the face at more than a rounding angle, a hit where it crosses the
// plane (distance 0 from on or behind it), which raylib drops because the hit
// is within its epsilon of the ray's start or lost to rounding.
RayCollision castRayAtFace(Ray ray, Vector3 p1, Vector3 p2, Vector3 p3, Vector3 p4);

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
