/*
 * Checks how far a moving level object may go when the player stands in its way, how a player is
 * carried along, and how a list of pending moves is repaired after an object is removed. The sweep
 * tests share one player, a block placed just behind it and a step of 0.1 along x, and vary only
 * the gap and the walls on the other side. Contact is kept 0.005 apart, so the expected distances
 * are gaps less that skin. The repair tests use a leak-checked allocator and compare moves by kind
 * and index alone.
 */
#include "level/moving.h"

#include <gtest/gtest.h>

#include <array>
#include <initializer_list>
#include <optional>
#include <vector>

#include "base/allocator.h"
#include "level/physics_fixtures.h"
#include "level/player.h"
#include "level/vec.h"

namespace {

// The system player at (10, 10): its points run from z 0.26 to 1.46.
Player systemPlayer() { return initPlayer({10.0f, 10.0f, 1.61f}, 1.6f, 0.1f); }

// A block on the -X side of the player whose +X face lies at x = face_x.
Hitbox blockBehind(float face_x) { return axisHitbox({face_x - 2.0f, 9.0f, 0.0f}, {2.0f, 2.0f, 2.0f}, HitboxKind::parallelogram); }

// Most sweep tests use this step, which points from the block straight at the player.
const Vector3 step{0.1f, 0.0f, 0.0f};

TEST(SweepMovingObject, TooShortAStepIsNotMade) {
    // The block already touches the player, so a step that was carried out would show up as a
    // push. Both results being zero shows that a length of 0.00009 is dropped before any sweeping.
    const SweepResult r = sweepMovingObject(blockBehind(9.995f), {0.00009f, 0, 0}, {}, systemPlayer());
    EXPECT_VEC_EQ(r.allowed, vec3Zero());
    EXPECT_VEC_EQ(r.push, vec3Zero());
}

TEST(SweepMovingObject, APlayerOutOfTheWayLetsTheWholeStepThrough) {
    // This block is as close in x as a touching one, with its face at 9.995, but it covers y from
    // 20 to 22 while the player is at 10. The other block is in line but ends its step at 9.6,
    // still 0.4 short.
    const Hitbox off_path = axisHitbox({8.0f, 20.0f, 0.0f}, {1.995f, 2.0f, 2.0f}, HitboxKind::parallelogram);
    for (const Hitbox& h : {blockBehind(9.5f), off_path}) {
        const SweepResult r = sweepMovingObject(h, step, {}, systemPlayer());
        EXPECT_VEC_EQ(r.allowed, step);
        EXPECT_VEC_EQ(r.push, vec3Zero());
    }
}

TEST(SweepMovingObject, PushesATouchingPlayerTheWholeStep) {
    const SweepResult r = sweepMovingObject(blockBehind(9.995f), step, {}, systemPlayer());
    EXPECT_VEC_NEAR(r.allowed, step, 1e-7f);
    EXPECT_VEC_NEAR(r.push, step, 1e-7f);
}

TEST(SweepMovingObject, WaitsAtAPlayerPressedAgainstAWall) {
    // The wall starts 0.005 past the player, which is exactly the skin, so the player cannot give
    // way at all. The block is at the skin on the other side, so it may not move either.
    const std::array<Hitbox, 1> level{axisHitbox({10.005f, 9.0f, 0.0f}, {1.0f, 2.0f, 3.0f})};
    const SweepResult r = sweepMovingObject(blockBehind(9.995f), step, level, systemPlayer());
    EXPECT_VEC_EQ(r.allowed, vec3Zero());
    EXPECT_VEC_EQ(r.push, vec3Zero());
}

TEST(SweepMovingObject, MovesFreelyUpToAPlayerAheadThenPushes) {
    const SweepResult r = sweepMovingObject(blockBehind(9.95f), step, {}, systemPlayer());
    // The gap is 10 - 9.95 = 0.05, less the skin of 0.005. The block covers 0.045 freely and
    // pushes for the remaining 0.055, so allowed is the whole step while push is only the second
    // part.
    const float free = 0.045f;
    EXPECT_VEC_NEAR(r.allowed, vec3Scale({1, 0, 0}, free + (0.1f - free)), 1e-6f);
    EXPECT_VEC_NEAR(r.push, Vector3(0.1f - free, 0, 0), 1e-6f);
    // With a wall 0.02 behind the player, the player yields only that far.
    const std::array<Hitbox, 1> level{axisHitbox({10.025f, 9.0f, 0.0f}, {1.0f, 2.0f, 3.0f})};
    const SweepResult held = sweepMovingObject(blockBehind(9.95f), step, level, systemPlayer());
    EXPECT_VEC_NEAR(held.push, Vector3(0.02f, 0, 0), 1e-6f);
    EXPECT_VEC_NEAR(held.allowed, Vector3(free + 0.02f, 0, 0), 1e-6f);
}

TEST(CarryPlayer, TakesTheStepUnlessTheLevelIsInTheWay) {
    const Player p = systemPlayer();
    EXPECT_VEC_EQ(carryPlayer(p, vec3Zero(), {}), vec3Zero());
    // The same short length that stops a sweep also stops a carry, even with an empty level.
    EXPECT_VEC_EQ(carryPlayer(p, {0.00009f, 0, 0}, {}), vec3Zero());
    const Vector3 up{0.0f, 0.0f, 0.01f};
    EXPECT_VEC_NEAR(carryPlayer(p, up, {}), up, 1e-8f);
    // A ceiling 0.008 above the top point: carried 0.003, up to the skin.
    const std::array<Hitbox, 1> ceiling{axisHitbox({9.0f, 9.0f, 1.468f}, {2.0f, 2.0f, 1.0f})};
    EXPECT_VEC_NEAR(carryPlayer(p, up, ceiling), Vector3(0, 0, 0.003f), 1e-6f);
}

TEST(ContainsIndex, ScansTheList) {
    EXPECT_FALSE(containsIndex({}, 0));
    // The indices are not sorted, so a search that stopped at the first larger value would miss
    // the 0 behind the 4.
    const std::array<uint32_t, 3> indices{4, 0, 7};
    EXPECT_TRUE(containsIndex(indices, 0));
    EXPECT_TRUE(containsIndex(indices, 7));
    EXPECT_FALSE(containsIndex(indices, 5));
}

Move parallelogramMove(uint32_t index) {
    // The braces clear the fields that are not set below. The kind decides which part of delta the
    // helper fills: an offset here, a grid step in platformMove.
    Move m{};
    m.index = index;
    m.kind = HitboxKind::parallelogram;
    m.delta.offset = {0, 0, 0.01f};
    return m;
}

Move platformMove(uint32_t index) {
    Move m{};
    m.index = index;
    m.kind = HitboxKind::platform;
    m.delta.step = {0, -1};
    return m;
}

// A move reduced to what the repair may change. The kind is kept because a platform and a
// parallelogram can both have index 8, and the comparison must tell them apart.
struct Entry {
    HitboxKind kind;
    uint32_t index;
    bool operator==(const Entry&) const = default;
};

std::vector<Entry> entries(const base::List<Move>& moves) {
    std::vector<Entry> out;
    for (const Move& m : moves) out.push_back({m.kind, m.index});
    return out;
}

class FixIndexAfterRemoveTest : public testing::Test {
protected:
    void SetUp() override { base::initGpa(gpa); }
    void TearDown() override { EXPECT_EQ(base::deinitGpa(gpa), base::LeakCheck::ok); }

