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

// How a run that did not run out of memory ended.
enum class GameEnd : uint8_t { normal, no_window };

// The exit status after an error: running out of memory, or a window that did not open.
inline constexpr int error_exit_status = 1;

// The game's entry: how it ended, or OutOfMemory with the path it came back through.
base::Result<GameEnd> playGame(const GameOptions& options);
// playGame for callers that cannot go on without the window: one that did not open stops the program.
base::Status runGame(const GameOptions& options);
// Prints the error line and path of an OutOfMemory end and gives the exit status; never allocates.
int reportGameEnd(const base::Result<GameEnd>& end);
// Before anything else: /dev/null on whichever of descriptors 0 to 2 is not open,
// and a closed pipe no reason to stop.
void guardStandardStreams();
// Runs the game and turns its end into the exit status.
int runProcess(const GameOptions& options);

// The fixed lines of the game's lifetime.
void printStartingGame();
void printEndingGame();
void printWindowError();
