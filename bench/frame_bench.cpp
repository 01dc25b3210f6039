// One game-view frame without drawing (the tracks' moves, the hitbox list, the
// narrow phase, the player's physics, the pick ray and the picks) on the
// built-in level and on levels with 10 and 100 times its objects, built through
// the editor's operations. budget_permille is the frame's time in thousandths of
// the 12.5 ms that 80 frames per second allow. Then the frame's level work on
// its own, part by part: the picks, the hitbox list (kept, and built whole) and
// the narrow phase.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

#include "../tests/game/headless_frame.h"
#include "level/hitbox.h"
#include "level/physics_step.h"

namespace {

void BM_GameViewFrame(benchmark::State& state) {
    headless::HeadlessGame h;
    headless::addCopies(h.game, static_cast<int32_t>(state.range(0)) - 1);
    for (int i = 0; i < 10; ++i) (void)headless::runHeadlessFrame(h.game, h.arena);
    const uint64_t allocations = h.gpa.allocations, pages = h.arena.page_requests;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        base::Status s = headless::runHeadlessFrame(h.game, h.arena);
        benchmark::DoNotOptimize(s);
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    state.counters["objects"] = static_cast<double>(h.game.walls.size() + h.game.platforms.size() +
                                                    h.game.parallelograms.size());
    // Per mille rather than percent: Google Benchmark would print 0.15 as 150m.
    const double per_frame = elapsed.count() / static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["budget_permille"] = 1000.0 * per_frame / 0.0125;
    state.counters["allocations"] = static_cast<double>(h.gpa.allocations - allocations);
    state.counters["page_requests"] = static_cast<double>(h.arena.page_requests - pages);
}
// The argument is how many times the built-in level's objects the level holds.
BENCHMARK(BM_GameViewFrame)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond);

// A headless game grown to `times` the built-in level's objects, some frames in.
struct GrownGame {
    headless::HeadlessGame h;
    explicit GrownGame(int64_t times) {
        headless::addCopies(h.game, static_cast<int32_t>(times) - 1);
        for (int i = 0; i < 10; ++i) (void)headless::runHeadlessFrame(h.game, h.arena);
    }
    // The hitbox list with the plate under the feet, on the general-purpose allocator.
    base::List<Hitbox> hitboxes() {
        base::List<Hitbox> list(base::gpaAllocator(h.gpa));
        (void)rebuildHitboxList(list, h.game.walls.span(), h.game.platforms.span(), h.game.parallelograms.span(),
                                playerFeet(h.game.player));
        return list;
    }
};

// The four picks of edit mode along the frame's pick ray.
void BM_FramePicks(benchmark::State& state) {
    GrownGame g(state.range(0));
    FrameState frame;
    frame.pick_ray = GetScreenToWorldRayEx(Vector2{960.0f, 540.0f}, g.h.game.player.camera, 1920, 1080);
    for (auto _ : state) {
        frame.pick_hit.reset();
        frame.pick_target.reset();
        pickUnderCrosshair(g.h.game, frame);
        benchmark::DoNotOptimize(frame.pick_hit);
    }
}
BENCHMARK(BM_FramePicks)->Arg(1)->Arg(100)->Unit(benchmark::kMicrosecond);

// The frame's hitbox list, kept from the last frame on an unchanged level
// (the frame's usual work: the ground plate moved, nothing remade), and built
// whole with the copies of the objects beside it (the first frame, or a frame
// after a wall or the number of objects changed).
void BM_FrameHitboxList(benchmark::State& state) {
    GrownGame g(state.range(0));
    const bool whole = state.range(1) != 0;
    const Vector3 feet = playerFeet(g.h.game.player);
    KeptHitboxList& kept = g.h.game.hitboxes;
    for (auto _ : state) {
        if (whole) kept.whole = false;
        base::Status s = refreshKeptHitboxList(kept, g.h.game.walls.span(), g.h.game.platforms.span(),
                                               g.h.game.parallelograms.span(), feet);
        benchmark::DoNotOptimize(s);
        benchmark::DoNotOptimize(kept.list.items);
    }
    state.SetLabel(whole ? "built whole" : "kept");
}
BENCHMARK(BM_FrameHitboxList)->ArgsProduct({{1, 100}, {0, 1}})->Unit(benchmark::kMicrosecond);

// The narrow phase for a walking step over the whole hitbox list, in the frame arena.
void BM_FrameNarrowPhase(benchmark::State& state) {
    GrownGame g(state.range(0));
    const base::List<Hitbox> all = g.hitboxes();
    const PlayerShape shape = playerShape(g.h.game.player);
    for (auto _ : state) {
        (void)base::resetArena(g.h.arena);
        base::List<Hitbox> narrow(base::arenaAllocator(g.h.arena));
        base::Status s = selectNarrowHitboxes(shape, Vector3{0.0f, -0.08f, -0.1f}, all.span(), narrow);
        benchmark::DoNotOptimize(s);
        benchmark::DoNotOptimize(narrow.items);
    }
    state.counters["hitboxes"] = static_cast<double>(all.size());
}
BENCHMARK(BM_FrameNarrowPhase)->Arg(1)->Arg(100)->Unit(benchmark::kMicrosecond);

}  // namespace
