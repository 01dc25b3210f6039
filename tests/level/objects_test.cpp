/*
 * Pins down the level geometry helpers with hand-worked numbers: grid cells to world positions and
 * back, the three object kinds and their moves, the face bits of a parallelogram, and the boxes
 * built from walls, platforms and parallelograms. The tests share no state; they build their own
 * values, call the helper and compare. Vectors are compared exactly, which works well for
 * coordinates in quarters and eighths, since a float holds those without rounding. The boxes use a
 * left-handed edge order, in which side1 x side2 points away from side3, and the face tests depend
 * on it.
 */
#include "level/objects.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

#include "level/physics_fixtures.h"

namespace {

using S = ParallelogramSide;

// ---------------------------------------------------------------------------
// Grid

TEST(GridTest, WorldCornerAndCellCentre) {
    // A cell is 0.25 wide, so index -4 lands at -1 and 8 at 2, while z passes through unchanged.
    // gridToWorld gives the lower corner of the cell; gridCellCenter adds half a cell, 0.125, on x
    // and y.
    EXPECT_VEC_EQ(gridToWorld({-4, 8}, 1.5f), (Vector3{-1, 2, 1.5f}));
    EXPECT_VEC_EQ(gridToWorld({0, 0}, -3), (Vector3{0, 0, -3}));
    EXPECT_VEC_EQ(gridCellCenter({0, 0}, 2), (Vector3{0.125f, 0.125f, 2}));
    EXPECT_VEC_EQ(gridCellCenter({-1, -1}, 0), (Vector3{-0.125f, -0.125f, 0}));
    EXPECT_VEC_EQ(gridCellCenter({100, -414}, 0.5f), (Vector3{25.125f, -103.375f, 0.5f}));
}

TEST(GridTest, SnapFloorsIncludingNegativeCellsAndCellLines) {
    struct Case {
        Vector3 p;
        GridPoint cell;
    };
    // Snapping floors p / 0.25 instead of truncating it, or the cells on both sides of zero would
    // merge: -0.1 gives -0.4 and so cell -1, where truncation would give 0. Just past a line,
    // -0.2501 gives -1.0004 and so cell -2.
    const Case cases[] = {
        {{-0.1f, 0.3f, 7}, {-1, 1}},
        {{0.25f, -0.25f, 0}, {1, -1}},  // on a line: the cell above
        {{0.2499f, 0, 0}, {0, 0}},
        {{0, -0.0f, 0}, {0, 0}},
        {{-0.2501f, -0.5f, 0}, {-2, -2}},
        {{25.125f, -103.375f, 0}, {100, -414}},
    };
    for (const Case& c : cases) {
        GridPoint g = snapToGrid(c.p);
        EXPECT_TRUE(gridPointEql(g, c.cell)) << c.p.x << "," << c.p.y << " -> " << g.x << "," << g.y;
    }
}

TEST(GridTest, SnapOfTheCellCentreRoundTrips) {
    const GridPoint cells[] = {{0, 0}, {-1, -1}, {100, -414}, {-50, 22}, {89, -12}};
    for (GridPoint p : cells) {
        // The centre is half a cell from the nearest line, so rounding cannot tip it into a
        // neighbour, and z must have no influence on the cell.
        for (float z : {0.0f, 2.0f, -7.5f}) EXPECT_TRUE(gridPointEql(snapToGrid(gridCellCenter(p, z)), p));
    }
}

// Far outside any build plane: the cell saturates at the i32 ends instead of overflowing.
TEST(GridTest, SnapSaturatesOutsideTheI32Range) {
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        Vector3 p;
        GridPoint cell;
    };
    // Floats just under 2^31 are 128 apart, so 536870880 / 0.25 = 2147483520 is the largest one
    // that still fits an i32. On the negative side -536870912 / 0.25 is INT32_MIN itself.
    const Case cases[] = {
        {{1e12f, -1e12f, 0}, {INT32_MAX, INT32_MIN}},
        {{inf, -inf, 0}, {INT32_MAX, INT32_MIN}},
        {{536870880.0f, -536870912.0f, 0}, {2147483520, INT32_MIN}},  // still inside: exact
    };
    for (const Case& c : cases) {
        GridPoint g = snapToGrid(c.p);
        EXPECT_EQ(g.x, c.cell.x);
        EXPECT_EQ(g.y, c.cell.y);
    }
    // NaN has no cell, so the result is pinned to INT32_MIN. The axes are converted separately,
    // and y still gives 0.
    GridPoint n = snapToGrid({std::numeric_limits<float>::quiet_NaN(), 0, 0});
    EXPECT_EQ(n.x, INT32_MIN);
    EXPECT_EQ(n.y, 0);
}

