#include "game/program.h"

#include "base/allocator.h"
#include "base/message.h"
#include "base/scope.h"
#include "game/screen.h"
#include "raylib.h"

void printStartingGame() { base::printLine("Starting the game\n"); }
void printEndingGame() { base::printLine("Ending the game\n"); }
void printFrameArenaWarning() { base::printLine("[WARNING] Frame arena failed to retain capacity!\n"); }

base::Status runGame(const GameOptions& options) {
    // Step 1: the general-purpose allocator; its shutdown prints the leak check last.
    base::GeneralPurposeAllocator gpa;
    base::initGpa(gpa);
    gpa.fail_at = options.gpa_fail_at;
    DEFER(base::printLeakCheck(base::deinitGpa(gpa)));

    // Step 2: the frame arena.
    base::FrameArena arena;
    base::initArena(arena);
    arena.fail_page_request_at = options.arena_fail_page_at;
    DEFER(base::deinitArena(arena));

    // Step 3: the window and its two render targets.
    initScreen("Vorlane game", FLAG_WINDOW_UNDECORATED | FLAG_MSAA_4X_HINT | FLAG_WINDOW_MAXIMIZED);
    DEFER(deinitScreen());

    // Step 4.
    SetWindowPosition(0, 0);
    SetTargetFPS(80);
    SetMousePosition(screen_center.x, screen_center.y);
    DisableCursor();

    printStartingGame();
    uint64_t frame_counter = 0;
    while (!shouldQuit()) {
        DEFER(frame_counter += 1);
        if (!base::resetArena(arena)) printFrameArenaWarning();
        BeginDrawing();
        ClearBackground(BLACK);
        EndDrawing();
        if (options.max_frames != 0 && frame_counter + 1 >= options.max_frames) break;
    }
    printEndingGame();
    return {};
}
