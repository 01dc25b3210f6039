// The real game binary played as a user would, with xdotool on a virtual display:
// walking, the head-up display, the pause screen and quitting from it.

#include <gtest/gtest.h>

#include <string>

#include "display/support/game_process.h"
#include "display/support/image_probe.h"

namespace {

constexpr Rgb yellow{253, 249, 0};
// The head-up display's rows at the top left: mode, view, build type.
constexpr Region mode_row{5, 30, 400, 60};
constexpr Region view_row{5, 60, 400, 90};
constexpr Region build_type_row{5, 90, 400, 120};
// Where "Paused." stands, on the screen centre.
constexpr Region paused_text{860, 510, 1060, 570};
// The 3D view below the head-up display.
constexpr Region scene{0, 150, 1920, 1080};

struct Session {
    GameProcess game;
    WindowInfo window{};
    std::string dir = ::testing::TempDir();

    bool start() {
        game = startGame(VORLANE_SOURCE_DIR);
        auto w = waitForGameWindow(20.0);
        if (!w) return false;
        window = *w;
        if (!waitForStderr(game, "Starting the game\n", 20.0)) return false;
        sleepSeconds(1.0);  // a few frames drawn
        return true;
    }
    std::string shot(const std::string& name) {
        std::string path = dir + "/" + name + ".png";
        screenshot(path);
        return path;
    }
    // Presses a key long enough for the game to see it.
    void press(const std::string& key) {
        xdotool("keydown " + key);
        sleepSeconds(0.15);
        xdotool("keyup " + key);
        sleepSeconds(0.3);
    }
    // Quits from the pause screen and checks the normal end.
    void quitFromPause() {
        press("p");
        press("q");
        auto status = waitForExit(game, 20.0);
        ASSERT_TRUE(status.has_value()) << readStderr(game);
        EXPECT_EQ(*status, 0);
        std::string err = readStderr(game);
        EXPECT_NE(err.find("Ending the game\n"), std::string::npos) << err;
        EXPECT_EQ(lastLine(err), "[GAME] GPA memory leak check: base.LeakCheck.ok") << err;
    }
};

TEST(Play, HeadUpDisplayShowsModeViewAndBuildType) {
    Session s;
    ASSERT_TRUE(s.start()) << readStderr(s.game);
    std::string ray = s.shot("hud_ray");
    EXPECT_GT(countPixelsNear(ray, mode_row, yellow, 30), 50);
    EXPECT_GT(countPixelsNear(ray, view_row, yellow, 30), 50);
    EXPECT_EQ(countPixelsNear(ray, build_type_row, yellow, 30), 0);
    int ray_width = rightmostPixelNear(ray, mode_row, yellow, 30);

    s.press("2");
    std::string build = s.shot("hud_build");
    // "BUILD MODE" is wider than "RAY MODE", and the build type "WALL" appears below the view.
    EXPECT_GT(rightmostPixelNear(build, mode_row, yellow, 30), ray_width + 20);
    EXPECT_GT(countPixelsNear(build, build_type_row, yellow, 30), 30);
    s.quitFromPause();
}

TEST(Play, WalkingForwardChangesTheView) {
    Session s;
    ASSERT_TRUE(s.start()) << readStderr(s.game);
    std::string before = s.shot("walk_before");
    xdotool("keydown w");
    sleepSeconds(1.5);
    xdotool("keyup w");
    sleepSeconds(0.3);
    std::string after = s.shot("walk_after");
    EXPECT_GT(meanDifference(before, after, scene), 2.0);
    s.quitFromPause();
}

TEST(Play, PauseShowsTheFrozenSceneDarkenedAndEscapeResumes) {
    Session s;
    ASSERT_TRUE(s.start()) << readStderr(s.game);
    std::string running = s.shot("pause_running");
    EXPECT_LT(countPixelsNear(running, paused_text, yellow, 30), 20);

    s.press("Escape");
    std::string paused = s.shot("pause_open");
    EXPECT_GT(countPixelsNear(paused, paused_text, yellow, 30), 100);
    // The frozen scene is the running one darkened by the grey tint (130/255).
    Rgb lit = pixelAt(running, 1500, 900), dark = pixelAt(paused, 1500, 900);
    EXPECT_NEAR(dark.r, lit.r * 130 / 255, 3);
    EXPECT_NEAR(dark.g, lit.g * 130 / 255, 3);

    s.press("Escape");
    std::string resumed = s.shot("pause_resumed");
    EXPECT_LT(countPixelsNear(resumed, paused_text, yellow, 30), 20);
    s.quitFromPause();
}

TEST(Play, LosingFocusPauses) {
    Session s;
    ASSERT_TRUE(s.start()) << readStderr(s.game);
    unsigned long thief = stealFocus();
    ASSERT_NE(thief, 0u);
    sleepSeconds(0.6);
    std::string unfocused = s.shot("focus_lost");
    EXPECT_GT(countPixelsNear(unfocused, paused_text, yellow, 30), 100);
    returnFocus(thief, s.window.id);
    sleepSeconds(0.4);
    // Still paused until escape; then the game runs again.
    s.press("Escape");
    std::string resumed = s.shot("focus_back");
    EXPECT_LT(countPixelsNear(resumed, paused_text, yellow, 30), 20);
    s.quitFromPause();
}

}  // namespace
