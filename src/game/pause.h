#pragma once
// The pause screen: its own loop over the frozen scene until the player resumes or quits.

#include <cstdint>

#include "game/screen.h"
#include "raylib.h"

// Called at the start of every pass of the pause loop; tests feed input through it.
struct PauseHook {
    void* ctx = nullptr;
    void (*before_pass)(void* ctx, uint64_t pass) = nullptr;
};

// Shows the frozen scene darkened until KEY_ESCAPE (false: resume), KEY_Q or a
// close request (true: quit). The press that opened it is ignored on the first pass.
bool runPauseScreen(Texture2D frozen, PauseHook hook = {});
// Half of the text's measured size.
Vector2 halfTextSize(const char* text, Font font, float size, float spacing);
// Draws the text so that the middle of its measured box lies on centre.
void drawTextCentered(const char* text, ScreenPoint centre, Font font, float size, float spacing, Color colour);
