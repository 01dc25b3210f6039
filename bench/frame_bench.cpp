// One game-view frame without drawing (the tracks' moves, the hitbox list, the
// narrow phase, the player's physics, the pick ray and the picks) on the
// built-in level and on levels with 10 and 100 times its objects, built through
// the editor's operations. budget_pct is the frame's time in percent of the 12.5 ms
// that 80 frames per second allow.

#include <benchmark/benchmark.h>

#include "../tests/game/headless_frame.h"

namespace {

void BM_GameViewFrame(benchmark::State& state) {
    headless::HeadlessGame h;
    headless::addCopies(h.game, static_cast<int32_t>(state.range(0)) - 1);
    for (int i = 0; i < 10; ++i) (void)headless::runHeadlessFrame(h.game, h.arena);
    const uint64_t allocations = h.gpa.allocations, pages = h.arena.page_requests;
    for (auto _ : state) {
        base::Status s = headless::runHeadlessFrame(h.game, h.arena);
        benchmark::DoNotOptimize(s);
    }
    state.counters["objects"] = static_cast<double>(h.game.walls.size() + h.game.platforms.size() +
                                                    h.game.parallelograms.size());
    // Percent of the budget; Google Benchmark prints values below 1 with an m (0.24 as 240m).
    state.counters["budget_pct"] = benchmark::Counter(0.0125 / 100.0, benchmark::Counter::kIsIterationInvariantRate |
                                                                     benchmark::Counter::kInvert);
    state.counters["allocations"] = static_cast<double>(h.gpa.allocations - allocations);
    state.counters["page_requests"] = static_cast<double>(h.arena.page_requests - pages);
}
// The argument is how many times the built-in level's objects the level holds.
BENCHMARK(BM_GameViewFrame)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond);

}  // namespace
