/*
 * Runs the level editor one frame at a time on the built-in level, with scripted keys and buttons
 * in place of a real window. The first tests call the functions that create and drag objects
 * directly; the others use a fixture that holds the game state, the per-frame state and the fake
 * input. A test sets the mode, puts a pick or a grid point into the frame state, presses something
 * and steps. Picks and grid points stay as they are between steps until the test or the editor
 * clears them. The lists come from a checking allocator, so a fixture test also fails if it leaks.
 */
#include "game/editor.h"

#include <gtest/gtest.h>

#include <cstring>

#include "base/allocator.h"
#include "game/fake_input.h"
#include "level/builtin_level.h"
#include "level/objects.h"
#include "raylib.h"
#include "support/level_equal.h"

namespace {

// The side order that turns every face outward.
float orientation(const Parallelogram& p) { return Vector3DotProduct(vec3Cross(p.side1, p.side2), p.side3); }

// ---------------------------------------------------------------------------
// New objects and drag

TEST(NewObject, EachBuildTypeAtTheGridPoint) {
    // The three numbers are a height for walls, a base height for platforms and a z for
    // parallelograms. Each type reads its own, which is why the same call is repeated with
    // different results.
    LevelObject wall = newBuildObject(BuildType::wall, {3, -2}, 4.0f, 0.475f, 1.5f);
    ASSERT_TRUE(std::holds_alternative<Wall>(wall));
    EXPECT_TRUE(sameWall(std::get<Wall>(wall), Wall{{3, -2}, {3, -2}, 4.0f, 0.25f}));

    LevelObject platform = newBuildObject(BuildType::platform, {3, -2}, 4.0f, 0.475f, 1.5f);
    ASSERT_TRUE(std::holds_alternative<Platform>(platform));
    // A platform's z is the middle of its slab, so half of the 0.25 thickness is added to let it
    // rest on 0.475.
    EXPECT_TRUE(samePlatform(std::get<Platform>(platform), Platform{{3, -2}, {3, -2}, 0.475f + 0.125f, 0.25f}));

    LevelObject para = newBuildObject(BuildType::parallelogram, {3, -2}, 4.0f, 0.475f, 1.5f);
    ASSERT_TRUE(std::holds_alternative<Parallelogram>(para));
    // Cell (3, -2) becomes (0.75, -0.5) at 0.25 per cell. side1 runs along Y and side2 along X,
    // the left-handed order that turns the faces outward.
    EXPECT_TRUE(sameParallelogram(std::get<Parallelogram>(para),
                                  Parallelogram{{0.75f, -0.5f, 1.5f}, {0.0f, 0.25f, 0.0f}, {0.25f, 0.0f, 0.0f},
                                                {0.0f, 0.0f, 0.25f}, -1, StickMode::none, all_sides}));
}

// A target cell and the sides expected after the drag; the start cell is (4, 4) throughout, which
// puts the origin at (1, 1).
struct DragCase {
    GridPoint to;
    Vector3 side1, side2;
};

TEST(Drag, ParallelogramCasesIncludingTheSideExchange) {
    // Towards higher cells the start cell counts too: 4 to 6 is three cells, 0.75. Towards lower
    // cells it does not: 4 to 2 gives -0.5. One negative side would mirror the box and turn its
    // faces inward, so the sides are exchanged then; two negatives cancel out and need no
    // exchange.
    const DragCase cases[] = {
        {{6, 5}, {0.0f, 0.5f, 0.0f}, {0.75f, 0.0f, 0.0f}},    // cells 4..6 in x, 4..5 in y
        {{2, 4}, {-0.5f, 0.0f, 0.0f}, {0.0f, 0.25f, 0.0f}},   // exchanged: x 0.5..1.0, not the start cell
        {{4, 4}, {0.0f, 0.25f, 0.0f}, {0.25f, 0.0f, 0.0f}},   // back on the start cell: one cell again
        {{2, 2}, {0.0f, -0.5f, 0.0f}, {-0.5f, 0.0f, 0.0f}},   // both negative: no exchange
        {{6, 1}, {0.75f, 0.0f, 0.0f}, {0.0f, -0.75f, 0.0f}},  // exchanged the other way
    };
    for (const DragCase& c : cases) {
        // A fresh object for each case keeps one drag's side exchange from reaching the next.
        Parallelogram p = std::get<Parallelogram>(newBuildObject(BuildType::parallelogram, {4, 4}, 4, 0.475f, 0));
        dragParallelogram(p, c.to);
        EXPECT_TRUE(vec3Eql(p.side1, c.side1) && vec3Eql(p.side2, c.side2)) << c.to.x << "," << c.to.y;
        // A negative triple product means outward faces, whichever way the drag went.
        EXPECT_LT(orientation(p), 0.0f);
        EXPECT_TRUE(vec3Eql(p.origin, Vector3{1.0f, 1.0f, 0.0f}));
    }
}

TEST(Drag, EveryDragKeepsTheFacesOutwardAndLeavesOriginAndSide3) {
    // The targets reach 7 cells to both sides of the start cell, so the loop covers the four
    // quadrants as well as the start row and column.
    for (int x = -3; x <= 11; ++x) {
        for (int y = -3; y <= 11; ++y) {
            Parallelogram p =
                std::get<Parallelogram>(newBuildObject(BuildType::parallelogram, {4, 4}, 4, 0.475f, 2.25f));
            dragParallelogram(p, {x, y});
            EXPECT_LT(orientation(p), 0.0f) << x << "," << y;
            EXPECT_TRUE(vec3Eql(p.origin, Vector3{1.0f, 1.0f, 2.25f}));
            EXPECT_TRUE(vec3Eql(p.side3, Vector3{0.0f, 0.0f, 0.25f}));
            // Exactly zero, not nearly: a drag works in the horizontal plane and must not tilt the
            // box.
            EXPECT_EQ(p.side1.z, 0.0f);
            EXPECT_EQ(p.side2.z, 0.0f);
        }
    }
}

TEST(Drag, WallAndPlatformStretchToTheCell) {
    LevelObject wall = newBuildObject(BuildType::wall, {1, 1}, 4.0f, 0.475f, 0.0f);
    // A drag moves the end cell and leaves start and height alone, so dragging back onto the start
    // restores the post.
    dragEditStruct(wall, {5, 2});
    EXPECT_TRUE(sameWall(std::get<Wall>(wall), Wall{{1, 1}, {5, 2}, 4.0f, 0.25f}));
    dragEditStruct(wall, {1, 1});
    EXPECT_TRUE(gridPointEql(std::get<Wall>(wall).start, std::get<Wall>(wall).end));  // a single post again

    LevelObject platform = newBuildObject(BuildType::platform, {1, 1}, 4.0f, 0.475f, 0.0f);
    dragEditStruct(platform, {-2, 7});
    EXPECT_TRUE(samePlatform(std::get<Platform>(platform), Platform{{1, 1}, {-2, 7}, 0.6f, 0.25f}));
}

// ---------------------------------------------------------------------------
// The game state with the built-in level

class EditorTest : public testing::Test {
protected:
    // The allocator must be set up before the lists are made from it. Using one allocator for the
    // level lists and the scheduled moves lets TearDown account for both.
    void SetUp() override {
        base::initGpa(gpa);
        base::Allocator a = base::gpaAllocator(gpa);
        game.walls = std::move(*initBuiltinWalls(a));
        game.platforms = std::move(*initBuiltinPlatforms(a));
        game.parallelograms = std::move(*initBuiltinParallelograms(a));
        frame.object_moves = base::List<Move>(a);
    }
    // The lists have to be released before deinitGpa, which would otherwise report them as leaks.
    void TearDown() override {
        game.walls.release();
        game.platforms.release();
        game.parallelograms.release();
        frame.object_moves.release();
        EXPECT_EQ(base::deinitGpa(gpa), base::LeakCheck::ok);
    }

