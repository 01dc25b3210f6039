/*
 * Pins down the built-in level's tables of walls, platforms and parallelograms, and the functions
 * that copy them into lists. The first tests read the constant rows directly: counts, sample rows,
 * exact float bits and the geometric properties of the rows. The LoadTest cases then copy the
 * tables through a counting allocator that can be told to fail, and its leak check closes each
 * case. The last test turns the rows into hitboxes and checks their orientation. An edit to the
 * level's data will usually need a matching edit here.
 */
#include "level/builtin_level.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>

#include "base/allocator.h"
#include "level/hitbox.h"
#include "level/objects.h"
#include "level/physics_fixtures.h"
#include "support/level_equal.h"

namespace {

// Exposes a float's bit pattern, so that a failure shows which of two neighbouring values was
// stored.
uint32_t bits(float f) { return std::bit_cast<uint32_t>(f); }

TEST(BuiltinLevelTest, RowCounts) {
    EXPECT_EQ(builtin_walls.size(), 22u);
    EXPECT_EQ(builtin_platforms.size(), 27u);
    EXPECT_EQ(builtin_parallelograms.size(), 9u);
}

// Samples the first and last row of each table but the parallelograms, where rows 1, 7 and 8 stand
// in, so a row inserted or dropped shows up as a shift as well as in the counts.
TEST(BuiltinLevelTest, SampleRowsFieldForField) {
    EXPECT_TRUE(sameWall(builtin_walls[0], Wall{{-50, 0}, {-50, 22}, 2.0f, 0.25f}));
    EXPECT_TRUE(sameWall(builtin_walls[8], Wall{{-52, 97}, {-52, 96}, 2.0f, 0.25f}));
    EXPECT_TRUE(sameWall(builtin_walls[18], Wall{{83, 37}, {89, -4}, 11.599993f, 0.25f}));
    EXPECT_TRUE(sameWall(builtin_walls[21], Wall{{89, -12}, {89, -12}, 6.5999975f, 0.25f}));
    EXPECT_TRUE(samePlatform(builtin_platforms[0], Platform{{24, -414}, {30, -406}, 0.2f, 0.25f}));
    EXPECT_TRUE(samePlatform(builtin_platforms[13], Platform{{33, 44}, {33, 40}, 0.20000003f, 0.25f}));
    EXPECT_TRUE(samePlatform(builtin_platforms[26], Platform{{71, 29}, {69, 30}, 11.199994f, 0.25f}));
    EXPECT_TRUE(sameParallelogram(builtin_parallelograms[1],
                                  Parallelogram{{18.75f, 33, 3.8875f}, {-1.75f, 0, -1.0300766f}, {0, 1.75f, 0},
                                                {0, 0, 0.25f}, -1, StickMode::none, 0x3e}));
    EXPECT_TRUE(sameParallelogram(
        builtin_parallelograms[7],
        Parallelogram{{21.713568f, 2.805739f, 10.342364f}, {0.31313956f, -2.16192f, 0.5390272f},
                      {-0.99026823f, -0.13503951f, 0.033669144f}, {0, 0.060480356f, 0.24257402f}, -1,
                      StickMode::none, 0x3f}));
    EXPECT_TRUE(sameParallelogram(builtin_parallelograms[8],
                                  Parallelogram{{-5.25f, 1.5f, 0}, {0, -2.5f, 0}, {-2.75f, 0, 0}, {0, 0, 5.570032f},
                                                -1, StickMode::none, 0x3f}));
}

// The values are the f32s next to the round decimals, not the round decimals themselves.
TEST(BuiltinLevelTest, ValuesAreTheExactF32sNotTheirRoundNeighbours) {
    // 2.6f has the bits 0x40266666, so the stored height is one step below it. Rounding the
    // table's literals to fewer digits would change such values.
    EXPECT_EQ(bits(builtin_walls[16].height), 0x40266665u);
    EXPECT_NE(builtin_walls[16].height, 2.6f);
    EXPECT_EQ(bits(builtin_parallelograms[0].origin.z), 0x40af32dcu);
    EXPECT_NE(builtin_parallelograms[0].origin.z, 5.474958f);
    EXPECT_NE(builtin_platforms[9].z, 2.8f);
    EXPECT_NE(builtin_platforms[12].z, 0.4f);
}

TEST(BuiltinLevelTest, EveryRowIsMadeThickness025AndEveryParallelogramUnmodelledAndUnstuck) {
    for (const Wall& w : builtin_walls) EXPECT_EQ(w.thickness, 0.25f);
    for (const Platform& p : builtin_platforms) EXPECT_EQ(p.thickness, 0.25f);
    for (size_t i = 0; i < builtin_parallelograms.size(); i++) {
        const Parallelogram& p = builtin_parallelograms[i];
        EXPECT_EQ(p.model_index, -1) << i;
        EXPECT_EQ(p.stick_mode, StickMode::none) << i;
        // 0x3f sets all six low bits; row 1 alone has the lowest one clear.
        EXPECT_EQ(p.sides, i == 1 ? 0x3e : 0x3f) << i;
    }
}

// Left-handed means that side1 x side2 points away from side3. For row 8 the cross product has z
// -6.875, and times side3's 5.570032 that is about -38.3. A zero side would make the product 0 and
// leave the box without an orientation.
TEST(BuiltinLevelTest, EveryParallelogramIsLeftHandedWithNoNearZeroSide) {
    for (size_t i = 0; i < builtin_parallelograms.size(); i++) {
        const Parallelogram& p = builtin_parallelograms[i];
        EXPECT_LT(Vector3DotProduct(vec3Cross(p.side1, p.side2), p.side3), 0.0f) << i;
        EXPECT_FALSE(isNearZero(vec3Length(p.side1))) << i;
        EXPECT_FALSE(isNearZero(vec3Length(p.side2))) << i;
        EXPECT_FALSE(isNearZero(vec3Length(p.side3))) << i;
    }
}

// A wall whose two grid points are equal has no direction to run in, so code that divides by a
// wall's length has to expect rows 20 and 21.
TEST(BuiltinLevelTest, OnlyWalls20And21AreSinglePosts) {
    for (size_t i = 0; i < builtin_walls.size(); i++) {
        EXPECT_EQ(gridPointEql(builtin_walls[i].start, builtin_walls[i].end), i == 20 || i == 21) << i;
    }
}

// Row 13 stores its corners with y descending, 44 before 40, so the box must come from the smaller
// and larger coordinate and not from the order of the corners.
TEST(BuiltinLevelTest, Platform13CoversTheSameCellsAsWithItsCornersSwapped) {
    Platform swapped = builtin_platforms[13];
    std::swap(swapped.corner_a, swapped.corner_b);
    Box a = platformBox(builtin_platforms[13]);
    Box b = platformBox(swapped);
    EXPECT_VEC_EQ(a.origin, b.origin);
    EXPECT_VEC_EQ(a.side1, b.side1);
    EXPECT_VEC_EQ(a.side2, b.side2);
    // Cell column x 33, cells y 40..44.
    EXPECT_VEC_EQ(a.origin, (Vector3{8.25f, 10.0f, a.origin.z}));
    // Both end cells count: 40 to 44 is five cells of 0.25, which makes 1.25, and the single
    // column is 0.25 wide. The origin is the low corner, 33 x 0.25 = 8.25 and 40 x 0.25 = 10.
    EXPECT_VEC_EQ(a.side1, (Vector3{0, 1.25f, 0}));
    EXPECT_VEC_EQ(a.side2, (Vector3{0.25f, 0, 0}));
}

// Gives each case a fresh allocator. The lists are locals of the test body and are gone before
// TearDown runs, so whatever is still allocated then is a leak.
struct LoadTest : ::testing::Test {
    base::GeneralPurposeAllocator gpa;
    void SetUp() override { base::initGpa(gpa); }
    void TearDown() override { EXPECT_EQ(base::deinitGpa(gpa), base::LeakCheck::ok); }
};

// Three requests in all and capacities equal to the row counts show that each list is sized once,
// up front, and never grows while it is filled.
TEST_F(LoadTest, ListsGetExactlyTheRowCountsAndTheRowsInOrderWithOneAllocationEach) {
    auto walls = initBuiltinWalls(base::gpaAllocator(gpa));
    auto platforms = initBuiltinPlatforms(base::gpaAllocator(gpa));
    auto parallelograms = initBuiltinParallelograms(base::gpaAllocator(gpa));
    ASSERT_TRUE(walls && platforms && parallelograms);
    EXPECT_EQ(gpa.allocations, 3u);
    EXPECT_EQ(walls->capacity, 22u);
    EXPECT_EQ(platforms->capacity, 27u);
    EXPECT_EQ(parallelograms->capacity, 9u);
    ASSERT_EQ(walls->size(), 22u);
    ASSERT_EQ(platforms->size(), 27u);
    ASSERT_EQ(parallelograms->size(), 9u);
    for (size_t i = 0; i < 22; i++) EXPECT_TRUE(sameWall((*walls)[i], builtin_walls[i])) << i;
    for (size_t i = 0; i < 27; i++) EXPECT_TRUE(samePlatform((*platforms)[i], builtin_platforms[i])) << i;
    for (size_t i = 0; i < 9; i++) EXPECT_TRUE(sameParallelogram((*parallelograms)[i], builtin_parallelograms[i])) << i;
}

TEST_F(LoadTest, FailingToCreateAListReportsOutOfMemoryAndLeaksNothing) {
    for (uint64_t fail = 1; fail <= 3; fail++) {
        // fail_at is compared with a running count that keeps growing over the rounds, so the
        // target is set relative to the current count. Only the list it hits may fail; the other
        // two must still load.
        gpa.fail_at = gpa.allocations + fail;
        auto walls = initBuiltinWalls(base::gpaAllocator(gpa));
        auto platforms = initBuiltinPlatforms(base::gpaAllocator(gpa));
        auto parallelograms = initBuiltinParallelograms(base::gpaAllocator(gpa));
        EXPECT_EQ(walls.has_value(), fail != 1);
        EXPECT_EQ(platforms.has_value(), fail != 2);
        EXPECT_EQ(parallelograms.has_value(), fail != 3);
    }
}

TEST_F(LoadTest, FillingAListWithRoomNeedsNoMemory) {
    auto walls = base::List<Wall>::initCapacity(base::gpaAllocator(gpa), builtin_wall_count);
    ASSERT_TRUE(walls);
    // The list took its memory above, so from here the very next request would fail, and the fill
    // can succeed only by staying within the capacity.
    gpa.fail_at = gpa.allocations + 1;
    ASSERT_TRUE(fillBuiltinWalls(*walls));
    EXPECT_EQ(walls->size(), 22u);
}

TEST(BuiltinLevelTest, EveryHitboxOfTheLevelIsLeftHanded) {
    base::GeneralPurposeAllocator gpa;
    base::initGpa(gpa);
    {
        // The inner scope destroys the list before the leak check below, which this test makes
        // itself because it does not use the LoadTest fixture.
        base::List<Hitbox> list(base::gpaAllocator(gpa));
        ASSERT_TRUE(buildLevelHitboxes(list, builtin_walls, builtin_platforms, builtin_parallelograms, 0.0f, 0.25f));
        // The tables have 22 + 27 + 9 = 58 rows, so some rows give more than one hitbox.
        EXPECT_EQ(list.size(), 98u);
        for (size_t i = 0; i < list.size(); i++) {
            const Hitbox& h = list[i];
            EXPECT_LT(Vector3DotProduct(vec3Cross(h.side1, h.side2), h.side3), 0.0f) << i;
        }
    }
    EXPECT_EQ(base::deinitGpa(gpa), base::LeakCheck::ok);
}

}  // namespace
