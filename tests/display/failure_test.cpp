// Allocation failures injected into the real game's entry: the ones that end
// the run release everything and exit 1; the others are printed and the run goes on.

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>

#include "display/support/heap_failure.h"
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
    testing::Values(StartUpFailure{"WallsList", 1, 0, "initCapacity.*T = Wall;(.|\n)*playGame"},
                    StartUpFailure{"PlatformsList", 2, 0, "initCapacity.*T = Platform;(.|\n)*playGame"},
                    StartUpFailure{"ParallelogramsList", 3, 0, "initCapacity.*T = Parallelogram;(.|\n)*playGame"},
                    StartUpFailure{"PrismMesh", 0, 1, "addPrismModel(.|\n)*playGame"},
                    StartUpFailure{"PrismModelAppend", 4, 0, "addPrismModel(.|\n)*playGame"}),
    [](const testing::TestParamInfo<StartUpFailure>& info) { return std::string(info.param.name); });

// Runs the game in a child process until it ends with OutOfMemory, then lets the C++
// heap fail before the report is printed.
[[noreturn]] void reportWithoutHeap(GameOptions options) {
    SetTraceLogLevel(LOG_WARNING);
    base::Result<GameEnd> end = playGame(options);
    failCppHeap();
    std::_Exit(reportGameEnd(end));
}

TEST(ErrorReport, IsPrintedWholeWhileTheCppHeapFails) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Once the heap fails, operator new throws (called by hand, so it cannot be optimised away).
    EXPECT_EXIT(
        {
            failCppHeap();
            try {
                ::operator delete(::operator new(100));
                std::_Exit(0);
            } catch (const std::bad_alloc&) {
                std::_Exit(3);
            }
        },
        testing::ExitedWithCode(3), "");
    // The walls list fails: the whole path up to the game's entry follows the error line.
    EXPECT_EXIT(reportWithoutHeap(failingAt(1)), testing::ExitedWithCode(1),
                std::string(start_up_failure) + "initCapacity.*T = Wall;(.|\n)*  at [^\n]*playGame[^\n]*\\)\n$");
}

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
