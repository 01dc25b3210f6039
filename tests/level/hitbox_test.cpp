/*
 * Checks with worked numbers how walls, platforms, parallelograms and the ground become hitboxes,
 * and how the few hitboxes near a moving body are then picked out. A hitbox is an origin with
 * three side vectors, grown by a margin, and the tests hold the builders to one left-handed side
 * order. Tests that fill a list run on a fixture with a fresh allocator for each test, whose
 * teardown fails on a leak. Several of them set the allocator's fail_at counter, which makes one
 * chosen allocation fail, and then look at what the list still holds.
 */
#include "level/hitbox.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "base/allocator.h"
#include "level/builtin_level.h"
#include "level/objects.h"
#include "level/physics_fixtures.h"

namespace {

// A general-purpose allocator for one test, leak-checked at the end.
struct GpaFixture : ::testing::Test {
    base::GeneralPurposeAllocator gpa;
    void SetUp() override { base::initGpa(gpa); }
    // TearDown runs after the test body has returned, so lists declared inside a test have already
    // been destroyed by then. A list kept as a fixture member would still hold its block here and
    // would be counted as a leak.
    void TearDown() override { EXPECT_EQ(base::deinitGpa(gpa), base::LeakCheck::ok); }
    base::Allocator allocator() { return base::gpaAllocator(gpa); }
};

// The sign of the triple product (side1 x side2) . side3 gives the handedness. For sides (0, 0.75,
// 0), (0.75, 0, 0), (0, 0, 2.5) the cross product is (0, 0, -0.5625) and the result is about -1.4,
// so the box passes. Swapping two sides flips the sign, and a box with no volume gives 0 and
// fails.
bool leftHanded(const Hitbox& h) { return Vector3DotProduct(vec3Cross(h.side1, h.side2), h.side3) < 0.0f; }

// The sides are compared one by one, so a box that fills the same space with its sides in another
// order or direction fails. Most expected numbers are multiples of 1/8, which a float holds
// exactly, so no tolerance is needed.
void expectBox(const Hitbox& h, Vector3 origin, Vector3 side1, Vector3 side2, Vector3 side3) {
    EXPECT_VEC_EQ(h.origin, origin);
    EXPECT_VEC_EQ(h.side1, side1);
    EXPECT_VEC_EQ(h.side2, side2);
    EXPECT_VEC_EQ(h.side3, side3);
}

// ---------------------------------------------------------------------------
// Walls

using WallHitboxTest = GpaFixture;

TEST_F(WallHitboxTest, TwoPostWallGivesPostBodyPostWithExactNumbers) {
    base::List<Hitbox> list(allocator());
    // The arguments after the wall are the owner, the base height and the margin. Grid cells are
    // 0.25 wide, so cell 0 has its centre at 0.125 and cell 4 at 1.125.
    ASSERT_TRUE(appendWallHitboxes(list, newWall({0, 0}, {4, 0}, 2.0f), 7, 0.0f, 0.25f));
    ASSERT_EQ(list.size(), 3u);
    for (const Hitbox& h : list) {
        EXPECT_EQ(h.owner, 7);
        EXPECT_EQ(h.kind, HitboxKind::wall);
        EXPECT_EQ(h.stick, HitboxStick::none);
        EXPECT_TRUE(leftHanded(h));
    }
    // A post is 0.25 thick and gains the margin on both sides, giving 0.75. Its corner is 0.125 -
    // 0.375 = -0.25, and the height 2 becomes 2.5 because top and bottom move out too.
    expectBox(list[0], {-0.25f, -0.25f, -0.25f}, {0, 0.75f, 0}, {0.75f, 0, 0}, {0, 0, 2.5f});
    // The body runs between the post centres, which are 1.0 apart, plus one margin at each end:
    // 1.5 long, starting at 0.125 - 0.25 = -0.125. It starts on the far y face, 0.125 + 0.375 =
    // 0.5, and side2 points back along -y. With side1 along +x, that direction is what keeps the
    // box left-handed.
    expectBox(list[1], {-0.125f, 0.5f, -0.25f}, {1.5f, 0, 0}, {0, -0.75f, 0}, {0, 0, 2.5f});
    expectBox(list[2], {0.75f, -0.25f, -0.25f}, {0, 0.75f, 0}, {0.75f, 0, 0}, {0, 0, 2.5f});
}

TEST_F(WallHitboxTest, SinglePostGivesOneHitbox) {
    base::List<Hitbox> list(allocator());
    // Start and end share a cell, so there is no direction for a body to run along and a second
    // post would only repeat the first.
    ASSERT_TRUE(appendWallHitboxes(list, newWall({3, 4}, {3, 4}, 2.0f), 5, 0.0f, 0.25f));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].owner, 5);
    // Cell centre (0.875, 1.125) less half the inflated side 0.375.
    expectBox(list[0], {0.5f, 0.75f, -0.25f}, {0, 0.75f, 0}, {0.75f, 0, 0}, {0, 0, 2.5f});
}

