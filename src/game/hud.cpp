/*
 * Turns the game and frame state into on-screen text: mode, view and build type at the top left,
 * and in edit mode the object under the crosshair at the bottom left. Fixed texts go straight to a
 * TextSink; composed labels are written into one shared StringBuilder, closed with a 0 byte and
 * drawn before the next label overwrites them. The sink is a function pointer with a context, so
 * the text can go elsewhere than to raylib. drawHud adds the frame rate and ends the frame's
 * drawing.
 */
#include "game/hud.h"

#include <charconv>
#include <initializer_list>
#include <optional>

#include "base/message.h"
#include "game/float_format.h"
#include "game/screen.h"
#include "level/hitbox.h"
#include "level/objects.h"

static void raylibDrawText(void*, const char* text, int32_t x, int32_t y, int32_t font_size, Color color) {
    DrawText(text, x, y, font_size, color);
}

TextSink raylibTextSink() { return TextSink{nullptr, raylibDrawText}; }

// A u32 in decimal, in a buffer of its own.
struct IndexText {
    // Ten digits hold the largest u32, 4294967295, so to_chars in indexText cannot run out of
    // room. There is no terminator; len marks the end.
    char chars[10];
    size_t len;
    // The view points into this object and must not outlive it. A temporary passed to writePieces
    // lasts until that call is done.
    std::string_view view() const { return {chars, len}; }
};

static IndexText indexText(uint32_t value) {
    IndexText t{};
    auto result = std::to_chars(t.chars, t.chars + sizeof t.chars, value);
    t.len = static_cast<size_t>(result.ptr - t.chars);
    return t;
}

// An f32 as {d:.5}, in a buffer of its own.
struct FloatText {
    char chars[fixed5_max_len];
    size_t len;
    std::string_view view() const { return {chars, len}; }
};

static FloatText floatText(float value) {
    FloatText t{};
    t.len = formatFixed5(value, t.chars);
    return t;
}

// Starts the label anew and appends its pieces in order, each whole or not at all.
static void writePieces(StringBuilder& sb, std::initializer_list<std::string_view> pieces) {
    clearStringBuilder(sb);
    for (std::string_view piece : pieces) {
        // Stopping at the first piece that does not fit keeps a later, shorter one from landing
        // after the gap. What was written before stays and can still be drawn.
        if (!appendText(sb, piece)) {
            base::printLine("Failed to write into string_builder!\n");
            return;
        }
    }
}

void buildWallLabel(StringBuilder& sb, uint32_t index) {
    writePieces(sb, {"Wall (index: ", indexText(index).view(), ")"});
}

void buildPlatformLabel(StringBuilder& sb, uint32_t index) {
    writePieces(sb, {"Platform (index: ", indexText(index).view(), ")"});
}

void buildParallelogramLabel(StringBuilder& sb, uint32_t index) {
    writePieces(sb, {"Parallelogram (index: ", indexText(index).view(), ")"});
}

// A normal of (0, -0.70710677, 0.70710677) reads "Normal: 0.00000|-0.70711|0.70711"; a negative
// zero keeps its sign as -0.00000.
void buildNormalLabel(StringBuilder& sb, Vector3 normal) {
    FloatText x = floatText(normal.x), y = floatText(normal.y), z = floatText(normal.z);
    writePieces(sb, {"Normal: ", x.view(), "|", y.view(), "|", z.view()});
}

void buildNormalSideLabel(StringBuilder& sb, NormalWithSide value) {
    FloatText x = floatText(value.normal.x), y = floatText(value.normal.y), z = floatText(value.normal.z);
    // At most 150 bytes come before the side name: 8 for the heading, three numbers of up to 46,
    // two bars, and the comma with its space.
    writePieces(sb, {"Normal: ", x.view(), "|", y.view(), "|", z.view(), ", ", value.side_name});
}

const char* terminateLabel(StringBuilder& sb) {
    if (!appendByte(sb, 0)) {
        base::printLine("Failed to write sentinel into string_builder!\n");
        return nullptr;
    }
    // The pointer leads into the builder's own storage, so the text must be used before the
    // builder is cleared or written again.
    return reinterpret_cast<const char*>(sb.bytes.items);
}

// Builds one label, terminates it and draws it when the 0 byte found room.
template <class Value>
static void drawLabel(void (*build)(StringBuilder&, Value), StringBuilder& sb, Value value, int32_t x, int32_t y,
                      int32_t font_size, Color color, TextSink sink) {
    // Value is deduced from both the build function and the argument, so the two types must agree
    // exactly.
    build(sb, value);
    if (const char* text = terminateLabel(sb)) sink.draw(sink.ctx, text, x, y, font_size, color);
}

void drawWallLabel(StringBuilder& sb, uint32_t index, int32_t x, int32_t y, int32_t font_size, Color color,
                   TextSink sink) {
    drawLabel(buildWallLabel, sb, index, x, y, font_size, color, sink);
}

void drawPlatformLabel(StringBuilder& sb, uint32_t index, int32_t x, int32_t y, int32_t font_size, Color color,
                       TextSink sink) {
    drawLabel(buildPlatformLabel, sb, index, x, y, font_size, color, sink);
}

