// The pause screen and the editor's key reads against raylib's real input state.

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "game/editor.h"
#include "game/key_repeat.h"
#include "game/pause.h"
#include "game/screen.h"
#include "raylib.h"

// From the support code; its header brings in Xlib, whose macros clash with raylib's names.
void sendCloseRequest(unsigned long window);
bool screenshot(const std::string& path);

namespace {

// raylib's automation event types (its header does not export the enum).
enum EventType : unsigned int { INPUT_KEY_UP = 1, INPUT_KEY_DOWN = 2, INPUT_MOUSE_BUTTON_UP = 5, INPUT_MOUSE_BUTTON_DOWN = 6 };

// The event writes raylib's current state directly, so a key or button stays down until the
// opposite event is played. A press counts as new only while the previous state, updated at the
// next poll, still says up.
void play(EventType type, int code) {
    AutomationEvent event{};
    event.type = type;
    event.params[0] = code;
    PlayAutomationEvent(event);
}
void keyDown(int key) { play(INPUT_KEY_DOWN, key); }
void keyUp(int key) { play(INPUT_KEY_UP, key); }

class PauseScreen : public testing::Test {
protected:
    void SetUp() override {
        SetTraceLogLevel(LOG_WARNING);
        // A fatal failure here keeps the test body from running. The window must be open before
        // the drawing below, which needs its graphics context.
        ASSERT_TRUE(initScreen("Vorlane game", FLAG_WINDOW_UNDECORATED | FLAG_WINDOW_MAXIMIZED));
        SetWindowPosition(0, 0);
        SetTargetFPS(80);
        // A plain grey scene stands in for the last frame.
        BeginTextureMode(scene_target);
        ClearBackground(Color{200, 200, 200, 255});
        EndTextureMode();
    }
    void TearDown() override { deinitScreen(); }
};

// Plays scripted events at the start of given passes and counts the passes.
struct Script {
    // Plain function pointers accept only lambdas without captures, so an action can reach nothing
    // but globals and statics.
    std::vector<std::pair<uint64_t, void (*)()>> steps;
    uint64_t passes = 0;
    uint64_t max_passes = 400;  // a script that never ends the screen quits it

