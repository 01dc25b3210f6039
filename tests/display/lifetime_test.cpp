// The real game binary under a virtual display: window, close request, exit;
// and without a display it can use.

#include <gtest/gtest.h>

#include "display/support/game_process.h"
#include "display/support/virtual_display.h"

namespace {

TEST(GameBinary, OpensItsWindowAndEndsCleanlyOnACloseRequest) {
    GameProcess game = startGame(VORLANE_SOURCE_DIR);
    auto window = waitForGameWindow(20.0);
    ASSERT_TRUE(window.has_value()) << readStderr(game);
    EXPECT_EQ(window->width, 1920u);
    EXPECT_EQ(window->height, 1080u);
    EXPECT_EQ(window->x, 0);
    EXPECT_EQ(window->y, 0);
    ASSERT_TRUE(waitForStderr(game, "Starting the game\n", 20.0)) << readStderr(game);
    sleepSeconds(0.5);
    sendCloseRequest(window->id);
    auto status = waitForExit(game, 20.0);
    ASSERT_TRUE(status.has_value()) << readStderr(game);
    EXPECT_EQ(*status, 0);
    std::string err = readStderr(game);
    size_t start = err.find("Starting the game\n");
    size_t end = err.find("Ending the game\n");
    ASSERT_NE(start, std::string::npos) << err;
    ASSERT_NE(end, std::string::npos) << err;
    EXPECT_LT(start, end);
    EXPECT_EQ(lastLine(err), "[GAME] GPA memory leak check: base.LeakCheck.ok") << err;
}

TEST(GameBinary, CloseRequestWhileEscapeIsHeldDoesNotEndTheRun) {
    GameProcess game = startGame(VORLANE_SOURCE_DIR);
    auto window = waitForGameWindow(20.0);
    ASSERT_TRUE(window.has_value());
    ASSERT_TRUE(waitForStderr(game, "Starting the game\n", 20.0));
    sleepSeconds(0.5);
    ASSERT_TRUE(xdotool("keydown Escape"));
    sleepSeconds(0.2);
    sendCloseRequest(window->id);
    sleepSeconds(0.5);
    // raylib clears the request at the next poll, so the run goes on.
    ASSERT_TRUE(xdotool("keyup Escape"));
    sleepSeconds(0.5);
    EXPECT_EQ(readStderr(game).find("Ending the game"), std::string::npos) << readStderr(game);
    // It still quits on a close request without escape.
    sendCloseRequest(window->id);
    auto status = waitForExit(game, 20.0);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, 0);
    EXPECT_EQ(lastLine(readStderr(game)), "[GAME] GPA memory leak check: base.LeakCheck.ok");
}

// Where the window cannot open: no display at all, or an X server without GLX.
struct NoWindowCase {
    const char* name;
    bool with_display;             // a virtual display of the test's own, else no DISPLAY
    const char* raylib_reason;     // what raylib's log on standard output says
};

class NoWindow : public testing::TestWithParam<NoWindowCase> {};

TEST_P(NoWindow, OneErrorLineThenTheLeakCheckAndExitStatusOne) {
    std::optional<VirtualDisplay> display;
    if (GetParam().with_display) {
        display = startVirtualDisplay({"-extension", "GLX"});
        ASSERT_TRUE(display.has_value()) << "Xvfb did not start";
    }
    GameProcess game = startGameOn(VORLANE_SOURCE_DIR, display ? display->name : "");
    auto status = waitForExit(game, 30.0);
    if (display) stopVirtualDisplay(*display);
    ASSERT_TRUE(status.has_value()) << readStderr(game);
    EXPECT_EQ(*status, 1);
    EXPECT_EQ(readStderr(game),
              "[ERROR] Couldn't open the game window!\n"
              "[GAME] GPA memory leak check: base.LeakCheck.ok\n");
    std::string log = readStdout(game);
    EXPECT_NE(log.find(GetParam().raylib_reason), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(
    GameBinary, NoWindow,
    testing::Values(NoWindowCase{"NoDisplay", false, "The DISPLAY environment variable is missing"},
                    NoWindowCase{"DisplayWithoutGlx", true, "GLX extension not found"}),
    [](const testing::TestParamInfo<NoWindowCase>& info) { return std::string(info.param.name); });

}  // namespace
