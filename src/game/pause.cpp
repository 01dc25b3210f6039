/*
 * Runs the pause screen as a nested loop, so the caller does not go on until the player resumes or
 * quits. A pass first tests the keys, then either ends the loop or draws one picture, and last
 * checks for a close request. EndDrawing is also where raylib polls input, so drawing the picture
 * is what brings in the key state of the next pass.
 */
#include "game/pause.h"

#include "level/vec.h"

Vector2 halfTextSize(const char* text, Font font, float size, float spacing) {
    return vec2Scale(MeasureTextEx(font, text, size, spacing), 0.5f);
}

void drawTextCentered(const char* text, ScreenPoint centre, Font font, float size, float spacing, Color colour) {
    Vector2 c = vec2FromInts(centre.x, centre.y);
    // A text measuring 200 by 50 centred on (400, 300) starts at (300, 275).
    Vector2 position = vec2Sub(c, halfTextSize(text, font, size, spacing));
    DrawTextEx(font, text, position, size, spacing, colour);
}

// One picture of the pause screen.
static void drawPausePicture(Texture2D frozen, Font font) {
    BeginDrawing();
    ClearBackground(BLACK);
    // Render textures are stored upside down: a negative height flips them upright.
    Rectangle source{0.0f, 0.0f, static_cast<float>(frozen.width), static_cast<float>(-frozen.height)};
    DrawTextureRec(frozen, source, Vector2{0.0f, 0.0f}, GRAY);
    drawTextCentered("Paused.", screen_center, font, 50.0f, 5.0f, YELLOW);
    drawTextCentered("[ESC] for unpause, [Q] for exit", ScreenPoint{screen_center.x, screen_center.y + 50}, font,
                     40.0f, 4.0f, YELLOW);
    DrawFPS(5, 5);
    EndDrawing();
}

bool runPauseScreen(Texture2D frozen, PauseHook hook) {
    Font font = GetFontDefault();
    bool running = true;
    bool quit = false;
    uint64_t passes = 0;
    while (running) {
        if (hook.before_pass != nullptr) hook.before_pass(hook.ctx, passes);
        // The first pass still sees the press that opened the screen: it always draws.
        if (IsKeyPressed(KEY_ESCAPE) && passes > 0) {
            running = false;
        } else if (IsKeyPressed(KEY_Q) && passes > 0) {
            quit = true;
            running = false;
        } else {
            drawPausePicture(frozen, font);
        }
        // Tested after the keys, so a close request in the same pass as ESC wins and returns true.
        if (shouldQuit()) {
            running = false;
            quit = true;
        }
        passes += 1;
    }
    return quit;
}