TEST(GridTest, GridPointEqlComparesBothIndices) {
    EXPECT_TRUE(gridPointEql({3, -4}, {3, -4}));
    // One pair differs only in y and the next only in x, so a comparison that dropped either index
    // would fail.
    EXPECT_FALSE(gridPointEql({3, -4}, {3, 4}));
    EXPECT_FALSE(gridPointEql({3, -4}, {-3, -4}));
}

// ---------------------------------------------------------------------------
// Constructors and moves

TEST(ObjectsTest, ConstructorsGiveTheMadeDefaults) {
    Wall post = newWall({3, 4}, {3, 4}, 2);
    EXPECT_TRUE(gridPointEql(post.start, post.end));
    EXPECT_EQ(post.height, 2.0f);
    EXPECT_EQ(post.thickness, 0.25f);

    Platform p = newPlatform({30, 44}, {24, 40}, 1);
    // The corners are stored in the order given, here the larger one first; platformBox does the
    // sorting.
    EXPECT_TRUE(gridPointEql(p.corner_a, {30, 44}));
    EXPECT_TRUE(gridPointEql(p.corner_b, {24, 40}));
    EXPECT_EQ(p.z, 1.0f);
    EXPECT_EQ(p.thickness, 0.25f);

    Parallelogram q = newParallelogram({1, 2, 3}, {0, 0.25f, 0}, {0.25f, 0, 0}, {0, 0, 0.25f});
    EXPECT_VEC_EQ(q.origin, (Vector3{1, 2, 3}));
    EXPECT_VEC_EQ(q.side1, (Vector3{0, 0.25f, 0}));
    EXPECT_VEC_EQ(q.side2, (Vector3{0.25f, 0, 0}));
    EXPECT_VEC_EQ(q.side3, (Vector3{0, 0, 0.25f}));
    EXPECT_EQ(q.model_index, -1);
    EXPECT_EQ(q.stick_mode, StickMode::none);
    // Six set bits, one per face: a new parallelogram starts with all its faces enabled.
    EXPECT_EQ(q.sides, 0x3f);
}

TEST(ObjectsTest, PlatformCornersInEitherOrderGiveTheSameSlab) {
    Box a = platformBox(newPlatform({30, 44}, {24, 40}, 1));
    Box b = platformBox(newPlatform({24, 40}, {30, 44}, 1));
    EXPECT_VEC_EQ(a.origin, b.origin);
    EXPECT_VEC_EQ(a.side1, b.side1);
    EXPECT_VEC_EQ(a.side2, b.side2);
    EXPECT_VEC_EQ(a.side3, b.side3);
    // Cells x 24..30 and y 40..44.
    EXPECT_VEC_EQ(a.origin, (Vector3{6, 10, 0.875f}));
    // Both corner cells belong to the slab: 40..44 is five cells, 5 * 0.25 = 1.25, and 24..30 is
    // seven, 1.75. The slab is centred on its z, so a thickness of 0.25 around 1 starts at 0.875.
    EXPECT_VEC_EQ(a.side1, (Vector3{0, 1.25f, 0}));
    EXPECT_VEC_EQ(a.side2, (Vector3{1.75f, 0, 0}));
    EXPECT_VEC_EQ(a.side3, (Vector3{0, 0, 0.25f}));
}

