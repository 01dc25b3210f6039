/*
 * Keeps the window, its size and its two render targets in step through shared globals. initScreen
 * comes first and deinitScreen last, with resizing allowed between them; window_initialized
 * records which state holds and guards these calls. setScreenSize reports the change and hands the
 * work to applyScreenSize.
 */
#include "game/screen.h"

#include <cstdio>

#include "base/invariant.h"
#include "base/message.h"
#include "rlgl.h"

ScreenSize screen_size = {1920, 1080};
ScreenPoint screen_center = {960, 540};
RenderTexture2D scene_target = {};
RenderTexture2D previous_frame_target = {};
bool window_initialized = false;

bool initScreen(const char* title, uint32_t flags) {
    base::invariant(!window_initialized, "initScreen: the window is already open");
    // Configuration flags count when the window is created, so they must be set before InitWindow.
    SetConfigFlags(flags);
    InitWindow(screen_size.width, screen_size.height, title);
    // Without a display or GLX raylib gives up inside InitWindow, releasing what it took,
    // and every GL call from here on would go through a null function.
    if (!IsWindowReady()) return false;
    // A context that could not make rlgl's default texture cannot draw either.
    if (rlGetTextureIdDefault() == 0) {
        CloseWindow();
        return false;
    }
    scene_target = LoadRenderTexture(screen_size.width, screen_size.height);
    previous_frame_target = LoadRenderTexture(screen_size.width, screen_size.height);
    window_initialized = true;
    return true;
}

void deinitScreen() {
    base::invariant(window_initialized, "deinitScreen: the window is not open");
    // The targets live in the window's GL context and must go before CloseWindow destroys it.
    UnloadRenderTexture(scene_target);
    UnloadRenderTexture(previous_frame_target);
    CloseWindow();
    window_initialized = false;
}

bool shouldQuit() {
    if (!WindowShouldClose()) return false;
    // With escape held, a click on the close button is ignored too.
    return !IsKeyDown(KEY_ESCAPE);
}

void setScreenSize(int32_t width, int32_t height) {
    if (!window_initialized) {
        base::printLine("[ERROR] Can't set the window size - window is not initialized yet!\n");
        return;
    }
    char line[64];
    // The longest line fits: 27 characters of text, two numbers of up to 11, the x and the newline
    // make 51, and n leaves out the terminator.
    int n = std::snprintf(line, sizeof line, "[GAME] Screen size set to: %dx%d\n", width, height);
    base::printLine(std::string_view(line, static_cast<size_t>(n)));
    applyScreenSize(width, height);
}

void applyScreenSize(int32_t width, int32_t height) {
    base::invariant(window_initialized, "applyScreenSize: the window is not open");
    // Saved before the overwrite, so the targets are reloaded just when a dimension differs.
    ScreenSize old = screen_size;
    screen_size = {width, height};
    screen_center = {width / 2, height / 2};
    SetWindowSize(width, height);
    if (old.width != width || old.height != height) {
        UnloadRenderTexture(scene_target);
        UnloadRenderTexture(previous_frame_target);
        scene_target = LoadRenderTexture(width, height);
        previous_frame_target = LoadRenderTexture(width, height);
    }
}
