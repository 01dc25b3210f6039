// The game view's physics on the built-in level: the whole per-frame step as the
// frame runs it, and each contact, slide, player and carry query on its own.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <vector>

#include "base/allocator.h"
#include "base/list.h"
#include "level/builtin_level.h"
#include "level/contact.h"
#include "level/hitbox.h"
#include "level/moving.h"
#include "level/physics_step.h"
#include "level/player.h"
#include "level/slide.h"
#include "level/vec.h"

namespace {

// The built-in level in lists, the player on it, and a frame arena.
struct Bench {
    Bench() {
        base::initGpa(gpa);
        base::initArena(arena);
        const base::Allocator a = base::gpaAllocator(gpa);
        walls = std::move(*initBuiltinWalls(a));
        platforms = std::move(*initBuiltinPlatforms(a));
        parallelograms = std::move(*initBuiltinParallelograms(a));
        sticky = base::List<uint32_t>(a);
        (void)sticky.ensureCapacity(16);
        hitboxes = KeptHitboxList(a);
        player = initPlayer({10.0f, 10.0f, 1.605f}, 1.6f, 0.1f);
    }
    ~Bench() {
        walls.release();
        platforms.release();
        parallelograms.release();
        sticky.release();
        hitboxes.release();
        base::deinitArena(arena);
        base::deinitGpa(gpa);
    }

    // The level's hitbox list with the plate under the feet, on the general-purpose allocator.
    base::List<Hitbox> levelHitboxes() {
        base::List<Hitbox> list(base::gpaAllocator(gpa));
        (void)rebuildHitboxList(list, walls.span(), platforms.span(), parallelograms.span(), playerFeet(player));
        return list;
    }

    // The hitboxes near a displacement of the player.
    base::List<Hitbox> narrowFor(const base::List<Hitbox>& all, Vector3 disp) {
        base::List<Hitbox> narrow(base::gpaAllocator(gpa));
        (void)selectNarrowHitboxes(playerShape(player), disp, all.span(), narrow);
        return narrow;
    }

    // Runs one physics step in a freshly reset arena, the hitbox list kept from the last.
    bool step(std::span<const Move> moves, const PhysicsInput& input) {
        base::resetArena(arena);
        base::List<Hitbox> narrow;
        auto r = stepPhysics(base::arenaAllocator(arena), walls.span(), platforms.span(), parallelograms.span(), moves,
                             player, input, sticky, hitboxes, narrow);
        return r.has_value() && *r;
    }