TEST_F(WallHitboxTest, PostAloneHasNoOwnerAndStandsOnItsPoint) {
    base::List<Hitbox> list(allocator());
    // The point is used as given, with no snapping to a cell centre: 1.0 - 0.375 = 0.625 in x and
    // 3.0 - 0.25 = 2.75 in z. No wall is passed in, which is why the owner is expected to be -1.
    ASSERT_TRUE(appendWallPostHitbox(list, {1.0f, 2.0f, 3.0f}, 0.25f, 2.0f, 0.25f));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].owner, -1);
    expectBox(list[0], {0.625f, 1.625f, 2.75f}, {0, 0.75f, 0}, {0.75f, 0, 0}, {0, 0, 2.5f});
}

TEST_F(WallHitboxTest, BaseHeightLiftsEveryBoxOfTheWall) {
    base::List<Hitbox> list(allocator());
    ASSERT_TRUE(appendWallHitboxes(list, newWall({0, 0}, {0, 4}, 2.0f), 0, 1.0f, 0.25f));
    ASSERT_EQ(list.size(), 3u);
    // The base height moves the bottom face from -0.25 to 1.0 - 0.25 = 0.75, for the body as well
    // as for both posts.
    for (const Hitbox& h : list) EXPECT_EQ(h.origin.z, 0.75f);
}

TEST_F(WallHitboxTest, MarginZeroGivesTheSharedSolids) {
    Wall wall = newWall({-3, 2}, {5, 7}, 1.5f);
    base::List<Hitbox> list(allocator());
    // With margin 0 the hitboxes have to match the boxes made by wallPostBox and wallBodyBox, in
    // the order post, body, post. This ties the collision shape to the shared geometry, so
    // changing one side alone makes the test fail. The wall is slanted, so the body's sides come
    // from rounded arithmetic and are compared with a tolerance.
    ASSERT_TRUE(appendWallHitboxes(list, wall, 0, 0.0f, 0.0f));
    ASSERT_EQ(list.size(), 3u);
    Vector3 a = gridCellCenter(wall.start, 0.0f);
    Vector3 b = gridCellCenter(wall.end, 0.0f);
    Box boxes[3] = {wallPostBox(a, 0.25f, 1.5f), wallBodyBox(a, b, 0.25f, 1.5f), wallPostBox(b, 0.25f, 1.5f)};
    for (int i = 0; i < 3; i++) {
        EXPECT_VEC_NEAR(list[i].origin, boxes[i].origin, 1e-6f);
        EXPECT_VEC_NEAR(list[i].side1, boxes[i].side1, 1e-6f);
        EXPECT_VEC_NEAR(list[i].side2, boxes[i].side2, 1e-6f);
        EXPECT_VEC_NEAR(list[i].side3, boxes[i].side3, 1e-6f);
    }
}

TEST_F(WallHitboxTest, DiagonalBodyIsLeftHandedInEveryDirection) {
    // Four straight and four slanted directions cover both signs of x and y. A side2 with a fixed
    // direction would be left-handed for some of them and right-handed for the opposite ones.
    const GridPoint ends[] = {{4, 0}, {-4, 0}, {0, 4}, {0, -4}, {3, 5}, {-3, 5}, {3, -5}, {-3, -5}};
    for (GridPoint end : ends) {
        base::List<Hitbox> list(allocator());
        ASSERT_TRUE(appendWallHitboxes(list, newWall({0, 0}, end, 2.0f), 0, 0.0f, 0.25f));
        ASSERT_EQ(list.size(), 3u);
        for (const Hitbox& h : list) EXPECT_TRUE(leftHanded(h)) << end.x << "," << end.y;
        // The body reaches one margin past both post centres and is t + 2m wide.
        Vector3 d = vec3Sub(gridCellCenter(end, 0.0f), gridCellCenter({0, 0}, 0.0f));
        EXPECT_NEAR(vec3Length(list[1].side1), vec3Length(d) + 0.5f, 1e-5f);
        EXPECT_NEAR(vec3Length(list[1].side2), 0.75f, 1e-6f);
    }
}