    // One frame of the editor, then the input poll.
    base::Status step() {
        base::Status s = runEditorStep(game, frame, input.source());
        // Advancing the input after the step turns a fresh press into a held button, so a press
        // counts in one step only.
        input.nextFrame();
        return s;
    }
    // A failed ASSERT leaves this helper, not the calling test, so the test goes on and may report
    // further failures.
    void stepOk() { ASSERT_TRUE(step()); }
    // The button comes up after the step, so the editor does not see it released until the next
    // one. Two clicks in a row need a step between them.
    void clickLeft() {
        input.holdButton(MOUSE_BUTTON_LEFT);
        stepOk();
        input.releaseButton(MOUSE_BUTTON_LEFT);
    }
    // Stands in for the ray pick of a real frame. Hit and target are set together, as the editor
    // expects to find both; the normal matters only to the face toggle.
    void pick(PickTarget::Tag tag, uint32_t index, Vector3 normal = {0.0f, 0.0f, 1.0f}) {
        frame.pick_hit = RayCollision{true, 2.0f, {}, normal};
        frame.pick_target = PickTarget{tag, index};
    }
    // Queues a move as a moving object would have done earlier in the frame. The tests look at its
    // index; the small offset is just a payload.
    void scheduleParallelogramMove(uint32_t index) {
        Move m{index, HitboxKind::parallelogram, {}};
        m.delta.offset = Vector3{0.0f, 0.03f, 0.0f};
        ASSERT_TRUE(frame.object_moves.append(m));
    }

