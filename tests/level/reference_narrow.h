#pragma once
// The narrow phase as first written, kept as the reference that the game's
// faster one must match bit for bit: bounds from all eight corners of every
// hitbox, each tested against each of the four motion cubes.

#include <algorithm>
#include <array>
#include <span>
#include <vector>

#include "level/types.h"
#include "level/vec.h"
#include "raylib.h"

namespace reference {

// A cube of half size r around the point.
inline BoundingBox cubeAround(Vector3 point, float r) {
    const Vector3 half{r, r, r};
    return BoundingBox{vec3Sub(point, half), vec3Add(point, half)};
}

// One cube of half size |motion| + skin around each point.
inline std::array<BoundingBox, 4> sweepBoxes(std::span<const Vector3, 4> points, Vector3 motion, float skin) {
    const float r = vec3Length(motion) + skin;
    return {reference::cubeAround(points[0], r), reference::cubeAround(points[1], r), reference::cubeAround(points[2], r),
            reference::cubeAround(points[3], r)};
}

// The least and greatest x, y and z of the eight corners, in this corner order.
inline BoundingBox hitboxBounds(const Hitbox& hitbox) {
    const Vector3 o = hitbox.origin;
    const Vector3 corners[8] = {
        o,
        vec3Add(o, hitbox.side1),
        vec3Add(o, hitbox.side2),
        vec3Add(o, hitbox.side3),
        vec3Add(vec3Add(o, hitbox.side1), hitbox.side2),
        vec3Add(vec3Add(o, hitbox.side2), hitbox.side3),
        vec3Add(vec3Add(o, hitbox.side3), hitbox.side1),
        vec3Add(vec3Add(vec3Add(o, hitbox.side1), hitbox.side2), hitbox.side3),
    };
    BoundingBox bounds{corners[0], corners[0]};
    for (const Vector3& c : corners) {
        bounds.min = Vector3{std::min(bounds.min.x, c.x), std::min(bounds.min.y, c.y), std::min(bounds.min.z, c.z)};
        bounds.max = Vector3{std::max(bounds.max.x, c.x), std::max(bounds.max.y, c.y), std::max(bounds.max.z, c.z)};
    }
    return bounds;
}

inline bool overlapsAnyBox(std::span<const BoundingBox> boxes, const Hitbox& hitbox) {
    const BoundingBox b = reference::hitboxBounds(hitbox);
    for (const BoundingBox& box : boxes) {
        if (CheckCollisionBoxes(box, b)) return true;
    }
    return false;
}

// The hitboxes that the narrow phase keeps for the points' motion, in list order.
inline std::vector<Hitbox> selectNarrowHitboxes(std::span<const Vector3, 4> points, Vector3 motion,
                                                std::span<const Hitbox> hitboxes) {
    const std::array<BoundingBox, 4> boxes = reference::sweepBoxes(points, motion, 0.005f);
    std::vector<Hitbox> narrow;
    for (const Hitbox& hitbox : hitboxes) {
        if (reference::overlapsAnyBox(boxes, hitbox)) narrow.push_back(hitbox);
    }
    return narrow;
}

}  // namespace reference