TEST_F(WallHitboxTest, FailedBodyAppendKeepsTheFirstPostWithItsOwner) {
    // Capacity 1 is reserved up front, so the first post needs no allocation and the body is the
    // first append that has to grow the list.
    auto made = base::List<Hitbox>::initCapacity(allocator(), 1);
    ASSERT_TRUE(made);
    base::List<Hitbox> list = std::move(*made);
    // The count is taken after the reservation, so the very next allocation fails, which is the
    // growth for the body.
    gpa.fail_at = gpa.allocations + 1;
    auto status = appendWallHitboxes(list, newWall({0, 0}, {4, 0}, 2.0f), 9, 0.0f, 0.25f);
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().code, base::ErrorCode::OutOfMemory);
    ASSERT_EQ(list.size(), 1u);
    // The owner has to be on the post already when the body fails. Code that filled in owners only
    // after all three appends would leave this entry without its 9.
    EXPECT_EQ(list[0].owner, 9);
    EXPECT_VEC_EQ(list[0].origin, (Vector3{-0.25f, -0.25f, -0.25f}));
}

// ---------------------------------------------------------------------------
// Platforms

TEST(PlatformHitboxTest, ExactBoxInBothCornerOrdersAndWithMarginZero) {
    struct Case {
        GridPoint a, b;
        float margin;
        Vector3 origin, side1, side2, side3;
    };
    // Both corner cells are included: x cells 0 to 3 span 4 * 0.25 = 1.0 and y cells 0 to 1 span
    // 0.5. The slab is 0.25 thick around height 1.0, so it starts at 0.875, or at 0.625 with the
    // margin. The first three rows name the same rectangle by different corners and must give the
    // same box.
    const Case cases[] = {
        {{0, 0}, {3, 1}, 0.25f, {-0.25f, -0.25f, 0.625f}, {0, 1, 0}, {1.5f, 0, 0}, {0, 0, 0.75f}},
        {{3, 1}, {0, 0}, 0.25f, {-0.25f, -0.25f, 0.625f}, {0, 1, 0}, {1.5f, 0, 0}, {0, 0, 0.75f}},
        {{0, 1}, {3, 0}, 0.25f, {-0.25f, -0.25f, 0.625f}, {0, 1, 0}, {1.5f, 0, 0}, {0, 0, 0.75f}},
        {{0, 0}, {3, 1}, 0.0f, {0, 0, 0.875f}, {0, 0.5f, 0}, {1, 0, 0}, {0, 0, 0.25f}},
    };
    for (const Case& c : cases) {
        Hitbox h = platformHitbox(newPlatform(c.a, c.b, 1.0f), c.margin);
        SCOPED_TRACE(::testing::Message() << "(" << c.a.x << "," << c.a.y << ")-(" << c.b.x << "," << c.b.y
                                          << ") m " << c.margin);
        expectBox(h, c.origin, c.side1, c.side2, c.side3);
        EXPECT_EQ(h.owner, -1);
        EXPECT_EQ(h.kind, HitboxKind::platform);
        EXPECT_EQ(h.stick, HitboxStick::none);
        EXPECT_TRUE(leftHanded(h));
    }
}

TEST(PlatformHitboxTest, MarginZeroIsTheSharedSlab) {
    // Runs over the built-in platforms and compares without a tolerance, so a zero margin may not
    // disturb even the last bit of the slab.
    for (const Platform& p : builtin_platforms) {
        Hitbox h = platformHitbox(p, 0.0f);
        Box slab = platformBox(p);
        EXPECT_VEC_EQ(h.origin, slab.origin);
        EXPECT_VEC_EQ(h.side1, slab.side1);
        EXPECT_VEC_EQ(h.side2, slab.side2);
        EXPECT_VEC_EQ(h.side3, slab.side3);
    }
}