    // Declared before game and frame, so it is destroyed after the lists that allocate from it.
    base::GeneralPurposeAllocator gpa;
    Game game;
    FrameState frame;
    FakeInput input;
};

// ---------------------------------------------------------------------------
// Commit and removal

TEST_F(EditorTest, CommitAppendsTheHeldObjectToItsList) {
    Parallelogram p = builtin_parallelograms[8];
    p.model_index = 1;
    game.editStruct = p;
    // The type of the held object decides which list it joins, and success empties editStruct. The
    // built-in level has 9 parallelograms, so this makes 10.
    ASSERT_TRUE(commitEditStruct(game));
    EXPECT_FALSE(game.editStruct.has_value());
    ASSERT_EQ(game.parallelograms.size(), 10u);
    EXPECT_TRUE(sameParallelogram(game.parallelograms.last(), p));

    game.editStruct = Wall{{1, 2}, {3, 4}, 2.0f, 0.5f};
    ASSERT_TRUE(commitEditStruct(game));
    EXPECT_TRUE(sameWall(game.walls.last(), Wall{{1, 2}, {3, 4}, 2.0f, 0.5f}));
    game.editStruct = Platform{{1, 2}, {3, 4}, 2.0f, 0.5f};
    ASSERT_TRUE(commitEditStruct(game));
    EXPECT_TRUE(samePlatform(game.platforms.last(), Platform{{1, 2}, {3, 4}, 2.0f, 0.5f}));
}

TEST_F(EditorTest, ACommitThatCannotGrowTheListFailsAndKeepsTheObject) {
    game.editStruct = Wall{{1, 2}, {3, 4}, 2.0f, 0.25f};
    // Makes the very next allocation fail.
    gpa.fail_at = gpa.allocations + 1;  // the walls list is exactly full
    base::Status s = commitEditStruct(game);
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error().code, base::ErrorCode::OutOfMemory);
    // The object stays in hand after a failure, so the player's work is not lost and the commit
    // can be tried again.
    EXPECT_TRUE(game.editStruct.has_value());
    EXPECT_EQ(game.walls.size(), 22u);
}

TEST_F(EditorTest, BuildModeCommitFailureEndsTheStep) {
    game.mode = Mode::build;
    game.editStruct = Wall{{1, 2}, {3, 4}, 2.0f, 0.25f};
    frame.grid_point = GridPoint{7, 7};
    gpa.fail_at = gpa.allocations + 1;
    // A press while something is held commits it before a new object is started, so the failing
    // commit is reached through the whole step and its error must come back out of it.
    input.holdButton(MOUSE_BUTTON_LEFT);
    base::Status s = step();
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error().code, base::ErrorCode::OutOfMemory);
    EXPECT_EQ(game.walls.size(), 22u);
}

TEST_F(EditorTest, DeletingParallelogram3ClearsGlider1AndMovesParallelogram8) {
    game.mode = Mode::delete_;
    scheduleParallelogramMove(0);  // bobbing
    scheduleParallelogramMove(3);  // glider 1
    scheduleParallelogramMove(2);  // glider 2
    // Removal fills the gap with the last element, so taking 3 out of 9 moves parallelogram 8 into
    // slot 3. Tracks and scheduled moves refer to objects by index and must be corrected along
    // with the list.
    pick(PickTarget::Tag::parallelo, 3);
    clickLeft();
    EXPECT_FALSE(game.glider1_index.has_value());
    EXPECT_EQ(game.glider2_index, 2u);
    EXPECT_EQ(game.bobbing_index, 0u);
    ASSERT_EQ(game.parallelograms.size(), 8u);
    EXPECT_TRUE(sameParallelogram(game.parallelograms[3], builtin_parallelograms[8]));
    // The removed object's move is gone; the others stay.
    ASSERT_EQ(frame.object_moves.size(), 2u);
    EXPECT_EQ(frame.object_moves[0].index, 0u);
    EXPECT_EQ(frame.object_moves[1].index, 2u);
    // The pick is dropped because its index may now name another object.
    EXPECT_FALSE(frame.pick_hit.has_value());
    EXPECT_FALSE(frame.pick_target.has_value());
}

TEST_F(EditorTest, ATrackOnTheLastParallelogramFollowsItIntoTheFreedSlot) {
    // Glider 1 is fixed first but follows the last object; its move must survive
    // the later tracks' fixes, which drop the removed object's move.
    game.glider1_index = 8u;
    scheduleParallelogramMove(8);
    // Removing 5 brings object 8 into slot 5, so glider 1 and its move must both change from 8 to
    // 5.
    LevelObject removed = removeLevelObject(game, frame.object_moves, {PickTarget::Tag::parallelo, 5});
    EXPECT_TRUE(sameParallelogram(std::get<Parallelogram>(removed), builtin_parallelograms[5]));
    EXPECT_EQ(game.glider1_index, 5u);
    ASSERT_EQ(frame.object_moves.size(), 1u);
    // If moves for index 5 were dropped after this renumbering, the live move would go with the
    // removed object's.
    EXPECT_EQ(frame.object_moves[0].index, 5u);
    EXPECT_EQ(game.glider2_index, 2u);
    EXPECT_EQ(game.bobbing_index, 0u);
}

TEST_F(EditorTest, ATrackOnTheLastParallelogramKeepsItsMoveWhenTheRemovedOneHadAMove) {
    game.bobbing_index = 8u;
    // Now both kinds of move exist at once: the one for 2 must go, the one for 8 must become 2,
    // and the one for 3 must stay.
    scheduleParallelogramMove(2);  // glider 2's, removed with its object
    scheduleParallelogramMove(8);  // bobbing's
    scheduleParallelogramMove(3);  // glider 1's
    (void)removeLevelObject(game, frame.object_moves, {PickTarget::Tag::parallelo, 2});
    EXPECT_FALSE(game.glider2_index.has_value());
    EXPECT_EQ(game.bobbing_index, 2u);
    EXPECT_EQ(game.glider1_index, 3u);
    ASSERT_EQ(frame.object_moves.size(), 2u);
    // The sum ignores order, and a move left at 8 would give 11 instead.
    EXPECT_EQ(frame.object_moves[0].index + frame.object_moves[1].index, 5u);  // 2 and 3, in either order
}

