#pragma once
// Random small levels and motions for the player's physics. One case is drawn
// from a stream of numbers (a seed's generator, or a fuzzer's bytes), run
// through moveAndCollide, checkGround, sweepMovingObject, carryPlayer and a few
// whole physics steps, and checked: nothing is non-finite, a collision point
// that starts outside a hitbox never ends inside it, and every contact that a
// cast reports from a start on or near a hitbox's surface lies on a surface. Shared by the seeded
// test and the libFuzzer target, so a failing seed and a failing input show the
// same report.

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "base/allocator.h"
#include "base/list.h"
#include "level/contact.h"
#include "level/hitbox.h"
#include "level/moving.h"
#include "level/objects.h"
#include "level/physics_step.h"
#include "level/player.h"
#include "level/types.h"
#include "level/vec.h"
#include "support/hitbox_depth.h"

namespace physics_fuzz {

// The numbers a case is drawn from: a fuzzer's bytes (zeros once they run out)
// or a seed's splitmix64 stream.
struct Draw {
    // Borrowed, not owned: the buffer given to fromBytes must outlive the Draw.
    const uint8_t* bytes = nullptr;
    size_t size = 0;
    size_t pos = 0;
    uint64_t state = 0;
    bool from_bytes = false;

    static Draw fromSeed(uint64_t seed) {
        Draw d;
        d.state = seed;
        return d;
    }
    static Draw fromBytes(const uint8_t* data, size_t n) {
        Draw d;
        d.bytes = data;
        d.size = n;
        d.from_bytes = true;
        return d;
    }