// ---------------------------------------------------------------------------
// Parallelograms

Parallelogram cube2() { return newParallelogram({0, 0, 0}, {0, 2, 0}, {2, 0, 0}, {0, 0, 1}); }

TEST(ParallelogramHitboxTest, EnabledFacesArePushedOutDisabledOnesStay) {
    struct Case {
        uint8_t sides;
        Vector3 origin, side1, side2, side3;
    };
    // Bit 0 of sides stands for the far face of side1 and bit 1 for its near face. With 0x3e the
    // origin still moves to -0.25 but side1 grows by just 0.25, to 2.25, so the far face stays at
    // y = 2. With 0x3d the origin stays at y = 0 and the far face moves out to 2.25 instead.
    const Case cases[] = {
        {0x3f, {-0.25f, -0.25f, -0.25f}, {0, 2.5f, 0}, {2.5f, 0, 0}, {0, 0, 1.5f}},
        {0x3e, {-0.25f, -0.25f, -0.25f}, {0, 2.25f, 0}, {2.5f, 0, 0}, {0, 0, 1.5f}},
        {0x3d, {-0.25f, 0, -0.25f}, {0, 2.25f, 0}, {2.5f, 0, 0}, {0, 0, 1.5f}},
        {0x00, {0, 0, 0}, {0, 2, 0}, {2, 0, 0}, {0, 0, 1}},
        // Only the top face: the box grows upwards alone.
        {0x10, {0, 0, 0}, {0, 2, 0}, {2, 0, 0}, {0, 0, 1.25f}},
    };
    for (const Case& c : cases) {
        Parallelogram p = cube2();
        p.sides = c.sides;
        SCOPED_TRACE(::testing::Message() << "sides " << int(c.sides));
        Hitbox h = parallelogramHitbox(p, 0.25f);
        expectBox(h, c.origin, c.side1, c.side2, c.side3);
        EXPECT_EQ(h.owner, -1);
        EXPECT_EQ(h.kind, HitboxKind::parallelogram);
        EXPECT_TRUE(leftHanded(h));
    }
}

TEST(ParallelogramHitboxTest, StickModeMapsByMeaning) {
    struct Case {
        uint8_t mode;
        HitboxStick stick;
    };
    // The number 3 is cast straight into the enum to show that a value outside the three mapped
    // modes falls back to none.
    const Case cases[] = {{0, HitboxStick::none}, {1, HitboxStick::on_top}, {2, HitboxStick::always}, {3, HitboxStick::none}};
    for (const Case& c : cases) {
        Parallelogram p = cube2();
        p.stick_mode = static_cast<StickMode>(c.mode);
        EXPECT_EQ(parallelogramHitbox(p, 0.25f).stick, c.stick) << int(c.mode);
    }
}

TEST(ParallelogramHitboxTest, SlantedSideGrowsAlongItselfNotAlongTheNormal) {
    // side1 at 45 degrees in x/z; the margin is measured along it.
    Parallelogram p = newParallelogram({0, 0, 0}, {0, 2, 0}, {3, 0, 3}, {0, 0, 1});
    // The input itself must be left-handed, or the later checks would rest on a badly built
    // parallelogram. Here the cross product is (6, 0, -6) and the triple product is -6.
    ASSERT_LT(Vector3DotProduct(vec3Cross(p.side1, p.side2), p.side3), 0.0f);
    Hitbox h = parallelogramHitbox(p, 0.25f);
    float l2 = vec3Length(p.side2);
    EXPECT_NEAR(vec3Length(h.side2), l2 + 0.5f, 1e-5f);
    EXPECT_VEC_NEAR(vec3Normalize(h.side2), vec3Normalize(p.side2), 1e-6f);
    // The slanted vector is side2, about 4.243 long, so k is about 0.0589 and the origin moves
    // back about 0.177 in both x and z. The z coordinate drops a further 0.25 for side3, to about
    // -0.427. Pushing along the face normal would give a different origin.
    float k = 0.25f / l2;
    EXPECT_VEC_NEAR(h.origin, (Vector3{-3 * k, -0.25f, -3 * k - 0.25f}), 1e-6f);
}

