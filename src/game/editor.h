#pragma once
// The editor step of the frame: build, delete and edit modes acting on what lies
// under the crosshair, and the commits and removals they make.

#include <cstdint>

#include "base/list.h"
#include "base/result.h"
#include "game/game_state.h"
#include "game/key_repeat.h"

// KEY_B aligns once per hold, on the frame its count reaches this.
inline constexpr uint64_t align_hold_frames = 120;

// The object build mode starts at cell g.
LevelObject newBuildObject(BuildType type, GridPoint g, float wall_height, float platform_z, float parallelogram_z);
// Stretches a new parallelogram from its origin to the far edge of cell g.
void dragParallelogram(Parallelogram& parallelogram, GridPoint g);
// Stretches the held object to cell g.
void dragEditStruct(LevelObject& object, GridPoint g);

// Appends the held object to the list of its kind; it is then no longer held.
// Fails with OutOfMemory (the object stays held), which ends the game.
base::Status commitEditStruct(Game& game);
// Swap-removes the target (a wall, platform or parallelogram) from its list,
// keeping the animation tracks and the frame's moves in line; returns it.
LevelObject removeLevelObject(Game& game, base::List<Move>& object_moves, PickTarget target);

// One frame of each mode, reading keys and buttons from input.
base::Status runBuildMode(Game& game, FrameState& frame, const InputSource& input);
void runDeleteMode(Game& game, FrameState& frame, const InputSource& input);
base::Status runEditMode(Game& game, FrameState& frame, const InputSource& input);
// The block of the current mode; ray mode has none here. Fails only when a commit does.
base::Status runEditorStep(Game& game, FrameState& frame, const InputSource& input = raylibInput());