    base::List<Move> movesOf(std::initializer_list<Move> list) {
        base::List<Move> moves(base::gpaAllocator(gpa));
        // A failed append is reported but does not stop the test, so the list would simply come
        // out shorter.
        for (const Move& m : list) EXPECT_TRUE(moves.append(m).has_value());
        return moves;
    }

    base::GeneralPurposeAllocator gpa;
};

TEST_F(FixIndexAfterRemoveTest, TableWithNineObjects) {
    using P = HitboxKind;
    struct Case {
        std::optional<uint32_t> tracked;
        uint32_t removed;
        std::optional<uint32_t> expected;
        std::vector<Entry> after;
    };
    // Before: parallelogram steps of 0, 2, 8 and 5, and a platform step of 8.
    const Case cases[] = {
        {std::nullopt, 2, std::nullopt, {{P::parallelogram, 0}, {P::parallelogram, 5}, {P::parallelogram, 8}, {P::platform, 8}}},
        {3, 3, std::nullopt, {{P::parallelogram, 0}, {P::parallelogram, 2}, {P::parallelogram, 8}, {P::platform, 8}, {P::parallelogram, 5}}},
        {8, 8, std::nullopt, {{P::parallelogram, 0}, {P::parallelogram, 2}, {P::parallelogram, 5}}},
        {8, 2, 2, {{P::parallelogram, 0}, {P::parallelogram, 5}, {P::parallelogram, 2}, {P::platform, 2}}},
        {5, 2, 5, {{P::parallelogram, 0}, {P::parallelogram, 5}, {P::parallelogram, 8}, {P::platform, 8}}},
    };
    for (const Case& c : cases) {
        base::List<Move> moves = movesOf(
            {parallelogramMove(0), parallelogramMove(2), parallelogramMove(8), platformMove(8), parallelogramMove(5)});
        // The last argument is the number of objects before the removal, so 9 makes 8 the last
        // index.
        EXPECT_EQ(fixIndexAfterRemove(moves, c.removed, c.tracked, 9), c.expected)
            << c.removed << " " << c.tracked.value_or(99);
        EXPECT_EQ(entries(moves), c.after) << c.removed << " " << c.tracked.value_or(99);
    }
}

TEST_F(FixIndexAfterRemoveTest, WithoutARemovedStepOnlyTheRenumberingChanges) {
    base::List<Move> moves = movesOf({parallelogramMove(8), parallelogramMove(1)});
    // No move carries index 4, so nothing is dropped and the order stays. The tracked 8 becomes 4
    // in both the result and the list.
    EXPECT_EQ(fixIndexAfterRemove(moves, 4, 8u, 9), 4u);
    EXPECT_EQ(entries(moves), (std::vector<Entry>{{HitboxKind::parallelogram, 4}, {HitboxKind::parallelogram, 1}}));
}

TEST_F(FixIndexAfterRemoveTest, EveryStepWithTheRemovedIndexGoesButNotTheOneRenumberedIntoItsSlot) {
    // A platform step and a parallelogram step share index 2; the tracked last object 4 takes slot 2.
    base::List<Move> moves = movesOf({platformMove(2), parallelogramMove(2), parallelogramMove(4)});
    // Moves with index 2 have to go before 4 is renumbered to 2. The other way round, the
    // renumbered move would match the removed index and be deleted as well, leaving the list
    // empty.
    EXPECT_EQ(fixIndexAfterRemove(moves, 2, 4u, 5), 2u);
    EXPECT_EQ(entries(moves), (std::vector<Entry>{{HitboxKind::parallelogram, 2}}));
    // Removing the tracked last object itself stops the track.
    base::List<Move> empty = movesOf({});
    // Index 4 is the removed, the tracked and the last one at once. Clearing the track must win
    // over renumbering, which would return 4, the index of an object that is gone.
    EXPECT_EQ(fixIndexAfterRemove(empty, 4, 4u, 5), std::nullopt);
    EXPECT_TRUE(empty.empty());
}

TEST(PrintMoveAddError, PrintsItsLine) {
    // The capture has to start before the call, since it holds only what is written while it is
    // running.
    testing::internal::CaptureStderr();
    printMoveAddError();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[ERROR] Couldn't add move into object_moves list!\n");
}

}  // namespace
