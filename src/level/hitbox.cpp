#include "level/hitbox.h"

#include <algorithm>

#include "base/invariant.h"
#include "base/message.h"
#include "level/objects.h"

base::Status appendWallPostHitbox(base::List<Hitbox>& list, Vector3 point, float thickness, float height,
                                  float margin) {
    float m2 = margin + margin;
    float half = thickness / 2.0f + margin;
    Hitbox post{
        .owner = -1,
        .origin = vec3Sub(point, Vector3{half, half, margin}),
        .side1 = Vector3{0.0f, thickness + m2, 0.0f},
        .side2 = Vector3{thickness + m2, 0.0f, 0.0f},
        .side3 = Vector3{0.0f, 0.0f, height + m2},
        .kind = HitboxKind::wall,
        .stick = HitboxStick::none,
    };
    TRY(list.append(post));
    return {};
}

// Owner indices are i32; the level lists never reach 2^31 objects.
static int32_t ownerIndex(size_t index) {
    base::invariant(index <= static_cast<size_t>(INT32_MAX), "hitbox owner index beyond the i32 range");
    return static_cast<int32_t>(index);
}

base::Status appendWallHitboxes(base::List<Hitbox>& list, const Wall& wall, uint32_t index, float base_z,
                                float margin) {
    int32_t owner = ownerIndex(index);
    float t = wall.thickness;
    float h = wall.height;
    float m2 = margin + margin;
    Vector3 a = gridCellCenter(wall.start, base_z);
    Vector3 b = gridCellCenter(wall.end, base_z);

    TRY(appendWallPostHitbox(list, a, t, h, margin));
    list.last().owner = owner;
    if (gridPointEql(wall.start, wall.end)) return {};

    // The body reaches one margin past both post centres.
    Vector3 d = vec3Sub(b, a);
    Vector3 e = vec3Extend(d, m2);
    Vector3 across = vec3Scale(vec3Normalize(Vector3{e.y, -e.x, e.z}), t + m2);
    Vector3 up{0.0f, 0.0f, h + m2};
    Vector3 origin = vec3Add(a, vec3Scale(vec3Normalize(e), -margin));
    origin = vec3Add(origin, vec3Scale(across, -0.5f));
    origin = vec3Sub(origin, Vector3{0.0f, 0.0f, margin});
    Hitbox body{
        .owner = owner,
        .origin = origin,
        .side1 = e,
        .side2 = across,
        .side3 = up,
        .kind = HitboxKind::wall,
        .stick = HitboxStick::none,
    };
    TRY(list.append(body));

    TRY(appendWallPostHitbox(list, b, t, h, margin));
    list.last().owner = owner;
    return {};
}

Hitbox platformHitbox(const Platform& platform, float margin) {
    float m2 = margin + margin;
    Vector3 a = gridCellCenter(platform.corner_a, 0.0f);
    Vector3 b = gridCellCenter(platform.corner_b, 0.0f);
    Vector3 lo{std::min(a.x, b.x), std::min(a.y, b.y), platform.z};
    Vector3 hi{std::max(a.x, b.x), std::max(a.y, b.y), platform.z};
    Vector3 size = vec3Sub(hi, lo);
    float sx = (size.x + 0.25f) + m2;
    float sy = (size.y + 0.25f) + m2;
    Vector3 up = vec3Scale(Vector3{0.0f, 0.0f, 1.0f}, platform.thickness + m2);
    Vector3 origin = vec3Sub(vec3Add(lo, vec3Scale(up, -0.5f)), Vector3{margin + 0.125f, margin + 0.125f, 0.0f});
    return Hitbox{
        .owner = -1,
        .origin = origin,
        .side1 = Vector3{0.0f, sy, 0.0f},
        .side2 = Vector3{sx, 0.0f, 0.0f},
        .side3 = up,
        .kind = HitboxKind::platform,
        .stick = HitboxStick::none,
    };
}

base::Status appendPlatformHitbox(base::List<Hitbox>& list, const Platform& platform, float margin) {
    TRY(list.append(platformHitbox(platform, margin)));
    return {};
}

// The carry mode by meaning: the two enumerations number on_top and always the other way round.
static HitboxStick stickOf(StickMode mode) {
    switch (mode) {
        case StickMode::on_top: return HitboxStick::on_top;
        case StickMode::always: return HitboxStick::always;
        default: return HitboxStick::none;
    }
}

// Unit direction of a side. A side too short to give one takes the outward normal of its
// positive face from the other two (`fallback`), which keeps the edges left-handed and the
// hitbox at least as thick as its margins; no division by a near-zero length.
static Vector3 sideDirection(Vector3 side, float length, Vector3 fallback) {
    if (isNearZero(length)) return vec3Normalize(fallback);
    return vec3Scale(side, 1.0f / length);
}

// How many of a side's two faces are enabled.
static float enabledFaces(const Parallelogram& p, ParallelogramSide pos, ParallelogramSide neg) {
    int k = (hasSide(p, pos) ? 1 : 0) + (hasSide(p, neg) ? 1 : 0);
    return static_cast<float>(k);
}

