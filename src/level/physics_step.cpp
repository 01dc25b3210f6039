#include "level/physics_step.h"

#include <array>
#include <cstring>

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

// How many hitboxes the walls give: a post, or two posts and a body.
static size_t wallHitboxCount(std::span<const Wall> walls) {
    size_t n = 0;
    for (const Wall& w : walls) n += gridPointEql(w.start, w.end) ? 1 : 3;
    return n;
}

// Walls and platforms have no padding, so objects with the same bytes hold the
// same bits in every field, and every field goes into their hitboxes.
static_assert(sizeof(Wall) == 2 * sizeof(GridPoint) + 2 * sizeof(float));
static_assert(sizeof(Platform) == 2 * sizeof(GridPoint) + 2 * sizeof(float));
template <class T>
static bool sameSolids(std::span<const T> a, std::span<const T> b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size_bytes()) == 0);
}
static bool sameSolid(const Platform& a, const Platform& b) { return sameSolids<Platform>({&a, 1}, {&b, 1}); }
// A parallelogram's model is not part of its hitbox.
static bool sameSolid(const Parallelogram& a, const Parallelogram& b) {
    // Bit for bit, as the hitboxes made from them see it: +0 and -0 differ.
    return vec3SameBits(a.origin, b.origin) && vec3SameBits(a.side1, b.side1) && vec3SameBits(a.side2, b.side2) &&
           vec3SameBits(a.side3, b.side3) && a.stick_mode == b.stick_mode && a.sides == b.sides;
}

// Makes copy hold the objects; false, and copy empty, when there is no room for them.
template <class T>
static bool copyObjects(base::List<T>& copy, std::span<const T> objects) {
    copy.clear();
    if (!copy.ensureCapacity(objects.size())) return false;
    for (const T& o : objects) (void)copy.append(o);  // room was made above
    return true;
}

// Builds the kept list whole, and copies the objects beside it when it is whole.
static base::Status rebuildKeptHitboxList(KeptHitboxList& kept, std::span<const Wall> walls,
                                          std::span<const Platform> platforms,
                                          std::span<const Parallelogram> parallelograms, Vector3 feet) {
    kept.whole = false;
    TRY(rebuildHitboxList(kept.list, walls, platforms, parallelograms, feet));
    // A build that stopped short has printed its line already.
    const size_t wall_hitboxes = wallHitboxCount(walls);
    if (kept.list.size() != wall_hitboxes + platforms.size() + parallelograms.size() + 1) return {};
    if (!copyObjects(kept.walls, walls) || !copyObjects(kept.platforms, platforms) ||
        !copyObjects(kept.parallelograms, parallelograms)) {
        printHitboxFillError();
        return {};
    }
    kept.wall_hitboxes = wall_hitboxes;
    kept.whole = true;
    return {};
}

// Remakes in place the hitbox of object i, which a whole list holds at first + i, and its copy.
template <class T>
static void remakeHitbox(KeptHitboxList& kept, base::List<T>& copies, std::span<const T> objects, size_t first,
                         size_t i, Hitbox (*make)(const T&, float)) {
    Hitbox h = make(objects[i], hitbox_margin);
    // The whole build took this index, so it fits an owner.
    h.owner = static_cast<int32_t>(i);
    kept.list[first + i] = h;
    copies[i] = objects[i];
}

// Remakes in place the hitbox of each object that differs from its copy, and the copy.
template <class T>
static void remakeChanged(KeptHitboxList& kept, base::List<T>& copies, std::span<const T> objects, size_t first,
                          Hitbox (*make)(const T&, float)) {
    for (size_t i = 0; i < objects.size(); ++i) {
        if (!sameSolid(copies[i], objects[i])) remakeHitbox(kept, copies, objects, first, i, make);
    }
}

