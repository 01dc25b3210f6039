#include "level/physics_step.h"

#include "level/hitbox.h"
#include "level/moving.h"
#include "level/objects.h"
#include "level/player.h"
#include "level/vec.h"

base::Status rebuildHitboxList(base::List<Hitbox>& hitboxes, std::span<const Wall> walls,
                               std::span<const Platform> platforms,
                               std::span<const Parallelogram> parallelograms, Vector3 feet) {
    hitboxes.clear();
    if (!buildLevelHitboxes(hitboxes, walls, platforms, parallelograms, 0.0f, hitbox_margin)) {
        printHitboxFillError();
    }
    TRY(appendGroundHitbox(hitboxes, 0.0f, feet, ground_half_size, hitbox_margin));
    return {};
}

// Whole cells of a swept platform step, each truncated toward zero.
static GridPoint wholeCells(Vector3 allowed) {
    return GridPoint{int32_t(allowed.x / grid_step), int32_t(allowed.y / grid_step)};
}

// Sweeps a moving object against the player. Where the player is in the way
// (held back or pushed) the result rests on how far the level lets the player
// yield, so a list that an earlier move of this frame has left stale is rebuilt
// and the sweep made again: against the stale list an object that had moved
// away could still hold the player, and one that had moved in behind it would
// not stop the push.
static base::Result<SweepResult> sweepAgainstLevel(const Hitbox& hitbox, Vector3 delta, Player& player,
                                                   std::span<Wall> walls, std::span<Platform> platforms,
                                                   std::span<Parallelogram> parallelograms,
                                                   base::List<Hitbox>& hitboxes, Vector3 feet, bool& level_changed) {
    SweepResult r = sweepMovingObject(hitbox, delta, hitboxes.span(), player);
    const bool in_the_way = !vec3Eql(r.allowed, delta) || !vec3Eql(r.push, vec3Zero());
    if (level_changed && in_the_way) {
        TRY(rebuildHitboxList(hitboxes, walls, platforms, parallelograms, feet));
        level_changed = false;
        r = sweepMovingObject(hitbox, delta, hitboxes.span(), player);
    }
    return r;
}

base::Status applyObjectMoves(std::span<const Move> object_moves, std::span<Wall> walls,
                              std::span<Platform> platforms, std::span<Parallelogram> parallelograms,
                              Player& player, std::span<const uint32_t> sticky, base::List<Hitbox>& hitboxes,
                              Vector3 feet) {
    bool level_changed = false;
    for (const Move& move : object_moves) {
        switch (move.kind) {
            case HitboxKind::wall: {
                moveWall(walls[move.index], move.delta.step);
                level_changed = true;
                break;
            }
            case HitboxKind::platform: {
                Platform& p = platforms[move.index];
                const Vector3 d =
                    vec3Scale(Vector3{float(move.delta.step.x), float(move.delta.step.y), 0.0f}, grid_step);
                TRY_ASSIGN(const SweepResult r, sweepAgainstLevel(platformHitbox(p, hitbox_margin), d, player, walls,
                                                                 platforms, parallelograms, hitboxes, feet,
                                                                 level_changed));
                const GridPoint g = wholeCells(r.allowed);
                // A platform moves by whole cells only; held back to less, it stays.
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
                    // The carry runs against the carrier at its new place.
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

bool movePlayerWithCollision(Player& player, Vector3 move_input, Vector3 impulse, bool grounded,
                             std::span<const Hitbox> hitboxes, base::List<Hitbox>& narrow,
                             base::List<uint32_t>& sticky) {
    const Vector3 v = updateVelocity(player, move_input, grounded);
    const Vector3 disp = frameDisplacement(player, v, impulse, gravity);
    const PlayerShape shape = playerShape(player);
    // The narrow list only narrows: it keeps the hitbox list's order, and whatever it
    // leaves out cannot be met this frame. So when it cannot be filled, the whole list
    // stands in for it; a partial one could leave out the floor and let the player sink
    // into it, and from inside a hitbox no face stops the fall.
    std::span<const Hitbox> against = hitboxes;
    if (selectNarrowHitboxes(shape, disp, hitboxes, narrow)) {
        against = narrow.span();
    } else {
        printNarrowHitboxError();
    }
    movePlayer(player, moveAndCollide(player, disp, against));
    const Vector3 feet = playerFeet(player);
    sticky.clear();
    return checkGround(feet, against, sticky);
}

base::Result<bool> stepPhysics(base::Allocator frame_allocator, std::span<Wall> walls,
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

    TRY(applyObjectMoves(object_moves, walls, platforms, parallelograms, player, sticky.span(), hitboxes, feet));
    return movePlayerWithCollision(player, input.move_input, input.impulse, input.grounded, hitboxes.span(), narrow,
                                   sticky);
}
