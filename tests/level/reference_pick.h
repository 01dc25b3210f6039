#pragma once
// The picks as first written, kept as the reference that the game's faster
// ones must match bit for bit: every object's ray test runs, posts by raylib's
// box test and every other solid by the point cast.

#include <optional>
#include <span>
#include <variant>

#include "level/contact.h"
#include "level/objects.h"
#include "level/types.h"
#include "level/vec.h"
#include "raylib.h"

namespace reference {

inline RayCollision rayVsBox(Ray ray, const Box& box) {
    return castPointsAtBox(std::span<const Vector3>(&ray.position, 1), ray.direction, box.origin, box.side1, box.side2,
                           box.side3);
}

inline RayCollision rayVsWallPost(Ray ray, GridPoint cell, float height, float thickness) {
    const Vector3 min = wallPostBox(gridCellCenter(cell, 0.0f), thickness, height).origin;
    const Vector3 max = vec3Add(min, Vector3{thickness, thickness, height});
    return GetRayCollisionBox(ray, BoundingBox{min, max});
}

// Posts and body; within one wall a later part wins a tie.
inline RayCollision rayVsWall(Ray ray, const Wall& wall) {
    auto nearer_or_equal = [](const RayCollision& c, const RayCollision& best) {
        return c.hit && (!best.hit || best.distance >= c.distance);
    };
    RayCollision best = reference::rayVsWallPost(ray, wall.start, wall.height, wall.thickness);
    if (gridPointEql(wall.start, wall.end)) return best;
    const RayCollision body = reference::rayVsBox(
        ray, wallBodyBox(gridCellCenter(wall.start, 0.0f), gridCellCenter(wall.end, 0.0f), wall.thickness, wall.height));
    if (nearer_or_equal(body, best)) best = body;
    const RayCollision end_post = reference::rayVsWallPost(ray, wall.end, wall.height, wall.thickness);
    if (nearer_or_equal(end_post, best)) best = end_post;
    return best;
}

inline RayCollision rayVsObject(Ray ray, const Wall& wall) { return reference::rayVsWall(ray, wall); }
inline RayCollision rayVsObject(Ray ray, const Platform& platform) { return reference::rayVsBox(ray, platformBox(platform)); }
inline RayCollision rayVsObject(Ray ray, const Parallelogram& p) { return reference::rayVsBox(ray, parallelogramBox(p)); }
inline RayCollision rayVsObject(Ray ray, const LevelObject& object) {
    return std::visit([&](const auto& o) { return rayVsObject(ray, o); }, object);
}

// Every object in list order; a strictly nearer hit replaces the record and its target.
template <typename T>
void pick(std::span<const T> objects, Ray ray, PickTarget::Tag tag, std::optional<RayCollision>& best,
          std::optional<PickTarget>& target) {
    for (size_t i = 0; i < objects.size(); ++i) {
        const RayCollision c = reference::rayVsObject(ray, objects[i]);
        if (!c.hit || (best && !(best->distance > c.distance))) continue;
        best = c;
        target = PickTarget{tag, tag == PickTarget::Tag::editStruct ? 0u : static_cast<uint32_t>(i)};
    }
}

}  // namespace reference
