#pragma once
// One frame of the player's physics as plain values (the level, the frame's
// scheduled moves, the player and its input), replayed through stepPhysics
// and checked: a collision point outside every hitbox at the start (exactly, on
// or beyond a face plane) must not lie inside any hitbox after the step deeper
// than the rounding of its own coordinates and the lean of its travel
// (hitbox_depth.h's motion allowance). Random play
// captures the frames where that fails, and prints them as source for a fixture.

#include <array>
#include <cstdio>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "base/list.h"
#include "level/hitbox.h"
#include "level/physics_step.h"
#include "level/player.h"
#include "level/types.h"
#include "support/hitbox_depth.h"

namespace physics_frame {

struct PhysicsFrame {
    std::vector<Wall> walls;
    std::vector<Platform> platforms;
    std::vector<Parallelogram> parallelograms;
    std::vector<Move> moves;
    std::vector<uint32_t> sticky;  // the last ground test's carriers
    Vector3 eye;
    Vector3 target;
    Vector3 velocity;
    PhysicsInput input;
};

// The level's hitboxes and the ground plate under feet, as the frame builds them.
inline std::vector<Hitbox> levelHitboxes(std::span<const Wall> walls, std::span<const Platform> platforms,
                                         std::span<const Parallelogram> parallelograms, Vector3 feet) {
    base::List<Hitbox> list(hitbox_depth::mallocAllocator());
    (void)rebuildHitboxList(list, walls, platforms, parallelograms, feet);
    return std::vector<Hitbox>(list.span().begin(), list.span().end());
}

inline Player framePlayer(const PhysicsFrame& f) {
    Player player = initPlayer(f.eye, 1.6f, 0.1f);
    player.camera.target = f.target;
    player.velocity = f.velocity;
    return player;
}

// Which points lie outside every hitbox (on a face plane counts as outside).
inline std::array<bool, 4> pointsOutside(const PlayerShape& points, std::span<const Hitbox> hitboxes) {
    std::array<bool, 4> outside{};
    for (size_t k = 0; k < 4; ++k) {
        outside[k] = true;
        for (const Hitbox& h : hitboxes)
            if (hitbox_depth::strictlyInside(points[k], h)) outside[k] = false;
    }
    return outside;
}

struct MovedInside {
    size_t point;  // 0 feet .. 3 top
    Vector3 from;
    Vector3 to;
    Hitbox hitbox;  // the hitbox it ended inside
    double depth;   // how deep, rounded
};

// The points that were outside every hitbox and now lie inside one of `hitboxes`
// deeper than their motion allowance; with within_rounding, in the same pass, those
// that lie inside (exactly) by no more than it.
inline std::vector<MovedInside> movedInside(const PlayerShape& before, const std::array<bool, 4>& outside,
                                            const PlayerShape& after, std::span<const Hitbox> hitboxes,
                                            std::vector<MovedInside>* within_rounding = nullptr) {
    std::vector<MovedInside> found;
    for (size_t k = 0; k < 4; ++k) {
        if (!outside[k]) continue;
        for (const Hitbox& h : hitboxes) {
            const double depth = hitbox_depth::depthInside(after[k], h);
            const MovedInside moved{k, before[k], after[k], h, depth};
            if (depth > hitbox_depth::motionAllowance(before[k], after[k])) {
                found.push_back(moved);
            } else if (within_rounding != nullptr && hitbox_depth::strictlyInside(after[k], h)) {
                within_rounding->push_back(moved);
            }
        }
    }
    return found;
}

struct Replay {
    Player player;                    // after the step
    std::vector<MovedInside> inside;  // points the step moved into a hitbox
};

// Runs the frame through stepPhysics and checks it against the level as the step left it.
inline Replay replay(const PhysicsFrame& f) {
    std::vector<Wall> walls = f.walls;
    std::vector<Platform> platforms = f.platforms;
    std::vector<Parallelogram> parallelograms = f.parallelograms;
    Player player = framePlayer(f);
    const Vector3 feet = playerFeet(player);
    const PlayerShape before = playerShape(player);
    const std::array<bool, 4> outside = pointsOutside(before, levelHitboxes(walls, platforms, parallelograms, feet));
    base::List<uint32_t> sticky(hitbox_depth::mallocAllocator());
    for (uint32_t i : f.sticky) (void)sticky.append(i);
    KeptHitboxList hitboxes(hitbox_depth::mallocAllocator());
    base::List<Hitbox> narrow;
    (void)stepPhysics(hitbox_depth::mallocAllocator(), walls, platforms, parallelograms, f.moves, player, f.input,
                      sticky, hitboxes, narrow);
    // The plate stays where the frame built it, under the feet at its start.
    const std::vector<Hitbox> now = levelHitboxes(walls, platforms, parallelograms, feet);
    return Replay{player, movedInside(before, outside, playerShape(player), now)};
}

// ---------------------------------------------------------------------------
// Source text, exact for every f32 (%.9g reads back to the same float).

inline std::string num(float f) {
    char text[40];
    std::snprintf(text, sizeof text, "%.9gf", f);
    std::string s = text;
    // "1f" is not a float literal; "1.f" is.
    if (s.find_first_of(".en") == std::string::npos) s.insert(s.size() - 1, ".");
    return s;
}
inline std::string src(Vector3 v) { return "{" + num(v.x) + ", " + num(v.y) + ", " + num(v.z) + "}"; }
inline std::string src(GridPoint g) { return "{" + std::to_string(g.x) + ", " + std::to_string(g.y) + "}"; }

inline std::string frameSource(const PhysicsFrame& f) {
    std::ostringstream out;
    out << "{\n    .walls = {";
    for (const Wall& w : f.walls)
        out << "\n        {" << src(w.start) << ", " << src(w.end) << ", " << num(w.height) << ", " << num(w.thickness)
            << "},";
    out << "},\n    .platforms = {";
    for (const Platform& p : f.platforms)
        out << "\n        {" << src(p.corner_a) << ", " << src(p.corner_b) << ", " << num(p.z) << ", "
            << num(p.thickness) << "},";
    out << "},\n    .parallelograms = {";
    for (const Parallelogram& p : f.parallelograms)
        out << "\n        {" << src(p.origin) << ", " << src(p.side1) << ", " << src(p.side2) << ", " << src(p.side3)
            << ", " << p.model_index << ", StickMode(" << int(p.stick_mode) << "), " << int(p.sides) << "},";
    out << "},\n    .moves = {";
    for (const Move& m : f.moves) {
        out << "\n        {" << m.index << ", HitboxKind(" << int(m.kind) << "), ";
        if (m.kind == HitboxKind::parallelogram) out << "{.offset = " << src(m.delta.offset) << "}},";
        else out << "{.step = " << src(m.delta.step) << "}},";
    }
    out << "},\n    .sticky = {";
    for (size_t i = 0; i < f.sticky.size(); ++i) out << (i ? ", " : "") << f.sticky[i];
    out << "},\n    .eye = " << src(f.eye) << ",\n    .target = " << src(f.target) << ",\n    .velocity = "
        << src(f.velocity) << ",\n    .input = {View(" << int(f.input.view) << "), " << src(f.input.move_input) << ", "
        << src(f.input.impulse) << ", " << (f.input.grounded ? "true" : "false") << "},\n}";
    return out.str();
}

}  // namespace physics_frame
