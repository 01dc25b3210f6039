#pragma once
// The one window and its two render targets; home of the game's only globals.

#include <cstdint>

#include "raylib.h"

struct ScreenSize {
    int32_t width;   // pixels
    int32_t height;  // pixels
};
struct ScreenPoint {
    int32_t x;  // pixels
    int32_t y;  // pixels
};

extern ScreenSize screen_size;                 // (1920, 1080) for the whole run
extern ScreenPoint screen_center;              // screen_size halved, truncating
extern RenderTexture2D scene_target;           // this frame's 3D scene
extern RenderTexture2D previous_frame_target;  // last frame's scene, shown by the in-world screen
extern bool window_initialized;                // window and both targets loaded

// Opens the window with the given configuration flags and loads both targets; false,
// with nothing left to release, when raylib could not open a window that can draw.
[[nodiscard]] bool initScreen(const char* title, uint32_t flags);
// Unloads both targets and closes the window.
void deinitScreen();
// A close request while escape is not held (escape raises one too, and pauses instead).
bool shouldQuit();
// Resizes the open window; prints an error line when it is not open.
void setScreenSize(int32_t width, int32_t height);
// Sets size and centre, resizes the window and reloads the targets when the size changed.
void applyScreenSize(int32_t width, int32_t height);
