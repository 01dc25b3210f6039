// Frames per second of the real game over ten seconds of play, from raylib's own
// frame timing: walks and turns on the built-in level at the 80 frames per second
// target for 800 frames and prints the mean rate and the slowest frames. Run it
// from the repository root on a display (tests/with_xvfb.sh for a virtual one).

#include <algorithm>
#include <cstdio>
#include <vector>

#include "game/program.h"
#include "raylib.h"

namespace {

// raylib's automation event types; its header does not export them.
constexpr unsigned int input_key_down = 2;
constexpr unsigned int input_mouse_position = 7;

struct Probe {
    std::vector<float> frame_times;  // seconds, as raylib measured each frame
    int mouse_x = 960;
};

// Holds W from the start and turns a little every frame.
void walkAndTurn(void* ctx, const Game& game) {
    auto& probe = *static_cast<Probe*>(ctx);
    AutomationEvent event{};
    if (game.frame_counter == 0) {
        event.type = input_key_down;
        event.params[0] = KEY_W;
        PlayAutomationEvent(event);
    }
    probe.mouse_x += 2;
    event.type = input_mouse_position;
    event.params[0] = probe.mouse_x;
    event.params[1] = 540;
    PlayAutomationEvent(event);
}

void record(void* ctx, const Game&, const FrameState&) {
    static_cast<Probe*>(ctx)->frame_times.push_back(GetFrameTime());
}

}  // namespace

int main() {
    SetTraceLogLevel(LOG_WARNING);
    Probe probe;
    GameOptions options;
    options.max_frames = 800;
    options.hooks.ctx = &probe;
    options.hooks.before_frame = walkAndTurn;
    options.hooks.after_frame = record;
    int status = runProcess(options);
    if (probe.frame_times.size() < 2) return status == 0 ? 1 : status;
    // The first frame's time includes the start-up.
    std::vector<float> t(probe.frame_times.begin() + 1, probe.frame_times.end());
    double total = 0.0;
    for (float s : t) total += s;
    std::sort(t.begin(), t.end());
    std::printf("frames %zu, %.2f s, mean %.1f frames per second (target 80), median frame %.2f ms, "
                "slowest 1%% %.2f ms\n",
                t.size(), total, static_cast<double>(t.size()) / total, 1000.0 * t[t.size() / 2],
                1000.0 * t[t.size() * 99 / 100]);
    return status;
}