TEST_F(EditorTest, RemovingTheLastParallelogramWhileTrackedStopsTheTrack) {
    // The removed object is itself the last, so nothing moves into its slot. The track must be
    // cleared here; index 8 would lie past the end of the shortened list.
    game.bobbing_index = 8u;
    (void)removeLevelObject(game, frame.object_moves, {PickTarget::Tag::parallelo, 8});
    EXPECT_FALSE(game.bobbing_index.has_value());
    EXPECT_EQ(game.parallelograms.size(), 8u);
}

TEST_F(EditorTest, TakingPlatform0StopsTheDrifterForGood) {
    game.mode = Mode::edit;
    // The drifter tracks platform 0 by index. Taking that platform into the hand puts platform 26
    // in slot 0, and without clearing the track the drifter would carry on with the wrong
    // platform.
    pick(PickTarget::Tag::platform, 0);
    clickLeft();
    EXPECT_FALSE(game.drifter_index.has_value());
    ASSERT_TRUE(game.editStruct.has_value());
    EXPECT_TRUE(samePlatform(std::get<Platform>(*game.editStruct), builtin_platforms[0]));
    EXPECT_TRUE(samePlatform(game.platforms[0], builtin_platforms[26]));
    EXPECT_FALSE(frame.pick_hit.has_value());
    // Committed again it is the last platform; the drifter stays stopped.
    input.holdButton(MOUSE_BUTTON_RIGHT);
    // In edit mode the right button commits, whereas in build mode it discards.
    stepOk();
    EXPECT_FALSE(game.editStruct.has_value());
    ASSERT_EQ(game.platforms.size(), 27u);
    EXPECT_TRUE(samePlatform(game.platforms.last(), builtin_platforms[0]));
    EXPECT_FALSE(game.drifter_index.has_value());
}

TEST_F(EditorTest, RemovingAWallSwapsTheLastIntoItsSlot) {
    game.mode = Mode::delete_;
    pick(PickTarget::Tag::wall, 4);
    clickLeft();
    ASSERT_EQ(game.walls.size(), 21u);
    EXPECT_TRUE(sameWall(game.walls[4], builtin_walls[21]));
    // This index refers to platforms, so removing a wall must leave it alone.
    EXPECT_EQ(game.drifter_index, 0u);
}

TEST_F(EditorTest, DeleteModeOnTheHeldObjectDiscardsIt) {
    game.mode = Mode::delete_;
    game.editStruct = Wall{{1, 1}, {1, 1}, 4.0f, 0.25f};
    // The tag decides what is removed. Index 0 means nothing for the held object and must not be
    // read as wall 0, hence the check that 22 walls remain.
    pick(PickTarget::Tag::editStruct, 0);
    clickLeft();
    EXPECT_FALSE(game.editStruct.has_value());
    EXPECT_EQ(game.walls.size(), 22u);
    EXPECT_FALSE(frame.pick_target.has_value());
}

TEST_F(EditorTest, DeleteModeWithoutAPressOrAPickDoesNothing) {
    game.mode = Mode::delete_;
    pick(PickTarget::Tag::wall, 0);
    // A pick alone is not enough, and it is kept for later use; the second half of the test
    // presses without a pick.
    stepOk();  // no press
    EXPECT_EQ(game.walls.size(), 22u);
    EXPECT_TRUE(frame.pick_target.has_value());
    frame.pick_hit.reset();
    frame.pick_target.reset();
    clickLeft();
    EXPECT_EQ(game.walls.size(), 22u);
}

// ---------------------------------------------------------------------------
// Build mode

TEST_F(EditorTest, TwoClicksOnTwoCellsCommitTheFirstAndHoldTheSecond) {
    game.mode = Mode::build;
    frame.grid_point = GridPoint{1, 1};
    clickLeft();
    // A step with the button up makes the second click a new press. Without it the move to (5, 1)
    // could count as a drag of the first wall.
    stepOk();
    frame.grid_point = GridPoint{5, 1};
    clickLeft();
    ASSERT_EQ(game.walls.size(), 23u);
    // The first wall is still a single post, which shows that the second press committed it as it
    // was and did not stretch it.
    EXPECT_TRUE(sameWall(game.walls.last(), Wall{{1, 1}, {1, 1}, 4.0f, 0.25f}));
    ASSERT_TRUE(game.editStruct.has_value());
    EXPECT_TRUE(sameWall(std::get<Wall>(*game.editStruct), Wall{{5, 1}, {5, 1}, 4.0f, 0.25f}));
}

