// The screen module against a real window.

#include <gtest/gtest.h>

#include "game/screen.h"

namespace {

// Follows the screen module's global state through one window's life: defaults, a refused resize,
// opening, resizing and closing. The tests share those globals within a process, so the default
// values checked first hold only while no earlier test has opened or resized a window.
TEST(Screen, InitialValuesBeforeTheWindowOpens) {
    EXPECT_EQ(screen_size.width, 1920);
    EXPECT_EQ(screen_size.height, 1080);
    EXPECT_EQ(screen_center.x, 960);
    EXPECT_EQ(screen_center.y, 540);
    EXPECT_EQ(scene_target.id, 0u);
    EXPECT_EQ(previous_frame_target.id, 0u);
    EXPECT_FALSE(window_initialized);
}

// The whole captured text is compared, so extra output fails too. A refused call must also leave
// the globals alone: an accepted 800 would move the centre to 400.
TEST(Screen, SetScreenSizeBeforeInitPrintsOnlyTheErrorLine) {
    testing::internal::CaptureStderr();
    setScreenSize(800, 600);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[ERROR] Can't set the window size - window is not initialized yet!\n");
    EXPECT_EQ(screen_size.width, 1920);
    EXPECT_EQ(screen_center.x, 960);
    EXPECT_FALSE(window_initialized);
}

TEST(Screen, OpenResizeAndClose) {
    SetTraceLogLevel(LOG_WARNING);
    ASSERT_TRUE(initScreen("Vorlane game", FLAG_WINDOW_UNDECORATED | FLAG_MSAA_4X_HINT | FLAG_WINDOW_MAXIMIZED));
    ASSERT_TRUE(window_initialized);
    EXPECT_EQ(scene_target.texture.width, 1920);
    EXPECT_EQ(previous_frame_target.texture.height, 1080);

    // The same size: the line is printed, the targets stay as they are.
    unsigned scene_id = scene_target.id, previous_id = previous_frame_target.id;
    testing::internal::CaptureStderr();
    setScreenSize(1920, 1080);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[GAME] Screen size set to: 1920x1080\n");
    EXPECT_EQ(scene_target.id, scene_id);
    EXPECT_EQ(previous_frame_target.id, previous_id);

    // The centre truncates; both targets take the new size.
    struct Case { int w, h, cx, cy; } cases[] = {{1365, 767, 682, 383}, {1366, 768, 683, 384}, {1366, 700, 683, 350}};
    // Halving is integer division: 1365 / 2 gives 682 and 767 / 2 gives 383. The last case changes
    // only the height, which catches a resize that compares widths alone.
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        setScreenSize(c.w, c.h);
        (void)testing::internal::GetCapturedStderr();
        EXPECT_EQ(screen_center.x, c.cx);
        EXPECT_EQ(screen_center.y, c.cy);
        EXPECT_EQ(scene_target.texture.width, c.w);
        EXPECT_EQ(scene_target.texture.height, c.h);
        EXPECT_EQ(previous_frame_target.texture.width, c.w);
        EXPECT_EQ(previous_frame_target.texture.height, c.h);
    }

    // No close request pending: not quitting.
    BeginDrawing();
    // raylib polls window events here, so the quit check follows a real poll.
    EndDrawing();
    EXPECT_FALSE(shouldQuit());

    deinitScreen();
    EXPECT_FALSE(window_initialized);
    testing::internal::CaptureStderr();
    // Closing must bring back the refusal seen before opening.
    setScreenSize(800, 600);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[ERROR] Can't set the window size - window is not initialized yet!\n");
}

TEST(ScreenDeathTest, OpeningTheWindowTwiceStopsTheProgram) {
    // This style re-executes the test binary for the death statement, so both opens happen in a
    // child process and the parent's globals stay untouched.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            SetTraceLogLevel(LOG_NONE);
            (void)initScreen("Vorlane game", 0);
            (void)initScreen("Vorlane game", 0);
        },
        "initScreen: the window is already open");
}

}  // namespace
