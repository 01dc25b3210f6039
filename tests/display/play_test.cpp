// The real game binary played as a user would, with xdotool on a virtual display:
// walking, the head-up display, the pause screen and quitting from it.

#include <gtest/gtest.h>

#include <functional>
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
    // Presses a key long enough for the game to see it, even when its frames are slow.
    void press(const std::string& key) {
        xdotool("keydown " + key);
        sleepSeconds(0.4);
        xdotool("keyup " + key);
        sleepSeconds(0.3);
    }
    // Takes screenshots until the condition holds on one; false after the timeout.
    bool shotUntil(const std::string& name, const std::function<bool(const std::string&)>& condition,
                   double timeout_s = 15.0) {
        for (double waited = 0.0; waited < timeout_s; waited += 0.3) {
            if (condition(shot(name))) return true;
            sleepSeconds(0.3);
        }
        return condition(shot(name));
    }
    // Quits from the pause screen and checks the normal end. P while paused and
    // Q while running change nothing, so the pair is repeated until the game is gone.
    void quitFromPause() {
        std::optional<int> status;
        for (int attempt = 0; attempt < 10 && !status; ++attempt) {
            press("p");
            press("q");
            status = waitForExit(game, 2.0, false);
        }
        if (!status) status = waitForExit(game, 5.0);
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
    // "BUILD MODE" is wider than "RAY MODE", and the build type "WALL" appears below the view.
    EXPECT_TRUE(s.shotUntil("hud_build", [&](const std::string& build) {
        return rightmostPixelNear(build, mode_row, yellow, 30) > ray_width + 20 &&
               countPixelsNear(build, build_type_row, yellow, 30) > 30;
    }));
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
    auto is_paused = [](const std::string& png) { return countPixelsNear(png, paused_text, yellow, 30) > 100; };
    auto is_running = [](const std::string& png) { return countPixelsNear(png, paused_text, yellow, 30) < 20; };
    ASSERT_TRUE(s.shotUntil("pause_open", is_paused));
    std::string paused = s.shot("pause_open");
    // The frozen scene is the running one darkened by the grey tint (130/255).
    Rgb lit = pixelAt(running, 1500, 900), dark = pixelAt(paused, 1500, 900);
    EXPECT_NEAR(dark.r, lit.r * 130 / 255, 3);
    EXPECT_NEAR(dark.g, lit.g * 130 / 255, 3);

    s.press("Escape");
    EXPECT_TRUE(s.shotUntil("pause_resumed", is_running));
    s.quitFromPause();
}

TEST(Play, LosingFocusPauses) {
    Session s;
    ASSERT_TRUE(s.start()) << readStderr(s.game);
    unsigned long thief = stealFocus();
    ASSERT_NE(thief, 0u);
    auto is_paused = [](const std::string& png) { return countPixelsNear(png, paused_text, yellow, 30) > 100; };
    auto is_running = [](const std::string& png) { return countPixelsNear(png, paused_text, yellow, 30) < 20; };
    EXPECT_TRUE(s.shotUntil("focus_lost", is_paused));
    returnFocus(thief, s.window.id);
    sleepSeconds(0.4);
    // Still paused until escape; then the game runs again.
    EXPECT_TRUE(s.shotUntil("focus_still_paused", is_paused, 1.0));
    s.press("Escape");
    EXPECT_TRUE(s.shotUntil("focus_back", is_running));
    s.quitFromPause();
}

}  // namespace