TEST_F(EditorTest, PressDragAndBackMakesASinglePostAgain) {
    game.mode = Mode::build;
    frame.grid_point = GridPoint{1, 1};
    input.holdButton(MOUSE_BUTTON_LEFT);
    // The first step creates the post; the later ones, with the button still down, drag its end.
    stepOk();
    frame.grid_point = GridPoint{4, 1};
    stepOk();
    EXPECT_TRUE(sameWall(std::get<Wall>(*game.editStruct), Wall{{1, 1}, {4, 1}, 4.0f, 0.25f}));
    frame.grid_point.reset();  // no grid point: the drag waits
    stepOk();
    EXPECT_TRUE(gridPointEql(std::get<Wall>(*game.editStruct).end, {4, 1}));
    frame.grid_point = GridPoint{1, 1};
    stepOk();
    EXPECT_TRUE(gridPointEql(std::get<Wall>(*game.editStruct).end, {1, 1}));
    // A drag does not commit, so the level keeps its 22 walls until a further press or a commit
    // key.
    EXPECT_EQ(game.walls.size(), 22u);
}

TEST_F(EditorTest, WithoutAGridPointLeftDoesNothingAndRightDiscards) {
    game.mode = Mode::build;
    game.editStruct = Wall{{1, 1}, {2, 1}, 4.0f, 0.25f};
    // Without a grid point the left button neither commits the held wall nor starts another, which
    // leaves the right button free to discard it.
    input.holdButton(MOUSE_BUTTON_LEFT);
    input.holdButton(MOUSE_BUTTON_RIGHT);
    stepOk();
    EXPECT_FALSE(game.editStruct.has_value());
    EXPECT_EQ(game.walls.size(), 22u);
}

TEST_F(EditorTest, RightDoesNotDiscardInTheFrameOfANewObjectOrADrag) {
    game.mode = Mode::build;
    frame.grid_point = GridPoint{1, 1};
    input.holdButton(MOUSE_BUTTON_LEFT);
    // Both buttons go down in the same frame; the left one creates an object and wins, so the
    // right one must not throw that object away at once.
    input.holdButton(MOUSE_BUTTON_RIGHT);
    stepOk();
    EXPECT_TRUE(game.editStruct.has_value());
    // The right button is released and pressed again to give a fresh press during the drag, as a
    // button merely held would prove nothing.
    input.releaseButton(MOUSE_BUTTON_RIGHT);
    stepOk();
    input.holdButton(MOUSE_BUTTON_RIGHT);  // pressed again during the drag
    frame.grid_point = GridPoint{2, 1};
    stepOk();
    EXPECT_TRUE(game.editStruct.has_value());
}

TEST_F(EditorTest, EnterCommitsWithoutStartingAnother) {
    game.mode = Mode::build;
    frame.grid_point = GridPoint{1, 1};
    clickLeft();
    // Enter commits and leaves the hand empty, unlike a click, which commits and then starts the
    // next object.
    input.hold(KEY_ENTER);
    stepOk();
    input.release(KEY_ENTER);
    EXPECT_FALSE(game.editStruct.has_value());
    EXPECT_EQ(game.walls.size(), 23u);
    frame.grid_point = GridPoint{3, 3};
    clickLeft();
    EXPECT_EQ(game.walls.size(), 23u);  // nothing held, nothing committed
    EXPECT_TRUE(game.editStruct.has_value());
    // The keypad's Enter must work just like the main one.
    input.hold(KEY_KP_ENTER);
    stepOk();
    EXPECT_EQ(game.walls.size(), 24u);
}

TEST_F(EditorTest, TabCyclesTheBuildTypeAndTheNextObjectFollowsIt) {
    game.mode = Mode::build;
    // The type starts at wall, so three presses go round the whole cycle and end at wall again.
    const BuildType expected[] = {BuildType::platform, BuildType::parallelogram, BuildType::wall};
    for (BuildType type : expected) {
        input.hold(KEY_TAB);
        stepOk();
        input.release(KEY_TAB);
        // Lets the editor see the key up, so that the next hold counts as a new press.
        stepOk();
        EXPECT_EQ(game.build_type, type);
    }
    input.hold(KEY_TAB);
    stepOk();
    stepOk();  // held, not pressed again
    EXPECT_EQ(game.build_type, BuildType::platform);
    input.release(KEY_TAB);
    frame.grid_point = GridPoint{2, 2};
    // A new object takes the build type that is current when the button goes down.
    clickLeft();
    EXPECT_TRUE(std::holds_alternative<Platform>(*game.editStruct));
}

TEST_F(EditorTest, ASizeKeyChangesTheBuildTypeSizeAndSetsTheHeldObjectsOwn) {
    game.mode = Mode::build;
    game.editStruct = Wall{{1, 1}, {1, 1}, 2.0f, 0.25f};
    // Tab changes the build type but not the wall in hand, so the two now differ.
    input.hold(KEY_TAB);
    stepOk();
    input.release(KEY_TAB);
    ASSERT_EQ(game.build_type, BuildType::platform);
    input.hold(KEY_KP_ADD);
    stepOk();
    EXPECT_FLOAT_EQ(game.platform_z, 0.675f);
    EXPECT_EQ(game.wall_height, 4.0f);
    // The key raised platform_z, but the held wall is a wall and takes wall_height as it stands:
    // 4.0 replaces its own 2.0, rather than 2.0 growing by a step.
    EXPECT_EQ(std::get<Wall>(*game.editStruct).height, 4.0f);
}

