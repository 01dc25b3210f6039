#pragma once
// The game's lifetime: start-up, the frame loop and the release of everything.

#include <cstdint>

#include "base/result.h"
#include "game/frame.h"

// Knobs for tests; the game itself runs with the defaults.
struct GameOptions {
    uint64_t gpa_fail_at = 0;         // 1-based general-purpose allocation that fails; 0 never
    uint64_t arena_fail_page_at = 0;  // 1-based frame-arena page request that fails; 0 never
    uint64_t arena_fail_alloc_at = 0; // 1-based frame-arena allocation that fails; 0 never
    bool arena_fail_all_pages = false;  // every frame-arena page request fails
    uint64_t mesh_fail_at = 0;        // 1-based array of the generated prism mesh that fails; 0 never
    uint64_t max_frames = 0;          // end normally after this many frames; 0 never
    FrameHooks hooks{};               // input fed by tests before each frame and pause pass
};

// The game's entry: success, or OutOfMemory with the path it came back through.
base::Status runGame(const GameOptions& options);
// Runs the game and turns its result into the exit status, printing the error line and path.
int runProcess(const GameOptions& options);

// The fixed lines of the game's lifetime.
void printStartingGame();
void printEndingGame();