TEST(ObjectsTest, MovesShiftOnlyTheirPositions) {
    Wall w = newWall({1, 2}, {5, 2}, 2);
    moveWall(w, {0, -1});
    EXPECT_TRUE(gridPointEql(w.start, {1, 1}));
    EXPECT_TRUE(gridPointEql(w.end, {5, 1}));
    EXPECT_EQ(w.height, 2.0f);

    Platform p = newPlatform({-3, 4}, {2, -6}, 1);
    movePlatform(p, {1, 0});
    EXPECT_TRUE(gridPointEql(p.corner_a, {-2, 4}));
    EXPECT_TRUE(gridPointEql(p.corner_b, {3, -6}));
    EXPECT_EQ(p.z, 1.0f);

    Parallelogram q = newParallelogram({1, 2, 3}, {0, 2, 0}, {2, 0, 0}, {0, 0, 1});
    moveParallelogram(q, {0, 0, 0.01f});
    // The expected value is the float sum 3 + 0.01f and not the literal 3.01f, because the
    // comparison is exact and the two may round differently.
    EXPECT_VEC_EQ(q.origin, (Vector3{1, 2, 3 + 0.01f}));
    EXPECT_VEC_EQ(q.side1, (Vector3{0, 2, 0}));
    EXPECT_VEC_EQ(q.side2, (Vector3{2, 0, 0}));
    EXPECT_VEC_EQ(q.side3, (Vector3{0, 0, 1}));
}

TEST(ObjectsTest, MovesReachTheI32EndsAndStopOnOverflow) {
    // These values leave room for exactly one step of (1, -1), which must reach both ends of the
    // range without stopping.
    Wall w = newWall({INT32_MAX - 1, 0}, {0, INT32_MIN + 1}, 2);
    moveWall(w, {1, -1});
    EXPECT_EQ(w.start.x, INT32_MAX);
    EXPECT_EQ(w.end.y, INT32_MIN);
    // The statement runs in a child process, so w keeps its value here. start.x is already
    // INT32_MAX, and one more step must stop the program instead of wrapping to the negative end.
    EXPECT_DEATH(moveWall(w, {1, 0}), "integer overflow");
    Platform p = newPlatform({0, INT32_MIN}, {0, 0}, 1);
    EXPECT_DEATH(movePlatform(p, {0, -1}), "integer overflow");
}

// ---------------------------------------------------------------------------
// Faces

TEST(FacesTest, SetSideChangesOneBitAndIsIdempotent) {
    Parallelogram p = newParallelogram({}, {0, 2, 0}, {2, 0, 0}, {0, 0, 1});
    setSide(p, S::side1_pos, false);
    // side1_pos is the lowest bit, so clearing it turns 0x3f into 0x3e. Repeating the call must
    // change nothing, which a toggle would get wrong.
    EXPECT_EQ(p.sides, 0x3e);
    setSide(p, S::side1_pos, false);
    EXPECT_EQ(p.sides, 0x3e);
    setSide(p, S::side1_pos, true);
    EXPECT_EQ(p.sides, 0x3f);
    setSide(p, S::side1_pos, true);
    EXPECT_EQ(p.sides, 0x3f);
    setSide(p, S::side3_neg, false);
    EXPECT_EQ(p.sides, 0x1f);
    // Starting from the empty set shows that enabling a face sets its own bit and no other.
    p.sides = 0;
    setSide(p, S::side2_pos, true);
    EXPECT_EQ(p.sides, 0x04);
}

TEST(FacesTest, HasSideReadsTheEnabledSet) {
    Parallelogram p = newParallelogram({}, {0, 2, 0}, {2, 0, 0}, {0, 0, 1});
    // Only the bit of side1_pos is clear, so the other five faces must read as enabled.
    p.sides = 0x3e;
    const S all[] = {S::side1_pos, S::side1_neg, S::side2_pos, S::side2_neg, S::side3_pos, S::side3_neg};
    for (S s : all) EXPECT_EQ(hasSide(p, s), s != S::side1_pos) << sideName(s);
}