base::Status refreshKeptHitboxList(KeptHitboxList& kept, std::span<const Wall> walls,
                                   std::span<const Platform> platforms,
                                   std::span<const Parallelogram> parallelograms, Vector3 feet) {
    if (!kept.whole || kept.platforms.size() != platforms.size() ||
        kept.parallelograms.size() != parallelograms.size() || !sameSolids<Wall>(kept.walls.span(), walls)) {
        return rebuildKeptHitboxList(kept, walls, platforms, parallelograms, feet);
    }
    const size_t platforms_at = kept.wall_hitboxes;
    if (!sameSolids<Platform>(kept.platforms.span(), platforms)) {
        remakeChanged(kept, kept.platforms, platforms, platforms_at, platformHitbox);
    }
    remakeChanged(kept, kept.parallelograms, parallelograms, platforms_at + platforms.size(), parallelogramHitbox);
    kept.list.last() = groundHitbox(0.0f, feet, ground_half_size, hitbox_margin);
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
    KeptHitboxList& kept;
    Vector3 feet;           // the frame start's, under which the ground plate stays
    MovedSinceBuild moved;  // since the hitbox list was last built
};

// Brings the hitbox list in line with the objects as they now stand. A whole
// kept list holds each object's hitboxes at a fixed place, so the moved ones
// are remade there, copies and all; any other is built again as a whole.
static base::Status refreshHitboxList(MoveStepLevel& level) {
    if (!level.moved.any()) return {};
    KeptHitboxList& kept = level.kept;
    if (level.moved.whole || !kept.whole) {
        TRY(rebuildKeptHitboxList(kept, level.walls, level.platforms, level.parallelograms, level.feet));
    } else {
        const size_t platforms_at = kept.wall_hitboxes;
        const size_t parallelograms_at = platforms_at + level.platforms.size();
        for (size_t k = 0; k < level.moved.count; ++k) {
            const Move& m = level.moved.moved[k];
            if (m.kind == HitboxKind::platform) {
                remakeHitbox<Platform>(kept, kept.platforms, level.platforms, platforms_at, m.index, platformHitbox);
            } else {
                remakeHitbox<Parallelogram>(kept, kept.parallelograms, level.parallelograms, parallelograms_at,
                                            m.index, parallelogramHitbox);
            }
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
    SweepResult r = sweepMovingObject(hitbox, delta, level.kept.list.span(), player);
    const bool in_the_way = !vec3Eql(r.allowed, delta) || !vec3Eql(r.push, vec3Zero());
    if (level.moved.any() && in_the_way) {
        TRY(refreshHitboxList(level));
        r = sweepMovingObject(hitbox, delta, level.kept.list.span(), player);
    }
    return r;
}

base::Status applyObjectMoves(std::span<const Move> object_moves, std::span<Wall> walls,
                              std::span<Platform> platforms, std::span<Parallelogram> parallelograms,
                              Player& player, std::span<const uint32_t> sticky, KeptHitboxList& hitboxes,
                              Vector3 feet) {
    MoveStepLevel level{walls, platforms, parallelograms, hitboxes, feet, {}};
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
                    const Vector3 c = carryPlayer(player, r.allowed, hitboxes.list.span());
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
                               base::List<uint32_t>& sticky, KeptHitboxList& hitboxes, base::List<Hitbox>& narrow) {
    const Vector3 feet = playerFeet(player);
    narrow = base::List<Hitbox>(frame_allocator);
    TRY(refreshKeptHitboxList(hitboxes, walls, platforms, parallelograms, feet));

    if (input.view == View::free) {
        if (!vec3Eql(input.move_input, vec3Zero())) {
            movePlayer(player, vec3Scale(freeFlyMove(player, input.move_input), free_fly_speed));
        }
        return input.grounded;
    }

    TRY(applyObjectMoves(object_moves, walls, platforms, parallelograms, player, sticky.span(), hitboxes, feet));
    return movePlayerWithCollision(player, input.move_input, input.impulse, input.grounded, hitboxes.list.span(),
                                   narrow, sticky);
}
