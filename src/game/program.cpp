#include "game/program.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "base/allocator.h"
#include "base/invariant.h"
#include "base/message.h"
#include "base/scope.h"
#include "game/assets.h"
#include "game/file_read.h"
#include "game/game_state.h"
#include "game/screen.h"
#include "level/builtin_level.h"
#include "level/objects.h"
#include "level/player.h"
#include "raylib.h"

void printStartingGame() { base::printLine("Starting the game\n"); }
void printEndingGame() { base::printLine("Ending the game\n"); }
void printWindowError() { base::printLine("[ERROR] Couldn't open the game window!\n"); }

// Every acquisition registers its release at once; the releases run in reverse
// order on every way out, so the leak check (step 1) is always the last line.
base::Result<GameEnd> playGame(const GameOptions& options) {
    // Step 1: the general-purpose allocator.
    base::GeneralPurposeAllocator gpa;
    base::initGpa(gpa);
    gpa.fail_at = options.gpa_fail_at;
    DEFER(base::printLeakCheck(base::deinitGpa(gpa)));
    base::Allocator allocator = base::gpaAllocator(gpa);

    // Step 2: the frame arena.
    base::FrameArena arena;
    base::initArena(arena);
    arena.fail_page_request_at = options.arena_fail_page_at;
    arena.fail_alloc_at = options.arena_fail_alloc_at;
    arena.fail_all_page_requests = options.arena_fail_all_pages;
    DEFER(base::deinitArena(arena));

    // Every file raylib reads from here on is read without blocking, and only when it is a regular file.
    installFileReaders();
    DEFER(removeFileReaders());

    // Step 3: the window and its two render targets. Without them nothing can be drawn
    // or loaded; raylib's log says why.
    if (!initScreen("Vorlane game", FLAG_WINDOW_UNDECORATED | FLAG_MSAA_4X_HINT | FLAG_WINDOW_MAXIMIZED)) {
        printWindowError();
        return GameEnd::no_window;
    }
    DEFER(deinitScreen());

    // Step 4.
    SetWindowPosition(0, 0);
    SetTargetFPS(80);
    SetMousePosition(screen_center.x, screen_center.y);
    DisableCursor();

    // Steps 5 and 6: the player; no jump and an empty trail.
    Game game;
    game.player = initPlayer(Vector3{10.0f, 10.0f, 1.61f}, 1.6f, 0.1f);
    DEFER(deinitPlayer(game.player));

    // Steps 7 to 16: models, textures, the plane mesh, the skybox and the shaders.
    Assets assets;
    loadAssets(assets);
    DEFER(unloadAssets(assets));

    // Steps 17 to 19: the level lists, each build height set just before its list.
    game.wall_height = 4.0f;
    TRY_ASSIGN(game.walls, initBuiltinWalls(allocator));
    DEFER(game.walls.release());
    game.platform_z = 0.475f;
    TRY_ASSIGN(game.platforms, initBuiltinPlatforms(allocator));
    DEFER(game.platforms.release());
    game.parallelogram_z = 0.0f;
    TRY_ASSIGN(game.parallelograms, initBuiltinParallelograms(allocator));
    DEFER(game.parallelograms.release());

    // Step 20: the held object (none yet), and the plain editor and track state.
    game.show_hitboxes = false;
    game.build_type = BuildType::wall;
    game.editStruct.reset();
    DEFER(if (game.editStruct) deinitLevelObject(*game.editStruct));

    // Steps 21 to 23: the models list and the two models drawn in place of parallelograms.
    game.models = base::List<ModelEntry>(allocator);
    DEFER(game.models.release());
    MeshAllocCounter mesh_allocs{0, options.mesh_fail_at};
    TRY(addPrismModel(game.models, game.parallelograms, assets.brick_texture, &mesh_allocs));
    DEFER(unloadModelEntry(game.models[0]));
    TRY(addTurretModel(game.models, game.parallelograms, assets.turret_texture));
    DEFER(unloadModelEntry(game.models[1]));

    // Step 24: the sticky list.
    game.sticky = base::List<uint32_t>(allocator);
    DEFER(game.sticky.release());
    // The hitbox list, kept from frame to frame; the first frame builds it.
    game.hitboxes = KeptHitboxList(allocator);
    DEFER(game.hitboxes.release());

    printStartingGame();
    while (!shouldQuit()) {
        TRY_ASSIGN(FrameEnd end, runFrame(game, assets, arena, options.hooks));
        if (end == FrameEnd::quit) break;
        if (options.max_frames != 0 && game.frame_counter >= options.max_frames) break;
    }
    printEndingGame();
    return GameEnd::normal;
}

base::Status runGame(const GameOptions& options) {
    TRY_ASSIGN(GameEnd end, playGame(options));
    base::invariant(end == GameEnd::normal, "runGame: the game window did not open");
    return {};
}

int reportGameEnd(const base::Result<GameEnd>& end) {
    if (end) return *end == GameEnd::normal ? 0 : error_exit_status;
    // The report of a failed allocation must not allocate.
    char storage[base::error_report_capacity];
    base::FixedText report{storage};
    base::appendErrorReport(report, end.error());
    base::printLine(base::textOf(report));
    return error_exit_status;
}

void guardStandardStreams() {
    // A descriptor left closed would be taken by the next one opened, the X
    // connection's say, and the log lines written into it.
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        int null_fd = open("/dev/null", O_RDWR);
        if (null_fd >= 0 && null_fd != fd) {
            dup2(null_fd, fd);
            close(null_fd);
        }
    }
    // A reader that went away makes writes fail with EPIPE, which every writer here
    // ignores, instead of ending the game before its leak check.
    std::signal(SIGPIPE, SIG_IGN);
}

int runProcess(const GameOptions& options) { return reportGameEnd(playGame(options)); }