void drawParallelogramLabel(StringBuilder& sb, uint32_t index, int32_t x, int32_t y, int32_t font_size,
                            Color color, TextSink sink) {
    drawLabel(buildParallelogramLabel, sb, index, x, y, font_size, color, sink);
}

void drawNormalLabel(StringBuilder& sb, Vector3 normal, int32_t x, int32_t y, int32_t font_size, Color color,
                     TextSink sink) {
    drawLabel(buildNormalLabel, sb, normal, x, y, font_size, color, sink);
}

void drawNormalSideLabel(StringBuilder& sb, NormalWithSide value, int32_t x, int32_t y, int32_t font_size,
                         Color color, TextSink sink) {
    drawLabel(buildNormalSideLabel, sb, value, x, y, font_size, color, sink);
}

const char* modeText(Mode mode) {
    switch (mode) {
        case Mode::ray: return "RAY MODE";
        case Mode::build: return "BUILD MODE";
        case Mode::delete_: return "DELETE MODE";
        case Mode::edit: return "EDIT MODE";
    }
    // The switch has no default, which lets compilers warn of an unhandled enumerator; the empty
    // text covers a value outside the list.
    return "";
}

const char* viewText(View view) { return view == View::free ? "FREE VIEW" : "GAME VIEW"; }

const char* buildTypeText(BuildType type) {
    switch (type) {
        case BuildType::wall: return "WALL";
        case BuildType::platform: return "PLATFORM";
        case BuildType::parallelogram: return "PARALLELOGRAM";
    }
    return "";
}

static constexpr int32_t hud_x = 5;
static constexpr int32_t hud_font_size = 30;

// The face label under a box's edges; a normal that names no face (never seen
// from a pick) falls back to the plain normal label.
static void drawFaceLabel(StringBuilder& sb, Vector3 side1, Vector3 side2, Vector3 side3, Vector3 normal, TextSink sink) {
    // The bottom line of the screen; the index label sits one line higher, at height - 60.
    int32_t y = screen_size.height - 30;
    std::optional<ParallelogramSide> face = sideOfNormal(side1, side2, side3, normal);
    if (face.has_value()) {
        drawNormalSideLabel(sb, NormalWithSide{normal, sideName(*face)}, hud_x, y, hud_font_size, YELLOW, sink);
    } else {
        drawNormalLabel(sb, normal, hud_x, y, hud_font_size, YELLOW, sink);
    }
}

// The edit-mode labels of what the crosshair points at.
static void drawPickLabels(const Game& game, const FrameState& frame, StringBuilder& sb, TextSink sink) {
    // Both are empty when the ray met nothing, and then the bottom lines stay blank.
    if (!frame.pick_hit.has_value() || !frame.pick_target.has_value()) return;
    Vector3 normal = frame.pick_hit->normal;
    const PickTarget& target = *frame.pick_target;
    switch (target.tag) {
        case PickTarget::Tag::wall:
            drawWallLabel(sb, target.index, hud_x, screen_size.height - 60, hud_font_size, YELLOW, sink);
            drawNormalLabel(sb, normal, hud_x, screen_size.height - 30, hud_font_size, YELLOW, sink);
            break;
        case PickTarget::Tag::platform: {
            drawPlatformLabel(sb, target.index, hud_x, screen_size.height - 60, hud_font_size, YELLOW, sink);
            // A platform goes through its hitbox to obtain edge vectors, whereas a parallelogram
            // stores its own three. The index is used after the editor has run, so it must still
            // name an object in the list.
            Hitbox box = platformHitbox(game.platforms[target.index], 0.0f);
            drawFaceLabel(sb, box.side1, box.side2, box.side3, normal, sink);
            break;
        }
        case PickTarget::Tag::parallelo: {
            drawParallelogramLabel(sb, target.index, hud_x, screen_size.height - 60, hud_font_size, YELLOW, sink);
            const Parallelogram& p = game.parallelograms[target.index];
            drawFaceLabel(sb, p.side1, p.side2, p.side3, normal, sink);
            break;
        }
        case PickTarget::Tag::editStruct:
            // The held object is in no list, so there is no index to show and the upper line stays
            // empty.
            drawNormalLabel(sb, normal, hud_x, screen_size.height - 30, hud_font_size, YELLOW, sink);
            break;
    }
}

void drawHudTexts(const Game& game, const FrameState& frame, StringBuilder& sb, TextSink sink) {
    // Lines are 30 apart: mode at 30, view at 60, build type at 90, which leaves the top strip to
    // the frame rate at 5.
    sink.draw(sink.ctx, modeText(game.mode), hud_x, 30, hud_font_size, YELLOW);
    if (game.mode == Mode::build) sink.draw(sink.ctx, buildTypeText(game.build_type), hud_x, 90, hud_font_size, YELLOW);
    // Delete mode fills the pick as well, but its labels are drawn in edit mode only.
    if (game.mode == Mode::edit) drawPickLabels(game, frame, sb, sink);
    sink.draw(sink.ctx, viewText(game.view), hud_x, 60, hud_font_size, YELLOW);
}

void drawHud(const Game& game, const FrameState& frame, StringBuilder& sb) {
    drawHudTexts(game, frame, sb, raylibTextSink());
    DrawFPS(5, 5);
    // Closes drawing that must already have begun, so it comes once per frame and after all other
    // drawing. raylib presents the picture here and by default polls the input for the next frame.
    EndDrawing();
}
