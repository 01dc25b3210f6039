// Whole frames of the game in this process, with raylib's real input state
// written through its automation events before each frame.

#include <gtest/gtest.h>

#include <functional>

#include "display/support/input_events.h"
#include "game/program.h"
#include "level/builtin_level.h"
#include "level/objects.h"

namespace {

// What a test does around each frame, by frame number.
struct Script {
    // Frame numbers start at 0, so a script with frames = 14 sees frames 0 to 13 and a step at 14
    // would not run.
    uint64_t frames = 10;
    // Any of the three callbacks may stay empty; the hooks below test for that, because calling an
    // empty std::function throws.
    std::function<void(uint64_t, Game&)> prepare;
    std::function<void(uint64_t)> input;
    std::function<void(uint64_t, const Game&, const FrameState&)> check;
};

// The hooks are plain functions without captures, so the script travels as the untyped ctx pointer
// that run() puts first in FrameHooks. ctx must therefore point to a Script.
void prepareHook(void* ctx, Game& game) {
    auto& s = *static_cast<Script*>(ctx);
    if (s.prepare) s.prepare(game.frame_counter, game);
}
void inputHook(void* ctx, const Game& game) {
    auto& s = *static_cast<Script*>(ctx);
    if (s.input) s.input(game.frame_counter);
}
void checkHook(void* ctx, const Game& game, const FrameState& frame) {
    auto& s = *static_cast<Script*>(ctx);
    if (s.check) s.check(game.frame_counter, game, frame);
}

// Runs the real game for the script's frames; the run must end normally.
void run(Script& script) {
    SetTraceLogLevel(LOG_WARNING);
    GameOptions options;
    options.max_frames = script.frames;
    // Only the address of the script is handed over, so the script, and the locals its lambdas
    // capture by reference, must live until runGame returns.
    options.hooks = FrameHooks{&script, prepareHook, inputHook, checkHook, {}};
    testing::internal::CaptureStderr();
    base::Status result = runGame(options);
    std::string err = testing::internal::GetCapturedStderr();
    // A failed ASSERT leaves only this helper, not the test that called it. The tests go on after
    // run(), which is why several of them check afterwards that their callbacks were reached.
    ASSERT_TRUE(result.has_value()) << err;
    EXPECT_NE(err.find("[GAME] GPA memory leak check: base.LeakCheck.ok\n"), std::string::npos) << err;
}

// Holds the camera still, looking from eye towards target, in the free view.
void lookFrom(Game& game, Vector3 eye, Vector3 target) {
    // The free view also stops the platforms and parallelograms, so an object aimed at with fixed
    // coordinates stays where the level data puts it. Tests call this from prepare on every frame,
    // so camera changes made during a frame do not add up.
    game.view = View::free;
    game.player.camera.position = eye;
    game.player.camera.target = target;
}

// Parallelogram 3 (glider 1) seen from above, onto its top face.
constexpr Vector3 glider1_eye{26.4375f, 22.875f, 8.0f};
// The resulting direction is (0, 0.625, -2.625), mostly down but with some y left over.
constexpr Vector3 glider1_centre{26.4375f, 23.5f, 5.375f};  // a little ahead: a camera must not look along its up

TEST(Frame, ModeAndViewKeysWithAndWithoutModifiers) {
    // Each step is applied and checked on the same frame. Keys stay down until a later step lists
    // them in up, so modifiers can span steps: the left shift from frame 4 is still held when
    // frame 6 presses KEY_ONE.
    struct Step {
        uint64_t frame;
        std::vector<int> down, up;
        Mode mode;
        View view;
    };
    // A key has to be released before it can count as pressed again. KEY_THREE goes down at frame
    // 8 and up at frame 10, so its press at frame 12 is a new one and selects delete mode.
    const std::vector<Step> steps = {
        {0, {KEY_TWO}, {}, Mode::build, View::game},
        {2, {KEY_FOUR}, {KEY_TWO}, Mode::edit, View::game},
        // Left shift selects views and keeps the mode.
        {4, {KEY_LEFT_SHIFT, KEY_TWO}, {KEY_FOUR}, Mode::edit, View::free},
        {6, {KEY_ONE}, {KEY_TWO}, Mode::edit, View::game},
        // Right shift or control changes nothing.
        {8, {KEY_RIGHT_SHIFT, KEY_THREE}, {KEY_ONE, KEY_LEFT_SHIFT}, Mode::edit, View::game},
        {10, {KEY_LEFT_CONTROL, KEY_ONE}, {KEY_THREE, KEY_RIGHT_SHIFT}, Mode::edit, View::game},
        {12, {KEY_THREE}, {KEY_LEFT_CONTROL, KEY_ONE}, Mode::delete_, View::game},
    };
    Script s;
    s.frames = 14;
    s.input = [&](uint64_t f) {
        for (const Step& step : steps)
            if (step.frame == f) {
                for (int k : step.up) releaseKey(k);
                for (int k : step.down) pressKey(k);
            }
    };
    // Without this count the test would pass when the run stopped before the later steps.
    int checked = 0;
    s.check = [&](uint64_t f, const Game& game, const FrameState&) {
        for (const Step& step : steps)
            if (step.frame == f) {
                EXPECT_EQ(game.mode, step.mode) << "frame " << f;
                EXPECT_EQ(game.view, step.view) << "frame " << f;
                ++checked;
            }
    };
    run(s);
    EXPECT_EQ(checked, static_cast<int>(steps.size()));
}

TEST(Frame, FreeViewFreezesTheMovingObjectsAndLosesTheDrifterSteps) {
    const int32_t drifter_y = builtin_platforms[0].corner_a.y;
    Script s;
    s.frames = 202;
    // The view is free from frame 0 to frame 149; left shift stays held so that KEY_ONE at frame
    // 150 selects the game view and not a mode.
    s.input = [](uint64_t f) {
        if (f == 0) { pressKey(KEY_LEFT_SHIFT); pressKey(KEY_TWO); }
        if (f == 1) releaseKey(KEY_TWO);
        if (f == 150) pressKey(KEY_ONE);
        if (f == 151) { releaseKey(KEY_ONE); releaseKey(KEY_LEFT_SHIFT); }
    };
    s.check = [&](uint64_t f, const Game& game, const FrameState& frame) {
        if (f < 150) {
            // Inside a lambda a failed ASSERT ends only this call, so the following frames are
            // still run and checked.
            ASSERT_EQ(game.view, View::free);
            EXPECT_EQ(game.platforms[0].corner_a.y, drifter_y) << "frame " << f;
            // Parallelogram 0 is the bobbing one and 3 is glider 1, so both kinds of motion are
            // covered.
            EXPECT_TRUE(vec3Eql(game.parallelograms[0].origin, builtin_parallelograms[0].origin)) << "frame " << f;
            EXPECT_TRUE(vec3Eql(game.parallelograms[3].origin, builtin_parallelograms[3].origin)) << "frame " << f;
            EXPECT_EQ(frame.narrow_hitboxes.size(), 0u);
        }
        // Back in the game view the drifter waits for frame 200 and steps once: the lost steps stay lost.
        if (f == 199) {
            EXPECT_EQ(game.platforms[0].corner_a.y, drifter_y);
        }
        if (f == 200) {
            // Exactly one unit: a drifter that caught up on missed steps would be further away.
            EXPECT_EQ(game.platforms[0].corner_a.y, drifter_y - 1);
            EXPECT_FALSE(vec3Eql(game.parallelograms[3].origin, builtin_parallelograms[3].origin));
        }
    };
    run(s);
}

TEST(Frame, BuildingAWallByPressDragAndASecondPress) {
    // Filled on different frames and compared on frame 8, so they have to outlive the single check
    // calls.
    std::optional<GridPoint> first, dragged, second;
    Script s;
    s.frames = 12;
    s.prepare = [](uint64_t f, Game& game) {
        // Looking down at the floor; the view swings to another cell while the button is held.
        float dx = f >= 3 && f < 8 ? 1.0f : (f >= 8 ? -1.0f : 0.0f);
        // The view drops one unit for each unit of y, so it reaches height 0 at x = 10 + 1.61 *
        // dx: 10 for the first press, 11.61 during the drag and 8.39 for the second press.
        lookFrom(game, Vector3{10.0f, 10.0f, 1.61f}, Vector3{10.0f + dx, 9.0f, 0.61f});
    };
    s.input = [](uint64_t f) {
        if (f == 0) pressKey(KEY_TWO);
        if (f == 2) pressButton(MOUSE_BUTTON_LEFT);
        if (f == 6) releaseButton(MOUSE_BUTTON_LEFT);
        if (f == 8) pressButton(MOUSE_BUTTON_LEFT);
        if (f == 9) releaseButton(MOUSE_BUTTON_LEFT);
    };
    s.check = [&](uint64_t f, const Game& game, const FrameState& frame) {
        if (f == 2) {
            first = frame.grid_point;
            ASSERT_TRUE(first.has_value());
            ASSERT_TRUE(game.editStruct.has_value());
            const Wall& w = std::get<Wall>(*game.editStruct);
            // A new wall starts with no length; the drag then moves only its end.
            EXPECT_TRUE(gridPointEql(w.start, *first) && gridPointEql(w.end, *first));
        }
        // The button is still held here, and the aim does not change again before frame 8, so this
        // is the cell where the drag ends.
        if (f == 5) dragged = frame.grid_point;
        if (f == 8) {
            second = frame.grid_point;
            ASSERT_TRUE(first && dragged && second);
            // If both points fell in one cell, the check of the end below could not tell a dragged
            // wall from an undragged one.
            ASSERT_FALSE(gridPointEql(*first, *dragged));
            ASSERT_EQ(game.walls.size(), builtin_wall_count + 1);
            const Wall& committed = game.walls[builtin_wall_count];
            EXPECT_TRUE(gridPointEql(committed.start, *first));
            // The camera already aims at the third cell on this frame, so this shows that the
            // committing press keeps the dragged end.
            EXPECT_TRUE(gridPointEql(committed.end, *dragged));
            EXPECT_FLOAT_EQ(committed.height, 4.0f);
            ASSERT_TRUE(game.editStruct.has_value());
            // One press does two things: it commits the old wall and starts the next one at the
            // new cell.
            EXPECT_TRUE(gridPointEql(std::get<Wall>(*game.editStruct).start, *second));
        }
        if (f == 9) {
            // The committed wall collides from the next frame on: post, body, post.
            int owned = 0;
            for (const Hitbox& h : frame.hitboxes)
                if (h.kind == HitboxKind::wall && h.owner == static_cast<int32_t>(builtin_wall_count)) ++owned;
            EXPECT_EQ(owned, 3);
        }
    };
    run(s);
    EXPECT_TRUE(second.has_value());
}

TEST(Frame, DeletingParallelogramThreeStopsGliderOneAndMovesTheLastIntoItsPlace) {
    Script s;
    s.frames = 4;
    s.prepare = [](uint64_t, Game& game) { lookFrom(game, glider1_eye, glider1_centre); };
    s.input = [](uint64_t f) {
        if (f == 0) pressKey(KEY_THREE);
        if (f == 2) pressButton(MOUSE_BUTTON_LEFT);
        if (f == 3) releaseButton(MOUSE_BUTTON_LEFT);
    };
    bool deleted = false;
    s.check = [&](uint64_t f, const Game& game, const FrameState& frame) {
        if (f != 2) return;
        deleted = true;
        // The last entry, index 8, fills the gap at index 3, so the order of the others is kept
        // but one index changes its meaning.
        ASSERT_EQ(game.parallelograms.size(), builtin_parallelogram_count - 1);
        // An index left at 3 would now make the glider motion drive the object that moved in.
        EXPECT_FALSE(game.glider1_index.has_value());
        // Indices 2 and 0 lie below the gap and are not the last entry, so they stay valid
        // unchanged.
        EXPECT_EQ(game.glider2_index, std::optional<uint32_t>(2));
        EXPECT_EQ(game.bobbing_index, std::optional<uint32_t>(0));
        EXPECT_TRUE(vec3Eql(game.parallelograms[3].origin, builtin_parallelograms[8].origin));
        EXPECT_EQ(game.parallelograms[3].model_index, 1);
        EXPECT_FALSE(frame.pick_target.has_value());
    };
    run(s);
    EXPECT_TRUE(deleted);
}

TEST(Frame, EditModeTakesMovesWithRepeatTogglesAFaceAndCommits) {
    // Frames: 2 take glider 1 out, 4..49 hold up, 52 middle button, 55 right button.
    const float x0 = builtin_parallelograms[3].origin.x;
    // Indexed by frame number, so it must be at least as long as the run of 57 frames. Frames
    // without a parallelogram in editStruct keep 0.
    std::vector<float> x_after(60, 0.0f);
    Script s;
    s.frames = 57;
    s.prepare = [](uint64_t, Game& game) { lookFrom(game, glider1_eye, glider1_centre); };
    s.input = [](uint64_t f) {
        if (f == 0) pressKey(KEY_FOUR);
        if (f == 2) pressButton(MOUSE_BUTTON_LEFT);
        if (f == 3) releaseButton(MOUSE_BUTTON_LEFT);
        if (f == 4) pressKey(KEY_UP);
        if (f == 50) releaseKey(KEY_UP);
        if (f == 52) pressButton(MOUSE_BUTTON_MIDDLE);
        if (f == 53) releaseButton(MOUSE_BUTTON_MIDDLE);
        if (f == 55) pressButton(MOUSE_BUTTON_RIGHT);
        if (f == 56) releaseButton(MOUSE_BUTTON_RIGHT);
    };
    s.check = [&](uint64_t f, const Game& game, const FrameState&) {
        if (f == 2) {
            ASSERT_TRUE(game.editStruct.has_value());
            EXPECT_EQ(game.parallelograms.size(), builtin_parallelogram_count - 1);
            EXPECT_FALSE(game.glider1_index.has_value());
        }
        if (f >= 2 && f < 55 && game.editStruct) x_after[f] = std::get<Parallelogram>(*game.editStruct).origin.x;
        if (f == 52) {
            // The camera looks at the top face, whose bit is 0x10: 0x3f without it leaves 0x2f,
            // the other five faces.
            EXPECT_EQ(std::get<Parallelogram>(*game.editStruct).sides, 0x3f & ~0x10);
        }
        if (f == 55) {
            EXPECT_FALSE(game.editStruct.has_value());
            ASSERT_EQ(game.parallelograms.size(), builtin_parallelogram_count);
            // The edited object comes back at the end of the list, not at its old index 3.
            const Parallelogram& back = game.parallelograms.last();
            EXPECT_EQ(back.sides, 0x3f & ~0x10);
            EXPECT_FLOAT_EQ(back.origin.x, x_after[54]);
        }
    };
    run(s);
    // One step on the first frame of the hold, none for 40 frames, then one every frame from the 42nd.
    const float step = 0.0625f;  // a box moves by a sixteenth of a unit
    EXPECT_FLOAT_EQ(x_after[3], x0);
    EXPECT_FLOAT_EQ(x_after[4], x0 + step);
    EXPECT_FLOAT_EQ(x_after[44], x0 + step);
    EXPECT_FLOAT_EQ(x_after[45], x0 + 2 * step);
    // The hold began at frame 4, so frame 45 is its 42nd frame. Steps fall on frames 4, 45, 46,
    // 47, 48 and 49, six in all.
    EXPECT_FLOAT_EQ(x_after[49], x0 + 6 * step);
    EXPECT_FLOAT_EQ(x_after[51], x0 + 6 * step);
}

}  // namespace
