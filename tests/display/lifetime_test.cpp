// The real game binary under a virtual display: window, close request, exit.

#include <gtest/gtest.h>

#include "display/support/game_process.h"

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

}  // namespace
