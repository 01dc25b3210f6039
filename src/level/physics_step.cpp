#include "level/physics_step.h"

#include <array>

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

// The objects that have moved since the hitbox list was last built. A few are
// named, so that only their hitboxes need remaking in place, which gives the
// list a whole rebuild would; a wall's step, or more steps than fit here, has
// the whole list built again.
struct MovedSinceBuild {
    std::array<Move, 8> moved{};  // the kind and index of each; the delta is not used
    size_t count = 0;
    bool whole = false;

    bool any() const { return whole || count > 0; }
    void note(HitboxKind kind, uint32_t index) {
        if (kind == HitboxKind::wall || count == moved.size()) {
            whole = true;
            return;
        }
        moved[count++] = Move{index, kind, {}};
    }
};

// What the frame's moves change, and the level they change.
struct MoveStepLevel {
    std::span<Wall> walls;
    std::span<Platform> platforms;
    std::span<Parallelogram> parallelograms;
    base::List<Hitbox>& hitboxes;
    Vector3 feet;           // the frame start's, under which the ground plate stays
    size_t wall_hitboxes;   // how many hitboxes the walls give
    MovedSinceBuild moved;  // since the hitbox list was last built
};

// How many hitboxes the walls give: a post, or two posts and a body.
static size_t wallHitboxCount(std::span<const Wall> walls) {
    size_t n = 0;
    for (const Wall& w : walls) n += gridPointEql(w.start, w.end) ? 1 : 3;
    return n;
}

// Brings the hitbox list in line with the objects as they now stand. A list
// that the last build filled holds each object's hitboxes at a fixed place, so
// the moved ones are remade there; a partial list is built again as a whole.
static base::Status refreshHitboxList(MoveStepLevel& level) {
    if (!level.moved.any()) return {};
    const size_t platforms_at = level.wall_hitboxes;
    const size_t parallelograms_at = platforms_at + level.platforms.size();
    const bool complete = level.hitboxes.size() == parallelograms_at + level.parallelograms.size() + 1;
    if (level.moved.whole || !complete) {
        TRY(rebuildHitboxList(level.hitboxes, level.walls, level.platforms, level.parallelograms, level.feet));
    } else {
        for (size_t k = 0; k < level.moved.count; ++k) {
            const Move& m = level.moved.moved[k];
            Hitbox h = m.kind == HitboxKind::platform ? platformHitbox(level.platforms[m.index], hitbox_margin)
                                                      : parallelogramHitbox(level.parallelograms[m.index], hitbox_margin);
            // The build succeeded with this index, so it fits an owner.
            h.owner = static_cast<int32_t>(m.index);
            level.hitboxes[(m.kind == HitboxKind::platform ? platforms_at : parallelograms_at) + m.index] = h;
        }
    }
    level.moved = MovedSinceBuild{};
    return {};
}

// Sweeps a moving object against the player. Where the player is in the way
// (held back or pushed) the result rests on how far the level lets the player
// yield, so a list that an earlier move of this frame has left stale is brought
// in line and the sweep made again: against the stale list an object that had
// moved away could still hold the player, and one that had moved in behind it
// would not stop the push.
static base::Result<SweepResult> sweepAgainstLevel(const Hitbox& hitbox, Vector3 delta, Player& player,
                                                   MoveStepLevel& level) {
    SweepResult r = sweepMovingObject(hitbox, delta, level.hitboxes.span(), player);
    const bool in_the_way = !vec3Eql(r.allowed, delta) || !vec3Eql(r.push, vec3Zero());
    if (level.moved.any() && in_the_way) {
        TRY(refreshHitboxList(level));
        r = sweepMovingObject(hitbox, delta, level.hitboxes.span(), player);
    }
    return r;
}

base::Status applyObjectMoves(std::span<const Move> object_moves, std::span<Wall> walls,
                              std::span<Platform> platforms, std::span<Parallelogram> parallelograms,
                              Player& player, std::span<const uint32_t> sticky, base::List<Hitbox>& hitboxes,
                              Vector3 feet) {
    MoveStepLevel level{walls, platforms, parallelograms, hitboxes, feet, wallHitboxCount(walls), {}};
    for (const Move& move : object_moves) {
        switch (move.kind) {
            case HitboxKind::wall: {
                moveWall(walls[move.index], move.delta.step);
                level.moved.note(HitboxKind::wall, move.index);
                break;
            }
            case HitboxKind::platform: {
                Platform& p = platforms[move.index];
                const Vector3 d =
                    vec3Scale(Vector3{float(move.delta.step.x), float(move.delta.step.y), 0.0f}, grid_step);
                TRY_ASSIGN(const SweepResult r, sweepAgainstLevel(platformHitbox(p, hitbox_margin), d, player, level));
                const GridPoint g = wholeCells(r.allowed);
                // A platform moves by whole cells only; held back to less, it stays.
                if (g.x == 0 && g.y == 0) break;
                movePlatform(p, g);
                level.moved.note(HitboxKind::platform, move.index);
                if (!vec3Eql(r.push, vec3Zero())) movePlayer(player, r.push);
                break;
            }
            case HitboxKind::parallelogram: {
                Parallelogram& p = parallelograms[move.index];
                TRY_ASSIGN(const SweepResult r,
                           sweepAgainstLevel(parallelogramHitbox(p, hitbox_margin), move.delta.offset, player, level));
                if (vec3Eql(r.allowed, vec3Zero())) break;
                moveParallelogram(p, r.allowed);
                level.moved.note(HitboxKind::parallelogram, move.index);
                if (!vec3Eql(r.push, vec3Zero())) {
                    movePlayer(player, r.push);
                } else if (containsIndex(sticky, move.index)) {
                    // The carry runs against the carrier at its new place.
                    TRY(refreshHitboxList(level));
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
    TRY(refreshHitboxList(level));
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