// A side that the vertical alignment can shrink to (almost) nothing.
TEST(ParallelogramHitboxTest, NearZeroSideTakesTheFaceNormalAndStaysFinite) {
    struct Case {
        const char* name;
        Parallelogram p;
        int flat;  // which side is degenerate
    };
    // Dividing by the length of a zero side would give NaN, so the builder needs another direction
    // for it. That direction must also keep the handedness: with side3 flat, side1 x side2 is (0,
    // 0, -4), so the thickness has to go along +z.
    const Case cases[] = {
        {"side3 zero", newParallelogram({1, 1, 1}, {0, 2, 0}, {2, 0, 0}, {0, 0, 0}), 3},
        {"side3 tiny", newParallelogram({1, 1, 1}, {0, 2, 0}, {2, 0, 0}, {0, 0, 0.00005f}), 3},
        {"side1 zero", newParallelogram({1, 1, 1}, {0, 0, 0}, {2, 0, 0}, {0, 0, 1}), 1},
        {"side2 zero", newParallelogram({1, 1, 1}, {0, 2, 0}, {0, 0, 0}, {0, 0, 1}), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Hitbox h = parallelogramHitbox(c.p, 0.25f);
        EXPECT_TRUE(vecFinite(h.origin) && vecFinite(h.side1) && vecFinite(h.side2) && vecFinite(h.side3));
        EXPECT_TRUE(leftHanded(h));
        // The flat side becomes a slab two margins thick around the parallelogram's plane.
        const Vector3 sides[3] = {h.side1, h.side2, h.side3};
        // flat counts from 1, hence the - 1. The tolerance of 0.0001 leaves room for the tiny
        // side's own length of 0.00005 on top of the two margins.
        EXPECT_NEAR(vec3Length(sides[c.flat - 1]), 0.5f, 0.0001f);
    }
    // A zero top: a 2.5 by 2.5 plate from z 0.75 to 1.25.
    Hitbox plate = parallelogramHitbox(cases[0].p, 0.25f);
    expectBox(plate, {0.75f, 0.75f, 0.75f}, {0, 2.5f, 0}, {2.5f, 0, 0}, {0, 0, 0.5f});
}

TEST(ParallelogramHitboxTest, AllSidesZeroGivesAFiniteBoxWithoutDividing) {
    // With all three sides zero no face normal exists either, so there is no direction to push
    // along. The origin must come back unmoved and every component must stay finite.
    Hitbox h = parallelogramHitbox(newParallelogram({1, 2, 3}, vec3Zero(), vec3Zero(), vec3Zero()), 0.25f);
    EXPECT_TRUE(vecFinite(h.origin) && vecFinite(h.side1) && vecFinite(h.side2) && vecFinite(h.side3));
    EXPECT_VEC_EQ(h.origin, (Vector3{1, 2, 3}));
}

// ---------------------------------------------------------------------------
// Ground plate

TEST(GroundHitboxTest, PlateCentredUnderTheFeet) {
    // The plate reaches 25 plus the margin from the point in x and y: 10 - 25.25 = -15.25, and 2 *
    // 25.25 = 50.5. In z it goes one margin below and above the ground height 0, so the point's
    // own z of 0.26 does not show in the result.
    Hitbox h = groundHitbox(0.0f, {10.0f, 10.0f, 0.26f}, 25.0f, 0.25f);
    expectBox(h, {-15.25f, -15.25f, -0.25f}, {0, 50.5f, 0}, {50.5f, 0, 0}, {0, 0, 0.5f});
    EXPECT_EQ(h.owner, -1);
    EXPECT_EQ(h.kind, HitboxKind::ground);
    EXPECT_EQ(h.stick, HitboxStick::ground);
    EXPECT_TRUE(leftHanded(h));
}

// ---------------------------------------------------------------------------
// The whole level

using LevelHitboxTest = GpaFixture;

TEST_F(LevelHitboxTest, BuiltinLevelGives98HitboxesThenTheGroundPlateWithTheirOwners) {
    base::List<Hitbox> list(allocator());
    ASSERT_TRUE(buildLevelHitboxes(list, builtin_walls, builtin_platforms, builtin_parallelograms, 0.0f, 0.25f));
    ASSERT_TRUE(appendGroundHitbox(list, 0.0f, {10, 10, 0.26f}, 25.0f, 0.25f));
    ASSERT_EQ(list.size(), 99u);

    std::vector<int32_t> owners;
    std::vector<HitboxKind> kinds;
    for (int32_t w = 0; w < 22; w++) {
        // Walls 20 and 21 give one hitbox like a single-post wall, the other twenty give three: 20
        // * 3 + 2 = 62.
        int n = (w == 20 || w == 21) ? 1 : 3;
        for (int k = 0; k < n; k++) {
            owners.push_back(w);
            kinds.push_back(HitboxKind::wall);
        }
    }
    ASSERT_EQ(owners.size(), 62u);
    // Owner numbers start again at 0 for each kind, so an owner identifies an object only together
    // with the kind. The order walls, platforms, parallelograms, ground fixes the offsets used
    // below: platforms start at 62, parallelograms at 62 + 27 = 89, and the ground plate sits at
    // 98.
    for (int32_t i = 0; i < 27; i++) owners.push_back(i), kinds.push_back(HitboxKind::platform);
    for (int32_t i = 0; i < 9; i++) owners.push_back(i), kinds.push_back(HitboxKind::parallelogram);
    owners.push_back(-1);
    kinds.push_back(HitboxKind::ground);

    for (size_t i = 0; i < list.size(); i++) {
        EXPECT_EQ(list[i].owner, owners[i]) << "hitbox " << i;
        EXPECT_EQ(list[i].kind, kinds[i]) << "hitbox " << i;
        EXPECT_TRUE(leftHanded(list[i])) << "hitbox " << i;
    }
    // Each platform's and parallelogram's hitbox is the one its builder gives, owner aside.
    for (size_t i = 0; i < 27; i++) {
        Hitbox expected = platformHitbox(builtin_platforms[i], 0.25f);
        EXPECT_VEC_EQ(list[62 + i].origin, expected.origin);
    }
    for (size_t i = 0; i < 9; i++) {
        Hitbox expected = parallelogramHitbox(builtin_parallelograms[i], 0.25f);
        EXPECT_VEC_EQ(list[89 + i].origin, expected.origin);
        EXPECT_VEC_EQ(list[89 + i].side1, expected.side1);
    }
}

TEST_F(LevelHitboxTest, RampIsPushedOutOnFiveFacesButNotSide1Pos) {
    const Parallelogram& ramp = builtin_parallelograms[1];
    // Guards the premise of the test: bit 0, the far face of side1, is off in the level data. If
    // that data changes, the test stops here instead of failing on lengths further down.
    ASSERT_EQ(ramp.sides, 0x3e);
    Hitbox h = parallelogramHitbox(ramp, 0.25f);
    float l1 = vec3Length(ramp.side1), l2 = vec3Length(ramp.side2), l3 = vec3Length(ramp.side3);
    EXPECT_NEAR(vec3Length(h.side1), l1 + 0.25f, 1e-5f);
    EXPECT_NEAR(vec3Length(h.side2), l2 + 0.5f, 1e-5f);
    EXPECT_NEAR(vec3Length(h.side3), l3 + 0.5f, 1e-5f);
    // The far end of side1 stays where the ramp's side1_pos face is.
    Vector3 far_h = vec3Add(h.origin, h.side1);
    Vector3 far_p = vec3Add(ramp.origin, ramp.side1);
    // The near end of side1 moves back by 0.25 and side1 grows by the same 0.25, so the two cancel
    // at the far end. What remains is the shift of the origin along side2 and side3.
    Vector3 back = vec3Add(vec3Scale(vec3Normalize(ramp.side2), -0.25f), vec3Scale(vec3Normalize(ramp.side3), -0.25f));
    EXPECT_VEC_NEAR(far_h, vec3Add(far_p, back), 1e-5f);
}

TEST_F(LevelHitboxTest, FailingAppendStopsTheBuildAndKeepsThePartialList) {
    base::List<Hitbox> list(allocator());
    // Capacity 8, then the growth to 16 fails.
    gpa.fail_at = gpa.allocations + 2;
    auto status = buildLevelHitboxes(list, builtin_walls, builtin_platforms, builtin_parallelograms, 0.0f, 0.25f);
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().code, base::ErrorCode::OutOfMemory);
    ASSERT_EQ(list.size(), 8u);
    // Walls 0 and 1 and the first two boxes of wall 2.
    const int32_t owners[8] = {0, 0, 0, 1, 1, 1, 2, 2};
    for (size_t i = 0; i < 8; i++) EXPECT_EQ(list[i].owner, owners[i]);
    // The failure left the allocator usable: the ground plate still goes on.
    ASSERT_TRUE(appendGroundHitbox(list, 0.0f, {0, 0, 0}, 25.0f, 0.25f));
    EXPECT_EQ(list.last().kind, HitboxKind::ground);
}

