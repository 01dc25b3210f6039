#include "level/hitbox.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <optional>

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

// The bounds of all the boxes together, when every box is finite. A box that
// another's bounds touch lies inside these, so bounds that miss them (by the
// same comparisons as CheckCollisionBoxes) touch none of the boxes, whatever
// those bounds hold, NaN and infinities included.
static std::optional<BoundingBox> commonBounds(std::span<const BoundingBox, 4> boxes) {
    BoundingBox all = boxes[0];
    for (const BoundingBox& box : boxes) {
        const float v[6] = {box.min.x, box.min.y, box.min.z, box.max.x, box.max.y, box.max.z};
        for (float f : v) {
            if (!std::isfinite(f)) return std::nullopt;
        }
        all.min = Vector3{std::min(all.min.x, box.min.x), std::min(all.min.y, box.min.y), std::min(all.min.z, box.min.z)};
        all.max = Vector3{std::max(all.max.x, box.max.x), std::max(all.max.y, box.max.y), std::max(all.max.z, box.max.z)};
    }
    return all;
}

// CheckCollisionBoxes(a, b), comparison for comparison: x must overlap, while y
// and z only must not be apart, so a NaN there does not part them.
static bool boundsTouch(const BoundingBox& a, const BoundingBox& b) {
    if (!(a.max.x >= b.min.x && a.min.x <= b.max.x)) return false;
    return !(a.max.y < b.min.y || a.min.y > b.max.y) && !(a.max.z < b.min.z || a.min.z > b.max.z);
}

// Whether the bounds touch at least one of the boxes, by raylib's own test.
static bool touchesAnyBox(std::span<const BoundingBox> boxes, const BoundingBox& bounds) {
    for (const BoundingBox& box : boxes) {
        if (CheckCollisionBoxes(box, bounds)) return true;
    }
    return false;
}

// The one side component along an axis when no other side reaches along it
// (zeros of either sign do not); false when two or more do. NaN reaches.
static bool soleComponent(float a, float b, float c, float& sole) {
    const int reaching = int(a != 0.0f) + int(b != 0.0f) + int(c != 0.0f);
    sole = a != 0.0f ? a : b != 0.0f ? b : c;
    return reaching <= 1;
}

// The bounds along one axis on which only `sole` reaches. Every corner is then
// the origin or the one sum origin + sole, each give or take added zeros, which
// change at most a zero's sign; the corner fold keeps the first of equal values,
// and the first of each kind is the origin itself or that sum as the fold forms
// it. So this is the fold's result bit for bit, NaN and infinities included.
static void soleAxisBounds(float origin, float sole, float& lo, float& hi) {
    const float far = origin + sole;
    lo = far < origin ? far : origin;
    hi = origin < far ? far : origin;
}

// Whether all six values are zeros, of either sign, by their bits alone.
static bool allZero(float a, float b, float c, float d, float e, float f) {
    const uint32_t bits = std::bit_cast<uint32_t>(a) | std::bit_cast<uint32_t>(b) | std::bit_cast<uint32_t>(c) |
                          std::bit_cast<uint32_t>(d) | std::bit_cast<uint32_t>(e) | std::bit_cast<uint32_t>(f);
    return (bits << 1) == 0;
}

// The bounds of a hitbox with each side along an axis of its own, as the
// eight corners give them; nothing for any other hitbox.
static std::optional<BoundingBox> axisBounds(const Hitbox& hitbox) {
    const Vector3 o = hitbox.origin;
    const Vector3 s1 = hitbox.side1, s2 = hitbox.side2, s3 = hitbox.side3;
    // The builders' order first, then side1 along x as in bodies of walls along x.
    float sx, sy, sz;
    if (allZero(s1.x, s1.z, s2.y, s2.z, s3.x, s3.y)) {
        sx = s2.x, sy = s1.y, sz = s3.z;
    } else if (allZero(s1.y, s1.z, s2.x, s2.z, s3.x, s3.y)) {
        sx = s1.x, sy = s2.y, sz = s3.z;
    } else if (!soleComponent(s1.x, s2.x, s3.x, sx) || !soleComponent(s1.y, s2.y, s3.y, sy) ||
               !soleComponent(s1.z, s2.z, s3.z, sz)) {
        return std::nullopt;
    }
    BoundingBox bounds;
    soleAxisBounds(o.x, sx, bounds.min.x, bounds.max.x);
    soleAxisBounds(o.y, sy, bounds.min.y, bounds.max.y);
    soleAxisBounds(o.z, sz, bounds.min.z, bounds.max.z);
    return bounds;
}

// The least and greatest x, y and z of the eight corners.
static BoundingBox cornerBounds(const Hitbox& hitbox) {
    const Vector3 o = hitbox.origin;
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

// Whether all of a hitbox's corners lie surely below lo or above hi along one
// axis, given its origin and side components there. Every corner lies within
// the sides' reach of the origin, give or take the rounding of its up to three
// sums, under 2e-7 of |origin| + reach; the pad is five times that (and a
// constant for products that underflow). A NaN, or an infinity that a side
// brings, holds neither comparison; an infinite origin with finite sides puts
// every corner at that infinity, where the corners' own bounds miss too.
static bool apartAlong(float origin, float a, float b, float c, float lo, float hi) {
    const float reach = (std::fabs(a) + std::fabs(b)) + std::fabs(c);
    const float pad = 1e-6f * (std::fabs(origin) + reach) + 1e-30f;
    return (origin + reach) + pad < lo || (origin - reach) - pad > hi;
}

// Whether the hitbox's corner bounds surely miss the finite bounds `all`.
static bool surelyApart(const BoundingBox& all, const Hitbox& h) {
    return apartAlong(h.origin.x, h.side1.x, h.side2.x, h.side3.x, all.min.x, all.max.x) ||
           apartAlong(h.origin.y, h.side1.y, h.side2.y, h.side3.y, all.min.y, all.max.y) ||
           apartAlong(h.origin.z, h.side1.z, h.side2.z, h.side3.z, all.min.z, all.max.z);
}

base::Status selectNarrowHitboxes(std::span<const Vector3, 4> points, Vector3 motion,
                                  std::span<const Hitbox> hitboxes, base::List<Hitbox>& narrow) {
    const std::array<BoundingBox, 4> boxes = sweepBoxes(points, motion, narrow_skin);
    const std::optional<BoundingBox> all = commonBounds(boxes);
    for (const Hitbox& hitbox : hitboxes) {
        // Most of the level lies far from the player: a few sums pass over it.
        if (all && surelyApart(*all, hitbox)) continue;
        const BoundingBox bounds = hitboxBounds(hitbox);
        if (all && !boundsTouch(*all, bounds)) continue;
        if (touchesAnyBox(boxes, bounds)) TRY(narrow.append(hitbox));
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
    if (const std::optional<BoundingBox> axis = axisBounds(hitbox)) return *axis;
    return cornerBounds(hitbox);
}

bool overlapsAnyBox(std::span<const BoundingBox> boxes, const Hitbox& hitbox) {
    return touchesAnyBox(boxes, hitboxBounds(hitbox));
}

void printHitboxFillError() { base::printLine("[ERROR] Couldn't fill the hitbox list!\n"); }

void printNarrowHitboxError() { base::printLine("[ERROR] Failed to add hitbox into narrow hitbox ArrayList!\n"); }