TEST_F(EditorTest, SizeKeysWorkWithoutAHeldObjectAndShrinkToo) {
    game.mode = Mode::build;
    input.hold(KEY_PAGE_DOWN);
    stepOk();
    // One step down is 0.2, taken on the first frame of the hold.
    EXPECT_FLOAT_EQ(game.wall_height, 3.8f);
    EXPECT_FALSE(game.editStruct.has_value());
}

TEST_F(EditorTest, HoldingLeftSkipsTheSizeAndArrowKeysAndLeavesTheRepeatState) {
    game.mode = Mode::build;
    game.editStruct = Wall{{1, 1}, {1, 1}, 2.0f, 0.25f};
    input.holdButton(MOUSE_BUTTON_LEFT);  // no grid point: no new object and no drag
    // Uses up the press before the keys go down, so the frames that follow have the left button
    // held and nothing else new.
    stepOk();
    input.hold(KEY_KP_ADD);
    input.hold(KEY_UP);
    for (int f = 0; f < 5; ++f) stepOk();
    EXPECT_EQ(game.wall_height, 4.0f);
    EXPECT_TRUE(sameWall(std::get<Wall>(*game.editStruct), Wall{{1, 1}, {1, 1}, 2.0f, 0.25f}));
    // The keys are not even looked at while the left button is down, so no repeat is started by
    // them.
    EXPECT_FALSE(game.repeat_key.has_value());
}

TEST_F(EditorTest, BuildModeArrowsMoveTheHeldObject) {
    game.mode = Mode::build;
    game.editStruct = Wall{{1, 1}, {1, 1}, 2.0f, 0.25f};
    input.hold(KEY_RIGHT);
    stepOk();
    // The right arrow lowers y by one cell, as the Up key raises x.
    EXPECT_TRUE(gridPointEql(std::get<Wall>(*game.editStruct).start, {1, 0}));
    // Without an object the arrows are not tested and leave the state as it is.
    game.editStruct.reset();
    input.release(KEY_RIGHT);
    input.hold(KEY_LEFT);
    // The left arrow is down now, yet repeat_key still names the right one: with nothing held, the
    // arrow code is skipped and does not clean up after itself.
    stepOk();
    EXPECT_EQ(game.repeat_key, KEY_RIGHT);
}

// ---------------------------------------------------------------------------
// Edit mode

TEST_F(EditorTest, HoldingUpMovesOnTheFirstFrameThenFromThe42nd) {
    game.mode = Mode::edit;
    game.editStruct = Wall{{0, 0}, {0, 2}, 4.0f, 0.25f};
    input.hold(KEY_UP);
    std::vector<int> moved;
    int last_x = 0;
    for (int f = 0; f < 44; ++f) {
        stepOk();
        int x = std::get<Wall>(*game.editStruct).start.x;
        // Records the frames in which the wall moved, counted from 0, so frame 41 is the 42nd.
        if (x != last_x) moved.push_back(f);
        last_x = x;
    }
    // One move on the press, a wait, then one move per frame. Four moves in all take the wall's
    // end from x = 0 to 4, and start moves with it.
    EXPECT_EQ(moved, (std::vector<int>{0, 41, 42, 43}));
    EXPECT_EQ(std::get<Wall>(*game.editStruct).end.x, 4);
}

TEST_F(EditorTest, TwoRepeatingKeysHeldTogetherBothActEveryFrame) {
    game.mode = Mode::edit;
    game.editStruct = Wall{{0, 0}, {0, 0}, 4.0f, 0.25f};
    input.hold(KEY_UP);
    input.hold(KEY_RIGHT);
    // One key held alone would move 10 cells in 50 frames: frame 0 and then 41 to 49. repeat_key
    // has room for a single key, and with two held neither waits, so both move 50.
    for (int f = 0; f < 50; ++f) stepOk();
    EXPECT_TRUE(gridPointEql(std::get<Wall>(*game.editStruct).start, {50, -50}));
}

TEST_F(EditorTest, BothGrowKeysHeldGrowEveryFrame) {
    game.mode = Mode::edit;
    game.editStruct = Parallelogram{{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 0, 1}, -1, StickMode::none, all_sides};
    input.hold(KEY_KP_ADD);
    input.hold(KEY_PAGE_UP);
    // A single key would act once in 16 frames because of the repeat wait. With two held the
    // origin rises by 0.0625 per frame, 1.0 in total.
    for (int f = 0; f < 16; ++f) stepOk();
    EXPECT_FLOAT_EQ(std::get<Parallelogram>(*game.editStruct).origin.z, 1.0f);
}

// A held parallelogram whose side3 leans: the alignment stands it upright.
Parallelogram leaningSlab() {
    // side3.x is the value the tests watch: 0.1 while the slab leans and 0 once it stands upright.
    return Parallelogram{{0, 0, 0}, {0, 2, 0}, {2, 0, 0}, {0.1f, 0, 0.25f}, -1, StickMode::none, all_sides};
}