TEST_F(LevelHitboxTest, EmptyLevelGivesNoHitboxes) {
    base::List<Hitbox> list(allocator());
    ASSERT_TRUE(buildLevelHitboxes(list, {}, {}, {}, 0.0f, 0.25f));
    EXPECT_TRUE(list.empty());
}

// ---------------------------------------------------------------------------
// Narrow phase

TEST(NarrowPhaseTest, CubesHaveHalfSizeMotionLengthPlusSkin) {
    const std::array<Vector3, 4> points = {{{1, 2, 3}, {1, 2, 3.4f}, {1, 2, 3.8f}, {1, 2, 4.2f}}};
    struct Case {
        Vector3 motion;
        float half;
    };
    // Each cube's half size is the length of the motion plus the skin, whatever the direction:
    // (0.3, 0.4, 0) has length 0.5 and gives 0.505. Without motion the skin alone remains, so a
    // resting body still has cubes with some volume.
    const Case cases[] = {{{0.3f, 0.4f, 0}, 0.505f}, {{0, 0, 0}, 0.005f}, {{0, 0, -2}, 2.005f}};
    for (const Case& c : cases) {
        auto boxes = sweepBoxes(points, c.motion, 0.005f);
        for (size_t i = 0; i < 4; i++) {
            EXPECT_VEC_EQ(boxes[i].min, vec3Sub(points[i], Vector3{c.half, c.half, c.half}));
            EXPECT_VEC_EQ(boxes[i].max, vec3Add(points[i], Vector3{c.half, c.half, c.half}));
        }
    }
}

