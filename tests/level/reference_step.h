#pragma once
// The player's physics step as first written, kept as the reference that the
// game's faster one must match bit for bit: every frame builds the hitbox list
// afresh in the frame's allocator, and the move step builds it whole again
// whenever an object has moved and a carry, a sweep that finds the player in
// the way, or the end of the moves needs it; the narrow phase is the plain one;
// move and collide casts afresh every time and always slides in both orders.

#include <span>

#include "base/list.h"
#include "level/hitbox.h"
#include "level/moving.h"
#include "level/objects.h"
#include "level/physics_step.h"
#include "level/player.h"
#include "level/reference_narrow.h"
#include "level/slide.h"
#include "level/vec.h"

namespace reference {

// A sweep, made again against a rebuilt list when earlier moves changed the level and the player is in the way.
inline base::Result<SweepResult> sweepAgainstLevel(const Hitbox& hitbox, Vector3 delta, Player& player,
                                                   std::span<Wall> walls, std::span<Platform> platforms,
                                                   std::span<Parallelogram> parallelograms,
                                                   base::List<Hitbox>& hitboxes, Vector3 feet, bool& level_changed) {
    SweepResult r = sweepMovingObject(hitbox, delta, hitboxes.span(), player);
    if (level_changed && (!vec3Eql(r.allowed, delta) || !vec3Eql(r.push, vec3Zero()))) {
        TRY(rebuildHitboxList(hitboxes, walls, platforms, parallelograms, feet));
        level_changed = false;
        r = sweepMovingObject(hitbox, delta, hitboxes.span(), player);
    }
    return r;
}

// The move step with whole rebuilds.
inline base::Status applyObjectMoves(std::span<const Move> object_moves, std::span<Wall> walls,
                                     std::span<Platform> platforms, std::span<Parallelogram> parallelograms,
                                     Player& player, std::span<const uint32_t> sticky, base::List<Hitbox>& hitboxes,
                                     Vector3 feet) {
    bool level_changed = false;
    for (const Move& move : object_moves) {
        switch (move.kind) {
            case HitboxKind::wall:
                moveWall(walls[move.index], move.delta.step);
                level_changed = true;
                break;
            case HitboxKind::platform: {
                Platform& p = platforms[move.index];
                const Vector3 d =
                    vec3Scale(Vector3{float(move.delta.step.x), float(move.delta.step.y), 0.0f}, grid_step);
                TRY_ASSIGN(const SweepResult r, sweepAgainstLevel(platformHitbox(p, hitbox_margin), d, player, walls,
                                                                 platforms, parallelograms, hitboxes, feet,
                                                                 level_changed));
                const GridPoint g{int32_t(r.allowed.x / grid_step), int32_t(r.allowed.y / grid_step)};
                if (g.x == 0 && g.y == 0) break;
                movePlatform(p, g);
                level_changed = true;
                if (!vec3Eql(r.push, vec3Zero())) movePlayer(player, r.push);
                break;
            }
            case HitboxKind::parallelogram: {
                Parallelogram& p = parallelograms[move.index];
                TRY_ASSIGN(const SweepResult r,
                           sweepAgainstLevel(parallelogramHitbox(p, hitbox_margin), move.delta.offset, player, walls,
                                             platforms, parallelograms, hitboxes, feet, level_changed));
                if (vec3Eql(r.allowed, vec3Zero())) break;
                moveParallelogram(p, r.allowed);
                level_changed = true;
                if (!vec3Eql(r.push, vec3Zero())) {
                    movePlayer(player, r.push);
                } else if (containsIndex(sticky, move.index)) {
                    if (level_changed) {
                        TRY(rebuildHitboxList(hitboxes, walls, platforms, parallelograms, feet));
                        level_changed = false;
                    }
                    const Vector3 c = carryPlayer(player, r.allowed, hitboxes.span());
                    if (!vec3Eql(c, vec3Zero())) movePlayer(player, c);
                }
                break;
            }
            case HitboxKind::none:
            case HitboxKind::ground:
                break;
        }
    }
    if (level_changed) TRY(rebuildHitboxList(hitboxes, walls, platforms, parallelograms, feet));
    return {};
}

// Move and collide with every cast made afresh and both visiting orders always slid.
inline Vector3 moveAndCollide(const Player& player, Vector3 displacement, std::span<const Hitbox> hitboxes) {
    const float l = vec3Length(displacement);
    if (isNearZero(l)) return vec3Zero();
    const PlayerShape shape = playerShape(player);
    const Motion start{vec3Scale(displacement, 1.0f / l), l};
    const Motion a = moveAndSlide(shape, start, hitboxes, false);
    const Motion b = moveAndSlide(shape, start, hitboxes, true);
    Motion m = a.length >= b.length ? a : b;
    const RayCollision c = findNearestContact(shape, m.direction, m.length, hitboxes);
    if (c.hit) m.length = c.distance;
    if (vec3Eql(m.direction, vec3Zero()) || isNearZero(m.length)) return vec3Zero();
    return motionVector(m);
}

// The player's own move with the reference move and collide.
inline bool movePlayerWithCollision(Player& player, Vector3 move_input, Vector3 impulse, bool grounded,
                                    std::span<const Hitbox> hitboxes, base::List<Hitbox>& narrow,
                                    base::List<uint32_t>& sticky) {
    const Vector3 v = updateVelocity(player, move_input, grounded);
    const Vector3 disp = frameDisplacement(player, v, impulse, gravity);
    const PlayerShape shape = playerShape(player);
    // The plain narrow phase, into the frame's list; with memory short the whole list stands in, as in the game.
    std::span<const Hitbox> against = hitboxes;
    bool filled = true;
    for (const Hitbox& h : reference::selectNarrowHitboxes(shape, disp, hitboxes)) filled = filled && narrow.append(h);
    if (filled) {
        against = narrow.span();
    } else {
        printNarrowHitboxError();
    }
    movePlayer(player, reference::moveAndCollide(player, disp, against));
    const Vector3 feet = playerFeet(player);
    sticky.clear();
    return checkGround(feet, against, sticky);
}

// The whole game-view step with the reference move step.
inline base::Result<bool> stepPhysics(base::Allocator frame_allocator, std::span<Wall> walls,
                                      std::span<Platform> platforms, std::span<Parallelogram> parallelograms,
                                      std::span<const Move> object_moves, Player& player, const PhysicsInput& input,
                                      base::List<uint32_t>& sticky, base::List<Hitbox>& hitboxes,
                                      base::List<Hitbox>& narrow) {
    const Vector3 feet = playerFeet(player);
    hitboxes = base::List<Hitbox>(frame_allocator);
    narrow = base::List<Hitbox>(frame_allocator);
    TRY(rebuildHitboxList(hitboxes, walls, platforms, parallelograms, feet));
    if (input.view == View::free) {
        if (!vec3Eql(input.move_input, vec3Zero())) {
            movePlayer(player, vec3Scale(freeFlyMove(player, input.move_input), free_fly_speed));
        }
        return input.grounded;
    }
    TRY(reference::applyObjectMoves(object_moves, walls, platforms, parallelograms, player, sticky.span(), hitboxes,
                                    feet));
    return reference::movePlayerWithCollision(player, input.move_input, input.impulse, input.grounded,
                                              hitboxes.span(), narrow, sticky);
}

}  // namespace reference