TEST_F(EditorTest, KeyBAlignsOnceOnThe121stFrameOfAHold) {
    game.mode = Mode::edit;
    game.editStruct = leaningSlab();
    input.hold(KEY_B);
    // The count is 0 on the frame of the press, so 120 frames bring it to 119 and nothing has
    // happened yet.
    for (int f = 0; f < 120; ++f) stepOk();
    EXPECT_EQ(std::get<Parallelogram>(*game.editStruct).side3.x, 0.1f);
    stepOk();  // the 121st frame: the count reaches 120
    EXPECT_EQ(std::get<Parallelogram>(*game.editStruct).side3.x, 0.0f);
    // Held longer it does nothing more.
    std::get<Parallelogram>(*game.editStruct).side3.x = 0.1f;
    // The lean has been put back by hand, so a second alignment within the same hold would show up
    // here.
    for (int f = 0; f < 200; ++f) stepOk();
    EXPECT_EQ(std::get<Parallelogram>(*game.editStruct).side3.x, 0.1f);
    // Released and held again, it aligns 120 frames later.
    input.release(KEY_B);
    // A frame with the key up ends the hold; the count then starts from zero again.
    stepOk();
    input.hold(KEY_B);
    for (int f = 0; f < 120; ++f) stepOk();
    EXPECT_EQ(std::get<Parallelogram>(*game.editStruct).side3.x, 0.1f);
    stepOk();
    EXPECT_EQ(std::get<Parallelogram>(*game.editStruct).side3.x, 0.0f);
}

TEST_F(EditorTest, AnotherRepeatingKeyHeldWithBKeepsTheAlignmentAway) {
    game.mode = Mode::edit;
    game.editStruct = leaningSlab();
    input.hold(KEY_B);
    input.hold(KEY_PERIOD);
    // Far more than the 121 frames that B needs alone, but the other key keeps interrupting its
    // count. The check asks for some lean rather than exactly 0.1, as the period key may change
    // the side itself.
    for (int f = 0; f < 300; ++f) stepOk();
    EXPECT_EQ(std::get<Parallelogram>(*game.editStruct).side3.x > 0.0f, true);
}

TEST_F(EditorTest, LeftClickOnTheHeldObjectChangesNothing) {
    game.mode = Mode::edit;
    game.editStruct = Wall{{1, 1}, {1, 1}, 4.0f, 0.25f};
    // The crosshair is on the object already in hand, so there is nothing to pick up and no reason
    // to commit; even the pick is left in place.
    pick(PickTarget::Tag::editStruct, 0);
    clickLeft();
    EXPECT_TRUE(game.editStruct.has_value());
    EXPECT_EQ(game.walls.size(), 22u);
    EXPECT_TRUE(frame.pick_target.has_value());
}

TEST_F(EditorTest, LeftClickOnAnotherObjectCommitsTheHeldOneFirst) {
    game.mode = Mode::edit;
    const Wall held{{1, 1}, {1, 1}, 4.0f, 0.25f};
    game.editStruct = held;
    pick(PickTarget::Tag::wall, 0);
    clickLeft();
    // The commit made it the last wall, which the swap then moved into slot 0.
    ASSERT_EQ(game.walls.size(), 22u);
    // The order shows in this slot. Had wall 0 been taken before the commit, the built-in wall 21
    // would be here and the held wall would be last.
    EXPECT_TRUE(sameWall(game.walls[0], held));
    EXPECT_TRUE(sameWall(std::get<Wall>(*game.editStruct), builtin_walls[0]));
    EXPECT_FALSE(frame.pick_hit.has_value());
}

TEST_F(EditorTest, EditModeCommitKeysAndRightButton) {
    game.mode = Mode::edit;
    const int commits[] = {KEY_ENTER, KEY_KP_ENTER};
    for (int key : commits) {
        game.editStruct = Wall{{1, 1}, {1, 1}, 4.0f, 0.25f};
        input.hold(key);
        stepOk();
        // Releasing the key before the next round leaves one commit key down at a time.
        input.release(key);
        EXPECT_FALSE(game.editStruct.has_value());
    }
    game.editStruct = Wall{{1, 1}, {1, 1}, 4.0f, 0.25f};
    input.holdButton(MOUSE_BUTTON_RIGHT);
    stepOk();
    EXPECT_FALSE(game.editStruct.has_value());
    // Three commits, by two keys and the right button, on top of the 22 built-in walls.
    EXPECT_EQ(game.walls.size(), 25u);
}

TEST_F(EditorTest, MiddleButtonTogglesTheFaceOfAHeldParallelogramUnderTheCrosshair) {
    game.mode = Mode::edit;
    game.editStruct = Parallelogram{{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 0, 1}, -1, StickMode::none, all_sides};
    // The normal says which face is meant. side3 points along +Z, so an upward normal names
    // side3_pos.
    pick(PickTarget::Tag::editStruct, 0, {0.0f, 0.0f, 1.0f});
    input.holdButton(MOUSE_BUTTON_MIDDLE);
    stepOk();
    // A toggle clears that face's bit and leaves the other faces as they were.
    EXPECT_EQ(std::get<Parallelogram>(*game.editStruct).sides,
              all_sides & ~static_cast<uint8_t>(ParallelogramSide::side3_pos));
    stepOk();  // still held: no second press
    input.releaseButton(MOUSE_BUTTON_MIDDLE);
    // Shows the editor the button up, so the next press toggles the face back on.
    stepOk();
    input.holdButton(MOUSE_BUTTON_MIDDLE);
    stepOk();
    EXPECT_EQ(std::get<Parallelogram>(*game.editStruct).sides, all_sides);
}