TEST(NarrowPhaseTest, CubeAroundAPoint) {
    BoundingBox b = cubeAround({1, -2, 3}, 0.5f);
    EXPECT_VEC_EQ(b.min, (Vector3{0.5f, -2.5f, 2.5f}));
    EXPECT_VEC_EQ(b.max, (Vector3{1.5f, -1.5f, 3.5f}));
}

TEST(NarrowPhaseTest, BoundsCoverAllEightCornersOfASlantedBox) {
    // A corner is the origin plus some subset of the sides, so on each axis the lowest value adds
    // up the negative components and the highest the positive ones. In y that gives -2 and 0.25 +
    // 1 = 1.25. Looking at the origin and the opposite corner alone would miss these.
    Hitbox h{-1, {0, 0, 0}, {1, -2, 0.5f}, {-3, 0.25f, 0}, {0, 1, -4}, HitboxKind::parallelogram, HitboxStick::none};
    BoundingBox b = hitboxBounds(h);
    EXPECT_VEC_EQ(b.min, (Vector3{-3, -2, -4}));
    EXPECT_VEC_EQ(b.max, (Vector3{1, 1.25f, 0.5f}));
}

TEST(NarrowPhaseTest, TouchingBoundsOverlapAndASeparatedOneDoesNot) {
    const BoundingBox cubes[] = {cubeAround({0, 0, 0}, 0.005f), cubeAround({10, 0, 0}, 0.005f)};
    Hitbox touching = axisHitbox({0.005f, -1, -1}, {1, 2, 2});
    // nextafter gives the next float above 0.005, the smallest gap that can exist there, so this
    // pins the comparison to inclusive with no tolerance.
    Hitbox apart = axisHitbox({std::nextafter(0.005f, 1.0f), -1, -1}, {1, 2, 2});
    // This box ends at x = 9.995, where the second cube begins, so the search has to go on after
    // the first cube misses.
    Hitbox second = axisHitbox({9, -1, -1}, {0.995f, 2, 2});
    EXPECT_TRUE(overlapsAnyBox(cubes, touching));
    EXPECT_FALSE(overlapsAnyBox(cubes, apart));
    EXPECT_TRUE(overlapsAnyBox(cubes, second));
    EXPECT_FALSE(overlapsAnyBox({}, touching));
}