TEST(FacesTest, SideNames) {
    EXPECT_EQ(sideName(S::side1_pos), "side1_pos");
    EXPECT_EQ(sideName(S::side1_neg), "side1_neg");
    EXPECT_EQ(sideName(S::side2_pos), "side2_pos");
    EXPECT_EQ(sideName(S::side2_neg), "side2_neg");
    EXPECT_EQ(sideName(S::side3_pos), "side3_pos");
    EXPECT_EQ(sideName(S::side3_neg), "side3_neg");
    // 3 has two bits set, so it cannot stand for a single face.
    EXPECT_DEATH(sideName(static_cast<S>(3)), "names no face");
}

TEST(FacesTest, SideOfNormalFindsAllSixFaces) {
    // side2 points down the y axis, so its positive face looks towards -y. The names follow the
    // side vectors, not the world axes.
    const Vector3 s1{2, 0, 0}, s2{0, -2.5f, 0}, s3{0, 0, 0.25f};
    struct Case {
        Vector3 normal;
        S side;
    };
    const Case cases[] = {{{0, 0, 1}, S::side3_pos},  {{0, 0, -1}, S::side3_neg}, {{1, 0, 0}, S::side1_pos},
                          {{-1, 0, 0}, S::side1_neg}, {{0, -1, 0}, S::side2_pos}, {{0, 1, 0}, S::side2_neg}};
    for (const Case& c : cases) {
        auto side = sideOfNormal(s1, s2, s3, c.normal);
        ASSERT_TRUE(side.has_value());
        EXPECT_EQ(*side, c.side) << sideName(c.side);
    }
}

// The outward normals of the face table, formed by their cross products, name their own faces.
TEST(FacesTest, SideOfNormalOnASlantedBoxMatchesTheFaceTable) {
    // These sides are left-handed too: side1 x side2 has a negative z while side3 points up. That
    // is why s3 x s2, and not s2 x s3, points out along +side1.
    const Vector3 s1{1.7411525f, -1.5480543f, 0.9066043f}, s2{-1.4005212f, -1.3937463f, 0.30986702f},
                  s3{0, 0, 0.22974005f};
    struct Case {
        Vector3 normal;
        S side;
    };
    const Case cases[] = {
        {vec3Cross(s3, s2), S::side1_pos}, {vec3Cross(s2, s3), S::side1_neg}, {vec3Cross(s1, s3), S::side2_pos},
        {vec3Cross(s3, s1), S::side2_neg}, {vec3Cross(s2, s1), S::side3_pos}, {vec3Cross(s1, s2), S::side3_neg},
    };
    for (const Case& c : cases) {
        // The tolerance applies to the plain dot product, so a normal left at its full length
        // would magnify the rounding error of the cross product.
        auto side = sideOfNormal(s1, s2, s3, vec3Normalize(c.normal));
        ASSERT_TRUE(side.has_value()) << sideName(c.side);
        EXPECT_EQ(*side, c.side);
    }
}

TEST(FacesTest, SideOfNormalOfNoFaceIsAbsent) {
    const Vector3 s1{2, 0, 0}, s2{0, -2.5f, 0}, s3{0, 0, 0.25f};
    // A face normal is perpendicular to exactly two sides. The three normals here are
    // perpendicular to one, none and all of them.
    EXPECT_FALSE(sideOfNormal(s1, s2, s3, vec3Normalize({1, 1, 0})).has_value());  // an edge direction
    EXPECT_FALSE(sideOfNormal(s1, s2, s3, vec3Normalize({1, 1, 1})).has_value());  // perpendicular to none
    EXPECT_FALSE(sideOfNormal(s1, s2, s3, vec3Zero()).has_value());                // perpendicular to all three
    // A flat box: side3 zero, the normal (0, 0, 1) is perpendicular to all three sides.
    EXPECT_FALSE(sideOfNormal(s1, s2, vec3Zero(), {0, 0, 1}).has_value());
}

