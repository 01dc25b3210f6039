// Allocation failures injected into the real game's entry: the ones that end
// the run release everything and exit 1; the others are printed and the run goes on.

#include <gtest/gtest.h>

#include <string>

#include "game/program.h"
#include "raylib.h"

namespace {

// Runs the game in a child process and exits with its status.
[[noreturn]] void runAndExit(GameOptions options) {
    SetTraceLogLevel(LOG_WARNING);
    std::exit(runProcess(options));
}

GameOptions failingAt(uint64_t gpa_fail_at) {
    GameOptions options;
    options.gpa_fail_at = gpa_fail_at;
    options.max_frames = 5;
    return options;
}

// No "Starting" and no "Ending"; the leak check says ok, then the error line and its path.
const char* const start_up_failure =
    "^\\[GAME\\] GPA memory leak check: base\\.LeakCheck\\.ok\n"
    "error: OutOfMemory\n"
    "  at .*";

struct StartUpFailure {
    const char* name;
    uint64_t gpa_fail_at;    // allocation of the general-purpose allocator that fails
    uint64_t mesh_fail_at;   // array of the prism mesh that fails
    const char* where;       // a function on the reported path
};

class StartUpFailureTest : public testing::TestWithParam<StartUpFailure> {};

TEST_P(StartUpFailureTest, ReleasesEverythingAndExitsWithOne) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    GameOptions options = failingAt(GetParam().gpa_fail_at);
    options.mesh_fail_at = GetParam().mesh_fail_at;
    std::string pattern = std::string(start_up_failure) + GetParam().where;
    EXPECT_EXIT(runAndExit(options), testing::ExitedWithCode(1), pattern);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, StartUpFailureTest,
    testing::Values(StartUpFailure{"WallsList", 1, 0, "initCapacity.*T = Wall;(.|\n)*runGame"},
                    StartUpFailure{"PlatformsList", 2, 0, "initCapacity.*T = Platform;(.|\n)*runGame"},
                    StartUpFailure{"ParallelogramsList", 3, 0, "initCapacity.*T = Parallelogram;(.|\n)*runGame"},
                    StartUpFailure{"PrismMesh", 0, 1, "addPrismModel(.|\n)*runGame"},
                    StartUpFailure{"PrismModelAppend", 4, 0, "addPrismModel(.|\n)*runGame"}),
    [](const testing::TestParamInfo<StartUpFailure>& info) { return std::string(info.param.name); });

TEST(FrameFailure, FailedArenaPageRequestsArePrintedAndTheRunEndsNormally) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The first page request of the first frame: the first scheduled move cannot be added.
    GameOptions options;
    options.arena_fail_page_at = 1;
    options.max_frames = 3;
    EXPECT_EXIT(runAndExit(options), testing::ExitedWithCode(0),
                "Starting the game\n"
                "\\[ERROR\\] Couldn't add move into object_moves list!\n"
                "(.|\n)*Ending the game\n"
                "\\[GAME\\] GPA memory leak check: base\\.LeakCheck\\.ok\n$");
}

}  // namespace