    // The next 32 random bits.
    uint32_t next() {
        // Four bytes make one number, the first byte highest. If only 01 02 are left, the result
        // is 0x01020000, and later calls give 0. Every draw then takes its lowest choice: below
        // gives 0, range gives lo, and chance is true for any percentage above 0.
        if (from_bytes) {
            uint32_t v = 0;
            for (int i = 0; i < 4; ++i) v = (v << 8) | (pos < size ? bytes[pos++] : 0u);
            return v;
        }
        // The state advances by a fixed odd step, wrapping at 64 bits, and the mixing works on a
        // copy. Seed 0 is therefore as usable as any other. The upper half of the mixed value is
        // returned.
        state += 0x9e3779b97f4a7c15ull;
        uint64_t z = state;
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return static_cast<uint32_t>((z ^ (z >> 31)) >> 32);
    }
    // Uniform in [0, n).
    uint32_t below(uint32_t n) { return n == 0 ? 0 : next() % n; }
    // Uniform in [0, 1).
    float unit() { return static_cast<float>(next() >> 8) * (1.0f / 16777216.0f); }
    // hi is the open end, though rounding of the sum may still give hi itself.
    float range(float lo, float hi) { return lo + (hi - lo) * unit(); }
    // Both ends are included: for -1..1 the span is 3, below gives 0..2, and lo shifts that to
    // -1..1. hi - lo + 1 must fit an int32_t.
    int32_t intRange(int32_t lo, int32_t hi) { return lo + static_cast<int32_t>(below(static_cast<uint32_t>(hi - lo + 1))); }
    // Takes one number from the stream whatever the outcome; 0 is never true and 100 is always
    // true.
    bool chance(uint32_t percent) { return below(100) < percent; }
};

// The allocator and the geometry live in support/hitbox_depth.h, shared with random play.
using hitbox_depth::depthInside;
using hitbox_depth::endAllowance;
using hitbox_depth::mallocAllocator;

inline bool finite(Vector3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
inline bool finiteHitbox(const Hitbox& h) {
    return finite(h.origin) && finite(h.side1) && finite(h.side2) && finite(h.side3);
}

inline std::string show(Vector3 v) {
    char text[96];
    // Nine significant digits are enough to read the same float back, so a printed report can be
    // replayed exactly.
    std::snprintf(text, sizeof text, "(%.9g, %.9g, %.9g)", v.x, v.y, v.z);
    return text;
}
inline std::string show(const Hitbox& h) {
    std::ostringstream out;
    out << "{owner " << h.owner << ", origin " << show(h.origin) << ", side1 " << show(h.side1) << ", side2 "
        << show(h.side2) << ", side3 " << show(h.side3) << ", kind " << int(h.kind) << ", stick " << int(h.stick)
        << "}";
    return out.str();
}

// ---------------------------------------------------------------------------
// The random level.

struct Level {
    // The position in these vectors is an object's identity: checkPlayerMove compares it with the
    // owner of a hitbox, and a Move addresses its object by it.
    std::vector<Wall> walls;
    std::vector<Platform> platforms;
    std::vector<Parallelogram> parallelograms;
};

inline GridPoint randomCell(Draw& d) { return GridPoint{d.intRange(-12, 12), d.intRange(-12, 12)}; }

inline float randomThickness(Draw& d) { return d.chance(70) ? 0.25f : d.range(0.05f, 1.0f); }

inline Wall randomWall(Draw& d) {
    GridPoint start = randomCell(d);
    // One wall in five is a post on purpose. Otherwise the two offsets are drawn apart, so walls
    // may run at any slant, and an offset of (0, 0) gives a post as well.
    GridPoint end = d.chance(20) ? start : GridPoint{start.x + d.intRange(-8, 8), start.y + d.intRange(-8, 8)};
    Wall wall = newWall(start, end, d.chance(50) ? 4.0f : d.range(0.25f, 4.0f));
    wall.thickness = randomThickness(d);
    return wall;
}

inline Platform randomPlatform(Draw& d) {
    GridPoint a = randomCell(d);
    GridPoint b{a.x + d.intRange(-8, 8), a.y + d.intRange(-8, 8)};
    // Half of the heights are multiples of 0.25 from 0.25 to 3, so that tops and undersides often
    // line up; the rest fall anywhere.
    float z = d.chance(50) ? 0.25f * static_cast<float>(d.intRange(1, 12)) : d.range(0.1f, 3.0f);
    Platform platform = newPlatform(a, b, z);
    platform.thickness = randomThickness(d);
    return platform;
}

inline Vector3 randomUnit(Draw& d) {
    // Points are drawn in a cube and kept only within the unit ball, which makes the directions
    // even, and beyond 0.1, so that the division stays accurate. The number of tries is limited
    // because exhausted bytes give (-1, -1, -1) every time, which is too long; the x axis is then
    // returned.
    for (int i = 0; i < 8; ++i) {
        Vector3 v{d.range(-1.0f, 1.0f), d.range(-1.0f, 1.0f), d.range(-1.0f, 1.0f)};
        float l = vec3Length(v);
        if (l > 0.1f && l <= 1.0f) return vec3Scale(v, 1.0f / l);
    }
    return Vector3{1.0f, 0.0f, 0.0f};
}

// Axis boxes like the built-in ones, ramps tilted about one axis, and free shapes.
inline Parallelogram randomParallelogram(Draw& d) {
    Vector3 origin{d.range(-3.0f, 3.0f), d.range(-3.0f, 3.0f), d.range(0.0f, 3.0f)};
    float a = d.range(0.2f, 3.0f), b = d.range(0.2f, 3.0f), c = d.range(0.05f, 1.0f);
    // The Y edge comes first, which gives the left-handed order of the level's own boxes. The ramp
    // below keeps it: a z part in s1 leaves the triple product at -a * b * c.
    Vector3 s1{0.0f, a, 0.0f}, s2{b, 0.0f, 0.0f}, s3{0.0f, 0.0f, c};
    switch (d.below(3)) {
        case 0:
            break;
        case 1:
            s1.z = d.range(-1.5f, 1.5f);  // a ramp rising along y
            break;
        default: {
            Vector3 r1 = vec3Scale(randomUnit(d), a), r2 = vec3Scale(randomUnit(d), b), r3 = vec3Scale(randomUnit(d), c);
            float det = Vector3DotProduct(vec3Cross(r1, r2), r3);
            // a * b * c is the volume of a right-angled box with these edges, so the test rejects
            // shapes squashed below a fifth of it, whose face normals would be poorly defined. A
            // rejected shape stays the axis box set up above.
            if (std::fabs(det) > 0.2f * a * b * c) {
                // Swapping two edges flips the sign of the triple product, so a right-handed draw
                // becomes left-handed without changing the solid.
                s1 = det < 0.0f ? r1 : r2;
                s2 = det < 0.0f ? r2 : r1;
                s3 = r3;
            }
        }
    }
    Parallelogram p = newParallelogram(origin, s1, s2, s3);
    p.stick_mode = static_cast<StickMode>(d.below(3));
    // Any of the 64 sets of enabled faces may come up, including the empty one.
    p.sides = d.chance(70) ? all_sides : static_cast<uint8_t>(d.below(64));
    return p;
}

inline Level randomLevel(Draw& d) {
    Level level;
    // The count is drawn once, before the loop, and gives 0 to 3 objects of a kind. A level may be
    // empty; the ground plate still gives the player something to meet.
    for (uint32_t i = d.below(4); i > 0; --i) level.walls.push_back(randomWall(d));
    for (uint32_t i = d.below(4); i > 0; --i) level.platforms.push_back(randomPlatform(d));
    for (uint32_t i = d.below(4); i > 0; --i) level.parallelograms.push_back(randomParallelogram(d));
    return level;
}

// The frame's hitbox list: the level, then the ground plate under feet.
inline base::List<Hitbox> levelHitboxes(const Level& level, Vector3 feet) {
    // The ground plate is the last entry. checkSteps relies on that when it cuts the plate off,
    // and placePlayer relies on the list not being empty.
    base::List<Hitbox> list(mallocAllocator());
    (void)rebuildHitboxList(list, level.walls, level.platforms, level.parallelograms, feet);
    return list;
}

// A point on one face of the hitbox and the face's outward unit normal.
struct FacePoint {
    Vector3 point;
    Vector3 normal;
};

// The point at box coordinates (u, v, w): origin + u side1 + v side2 + w side3.
inline Vector3 boxPoint(const Hitbox& h, const float coords[3]) {
    const Vector3 sides[3] = {h.side1, h.side2, h.side3};
    Vector3 point = h.origin;
    for (int k = 0; k < 3; ++k) point = vec3Add(point, vec3Scale(sides[k], coords[k]));
    return point;
}

// The outward unit normal of the face at coordinate `at` (0 or 1) along side k.
inline Vector3 faceNormal(const Hitbox& h, int k, float at) {
    const Vector3 sides[3] = {h.side1, h.side2, h.side3};
    Vector3 n = vec3Normalize(vec3Cross(sides[(k + 1) % 3], sides[(k + 2) % 3]));
    if ((Vector3DotProduct(n, sides[k]) > 0.0f) != (at == 1.0f)) n = vec3Negate(n);
    return n;
}

inline FacePoint randomFacePoint(Draw& d, const Hitbox& h) {
    float coords[3] = {d.unit(), d.unit(), d.unit()};
    int axis = static_cast<int>(d.below(3));
    coords[axis] = d.chance(50) ? 1.0f : 0.0f;
    return FacePoint{boxPoint(h, coords), faceNormal(h, axis, coords[axis])};
}

// Gaps at the skin's edges and around them.
inline float randomGap(Draw& d) {
    const float gaps[] = {0.0f, 0.0001f, 0.001f, 0.004f, 0.0049f, 0.005f, 0.00505f, 0.0051f, 0.0052f, 0.01f, 0.05f};
    // There are 11 listed gaps, so draws 0 to 10 pick one and the remaining 3 of 14 take the
    // range. A negative gap starts the point behind the face, often inside the box.
    uint32_t i = d.below(14);
    if (i < std::size(gaps)) return gaps[i];
    return d.range(-0.05f, 0.4f);
}

inline Vector3 randomDirection(Draw& d, std::optional<Vector3> face_normal) {
    // Without a face normal, cases 2 to 4 fall through to a random direction. The result has
    // length 1 in every case, so callers set the distance by scaling it.
    switch (d.below(7)) {
        case 0: return Vector3{0.0f, 0.0f, -1.0f};
        case 1: {
            Vector3 axes[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
            return axes[d.below(6)];
        }
        case 2:
            if (face_normal) return vec3Negate(*face_normal);
            break;
        case 3:
            if (face_normal) {
                // The cross product with the normal lies in the face, which gives a sliding
                // motion. When the random vector is almost parallel to the normal it is too short
                // to normalize reliably, and a random direction is used instead.
                Vector3 t = vec3Cross(*face_normal, randomUnit(d));
                if (vec3Length(t) > 0.01f) return vec3Normalize(t);
            }
            break;
        case 4:
            if (face_normal) {
                // Into the face at a slant.
                Vector3 v = vec3Add(vec3Negate(*face_normal), vec3Scale(randomUnit(d), d.range(0.0f, 1.5f)));
                if (vec3Length(v) > 0.01f) return vec3Normalize(v);
            }
            break;
        default:
            break;
    }
    return randomUnit(d);
}

inline float randomLength(Draw& d) {
    // The draw leans towards short motions: seven of the eight cases stay at or below 0.5, and one
    // is no motion at all, which must be handled too.
    switch (d.below(8)) {
        case 0: return 0.0f;
        case 1: return d.chance(50) ? 0.0001f : 0.000099f;
        case 2: return d.range(0.0f, 0.0005f);
        case 3:
        case 4: return d.range(0.0f, 0.12f);
        case 5:
        case 6: return d.range(0.0f, 0.5f);
        default: return d.range(0.0f, 3.0f);
    }
}

// The offsets of the four collision points from the eye, as the player defines them.
inline PlayerShape shapeOffsets() {
    // With the eye at the origin, the collision points are their own offsets. The two sizes must
    // match those in placePlayer, or the chosen point would miss its gap.
    Player probe = initPlayer(vec3Zero(), 1.6f, 0.1f);
    return playerShape(probe);
}

inline void aimPlayer(Draw& d, Player& player) {
    // The pitch stays short of a right angle, about 1.571, so the view direction is never vertical
    // and keeps a horizontal part.
    float yaw = d.range(-3.14159f, 3.14159f), pitch = d.range(-1.4f, 1.4f);
    Vector3 look{std::cos(pitch) * std::cos(yaw), std::cos(pitch) * std::sin(yaw), std::sin(pitch)};
    player.camera.target = vec3Add(player.camera.position, look);
}

// The player either somewhere in the level or with one collision point at a gap from a face.
struct Placement {
    Player player;
    // Empty when the player was placed freely; randomDirection then has no face to aim at.
    std::optional<Vector3> face_normal;
};

inline Placement placePlayer(Draw& d, const Level& level) {
    Placement placed{initPlayer(Vector3{d.range(-4.0f, 4.0f), d.range(-4.0f, 4.0f), d.range(0.2f, 5.0f)}, 1.6f, 0.1f),
                     std::nullopt};
    aimPlayer(d, placed.player);
    if (d.chance(40)) return placed;
    // This list belongs to the first, free position. The player moves below, so callers build
    // their own list for the new feet.
    base::List<Hitbox> list = levelHitboxes(level, playerFeet(placed.player));
    const Hitbox& h = list[d.below(static_cast<uint32_t>(list.len))];
    FacePoint f = randomFacePoint(d, h);
    PlayerShape offsets = shapeOffsets();
    Vector3 at = vec3Add(f.point, vec3Scale(f.normal, randomGap(d)));
    // Works back from the point to the eye: the face point plus the gap along the normal, less the
    // offset of one collision point. On a top face at z = 1 with a gap of 0.005, that point ends
    // at z = 1.005.
    setPlayerPosition(placed.player, vec3Sub(at, offsets[d.below(4)]));
    placed.face_normal = f.normal;
    return placed;
}

// ---------------------------------------------------------------------------
// The checks. Each returns the first fault it finds.

using Fault = std::optional<std::string>;

inline std::string describe(const Player& player, std::span<const Hitbox> hitboxes) {
    std::ostringstream out;
    out << "eye " << show(player.camera.position) << ", target " << show(player.camera.target) << "; hitboxes:";
    for (size_t i = 0; i < hitboxes.size(); ++i) out << "\n  [" << i << "] " << show(hitboxes[i]);
    return out.str();
}

// Every point outside a hitbox before stays out of the same-numbered hitbox after.
inline Fault checkNotMovedInside(const char* what, const PlayerShape& before, const PlayerShape& after,
                                 std::span<const Hitbox> hitboxes_before, std::span<const Hitbox> hitboxes_after) {
    size_t n = std::min(hitboxes_before.size(), hitboxes_after.size());
    for (size_t k = 0; k < 4; ++k) {
        for (size_t j = 0; j < n; ++j) {
            double was = depthInside(before[k], hitboxes_before[j]);
            double now = depthInside(after[k], hitboxes_after[j]);
            if (was <= 0.0 && now > hitbox_depth::motionAllowance(before[k], after[k])) {
                std::ostringstream out;
                out << what << ": point " << k << " moved from " << show(before[k]) << " (depth " << was << ") to "
                    << show(after[k]) << " (depth " << now << ") inside hitbox " << j << " "
                    << show(hitboxes_after[j]);
                return out.str();
            }
        }
    }
    return std::nullopt;
}

inline Fault checkFinite(const char* what, Vector3 v) {
    if (finite(v)) return std::nullopt;
    return std::string(what) + " is not finite: " + show(v);
}

inline Fault checkNotLonger(const char* what, Vector3 result, float limit) {
    // The relative part covers rounding of long vectors and the absolute part keeps a limit of 0
    // usable. A limit of 0.5 lets 0.500051 pass.
    if (vec3Length(result) <= limit * 1.0001f + 1e-6f) return std::nullopt;
    return std::string(what) + " " + show(result) + " is longer than " + std::to_string(limit);
}

inline PlayerShape movedShape(const PlayerShape& shape, Vector3 by) {
    PlayerShape moved = shape;
    for (Vector3& p : moved) p = vec3Add(p, by);
    return moved;
}

// moveAndCollide against the whole list and against the narrow list that the
// frame selects, then the ground test at the new place.
inline Fault checkPlayerMove(Draw& d, const Level& level) {
    Placement placed = placePlayer(d, level);
    Player& player = placed.player;
    // Built after the placement, because the ground plate depends on where the feet are.
    base::List<Hitbox> hitboxes = levelHitboxes(level, playerFeet(player));
    Vector3 disp = vec3Scale(randomDirection(d, placed.face_normal), randomLength(d));
    PlayerShape shape = playerShape(player);

    base::List<Hitbox> narrow(mallocAllocator());
    (void)selectNarrowHitboxes(shape, disp, hitboxes.span(), narrow);
    struct Pass {
        const char* name;
        std::span<const Hitbox> list;
    } passes[2] = {{"moveAndCollide (whole list)", hitboxes.span()}, {"moveAndCollide (narrow list)", narrow.span()}};
    for (const Pass& pass : passes) {
        Vector3 r = moveAndCollide(player, disp, pass.list);
        Fault f = checkFinite(pass.name, r);
        if (!f) f = checkNotLonger(pass.name, r, vec3Length(disp));
        // The narrow pass is also checked against the whole list, so a hitbox that the selection
        // wrongly left out shows up as a point inside it.
        if (!f) f = checkNotMovedInside(pass.name, shape, movedShape(shape, r), hitboxes.span(), hitboxes.span());
        if (f) return *f + "\n displacement " + show(disp) + "\n " + describe(player, hitboxes.span());
    }

    // The passes above only computed displacements from the same start. The player moves here,
    // with the narrow result, so that the ground test runs at the new place.
    movePlayer(player, moveAndCollide(player, disp, narrow.span()));
    base::List<uint32_t> sticky(mallocAllocator());
    (void)checkGround(playerFeet(player), hitboxes.span(), sticky);
    for (uint32_t index : sticky.span()) {
        bool owned = false;
        // An index is valid only if some parallelogram hitbox has it as owner and carries a stick
        // value other than none and ground.
        for (const Hitbox& h : hitboxes.span())
            owned = owned || (h.kind == HitboxKind::parallelogram && h.owner == static_cast<int32_t>(index) &&
                              h.stick != HitboxStick::none && h.stick != HitboxStick::ground);
        if (!owned || index >= level.parallelograms.size())
            return "checkGround put index " + std::to_string(index) + " into the sticky list, which names no sticky parallelogram";
    }
    return std::nullopt;
}

// A platform or parallelogram stepping towards the player.
inline Fault checkSweep(Draw& d, const Level& level) {
    if (level.platforms.empty() && level.parallelograms.empty()) return std::nullopt;
    Placement placed = placePlayer(d, level);
    const Player& player = placed.player;
    base::List<Hitbox> hitboxes = levelHitboxes(level, playerFeet(player));
    // With one kind present that kind is taken; the coin is tossed only when the level has both.
    bool platform = !level.platforms.empty() && (level.parallelograms.empty() || d.chance(50));
    Hitbox mover;
    Vector3 delta;
    if (platform) {
        mover = platformHitbox(level.platforms[d.below(static_cast<uint32_t>(level.platforms.size()))], hitbox_margin);
        // Platforms move by whole cells, up to two on each horizontal axis, and may also stand
        // still.
        delta = vec3Scale(Vector3{float(d.intRange(-2, 2)), float(d.intRange(-2, 2)), 0.0f}, grid_step);
    } else {
        uint32_t i = d.below(static_cast<uint32_t>(level.parallelograms.size()));
        mover = parallelogramHitbox(level.parallelograms[i], hitbox_margin);
        // Half of the steps have the lengths that scheduleMove uses for its fixed steps, the other
        // half any length.
        float l = d.chance(50) ? (d.chance(50) ? 0.01f : 0.03f) : randomLength(d);
        delta = vec3Scale(randomDirection(d, placed.face_normal), l);
    }
    SweepResult r = sweepMovingObject(mover, delta, hitboxes.span(), player);
    Fault f = checkFinite("sweepMovingObject allowed", r.allowed);
    if (!f) f = checkFinite("sweepMovingObject push", r.push);
    if (!f) f = checkNotLonger("sweepMovingObject allowed", r.allowed, vec3Length(delta));
    // The player is pushed by the mover, so the push may not exceed the distance the mover was
    // allowed.
    if (!f) f = checkNotLonger("sweepMovingObject push", r.push, vec3Length(r.allowed));
    PlayerShape shape = playerShape(player);
    PlayerShape pushed = movedShape(shape, r.push);
    // The allowed part of the step, not the requested one, decides where the mover ends. The
    // player's pushed points are then compared with the mover at both places, and below with the
    // hitboxes of the level.
    Hitbox moved = mover;
    moved.origin = vec3Add(mover.origin, r.allowed);
    if (!f) f = checkNotMovedInside("sweepMovingObject (mover)", shape, pushed, std::span(&mover, 1), std::span(&moved, 1));
    if (!f) f = checkNotMovedInside("sweepMovingObject (push)", shape, pushed, hitboxes.span(), hitboxes.span());
    if (f) return *f + "\n mover " + show(mover) + ", delta " + show(delta) + "\n " + describe(player, hitboxes.span());
    return std::nullopt;
}

// A carrier that has stepped, with the player carried by its step.
inline Fault checkCarry(Draw& d, const Level& level) {
    if (level.parallelograms.empty()) return std::nullopt;
    Placement placed = placePlayer(d, level);
    const Player& player = placed.player;
    // A copy, because the carrier is moved and the caller's level is used again by the checks that
    // follow.
    Level after = level;
    uint32_t i = d.below(static_cast<uint32_t>(after.parallelograms.size()));
    float l = d.chance(50) ? (d.chance(50) ? 0.01f : 0.03f) : randomLength(d);
    Vector3 delta = vec3Scale(randomDirection(d, placed.face_normal), l);
    moveParallelogram(after.parallelograms[i], delta);
    // The list is built after the step, so the carry is tested against the carrier at its new
    // place. A point that the step itself put inside the carrier starts inside and is skipped.
    base::List<Hitbox> hitboxes = levelHitboxes(after, playerFeet(player));
    Vector3 c = carryPlayer(player, delta, hitboxes.span());
    Fault f = checkFinite("carryPlayer", c);
    if (!f) f = checkNotLonger("carryPlayer", c, vec3Length(delta));
    PlayerShape shape = playerShape(player);
    if (!f) f = checkNotMovedInside("carryPlayer", shape, movedShape(shape, c), hitboxes.span(), hitboxes.span());
    if (f) return *f + "\n carrier " + std::to_string(i) + ", delta " + show(delta) + "\n " + describe(player, hitboxes.span());
    return std::nullopt;
}

// At most one scheduled step of a platform or parallelogram (a wall's step has
// no sweep by design, so walls are left still).
inline void scheduleMove(Draw& d, const Level& level, std::vector<Move>& moves) {
    // With both kinds present a platform is picked in 25 of 100 draws, a parallelogram in 60 % of
    // the rest, so 45, and nothing in the other 30.
    if (!level.platforms.empty() && d.chance(25)) {
        Move m{d.below(static_cast<uint32_t>(level.platforms.size())), HitboxKind::platform, {}};
        // The kind decides which part of delta is filled: whole cells in step for a platform, a
        // world vector in offset for a parallelogram. The report in checkSteps reads it by the
        // same rule.
        m.delta.step = GridPoint{d.intRange(-1, 1), d.intRange(-1, 1)};
        moves.push_back(m);
    } else if (!level.parallelograms.empty() && d.chance(60)) {
        Move m{d.below(static_cast<uint32_t>(level.parallelograms.size())), HitboxKind::parallelogram, {}};
        const Vector3 steps[] = {{0, 0, 0.01f}, {0, 0, -0.01f}, {0, 0.03f, 0}, {0, -0.03f, 0}};
        m.delta.offset = d.chance(70) ? steps[d.below(4)] : vec3Scale(randomUnit(d), d.range(0.0f, 0.2f));
        moves.push_back(m);
    }
}

// A few whole physics steps, each frame with up to max_moves scheduled steps,
// which may close in on the player together.
inline Fault checkSteps(Draw& d, const Level& start, uint32_t max_moves) {
    Level level = start;
    Placement placed = placePlayer(d, level);
    Player& player = placed.player;
    base::List<uint32_t> sticky(mallocAllocator());
    KeptHitboxList hitboxes(mallocAllocator());
    base::List<Hitbox> narrow(mallocAllocator());
    bool grounded = d.chance(50);
    uint32_t frames = 1 + d.below(16);
    for (uint32_t frame = 0; frame < frames; ++frame) {
        std::vector<Move> moves;
        const uint32_t tries = max_moves == 1 ? 1 : 1 + d.below(max_moves);
        for (uint32_t i = 0; i < tries; ++i) scheduleMove(d, level, moves);
    Vector3 input = vec3Normalize(Vector3{float(d.intRange(-1, 1)), float(d.intRange(-1, 1)), 0.0f});
        Vector3 impulse = d.chance(20) ? Vector3{0.0f, 0.0f, d.range(0.0f, 0.2f)} : vec3Zero();
        PhysicsInput physics{d.chance(90) ? View::game : View::free, input, impulse, grounded};

        PlayerShape before = playerShape(player);
        base::List<Hitbox> level_before = levelHitboxes(level, playerFeet(player));
        base::Result<bool> r = stepPhysics(mallocAllocator(), level.walls, level.platforms, level.parallelograms,
                                           moves, player, physics, sticky, hitboxes, narrow);
        if (!r) return std::string("stepPhysics failed with plenty of memory");
        grounded = *r;
        Fault f = checkFinite("stepPhysics eye", player.camera.position);
        if (!f) f = checkFinite("stepPhysics velocity", player.velocity);
        if (f) return f;
        if (physics.view == View::free) continue;  // free flight collides with nothing
        base::List<Hitbox> level_after = levelHitboxes(level, playerFeet(player));
        // The ground plates of the two lists stand under different feet; compare the level only.
        std::span<const Hitbox> was = level_before.span().first(level_before.len - 1);
        std::span<const Hitbox> now = level_after.span().first(level_after.len - 1);
        f = checkNotMovedInside("stepPhysics", before, playerShape(player), was, now);
        if (f) {
            std::ostringstream out;
            out << *f << "\n frame " << frame << ", input " << show(input) << ", impulse " << show(impulse)
                << ", grounded before " << physics.grounded;
            for (const Move& m : moves) {
                out << ", move kind " << int(m.kind) << " index " << m.index << " delta "
                    << (m.kind == HitboxKind::platform
                            ? show(Vector3{float(m.delta.step.x), float(m.delta.step.y), 0.0f})
                            : show(m.delta.offset));
            }
            out << "\n before: " << describe(player, was);
            return out.str();
        }
    }
    return std::nullopt;
}

// ---------------------------------------------------------------------------
// Contacts from starts on and near a hitbox's surface.

// An offset across a plane: none, a few ulps of the point's largest coordinate
// either way, or up to twice the face test's plane band.
inline float randomPlaneOffset(Draw& d, Vector3 near) {
    const float m = std::fmax(hitbox_depth::largestCoordinate(near), 1.0f);
    const float ulp = std::nextafter(m, INFINITY) - m;
    switch (d.below(4)) {
        case 0: return 0.0f;
        case 1:
        case 2: return ulp * float(d.intRange(-8, 8));
        default: return d.range(-2e-5f, 2e-5f);
    }
}

// A start on one of the hitbox's faces, along one of its edges or at one of
// its corners, then moved across each of those planes by randomPlaneOffset.
inline Vector3 randomSurfaceStart(Draw& d, const Hitbox& h) {
    float coords[3] = {d.unit(), d.unit(), d.unit()};
    bool on_plane[3] = {};
    const uint32_t planes = 1 + d.below(3);
    const uint32_t first = d.below(3);
    for (uint32_t i = 0; i < planes; ++i) {
        const uint32_t k = (first + i) % 3;
        on_plane[k] = true;
        coords[k] = d.chance(50) ? 1.0f : 0.0f;
    }
    Vector3 point = boxPoint(h, coords);
    for (int k = 0; k < 3; ++k)
        if (on_plane[k]) point = vec3Add(point, vec3Scale(faceNormal(h, k, coords[k]), randomPlaneOffset(d, point)));
    return point;
}

// Along an edge of the box (along its faces), a hair into or out of one, into
// a face, along an axis, or anywhere.
inline Vector3 randomContactDirection(Draw& d, const Hitbox& h) {
    const Vector3 sides[3] = {h.side1, h.side2, h.side3};
    const int k = int(d.below(3));
    const Vector3 along = vec3Scale(vec3Normalize(sides[k]), d.chance(50) ? 1.0f : -1.0f);
    const Vector3 across = faceNormal(h, (k + 1 + int(d.below(2))) % 3, d.chance(50) ? 1.0f : 0.0f);
    switch (d.below(6)) {
        case 0:
        case 1: return along;
        case 2: return vec3Normalize(vec3Add(along, vec3Scale(across, d.range(-2e-4f, 2e-4f))));
        case 3: return vec3Negate(across);
        case 4: return randomDirection(d, across);
        default: return randomUnit(d);
    }
}

// Every hit that a cast reports from a start on, outside or within rounding
// inside a hitbox lies on its surface: the start moved by the reported distance
// is inside the box grown by the rounding allowance and no deeper inside than
// it. A motion whose segment stays outside the grown box meets nothing of it.
// Then the player, one of its points at the start, moves without entering.
inline Fault checkSurfaceContacts(Draw& d, const Level& level) {
    base::List<Hitbox> list = levelHitboxes(level, Vector3{d.range(-4.0f, 4.0f), d.range(-4.0f, 4.0f), 0.0f});
    const Hitbox& h = list[d.below(static_cast<uint32_t>(list.len))];
    const Vector3 start = randomSurfaceStart(d, h);
    const Vector3 direction = randomContactDirection(d, h);
    const float length = randomLength(d);
    if (!finite(start) || !finite(direction)) return std::nullopt;
    const std::array<Vector3, 1> points{start};
    for (size_t j = 0; j < list.len; ++j) {
        const Hitbox& box = list[j];
        // A point deeper inside than its rounding is no state the physics leaves it in.
        if (depthInside(start, box) > hitbox_depth::contactAllowance(start, direction, 0.0f, box)) continue;
        const RayCollision r = castPointsAtBox(points, direction, box.origin, box.side1, box.side2, box.side3);
        if (!r.hit) continue;
        const Vec3d moved = vec3dAdd(vec3dFrom(start), vec3dScale(vec3dFrom(direction), r.distance));
        // The rounding of the box, and of raylib's test where the hit is raylib's.
        const double sine = std::fabs(Vector3DotProduct(direction, r.normal));
        const double rounding = hitbox_depth::contactAllowance(start, direction, r.distance, box);
        const double allowance =
            rounding + (hitbox_depth::isQuadTestHit(start, direction, box, r)
                            ? hitbox_depth::quadTestRounding(start, r.distance, box, sine)
                            : 0.0);
        // Rounding across the face moves a contact along the motion by that much
        // over the sine of the angle it meets the face at.
        const double along = r.distance > 0.0f ? allowance + rounding / std::fmax(sine, 1e-30) : allowance;
        const double depth = depthInside(moved, box);
        std::ostringstream out;
        if (depth < -along || depth > allowance) {
            out << "a contact off the surface of hitbox " << j << ": at distance " << r.distance << " the start lies "
                << depth << " inside (allowance " << allowance << ")";
        } else if (r.distance <= length &&
                   !hitbox_depth::segmentMeetsGrownBox(start, direction, length, box, allowance)) {
            out << "a contact with hitbox " << j << " at distance " << r.distance << " on a motion of " << length
                << " that stays " << allowance << " clear of it";
        } else {
            continue;
        }
        out << "\n start " << show(start) << ", direction " << show(direction) << ", normal " << show(r.normal)
            << "\n hitbox " << show(box);
        return out.str();
    }

    // The player with one of its points at the start.
    Player player = initPlayer(vec3Zero(), 1.6f, 0.1f);
    aimPlayer(d, player);
    setPlayerPosition(player, vec3Sub(start, shapeOffsets()[d.below(4)]));
    base::List<Hitbox> hitboxes = levelHitboxes(level, playerFeet(player));
    const Vector3 disp = vec3Scale(direction, length);
    const PlayerShape shape = playerShape(player);
    const Vector3 r = moveAndCollide(player, disp, hitboxes.span());
    Fault f = checkFinite("moveAndCollide from a surface start", r);
    if (!f) f = checkNotMovedInside("moveAndCollide from a surface start", shape, movedShape(shape, r), hitboxes.span(),
                                    hitboxes.span());
    if (f) return *f + "\n displacement " + show(disp) + "\n " + describe(player, hitboxes.span());
    return std::nullopt;
}

// One whole case: a level and one run of each check on it.
inline Fault runCase(Draw& d) {
    Level level = randomLevel(d);
    if (Fault f = checkPlayerMove(d, level)) return f;
    if (Fault f = checkSweep(d, level)) return f;
    if (Fault f = checkCarry(d, level)) return f;
    if (Fault f = checkSteps(d, level, 1)) return f;
    if (Fault f = checkSteps(d, level, 3)) return f;
    if (Fault f = checkSurfaceContacts(d, level)) return f;
    return std::nullopt;
}

}  // namespace physics_fuzz