TEST(FacesTest, SideOfNormalToleranceIsOnThePlainDotProduct) {
    // The tolerance is not scaled by the side lengths: a tilt that keeps the dot with a long side
    // above 0.0001 makes the normal no face normal.
    const Vector3 s1{2, 0, 0}, s2{0, -2.5f, 0}, s3{0, 0, 0.25f};
    // side1 is 2 long, so a tilt of 0.00004 gives a dot product of 0.00008, within the tolerance,
    // and 0.00006 gives 0.00012, beyond it.
    EXPECT_EQ(sideOfNormal(s1, s2, s3, {0.00004f, 0, 1}), S::side3_pos);
    EXPECT_FALSE(sideOfNormal(s1, s2, s3, {0.00006f, 0, 1}).has_value());
}

TEST(ObjectsTest, ParallelogramCenter) {
    // The centre is the origin plus half of each side, so a side pointing down y pulls it
    // negative: -2.5 / 2 = -1.25.
    EXPECT_VEC_EQ(parallelogramCenter({0, 0, 0}, {2, 0, 0}, {0, -2.5f, 0}, {0, 0, 0.25f}),
                  (Vector3{1, -1.25f, 0.125f}));
    EXPECT_VEC_EQ(parallelogramCenter({1, 1, 1}, {0, 2, 0}, {2, 0, 0}, {0, 0, 1}), (Vector3{2, 2, 1.5f}));
}

TEST(ObjectsTest, DeinitLevelObjectLeavesEveryKindAlone) {
    // The order of this array matches the indices checked below, so an object that changed its
    // kind would show.
    LevelObject objects[] = {newWall({0, 0}, {1, 0}, 2), newPlatform({0, 0}, {1, 1}, 1),
                             newParallelogram({}, {0, 1, 0}, {1, 0, 0}, {0, 0, 1})};
    for (LevelObject& o : objects) deinitLevelObject(o);
    EXPECT_EQ(objects[0].index(), level_object_wall);
    EXPECT_EQ(objects[1].index(), level_object_platform);
    EXPECT_EQ(objects[2].index(), level_object_parallelogram);
}

// ---------------------------------------------------------------------------
// Shared solids

TEST(SolidsTest, WallPostAndBodyBoxes) {
    Vector3 a = gridCellCenter({0, 0}, 0), b = gridCellCenter({4, 0}, 0);
    // The post is a square column around the cell centre: 0.125 less half the thickness, 0.125,
    // puts its corner at 0.
    Box post = wallPostBox(a, 0.25f, 2);
    EXPECT_VEC_EQ(post.origin, (Vector3{0, 0, 0}));
    EXPECT_VEC_EQ(post.side1, (Vector3{0, 0.25f, 0}));
    EXPECT_VEC_EQ(post.side2, (Vector3{0.25f, 0, 0}));
    EXPECT_VEC_EQ(post.side3, (Vector3{0, 0, 2}));
    Box body = wallBodyBox(a, b, 0.25f, 2);
    // The body runs from centre to centre, 4 * 0.25 = 1 long, so its ends lie in the middle of the
    // end posts. Its origin is half a thickness to the +y side, and side2 leads back across the
    // wall.
    EXPECT_VEC_EQ(body.origin, (Vector3{0.125f, 0.25f, 0}));
    EXPECT_VEC_EQ(body.side1, (Vector3{1, 0, 0}));
    EXPECT_VEC_EQ(body.side2, (Vector3{0, -0.25f, 0}));
    EXPECT_VEC_EQ(body.side3, (Vector3{0, 0, 2}));
    // The triple product must be negative for both boxes; a positive one would mean a right-handed
    // edge order and turn the face normals inwards.
    for (const Box& x : {post, body}) EXPECT_LT(Vector3DotProduct(vec3Cross(x.side1, x.side2), x.side3), 0.0f);
}

TEST(SolidsTest, ParallelogramBoxIsTheParallelogramItself) {
    Parallelogram p = newParallelogram({1, 2, 3}, {0, 2, 0}, {2, 0, 0}, {0, 0, 1});
    Box b = parallelogramBox(p);
    EXPECT_VEC_EQ(b.origin, p.origin);
    EXPECT_VEC_EQ(b.side1, p.side1);
    EXPECT_VEC_EQ(b.side2, p.side2);
    EXPECT_VEC_EQ(b.side3, p.side3);
}

}  // namespace
