#pragma once
// The game view's frame without a window: the steps of a frame that move and
// pick (the tracks' moves, the hitbox list, jump, physics, look, the pick ray,
// the build plane and the picks of edit mode, the editor step) with no input,
// pause or drawing. Shared by the steady-state heap test and the frame
// benchmark; the level can be grown through the editor's own operations.

#include <cstdint>
#include <optional>

#include "base/allocator.h"
#include "base/list.h"
#include "base/result.h"
#include "base/scope.h"
#include "game/editor.h"
#include "game/frame.h"
#include "game/game_state.h"
#include "level/builtin_level.h"
#include "level/edit.h"
#include "level/objects.h"
#include "level/physics_step.h"
#include "level/pick.h"
#include "level/player.h"
#include "raylib.h"

namespace headless {

// A game with the built-in level on the general-purpose allocator, looking
// along -y from the start position in edit mode, so every frame picks.
struct HeadlessGame {
    base::GeneralPurposeAllocator gpa;
    base::FrameArena arena;
    Game game;

    HeadlessGame() {
        base::initGpa(gpa);
        base::initArena(arena);
        base::Allocator a = base::gpaAllocator(gpa);
        game.player = initPlayer(Vector3{10.0f, 10.0f, 1.61f}, 1.6f, 0.1f);
        game.walls = std::move(*initBuiltinWalls(a));
        game.platforms = std::move(*initBuiltinPlatforms(a));
        game.parallelograms = std::move(*initBuiltinParallelograms(a));
        game.sticky = base::List<uint32_t>(a);
        game.hitboxes = KeptHitboxList(a);
        game.mode = Mode::edit;
    }
    ~HeadlessGame() {
        game.walls.release();
        game.platforms.release();
        game.parallelograms.release();
        game.models.release();
        game.sticky.release();
        game.hitboxes.release();
        base::deinitArena(arena);
        base::deinitGpa(gpa);
    }
    HeadlessGame(const HeadlessGame&) = delete;
    HeadlessGame& operator=(const HeadlessGame&) = delete;
};

// Moves the held object by whole cells: +x with up, +y with left.
inline void moveHeld(LevelObject& object, int32_t cells_x, int32_t cells_y) {
    for (int32_t i = 0; i < cells_x; ++i) editMoveUp(object);
    for (int32_t i = 0; i < cells_y; ++i) editMoveLeft(object);
}

// Adds `copies` copies of every built-in object, each copy 60 units from the
// last on a grid of ten columns, by holding it in the editor, moving it there
// and committing it.
inline void addCopies(Game& game, int32_t copies) {
    const size_t walls = game.walls.size(), platforms = game.platforms.size(),
                 parallelograms = game.parallelograms.size();
    for (int32_t c = 1; c <= copies; ++c) {
        const int32_t cx = (c % 10) * 240, cy = (c / 10) * 240;  // 240 cells are 60 units
        for (size_t i = 0; i < walls; ++i) {
            game.editStruct = LevelObject(game.walls[i]);
            moveHeld(*game.editStruct, cx, cy);
            (void)commitEditStruct(game);
        }
        for (size_t i = 0; i < platforms; ++i) {
            game.editStruct = LevelObject(game.platforms[i]);
            moveHeld(*game.editStruct, cx, cy);
            (void)commitEditStruct(game);
        }
        for (size_t i = 0; i < parallelograms; ++i) {
            Parallelogram p = game.parallelograms[i];
            p.model_index = -1;
            game.editStruct = LevelObject(p);
            moveHeld(*game.editStruct, cx, cy);
            (void)commitEditStruct(game);
        }
    }
}

// One frame as the game runs it between the input and the drawing. Fails only
// where the game's frame does.
inline base::Status runHeadlessFrame(Game& game, base::FrameArena& arena) {
    DEFER(game.frame_counter += 1);
    (void)base::resetArena(arena);
    base::Allocator frame_allocator = base::arenaAllocator(arena);
    FrameState frame;
    TRY(moveObjectsAndPlayer(game, frame, frame_allocator));
    mouseLook(game.player);
    // No window: the screen's size is given rather than asked of raylib.
    frame.pick_ray = GetScreenToWorldRayEx(Vector2{960.0f, 540.0f}, game.player.camera, 1920, 1080);
    frame.build_z = buildPlaneHeight(game);
    RayCollision h = rayBuildPlane(frame.pick_ray, frame.build_z);
    if (h.hit && h.distance <= 15.0f) frame.grid_point = snapToGrid(h.point);
    pickUnderCrosshair(game, frame);
    TRY(runEditorStep(game, frame));
    return {};
}

}  // namespace headless