Hitbox parallelogramHitbox(const Parallelogram& p, float margin) {
    using S = ParallelogramSide;
    float l1 = vec3Length(p.side1);
    float l2 = vec3Length(p.side2);
    float l3 = vec3Length(p.side3);
    float g1 = enabledFaces(p, S::side1_pos, S::side1_neg) * margin;
    float g2 = enabledFaces(p, S::side2_pos, S::side2_neg) * margin;
    float g3 = enabledFaces(p, S::side3_pos, S::side3_neg) * margin;
    Vector3 u1 = sideDirection(p.side1, l1, vec3Cross(p.side3, p.side2));
    Vector3 u2 = sideDirection(p.side2, l2, vec3Cross(p.side1, p.side3));
    Vector3 u3 = sideDirection(p.side3, l3, vec3Cross(p.side2, p.side1));
    // Each enabled negative face moves the origin back along its side.
    Vector3 shift = vec3Add(vec3Add(hasSide(p, S::side1_neg) ? u1 : vec3Zero(), hasSide(p, S::side2_neg) ? u2 : vec3Zero()),
                            hasSide(p, S::side3_neg) ? u3 : vec3Zero());
    return Hitbox{
        .owner = -1,
        .origin = vec3Add(p.origin, vec3Scale(shift, -margin)),
        .side1 = vec3Scale(u1, l1 + g1),
        .side2 = vec3Scale(u2, l2 + g2),
        .side3 = vec3Scale(u3, l3 + g3),
        .kind = HitboxKind::parallelogram,
        .stick = stickOf(p.stick_mode),
    };
}

base::Status appendParallelogramHitbox(base::List<Hitbox>& list, const Parallelogram& parallelogram,
                                       float margin) {
    TRY(list.append(parallelogramHitbox(parallelogram, margin)));
    return {};
}

Hitbox groundHitbox(float z, Vector3 feet, float half, float margin) {
    float m2 = margin + margin;
    float s = (half + half) + m2;
    return Hitbox{
        .owner = -1,
        .origin = Vector3{(feet.x - half) - margin, (feet.y - half) - margin, z - margin},
        .side1 = Vector3{0.0f, s, 0.0f},
        .side2 = Vector3{s, 0.0f, 0.0f},
        .side3 = Vector3{0.0f, 0.0f, m2},
        .kind = HitboxKind::ground,
        .stick = HitboxStick::ground,
    };
}

base::Status appendGroundHitbox(base::List<Hitbox>& list, float z, Vector3 feet, float half, float margin) {
    TRY(list.append(groundHitbox(z, feet, half, margin)));
    return {};
}

base::Status buildLevelHitboxes(base::List<Hitbox>& list, std::span<const Wall> walls,
                                std::span<const Platform> platforms,
                                std::span<const Parallelogram> parallelograms, float base_z, float margin) {
    for (size_t i = 0; i < walls.size(); i++) {
        TRY(appendWallHitboxes(list, walls[i], static_cast<uint32_t>(ownerIndex(i)), base_z, margin));
    }
    for (size_t i = 0; i < platforms.size(); i++) {
        TRY(appendPlatformHitbox(list, platforms[i], margin));
        list.last().owner = ownerIndex(i);
    }
    for (size_t i = 0; i < parallelograms.size(); i++) {
        TRY(appendParallelogramHitbox(list, parallelograms[i], margin));
        list.last().owner = ownerIndex(i);
    }
    return {};
}

base::Status selectNarrowHitboxes(std::span<const Vector3, 4> points, Vector3 motion,
                                  std::span<const Hitbox> hitboxes, base::List<Hitbox>& narrow) {
    std::array<BoundingBox, 4> boxes = sweepBoxes(points, motion, narrow_skin);
    for (const Hitbox& hitbox : hitboxes) {
        if (overlapsAnyBox(boxes, hitbox)) TRY(narrow.append(hitbox));
    }
    return {};
}

std::array<BoundingBox, 4> sweepBoxes(std::span<const Vector3, 4> points, Vector3 motion, float skin) {
    float r = vec3Length(motion) + skin;
    return {cubeAround(points[0], r), cubeAround(points[1], r), cubeAround(points[2], r), cubeAround(points[3], r)};
}

BoundingBox cubeAround(Vector3 point, float r) {
    Vector3 half{r, r, r};
    return BoundingBox{vec3Sub(point, half), vec3Add(point, half)};
}

BoundingBox hitboxBounds(const Hitbox& hitbox) {
    Vector3 o = hitbox.origin;
    Vector3 corners[8] = {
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

bool overlapsAnyBox(std::span<const BoundingBox> boxes, const Hitbox& hitbox) {
    BoundingBox b = hitboxBounds(hitbox);
    for (const BoundingBox& box : boxes) {
        if (CheckCollisionBoxes(box, b)) return true;
    }
    return false;
}

void printHitboxFillError() { base::printLine("[ERROR] Couldn't fill the hitbox list!\n"); }

void printNarrowHitboxError() { base::printLine("[ERROR] Failed to add hitbox into narrow hitbox ArrayList!\n"); }