using NarrowListTest = GpaFixture;

// Four body points in a vertical line, 0.4 apart, shared by the narrow list tests below.
const std::array<Vector3, 4> standing = {{{0, 0, 0.25f}, {0, 0, 0.65f}, {0, 0, 1.05f}, {0, 0, 1.45f}}};

TEST_F(NarrowListTest, KeepsNearHitboxesInOrderIncludingTouchingOnes) {
    std::vector<Hitbox> all;
    for (int32_t i = 0; i < 6; i++) {
        // Even ones near the body, odd ones far away; hitbox 4 touches the top cube's upper face exactly.
        Vector3 lo = (i % 2 == 0) ? Vector3{-0.5f, -0.5f, static_cast<float>(i) * 0.1f} : Vector3{50, 50, 0};
        all.push_back(axisHitbox(lo, {1, 1, 0.1f}, HitboxKind::wall, i));
    }
    all[4].origin = Vector3{-0.5f, -0.5f, 1.45f + 0.5f + 0.005f};
    // Makes sure the hitbox really touches the top cube in float arithmetic. If rounding left a
    // gap or an overlap, the test would no longer cover the touching case.
    ASSERT_EQ(hitboxBounds(all[4]).min.z, sweepBoxes(standing, {0, 0, 0.5f}, 0.005f)[3].max.z);

    base::List<Hitbox> narrow(allocator());
    ASSERT_TRUE(selectNarrowHitboxes(standing, {0, 0, 0.5f}, all, narrow));
    ASSERT_EQ(narrow.size(), 3u);
    EXPECT_EQ(narrow[0].owner, 0);
    EXPECT_EQ(narrow[1].owner, 2);
    EXPECT_EQ(narrow[2].owner, 4);
}

TEST_F(NarrowListTest, AllocationFailureMidwayKeepsThePartialListAndReportsOutOfMemory) {
    std::vector<Hitbox> all;
    for (int32_t i = 0; i < 12; i++) all.push_back(axisHitbox({-0.5f, -0.5f, 0}, {1, 1, 1}, HitboxKind::wall, i));
    base::List<Hitbox> narrow(allocator());
    // The first block holds 8; growing it fails.
    gpa.fail_at = gpa.allocations + 2;
    // All twelve boxes overlap the body, so each one is appended, and the ninth append is the one
    // that needs the failing allocation.
    auto status = selectNarrowHitboxes(standing, {0.01f, 0, 0}, all, narrow);
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().code, base::ErrorCode::OutOfMemory);
    ASSERT_EQ(narrow.size(), 8u);
    for (size_t i = 0; i < 8; i++) EXPECT_EQ(narrow[i].owner, static_cast<int32_t>(i));
}

TEST_F(NarrowListTest, StandingInTheBuiltinLevelSelectsTheGroundPlate) {
    base::List<Hitbox> list(allocator());
    ASSERT_TRUE(buildLevelHitboxes(list, builtin_walls, builtin_platforms, builtin_parallelograms, 0.0f, 0.25f));
    // The plate is appended last, and selection keeps the input order, so the plate must come out
    // last as well. Its top lies at 0 + 0.25, exactly at the height of the lowest body point, so
    // it is in reach.
    ASSERT_TRUE(appendGroundHitbox(list, 0.0f, standing[0], 25.0f, 0.25f));
    base::List<Hitbox> narrow(allocator());
    ASSERT_TRUE(selectNarrowHitboxes(standing, {0, 0, -0.1f}, list.span(), narrow));
    ASSERT_FALSE(narrow.empty());
    EXPECT_EQ(narrow.last().kind, HitboxKind::ground);
}

// ---------------------------------------------------------------------------
// Messages

TEST(HitboxMessageTest, PrintsItsExactLines) {
    ::testing::internal::CaptureStderr();
    // Both messages go into one capture, so the test fixes their order as well as their text and
    // line ends.
    printHitboxFillError();
    printNarrowHitboxError();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "[ERROR] Couldn't fill the hitbox list!\n"
              "[ERROR] Failed to add hitbox into narrow hitbox ArrayList!\n");
}

}  // namespace
