#pragma once
// The render step of every frame: last frame's image into previous_frame_target,
// the 3D scene into scene_target, then the screen with the crosshair.

#include <optional>

#include "base/allocator.h"
#include "game/assets.h"
#include "game/game_state.h"
#include "raylib.h"

// Draws the frame's scene and opens the screen's drawing, which the head-up display ends.
// Reads the game and the frame and changes neither; frame_allocator holds the edited
// wall's temporary hitbox list.
void renderScene(const Game& game, const FrameState& frame, const Assets& assets, base::Allocator frame_allocator);

// The colour of the object under the crosshair: yellow in edit mode, red otherwise, at alpha 200.
Color pickHighlightColor(Mode mode);
// The edited object's colour: the pick colour at alpha 120 when the crosshair is on it outside
// edit mode, otherwise its kind's colour at alpha 200.
Color editStructColor(const LevelObject& object, std::optional<PickTarget> pick_target, Mode mode);
// Whether the pick names index i of the list with the given tag (that object is drawn highlighted instead).
bool isPicked(std::optional<PickTarget> pick_target, PickTarget::Tag tag, size_t i);

// The scene's fixed colours.
inline constexpr Color wall_color = DARKGRAY;
inline constexpr Color platform_color = GRAY;
