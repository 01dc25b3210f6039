// The per-frame hitbox work on the built-in level: the level build with the
// ground plate, and the narrow phase, both in a frame arena as the frame loop runs them.
#include <benchmark/benchmark.h>

#include <array>

#include "base/allocator.h"
#include "level/builtin_level.h"
#include "level/hitbox.h"

namespace {

const std::array<Vector3, 4> standing = {{{10, 10, 0.26f}, {10, 10, 0.66f}, {10, 10, 1.06f}, {10, 10, 1.46f}}};

// One frame's hitbox list: reset the arena, build the level, add the plate.
void BM_BuildLevelHitboxes(benchmark::State& state) {
    base::FrameArena arena;
    base::initArena(arena);
    for (auto _ : state) {
        base::resetArena(arena);
        base::List<Hitbox> list(base::arenaAllocator(arena));
        auto built = buildLevelHitboxes(list, builtin_walls, builtin_platforms, builtin_parallelograms, 0.0f,
                                        hitbox_margin);
        auto ground = appendGroundHitbox(list, 0.0f, standing[0], 25.0f, hitbox_margin);
        benchmark::DoNotOptimize(built);
        benchmark::DoNotOptimize(ground);
        benchmark::DoNotOptimize(list.items);
    }
    base::deinitArena(arena);
}
BENCHMARK(BM_BuildLevelHitboxes);

// The narrow phase over the 99 hitboxes of the level for a walking step.
void BM_SelectNarrowHitboxes(benchmark::State& state) {
    base::FrameArena arena;
    base::initArena(arena);
    base::GeneralPurposeAllocator gpa;
    base::initGpa(gpa);
    {
        base::List<Hitbox> all(base::gpaAllocator(gpa));
        (void)buildLevelHitboxes(all, builtin_walls, builtin_platforms, builtin_parallelograms, 0.0f, hitbox_margin);
        (void)appendGroundHitbox(all, 0.0f, standing[0], 25.0f, hitbox_margin);
        for (auto _ : state) {
            base::resetArena(arena);
            base::List<Hitbox> narrow(base::arenaAllocator(arena));
            auto selected = selectNarrowHitboxes(standing, {0.05f, 0.02f, -0.1f}, all.span(), narrow);
            benchmark::DoNotOptimize(selected);
            benchmark::DoNotOptimize(narrow.items);
        }
    }
    base::deinitGpa(gpa);
    base::deinitArena(arena);
}
BENCHMARK(BM_SelectNarrowHitboxes);

}  // namespace
