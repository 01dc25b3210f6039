#pragma once
// The head-up display: mode, view and build type texts, the edit-mode labels of
// what the crosshair points at, the frame rate, and the end of the frame's drawing.

#include <cstdint>
#include <string_view>

#include "game/game_state.h"
#include "game/string_builder.h"
#include "raylib.h"

// Where texts are drawn: raylib's DrawText for the game, a recorder for tests.
struct TextSink {
    void* ctx = nullptr;
    void (*draw)(void* ctx, const char* text, int32_t x, int32_t y, int32_t font_size, Color color) = nullptr;
};
TextSink raylibTextSink();

// The value of the normal-with-side label.
struct NormalWithSide {
    Vector3 normal;              // normal of the face the pick ray hit
    std::string_view side_name;  // that face's name, "side1_pos" .. "side3_neg"
};

// Builders: clear the builder, then append the label piece by piece; a piece
// that does not fit ends the label with a message line.
void buildWallLabel(StringBuilder& sb, uint32_t index);
void buildPlatformLabel(StringBuilder& sb, uint32_t index);
void buildParallelogramLabel(StringBuilder& sb, uint32_t index);
void buildNormalLabel(StringBuilder& sb, Vector3 normal);
void buildNormalSideLabel(StringBuilder& sb, NormalWithSide value);

// Appends the 0 byte and returns the text to draw, or null (with a message line)
// when there is no room for it.
const char* terminateLabel(StringBuilder& sb);

// Drawers: build, terminate and draw one label.
void drawWallLabel(StringBuilder& sb, uint32_t index, int32_t x, int32_t y, int32_t font_size, Color color,
                   TextSink sink = raylibTextSink());
void drawPlatformLabel(StringBuilder& sb, uint32_t index, int32_t x, int32_t y, int32_t font_size, Color color,
                       TextSink sink = raylibTextSink());
void drawParallelogramLabel(StringBuilder& sb, uint32_t index, int32_t x, int32_t y, int32_t font_size,
                            Color color, TextSink sink = raylibTextSink());
void drawNormalLabel(StringBuilder& sb, Vector3 normal, int32_t x, int32_t y, int32_t font_size, Color color,
                     TextSink sink = raylibTextSink());
void drawNormalSideLabel(StringBuilder& sb, NormalWithSide value, int32_t x, int32_t y, int32_t font_size,
                         Color color, TextSink sink = raylibTextSink());

// The fixed texts of the display.
const char* modeText(Mode mode);
const char* viewText(View view);
const char* buildTypeText(BuildType type);

// Every text of the display in its order, without the frame rate.
void drawHudTexts(const Game& game, const FrameState& frame, StringBuilder& sb, TextSink sink);
// The whole display: the texts, the frame rate, and EndDrawing.
void drawHud(const Game& game, const FrameState& frame, StringBuilder& sb);
