#pragma once
// One frame of the running game, in its fixed order of steps.

#include "base/allocator.h"
#include "base/result.h"
#include "game/assets.h"
#include "game/game_state.h"
#include "game/pause.h"

enum class FrameEnd : uint8_t { next, quit };

// Test hooks: called before each frame and each pause pass to feed input. Unset in the game.
struct FrameHooks {
    void* ctx = nullptr;
    void (*prepare_frame)(void* ctx, Game& game) = nullptr;       // may arrange the state
    void (*before_frame)(void* ctx, const Game& game) = nullptr;  // feeds input
    void (*after_frame)(void* ctx, const Game& game, const FrameState& frame) = nullptr;  // observes
    PauseHook pause{};
    void (*after_physics)(void* ctx, const Game& game, const FrameState& frame) = nullptr;  // before teleports and edits
};

// "[WARNING] Frame arena failed to retain capacity!"
void printFrameArenaWarning();
// True when none of the six modifier keys is held.
bool noModifierDown();
// Reads the mode and view keys.
void readModeAndViewKeys(Game& game);
// Lets the animation tracks schedule this frame's moves.
void scheduleTrackMoves(Game& game, base::List<Move>& object_moves);
// Advances the running jump or starts one, and records the trail; returns the impulse.
Vector3 stepJumpAndTrail(Game& game);
// Ray mode's test-ray clicks.
void runRayMode(Game& game, Ray pick_ray);
// Height of the build plane for the current mode and build type.
float buildPlaneHeight(const Game& game);
// Casts the pick ray at the three lists and the held object, nearest first.
void pickUnderCrosshair(const Game& game, FrameState& frame);
// Sets the lighting shader's uniforms.
void setLightingUniforms(const Assets& assets, Vector3 view_position);

// Frame steps 3 to 9: the mode and view keys, the scheduled moves, the jump and
// the physics; fills the frame's lists. OutOfMemory ends the game.
base::Status moveObjectsAndPlayer(Game& game, FrameState& frame, base::Allocator frame_allocator);

// Runs one frame; quit when the pause screen asked for it; OutOfMemory ends the game.
base::Result<FrameEnd> runFrame(Game& game, const Assets& assets, base::FrameArena& arena, const FrameHooks& hooks);
