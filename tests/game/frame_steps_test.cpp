// The frame's own steps that need no window: the animation tracks, the jump
// and its trail, and the build plane's height.

#include <gtest/gtest.h>

#include <cmath>

#include "game/frame.h"
#include "level/builtin_level.h"
#include "level/player.h"

namespace {

// Gives each test a fresh game with the built-in walls, platforms and parallelograms on a
// leak-checked heap, and a separate arena for the per-frame move lists. The lists must be released
// before the allocator is shut down, because the shutdown result is what tells of a leak.
struct FrameSteps : testing::Test {
    base::GeneralPurposeAllocator gpa;
    base::FrameArena arena;
    Game game;

    void SetUp() override {
        base::initGpa(gpa);
        base::initArena(arena);
        game.player = initPlayer(Vector3{10.0f, 10.0f, 1.61f}, 1.6f, 0.1f);
        game.walls = std::move(*initBuiltinWalls(base::gpaAllocator(gpa)));
        game.platforms = std::move(*initBuiltinPlatforms(base::gpaAllocator(gpa)));
        game.parallelograms = std::move(*initBuiltinParallelograms(base::gpaAllocator(gpa)));
    }
    void TearDown() override {
        game.walls.release();
        game.platforms.release();
        game.parallelograms.release();
        base::deinitArena(arena);
        EXPECT_EQ(base::deinitGpa(gpa), base::LeakCheck::ok);
    }
    // Runs one scheduling step and returns its moves. The call also changes the game, since it
    // updates direction flags and stick modes, so two calls in a row are two steps. The arena is
    // not reset between calls, so earlier lists stay valid until TearDown.
    base::List<Move> schedule() {
        base::List<Move> moves(base::arenaAllocator(arena));
        scheduleTrackMoves(game, moves);
        return moves;
    }
};

TEST_F(FrameSteps, FirstFrameOfTheTracks) {
    // The frame counter is still 0 here, so all four tracks schedule a move, in the order drifter,
    // bobbing, glider 1, glider 2. Later tests rely on this order when they index the list.
    base::List<Move> moves = schedule();
    ASSERT_EQ(moves.size(), 4u);
    // The drifter steps at frame 0 towards -y.
    EXPECT_EQ(moves[0].kind, HitboxKind::platform);
    EXPECT_EQ(moves[0].index, 0u);
    EXPECT_EQ(moves[0].delta.step.x, 0);
    EXPECT_EQ(moves[0].delta.step.y, -1);
    // Bobbing rises from 5.4749584.
    EXPECT_EQ(moves[1].kind, HitboxKind::parallelogram);
    EXPECT_EQ(moves[1].index, 0u);
    EXPECT_FLOAT_EQ(moves[1].delta.offset.z, 0.01f);
    // Glider 1 starts on its lower bound 24.0 and turns forward at once.
    EXPECT_TRUE(game.glider1_forward);
    EXPECT_EQ(moves[2].index, 3u);
    EXPECT_FLOAT_EQ(moves[2].delta.offset.y, 0.03f);
    // Glider 2 starts at its upper bound 21.75 and moves back first.
    EXPECT_FALSE(game.glider2_forward);
    EXPECT_EQ(moves[3].index, 2u);
    EXPECT_FLOAT_EQ(moves[3].delta.offset.y, -0.03f);
    // The three moving parallelograms carry a player standing on them.
    for (uint32_t i : {0u, 2u, 3u}) EXPECT_EQ(game.parallelograms[i].stick_mode, StickMode::on_top);
    EXPECT_EQ(game.parallelograms[1].stick_mode, StickMode::none);
}

TEST_F(FrameSteps, DrifterStepsEveryHundredFramesOnly) {
    // 99 and 101 lie on either side of a multiple of 100, and 250 rules out a shorter period of
    // 50. Without the drifter three moves remain and the bobbing parallelogram slides into slot 0.
    for (uint64_t frame : {1u, 99u, 101u, 250u}) {
        game.frame_counter = frame;
        base::List<Move> moves = schedule();
        EXPECT_EQ(moves.size(), 3u) << frame;
        EXPECT_EQ(moves[0].kind, HitboxKind::parallelogram) << frame;
    }
    game.frame_counter = 300;
    EXPECT_EQ(schedule()[0].kind, HitboxKind::platform);
}

TEST_F(FrameSteps, BobbingTurnsOnItsBoundsInclusive) {
    struct Case {
        bool rising;
        float z;
        bool rising_after;
    } cases[] = {
        {true, 8.49f, true},  {true, 8.5f, false},   {true, 9.0f, false},  {false, 5.26f, false},
        {false, 5.25f, true}, {false, 5.0f, true},   {true, 5.0f, true},   {false, 9.0f, false},
        {true, NAN, true},    {false, NAN, false},
    };
    // The frame counter stays 0, so the drifter holds slot 0 and bobbing is at slot 1. A track
    // already past a bound but heading back keeps its direction, as with falling at 9.0. NaN
    // compares false with both bounds, so the flag stays as it was.
    for (const Case& c : cases) {
        game.bobbing_up = c.rising;
        game.parallelograms[0].origin.z = c.z;
        base::List<Move> moves = schedule();
        EXPECT_EQ(game.bobbing_up, c.rising_after) << c.z;
        EXPECT_FLOAT_EQ(moves[1].delta.offset.z, c.rising_after ? 0.01f : -0.01f) << c.z;
    }
}

TEST_F(FrameSteps, AbsentTracksScheduleNothingAndOverwrittenStickModeReturns) {
    // With the drifter and glider 1 gone, the list closes up: bobbing (parallelogram 0) comes
    // first and glider 2 (parallelogram 2) second.
    game.drifter_index.reset();
    game.glider1_index.reset();
    game.parallelograms[0].stick_mode = StickMode::always;
    base::List<Move> moves = schedule();
    ASSERT_EQ(moves.size(), 2u);
    EXPECT_EQ(moves[0].index, 0u);
    EXPECT_EQ(moves[1].index, 2u);
    // The stick mode is written again on each scheduling step, so a value set from elsewhere lasts
    // only until the next one.
    EXPECT_EQ(game.parallelograms[0].stick_mode, StickMode::on_top);
}

TEST_F(FrameSteps, AMoveThatCannotBeAddedIsPrintedAndDropped) {
    // The list gets its memory from this arena, so each append fails. One failure does not end the
    // step: all four tracks are tried and each prints its own line.
    arena.fail_all_page_requests = true;
    testing::internal::CaptureStderr();
    base::List<Move> moves = schedule();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(moves.size(), 0u);
    std::string line = "[ERROR] Couldn't add move into object_moves list!\n";
    EXPECT_EQ(err, line + line + line + line);
    // The direction flags were still updated.
    EXPECT_TRUE(game.glider1_forward);
}

TEST_F(FrameSteps, ARunningJumpRecordsItsTrailAndEndsAfterThirtyFrames) {
    // The test places trail point 0 itself, as the start of the jump. Steps 1 to 30 then fill
    // points 1 to 30, which makes the 31 counted at the end. The count stays 0 until the jump is
    // over, so a half-written trail has no length yet.
    game.jump = Jump{30, 0};
    game.trail.points.emplace();
    (*game.trail.points)[0] = jumpTrailPoint(game.player);
    for (uint32_t frame = 1; frame <= 30; ++frame) {
        // The player moves before the step, so each frame has its own position and a point stored
        // one frame late would not match.
        movePlayer(game.player, Vector3{0.0f, 0.0f, 0.01f});
        Vector3 impulse = stepJumpAndTrail(game);
        EXPECT_TRUE(vec3Eql((*game.trail.points)[frame], jumpTrailPoint(game.player))) << frame;
        if (frame < 30) {
            ASSERT_TRUE(game.jump.has_value());
            EXPECT_EQ(game.trail.count, 0u);
            EXPECT_GT(vec3Length(impulse), 0.0f) << frame;
        } else {
            EXPECT_FALSE(game.jump.has_value());
            EXPECT_EQ(game.trail.count, 31u);
            EXPECT_TRUE(vec3Eql(impulse, vec3Zero()));
        }
    }
    // Not grounded, no key: no new jump.
    EXPECT_TRUE(vec3Eql(stepJumpAndTrail(game), vec3Zero()));
    EXPECT_FALSE(game.jump.has_value());
}

TEST_F(FrameSteps, BuildPlaneHeight) {
    // Three different nonzero heights show which one is read. The wall row expects 0 although
    // wall_height is 7, and outside build mode the build type has no effect.
    game.platform_z = 1.5f;
    game.parallelogram_z = 2.5f;
    game.wall_height = 7.0f;
    struct Case {
        Mode mode;
        BuildType type;
        float z;
    } cases[] = {
        {Mode::build, BuildType::wall, 0.0f},
        {Mode::build, BuildType::platform, 1.5f},
        {Mode::build, BuildType::parallelogram, 2.5f},
        {Mode::edit, BuildType::platform, 0.0f},
        {Mode::ray, BuildType::parallelogram, 0.0f},
    };
    for (const Case& c : cases) {
        game.mode = c.mode;
        game.build_type = c.type;
        EXPECT_EQ(buildPlaneHeight(game), c.z);
    }
}

}  // namespace