TEST_F(EditorTest, AfterATurnInTheSameFrameOnlyANormalThatStillNamesAFaceToggles) {
    game.mode = Mode::edit;
    game.editStruct = Parallelogram{{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 0, 1}, -1, StickMode::none, all_sides};
    // The pick saw the +X face; Q turns the box about Z before the toggle runs.
    pick(PickTarget::Tag::editStruct, 0, {1.0f, 0.0f, 0.0f});
    input.hold(KEY_Q);
    input.holdButton(MOUSE_BUTTON_MIDDLE);
    // The normal was taken before the turn, and no face of the turned box points exactly along +X,
    // so nothing is toggled. Reordering the two steps would change this result.
    stepOk();
    EXPECT_EQ(std::get<Parallelogram>(*game.editStruct).sides, all_sides);
    // The top face's normal survives a turn about Z and still names that face.
    input.releaseAll();
    // Gives a frame with nothing down, so both the key and the button count as new presses below.
    // The box keeps its earlier turn.
    stepOk();
    pick(PickTarget::Tag::editStruct, 0, {0.0f, 0.0f, 1.0f});
    input.hold(KEY_Q);
    input.holdButton(MOUSE_BUTTON_MIDDLE);
    stepOk();
    EXPECT_EQ(std::get<Parallelogram>(*game.editStruct).sides,
              all_sides & ~static_cast<uint8_t>(ParallelogramSide::side3_pos));
}

TEST_F(EditorTest, MiddleButtonOnALevelObjectOrAHeldWallChangesNothing) {
    game.mode = Mode::edit;
    const Parallelogram held{{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 0, 1}, -1, StickMode::none, all_sides};
    game.editStruct = held;
    // The target is a level object although a parallelogram is held. Neither of the two may
    // change, as the toggle is meant for the object in hand.
    pick(PickTarget::Tag::parallelo, 4, {0.0f, 0.0f, 1.0f});
    input.holdButton(MOUSE_BUTTON_MIDDLE);
    stepOk();
    EXPECT_TRUE(sameParallelogram(std::get<Parallelogram>(*game.editStruct), held));
    EXPECT_TRUE(sameParallelogram(game.parallelograms[4], builtin_parallelograms[4]));

    input.releaseButton(MOUSE_BUTTON_MIDDLE);
    stepOk();
    // A wall has no faces to toggle, so a pick on the held object must be ignored when it is not a
    // parallelogram.
    game.editStruct = Wall{{1, 1}, {1, 1}, 4.0f, 0.25f};
    pick(PickTarget::Tag::editStruct, 0, {0.0f, 0.0f, 1.0f});
    input.holdButton(MOUSE_BUTTON_MIDDLE);
    stepOk();
    EXPECT_TRUE(sameWall(std::get<Wall>(*game.editStruct), Wall{{1, 1}, {1, 1}, 4.0f, 0.25f}));
}

TEST_F(EditorTest, EditKeysActInTheirOrderOnAHeldParallelogram) {
    game.mode = Mode::edit;
    Parallelogram p{{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 0, 1}, -1, StickMode::none, all_sides};
    game.editStruct = p;
    input.hold(KEY_COMMA);
    stepOk();
    input.release(KEY_COMMA);
    // The comma key shortens side3 by 0.01 on its first frame, from 1 to 0.99.
    EXPECT_FLOAT_EQ(vec3Length(std::get<Parallelogram>(*game.editStruct).side3), 0.99f);
    input.hold(KEY_Q);
    stepOk();
    input.release(KEY_Q);
    EXPECT_NE(std::get<Parallelogram>(*game.editStruct).side1.x, 0.0f);  // turned about Z
    // The key that acted last is the one remembered for repeating.
    EXPECT_EQ(game.repeat_key, KEY_Q);
}

TEST_F(EditorTest, RayModeHasNoEditorStep) {
    // Buttons and keys that would commit, build or move in the other modes are pressed together
    // here, to show that this mode passes them by and leaves the repeat state empty.
    game.mode = Mode::ray;
    game.editStruct = Wall{{1, 1}, {1, 1}, 4.0f, 0.25f};
    frame.grid_point = GridPoint{3, 3};
    input.holdButton(MOUSE_BUTTON_LEFT);
    input.hold(KEY_ENTER);
    input.hold(KEY_UP);
    stepOk();
    EXPECT_TRUE(sameWall(std::get<Wall>(*game.editStruct), Wall{{1, 1}, {1, 1}, 4.0f, 0.25f}));
    EXPECT_FALSE(game.repeat_key.has_value());
}

}  // namespace