    base::GeneralPurposeAllocator gpa;
    base::FrameArena arena;
    base::List<Wall> walls;
    base::List<Platform> platforms;
    base::List<Parallelogram> parallelograms;
    base::List<uint32_t> sticky;
    KeptHitboxList hitboxes;
    Player player{};
};

// A walk at top speed along -Y with gravity.
const Vector3 walk_disp{0.0f, -0.08f, -0.1f};

// Standing on the floor: hitbox list, narrow phase, move-and-collide, ground test.
void BM_PhysicsStepStanding(benchmark::State& state) {
    Bench b;
    const PhysicsInput input{View::game, vec3Zero(), vec3Zero(), true};
    for (int i = 0; i < 3; ++i) b.step({}, input);
    for (auto _ : state) benchmark::DoNotOptimize(b.step({}, input));
}
BENCHMARK(BM_PhysicsStepStanding);

// Walking at top speed on the floor; the player is put back every step.
void BM_PhysicsStepWalking(benchmark::State& state) {
    Bench b;
    b.player.velocity = {0.08f, 0.0f, 0.0f};
    const Player start = b.player;
    const PhysicsInput input{View::game, {1, 0, 0}, vec3Zero(), true};
    for (auto _ : state) {
        b.player = start;
        benchmark::DoNotOptimize(b.step({}, input));
    }
}
BENCHMARK(BM_PhysicsStepWalking);

// Walking at top speed diagonally along wall 0 towards its corner with wall 1 (S
// and D held, looking along -y): the move slides along the wall it touches.
// The player is put back every step.
void BM_PhysicsStepAlongWall(benchmark::State& state) {
    Bench b;
    setPlayerPosition(b.player, {-11.96f, 4.5f, 1.605f});
    b.player.velocity = {-0.056568544f, 0.056568544f, 0.0f};
    const PhysicsInput input{View::game, {-0.70710677f, 0.70710677f, 0}, vec3Zero(), true};
    b.step({}, input);  // onto the wall
    const Player start = b.player;
    b.step({}, input);
    const Vector3 from = playerPosition(start), to = playerPosition(b.player);
    if (!(std::fabs(from.x - -11.995f) < 0.001f && std::fabs(to.x - from.x) < 0.0001f && to.y - from.y > 0.05f)) {
        state.SkipWithError("the step does not slide along wall 0");
        return;
    }
    for (auto _ : state) {
        b.player = start;
        benchmark::DoNotOptimize(b.step({}, input));
    }
}
BENCHMARK(BM_PhysicsStepAlongWall);

// The frame's usual moves (bobbing, both gliders) while riding the bobbing
// parallelogram: three sweeps, a carry with its rebuild and the rebuild after
// the last move, then the player's own step. Level and player are put back every step.
void BM_PhysicsStepRidingWithMoves(benchmark::State& state) {
    Bench b;
    const Hitbox h = parallelogramHitbox(b.parallelograms[0], hitbox_margin);
    setPlayerPosition(b.player, vec3Sub({26.4f, 8.5f, h.origin.z + h.side3.z + 0.005f}, b.player.feet_offset));
    std::array<Move, 3> moves{};
    const uint32_t index[3] = {0, 3, 2};
    const Vector3 offset[3] = {{0, 0, 0.01f}, {0, 0.03f, 0}, {0, -0.03f, 0}};
    for (int i = 0; i < 3; ++i) {
        moves[i].index = index[i];
        moves[i].kind = HitboxKind::parallelogram;
        moves[i].delta.offset = offset[i];
        b.parallelograms[index[i]].stick_mode = StickMode::on_top;
    }
    const PhysicsInput input{View::game, vec3Zero(), vec3Zero(), true};
    b.step({}, input);  // stand on it: the sticky list now holds it
    const Player start = b.player;
    const std::vector<Parallelogram> level(b.parallelograms.begin(), b.parallelograms.end());
    for (auto _ : state) {
        b.player = start;
        for (size_t i = 0; i < level.size(); ++i) b.parallelograms[i] = level[i];
        benchmark::DoNotOptimize(b.step(moves, input));
    }
}
BENCHMARK(BM_PhysicsStepRidingWithMoves);

void BM_CastPointsAtBox(benchmark::State& state) {
    Bench b;
    const PlayerShape shape = playerShape(b.player);
    const Hitbox plate = groundHitbox(0.0f, playerFeet(b.player), ground_half_size, hitbox_margin);
    const Vector3 d = vec3Normalize(walk_disp);
    for (auto _ : state) {
        benchmark::DoNotOptimize(castPointsAtBox(shape, d, plate.origin, plate.side1, plate.side2, plate.side3));
    }
}
BENCHMARK(BM_CastPointsAtBox);

// The narrow list (the plate) and the whole level list, as sweeps and carries use it.
void BM_FindNearestContact(benchmark::State& state) {
    Bench b;
    const base::List<Hitbox> all = b.levelHitboxes();
    const base::List<Hitbox> narrow = b.narrowFor(all, walk_disp);
    const std::span<const Hitbox> list = state.range(0) == 0 ? narrow.span() : all.span();
    const PlayerShape shape = playerShape(b.player);
    const Vector3 d = vec3Normalize(walk_disp);
    const float l = vec3Length(walk_disp);
    for (auto _ : state) benchmark::DoNotOptimize(findNearestContact(shape, d, l, list));
    state.SetLabel(std::to_string(list.size()) + " hitboxes");
}
BENCHMARK(BM_FindNearestContact)->Arg(0)->Arg(1);

void BM_ClosestFeature(benchmark::State& state) {
    Bench b;
    const Hitbox plate = groundHitbox(0.0f, playerFeet(b.player), ground_half_size, hitbox_margin);
    const Vector3 feet = playerFeet(b.player);
    for (auto _ : state) benchmark::DoNotOptimize(closestFeature(feet, plate));
}
BENCHMARK(BM_ClosestFeature);

// In the corner of walls 0 and 1, sliding along the floor and a wall.
void BM_MoveAndSlide(benchmark::State& state) {
    Bench b;
    setPlayerPosition(b.player, {-11.995f, 3.0f, 1.605f});
    const base::List<Hitbox> all = b.levelHitboxes();
    const Vector3 disp{-0.05f, 0.05f, -0.1f};
    const base::List<Hitbox> narrow = b.narrowFor(all, disp);
    const PlayerShape shape = playerShape(b.player);
    const Motion m{vec3Normalize(disp), vec3Length(disp)};
    for (auto _ : state) benchmark::DoNotOptimize(moveAndSlide(shape, m, narrow.span(), false));
    state.SetLabel(std::to_string(narrow.size()) + " hitboxes");
}
BENCHMARK(BM_MoveAndSlide);

void BM_MoveAndCollide(benchmark::State& state) {
    Bench b;
    setPlayerPosition(b.player, {-11.995f, 3.0f, 1.605f});
    const base::List<Hitbox> all = b.levelHitboxes();
    const Vector3 disp{-0.05f, 0.05f, -0.1f};
    const base::List<Hitbox> narrow = b.narrowFor(all, disp);
    for (auto _ : state) benchmark::DoNotOptimize(moveAndCollide(b.player, disp, narrow.span()));
    state.SetLabel(std::to_string(narrow.size()) + " hitboxes");
}
BENCHMARK(BM_MoveAndCollide);

void BM_CheckGround(benchmark::State& state) {
    Bench b;
    setPlayerPosition(b.player, {-11.995f, 3.0f, 1.605f});
    const base::List<Hitbox> all = b.levelHitboxes();
    const base::List<Hitbox> narrow = b.narrowFor(all, walk_disp);
    const Vector3 feet = playerFeet(b.player);
    for (auto _ : state) {
        b.sticky.clear();
        benchmark::DoNotOptimize(checkGround(feet, narrow.span(), b.sticky));
    }
    state.SetLabel(std::to_string(narrow.size()) + " hitboxes");
}
BENCHMARK(BM_CheckGround);

// The bobbing parallelogram rising into the player standing on it.
void BM_SweepMovingObject(benchmark::State& state) {
    Bench b;
    const Hitbox h = parallelogramHitbox(b.parallelograms[0], hitbox_margin);
    setPlayerPosition(b.player, vec3Sub({26.4f, 8.5f, h.origin.z + h.side3.z + 0.005f}, b.player.feet_offset));
    const base::List<Hitbox> all = b.levelHitboxes();
    for (auto _ : state) benchmark::DoNotOptimize(sweepMovingObject(h, {0, 0, 0.01f}, all.span(), b.player));
}
BENCHMARK(BM_SweepMovingObject);

void BM_CarryPlayer(benchmark::State& state) {
    Bench b;
    const Hitbox h = parallelogramHitbox(b.parallelograms[3], hitbox_margin);
    setPlayerPosition(b.player, vec3Sub({26.4f, 22.9f, h.origin.z + h.side3.z + 0.005f}, b.player.feet_offset));
    const base::List<Hitbox> all = b.levelHitboxes();
    for (auto _ : state) benchmark::DoNotOptimize(carryPlayer(b.player, {0, 0.03f, 0}, all.span()));
}
BENCHMARK(BM_CarryPlayer);

}  // namespace
