// One game-view frame without drawing (the tracks' moves, the hitbox list, the
// narrow phase, the player's physics, the pick ray and the picks) on the
// built-in level and on levels with 10 and 100 times its objects, built through
// the editor's operations. budget_permille is the frame's time in thousandths of
// the 12.5 ms that 80 frames per second allow.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

#include "../tests/game/headless_frame.h"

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

}  // namespace