    static void beforePass(void* ctx, uint64_t pass) {
        auto* s = static_cast<Script*>(ctx);
        // Counted before the actions run, so a screen that ends on pass 3 leaves passes at 4.
        s->passes = pass + 1;
        for (auto& [at, action] : s->steps) {
            if (at == pass) action();
        }
        // ADD_FAILURE does not return, so the key events below still run and let the loop end.
        // passes is then max_passes + 1.
        if (pass == s->max_passes) {
            ADD_FAILURE() << "the pause screen did not end";
            keyUp(KEY_Q);
            keyDown(KEY_Q);
        }
    }
    // The hook keeps a pointer to this object, which must stay in place until runPauseScreen
    // returns.
    PauseHook hook() { return PauseHook{this, beforePass}; }
};

TEST_F(PauseScreen, TheEscapePressThatOpenedItIsIgnoredAndANewOneResumes) {
    keyDown(KEY_ESCAPE);  // the press that opened the screen
    Script script;
    script.steps = {{1, [] { keyUp(KEY_ESCAPE); }}, {3, [] { keyDown(KEY_ESCAPE); }}};
    // runPauseScreen returns false for resume and true for quit.
    EXPECT_FALSE(runPauseScreen(scene_target.texture, script.hook()));
    EXPECT_EQ(script.passes, 4u);
    keyUp(KEY_ESCAPE);
}

TEST_F(PauseScreen, QOnTheFirstPassDoesNothingAndOnALaterPassQuits) {
    // raylib sees this as a new press on pass 0, so the case covers the first pass ignoring even a
    // real press.
    keyDown(KEY_Q);
    Script script;
    script.steps = {{1, [] { keyUp(KEY_Q); }}, {2, [] { keyDown(KEY_Q); }}};
    EXPECT_TRUE(runPauseScreen(scene_target.texture, script.hook()));
    EXPECT_EQ(script.passes, 3u);
    keyUp(KEY_Q);
}

TEST_F(PauseScreen, AHeldKeyDoesNotCountAsANewPress) {
    keyDown(KEY_ESCAPE);
    Script script;
    // Had the held escape counted as a press, the screen would have resumed and returned false
    // long before pass 30.
    script.steps = {{30, [] { keyDown(KEY_Q); }}};  // escape stays held throughout
    EXPECT_TRUE(runPauseScreen(scene_target.texture, script.hook()));
    EXPECT_EQ(script.passes, 31u);
    keyUp(KEY_ESCAPE);
    keyUp(KEY_Q);
}

TEST_F(PauseScreen, ACloseRequestQuitsAfterThatPassesPicture) {
    Script script;
    // On X11 raylib's window handle is a pointer to the window id, hence the cast and the
    // dereference.
    script.steps = {{2, [] { sendCloseRequest(*static_cast<unsigned long*>(GetWindowHandle())); }}};
    EXPECT_TRUE(runPauseScreen(scene_target.texture, script.hook()));
    // The request travels through the X server and is noticed at some later poll, so the exact
    // pass is not fixed. The upper bound rules out the script's own emergency quit, which also
    // returns true.
    EXPECT_GE(script.passes, 3u);
    EXPECT_LT(script.passes, script.max_passes);
}

// Bounding box of the yellow pixels in a band of rows.
struct Span {
    // The start values are an empty box: if no pixel matches, max_x stays -1, which the test below
    // checks before it uses the span.
    int min_x = 1 << 30, max_x = -1, min_y = 1 << 30, max_y = -1;
};

Span yellowIn(const Image& image, int y0, int y1) {
    Span s;
    for (int y = y0; y < y1; ++y) {
        for (int x = 0; x < image.width; ++x) {
            Color c = GetImageColor(image, x, y);
            // raylib's yellow (253, 249, 0) passes. Greys fail because their blue equals their
            // red, and so do glyph edges blended too far into the background.
            if (c.r > 200 && c.g > 200 && c.b < 60) {
                s.min_x = std::min(s.min_x, x);
                s.max_x = std::max(s.max_x, x);
                s.min_y = std::min(s.min_y, y);
                s.max_y = std::max(s.max_y, y);
            }
        }
    }
    return s;
}

TEST_F(PauseScreen, ShowsTheFrozenSceneDarkenedWithCentredText) {
    // Static because the action that takes the screenshot cannot capture a local. The process id
    // in the name keeps parallel runs from sharing a file.
    static std::string path;
    path = testing::TempDir() + "pause_" + std::to_string(getpid()) + ".png";
    Script script;
    // The action runs before pass 3 draws, so the shot shows a picture from the earlier passes; Q
    // ends the screen one pass later.
    script.steps = {{3, [] { ASSERT_TRUE(screenshot(path)); }}, {4, [] { keyDown(KEY_Q); }}};
    EXPECT_TRUE(runPauseScreen(scene_target.texture, script.hook()));
    keyUp(KEY_Q);

    Image shot = LoadImage(path.c_str());
    ASSERT_EQ(shot.width, 1920);
    ASSERT_EQ(shot.height, 1080);
    // Grey 200 under the GRAY tint (130): about 102.
    Color far = GetImageColor(shot, 1700, 900);
    EXPECT_NEAR(far.r, 102, 2);
    EXPECT_NEAR(far.g, 102, 2);
    EXPECT_NEAR(far.b, 102, 2);

    // "Paused." around the centre, the hint line 50 pixels lower; both centred on x 960.
    Span title = yellowIn(shot, 500, 565);
    // Row 565 is halfway between the expected centres 540 and 590, so each band holds one line of
    // text.
    Span hint = yellowIn(shot, 565, 640);
    ASSERT_GE(title.max_x, 0);
    ASSERT_GE(hint.max_x, 0);
    EXPECT_NEAR((title.min_x + title.max_x) / 2.0, 960.0, 6.0);
    EXPECT_NEAR((title.min_y + title.max_y) / 2.0, 540.0, 6.0);
    EXPECT_NEAR((hint.min_x + hint.max_x) / 2.0, 960.0, 6.0);
    EXPECT_NEAR((hint.min_y + hint.max_y) / 2.0, 590.0, 6.0);
    EXPECT_GT(hint.max_x - hint.min_x, title.max_x - title.min_x);  // the longer line
    UnloadImage(shot);
    unlink(path.c_str());
}

TEST_F(PauseScreen, HalfTextSizeIsHalfTheMeasuredSize) {
    Font font = GetFontDefault();
    Vector2 full = MeasureTextEx(font, "Paused.", 50.0f, 5.0f);
    Vector2 half = halfTextSize("Paused.", font, 50.0f, 5.0f);
    // Exact comparison is fine here, since halving a float of this size does not round.
    EXPECT_EQ(half.x, full.x * 0.5f);
    EXPECT_EQ(half.y, full.y * 0.5f);
}

// ---------------------------------------------------------------------------
// The editor's reads of raylib's own state

void endFrame() {
    // Nothing is drawn; EndDrawing polls the input, which makes the current key state the previous
    // one. Without it a held key would look newly pressed on every call.
    BeginDrawing();
    EndDrawing();
}

TEST_F(PauseScreen, KeyRepeatOverRaylibsInputActsOnFrame0AndFromThe42nd) {
    // The repeat state belongs to the caller and must be passed unchanged from frame to frame.
    std::optional<int32_t> repeat_key;
    uint64_t repeat_frames = 0;
    keyDown(KEY_UP);
    std::vector<int> acted;
    for (int f = 0; f < 44; ++f) {
        if (keyRepeatPressed(KEY_UP, repeat_key, repeat_frames)) acted.push_back(f);
        endFrame();
    }
    keyUp(KEY_UP);
    // This call is also what clears repeat_key, because the release is noticed only when the key
    // is next asked about.
    EXPECT_FALSE(keyRepeatPressed(KEY_UP, repeat_key, repeat_frames));
    EXPECT_EQ(acted, (std::vector<int>{0, 41, 42, 43}));
    EXPECT_FALSE(repeat_key.has_value());
}

TEST_F(PauseScreen, EditModeReadsRaylibsButtonsAndKeys) {
    Game game;
    FrameState frame;
    game.mode = Mode::edit;
    game.editStruct = Parallelogram{{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 0, 1}, -1, StickMode::none, all_sides};
    // The pick is written by hand, without casting a ray: the middle of the unit cube's face at z
    // = 1, seen from outside.
    frame.pick_hit = RayCollision{true, 2.0f, {0.5f, 0.5f, 1.0f}, {0.0f, 0.0f, 1.0f}};
    frame.pick_target = PickTarget{PickTarget::Tag::editStruct, 0};
    play(INPUT_MOUSE_BUTTON_DOWN, MOUSE_BUTTON_MIDDLE);
    keyDown(KEY_UP);
    ASSERT_TRUE(runEditorStep(game, frame));
    endFrame();
    // A second toggle would switch the face back on and a second move would give 0.125, so the
    // results below show that each acted once.
    ASSERT_TRUE(runEditorStep(game, frame));  // both held, neither pressed again
    endFrame();
    play(INPUT_MOUSE_BUTTON_UP, MOUSE_BUTTON_MIDDLE);
    keyUp(KEY_UP);
    const Parallelogram& p = std::get<Parallelogram>(*game.editStruct);
    EXPECT_EQ(p.sides, all_sides & ~static_cast<uint8_t>(ParallelogramSide::side3_pos));
    EXPECT_EQ(p.origin.x, 0.0625f);
}

}  // namespace
