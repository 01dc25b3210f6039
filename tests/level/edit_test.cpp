/*
 * Checks the operations that resize, move, thicken, rotate and realign level objects. Most tests
 * copy a fixture into a LevelObject variant, run an operation that changes it in place, take the
 * concrete type back out with std::get and compare it with a hand-built expected value. The
 * expectSame helpers compare field by field without tolerance, so they also catch changes to
 * fields an operation should leave alone; results that carry rounding get explicit tolerances. The
 * fixtures are constants or are built anew on each call, so no test depends on another having run.
 */
#include "level/edit.h"

#include <gtest/gtest.h>

#include <cmath>

#include "level/objects.h"
#include "level/physics_fixtures.h"
#include "level/vec.h"

namespace {

// (side1 x side2) . side3, negative for a box whose faces all point outward.
float handedness(const Parallelogram& p) { return Vector3DotProduct(vec3Cross(p.side1, p.side2), p.side3); }

// Streams both cells into the message, because a failed EXPECT_TRUE alone would report just that
// the result was false.
void expectSameCell(GridPoint a, GridPoint b) {
    EXPECT_TRUE(gridPointEql(a, b)) << a.x << "," << a.y << " vs " << b.x << "," << b.y;
}

void expectSameWall(const Wall& a, const Wall& b) {
    expectSameCell(a.start, b.start);
    expectSameCell(a.end, b.end);
    EXPECT_EQ(a.height, b.height);
    EXPECT_EQ(a.thickness, b.thickness);
}

void expectSamePlatform(const Platform& a, const Platform& b) {
    expectSameCell(a.corner_a, b.corner_a);
    expectSameCell(a.corner_b, b.corner_b);
    EXPECT_EQ(a.z, b.z);
    EXPECT_EQ(a.thickness, b.thickness);
}

void expectSameParallelogram(const Parallelogram& a, const Parallelogram& b) {
    EXPECT_VEC_EQ(a.origin, b.origin);
    EXPECT_VEC_EQ(a.side1, b.side1);
    EXPECT_VEC_EQ(a.side2, b.side2);
    EXPECT_VEC_EQ(a.side3, b.side3);
    EXPECT_EQ(a.model_index, b.model_index);
    EXPECT_EQ(a.stick_mode, b.stick_mode);
    EXPECT_EQ(a.sides, b.sides);
}

// The index check must come first and must be an ASSERT: it leaves this helper when the kinds
// differ, so the std::get calls below cannot throw std::bad_variant_access. It ends the helper,
// not the calling test.
void expectSameObject(const LevelObject& a, const LevelObject& b) {
    ASSERT_EQ(a.index(), b.index());
    if (const Wall* w = std::get_if<Wall>(&a)) expectSameWall(*w, std::get<Wall>(b));
    if (const Platform* p = std::get_if<Platform>(&a)) expectSamePlatform(*p, std::get<Platform>(b));
    if (const Parallelogram* q = std::get_if<Parallelogram>(&a)) expectSameParallelogram(*q, std::get<Parallelogram>(b));
}

// The two posts differ, and so do the platform corners, so an operation that moved one end and not
// the other would show up as a changed shape.
const Wall two_post_wall = newWall({2, 3}, {6, 3}, 4.0f);
const Platform one_platform = newPlatform({1, 1}, {4, 2}, 1.0f);
// A slab 2 x 2 x 0.25 at (1, 2, 3).
const Parallelogram slab = newParallelogram({1, 2, 3}, {0, 2, 0}, {2, 0, 0}, {0, 0, 0.25f});

// A slanted box, left-handed, carrying a model and a stick mode that nothing here may change.
Parallelogram slantedBox() {
    Parallelogram p = newParallelogram({1, -2, 0.5f}, {0.3f, 2, 0.1f}, {1.5f, -0.2f, 0.05f}, {0.1f, 0.05f, 0.7f});
    p.model_index = 4;
    p.stick_mode = StickMode::on_top;
    // A mix of set and clear bits, so an operation that filled or emptied the mask would be
    // noticed.
    p.sides = 0x2d;
    return p;
}

TEST(BuildSizes, GrowAndShrinkClampAtBothEndsAndTouchOnlyTheirOwnType) {
    struct Case {
        bool grow;
        BuildType type;
        float before;
        float after;
    };
    // The rows fix step and range per type. Walls step by 0.2 within 0.2 to 15, so 14.9 gives 15.1
    // and is cut to 15, and 0.3 gives 0.1 and is raised to 0.2. Platforms use the same step but go
    // down to 0. Parallelograms step by 0.0625 and have no limit at either end, so they can go
    // negative.
    const Case cases[] = {
        {true, BuildType::wall, 4.0f, 4.2f},
        {true, BuildType::wall, 14.9f, 15.0f},
        {true, BuildType::wall, 15.0f, 15.0f},
        {false, BuildType::wall, 0.3f, 0.2f},
        {false, BuildType::wall, 0.2f, 0.2f},
        {true, BuildType::platform, 0.475f, 0.675f},
        {true, BuildType::platform, 14.9f, 15.0f},
        {true, BuildType::platform, 15.0f, 15.0f},
        {false, BuildType::platform, 0.1f, 0.0f},
        {false, BuildType::platform, 0.0f, 0.0f},
        {true, BuildType::parallelogram, 0.0f, 0.0625f},
        {true, BuildType::parallelogram, 100.0f, 100.0625f},
        {false, BuildType::parallelogram, 0.0f, -0.0625f},
        {false, BuildType::parallelogram, -3.0f, -3.0625f},
    };
    for (const Case& c : cases) {
        float sizes[3] = {7.0f, 7.0f, 7.0f};  // wall_height, platform_z, parallelogram_z
        // The enum value doubles as the array index, so BuildType must number its kinds in the
        // order wall, platform, parallelogram.
        const int own = static_cast<int>(c.type);
        sizes[own] = c.before;
        if (c.grow) {
            growBuildSize(sizes[0], sizes[1], sizes[2], c.type);
        } else {
            shrinkBuildSize(sizes[0], sizes[1], sizes[2], c.type);
        }
        for (int i = 0; i < 3; ++i) {
            // The type's own size gets a tolerance because steps such as 0.2 have no exact binary
            // form. The other two must still be exactly 7, a value inside both clamped ranges, so
            // a stray step could not be hidden by a clamp.
            if (i == own) {
                EXPECT_NEAR(sizes[i], c.after, 1e-6f) << "type " << own << " from " << c.before;
            } else {
                EXPECT_EQ(sizes[i], 7.0f) << "type " << own << " changed size " << i;
            }
        }
    }
}

TEST(BuildSizes, ApplyCopiesTheSizeOfTheObjectsOwnKind) {
    LevelObject wall = two_post_wall;
    // The 9.0 arguments are decoys: if the size of another kind were applied, the result would be
    // 9 or close to it.
    applyBuildSizes(wall, 2.5f, 9.0f, 9.0f);
    EXPECT_EQ(std::get<Wall>(wall).height, 2.5f);

    // platform_z is the underside: the slab centre lies half the thickness above it.
    LevelObject fresh = newPlatform({0, 0}, {0, 0}, 5.0f);
    applyBuildSizes(fresh, 9.0f, 0.475f, 9.0f);
    // Written as a sum so that the expectation rounds as a float addition too. The 0.125 is half
    // of the 0.25 thickness a new platform has.
    EXPECT_EQ(std::get<Platform>(fresh).z, 0.475f + 0.125f);
    Platform thick = one_platform;
    // A thickness other than the default shows that the offset follows the object's own value: 1.0
    // + 0.5 / 2 = 1.25.
    thick.thickness = 0.5f;
    LevelObject thick_object = thick;
    applyBuildSizes(thick_object, 9.0f, 1.0f, 9.0f);
    EXPECT_EQ(std::get<Platform>(thick_object).z, 1.25f);
    EXPECT_EQ(std::get<Platform>(thick_object).thickness, 0.5f);

    LevelObject box = slab;
    applyBuildSizes(box, 9.0f, 9.0f, -0.5f);
    Parallelogram expected = slab;
    // For a parallelogram the size becomes the origin's z directly, with no half-thickness offset
    // and no floor at zero; x and y stay.
    expected.origin = Vector3{1, 2, -0.5f};
    expectSameParallelogram(std::get<Parallelogram>(box), expected);
}

TEST(EditGrowShrink, ClampWallsAndPlatformsAndMoveParallelogramsFreely) {
    struct Case {
        void (*op)(LevelObject&);
        float before;
        float wall_after;
        float platform_after;
    };
    // A start below the minimum is pulled up even by a shrink: a wall of height 0.1 ends at 0.2.
    // For platforms the limits apply to the stored z itself, whatever the thickness, so 0.1 ends
    // at 0.
    const Case cases[] = {
        {editGrow, 14.9f, 15.0f, 15.0f}, {editGrow, 15.0f, 15.0f, 15.0f}, {editGrow, 1.0f, 1.2f, 1.2f},
        {editShrink, 0.3f, 0.2f, 0.1f},  {editShrink, 0.2f, 0.2f, 0.0f},  {editShrink, 0.1f, 0.2f, 0.0f},
        {editShrink, 0.0f, 0.2f, 0.0f},
    };
    for (const Case& c : cases) {
        Wall w = two_post_wall;
        w.height = c.before;
        LevelObject wall = w;
        c.op(wall);
        EXPECT_NEAR(std::get<Wall>(wall).height, c.wall_after, 1e-6f) << c.before;

        Platform p = one_platform;
        p.z = c.before;
        LevelObject platform = p;
        c.op(platform);
        EXPECT_NEAR(std::get<Platform>(platform).z, c.platform_after, 1e-6f) << c.before;
    }

    // Parallelograms go below the floor too, and only the origin's z moves.
    LevelObject box = slab;
    // 80 steps of 0.0625 are 5, taking z from 3 to -2. The step is a power of two, so no rounding
    // builds up and the comparisons below can be exact.
    for (int i = 0; i < 80; ++i) editShrink(box);
    // The extra parentheses keep the preprocessor from splitting the braced vector into several
    // macro arguments at its commas.
    EXPECT_VEC_EQ(std::get<Parallelogram>(box).origin, (Vector3{1, 2, -2}));
    editGrow(box);
    EXPECT_VEC_EQ(std::get<Parallelogram>(box).origin, (Vector3{1, 2, -1.9375f}));
    EXPECT_VEC_EQ(std::get<Parallelogram>(box).side3, slab.side3);
}

TEST(EditMoves, NameFloorDirectionsForAllThreeKinds) {
    struct Case {
        void (*op)(LevelObject&);
        GridPoint cells;
        Vector3 offset;
    };
    // Up is +x, down is -x, left is +y and right is -y. Walls and platforms move by a whole grid
    // cell, while a parallelogram moves by 0.0625 along the same axis.
    const Case cases[] = {
        {editMoveUp, {1, 0}, {0.0625f, 0, 0}},
        {editMoveDown, {-1, 0}, {-0.0625f, 0, 0}},
        {editMoveRight, {0, -1}, {0, -0.0625f, 0}},
        {editMoveLeft, {0, 1}, {0, 0.0625f, 0}},
    };
    for (const Case& c : cases) {
        LevelObject wall = two_post_wall;
        c.op(wall);
        Wall moved_wall = two_post_wall;
        // Both ends take the same offset, so length and direction are kept.
        moved_wall.start = {two_post_wall.start.x + c.cells.x, two_post_wall.start.y + c.cells.y};
        moved_wall.end = {two_post_wall.end.x + c.cells.x, two_post_wall.end.y + c.cells.y};
        expectSameWall(std::get<Wall>(wall), moved_wall);

        LevelObject platform = one_platform;
        c.op(platform);
        Platform moved_platform = one_platform;
        moved_platform.corner_a = {one_platform.corner_a.x + c.cells.x, one_platform.corner_a.y + c.cells.y};
        moved_platform.corner_b = {one_platform.corner_b.x + c.cells.x, one_platform.corner_b.y + c.cells.y};
        expectSamePlatform(std::get<Platform>(platform), moved_platform);

        LevelObject box = slantedBox();
        c.op(box);
        Parallelogram moved_box = slantedBox();
        // Only the origin moves; the sides are edge vectors relative to it, so changing them would
        // deform the box.
        moved_box.origin = vec3Add(moved_box.origin, c.offset);
        expectSameParallelogram(std::get<Parallelogram>(box), moved_box);
    }
}

TEST(EditMoves, ASinglePostStaysASinglePost) {
    LevelObject post = newWall({3, 4}, {3, 4}, 2.0f);
    // Right takes (3, 4) to (3, 3), then up takes it to (4, 3). Start and end must move together,
    // or the post would turn into a wall segment.
    editMoveRight(post);
    editMoveUp(post);
    const Wall& w = std::get<Wall>(post);
    EXPECT_TRUE(gridPointEql(w.start, w.end));
    EXPECT_TRUE(gridPointEql(w.start, GridPoint{4, 3}));
}

TEST(EditThickness, ThinnerClampsAtOneHundredthAndThickerHasNoLimit) {
    struct Case {
        float before;
        float thinner;
    };
    // The step is 0.01 and so is the minimum: 0.015 would become 0.005 and is held at 0.01, and
    // 0.004, already too thin, is raised to 0.01.
    const Case cases[] = {{0.25f, 0.24f}, {0.015f, 0.01f}, {0.01f, 0.01f}, {0.004f, 0.01f}};
    for (const Case& c : cases) {
        Wall w = two_post_wall;
        w.thickness = c.before;
        LevelObject wall = w;
        editThinner(wall);
        EXPECT_NEAR(std::get<Wall>(wall).thickness, c.thinner, 1e-6f) << c.before;
        Platform p = one_platform;
        p.thickness = c.before;
        LevelObject platform = p;
        editThinner(platform);
        EXPECT_NEAR(std::get<Platform>(platform).thickness, c.thinner, 1e-6f) << c.before;
        // Since z is the middle of the slab, thinning it draws both faces in and leaves z alone.
        EXPECT_EQ(std::get<Platform>(platform).z, one_platform.z);
    }

    LevelObject wall = two_post_wall;
    LevelObject platform = one_platform;
    LevelObject box = slab;
    // 3000 steps of 0.01 add 30 to the initial 0.25. The wide tolerance below absorbs the rounding
    // of that many additions.
    for (int i = 0; i < 3000; ++i) {
        editThicker(wall);
        editThicker(platform);
        editThicker(box);
    }
    EXPECT_NEAR(std::get<Wall>(wall).thickness, 30.25f, 0.01f);
    EXPECT_NEAR(std::get<Platform>(platform).thickness, 30.25f, 0.01f);
    EXPECT_VEC_NEAR(std::get<Parallelogram>(box).side3, (Vector3{0, 0, 30.25f}), 0.01f);
}

TEST(EditThickness, ParallelogramsChangeOnlySide3AndKeepItsDirection) {
    Parallelogram p = slantedBox();
    const Vector3 direction = vec3Normalize(p.side3);
    // Starts below the minimum on a slanted side, so the clamp has to lengthen the vector to 0.01
    // along its own direction rather than set a z value.
    p.side3 = vec3Scale(direction, 0.004f);
    LevelObject box = p;
    editThinner(box);
    const Parallelogram& thin = std::get<Parallelogram>(box);
    EXPECT_NEAR(vec3Length(thin.side3), 0.01f, 1e-7f);
    EXPECT_VEC_NEAR(vec3Normalize(thin.side3), direction, 1e-6f);
    Parallelogram expected = p;
    // The new side3 was already checked with tolerances above, so it is copied in here and the
    // exact comparison covers the remaining fields.
    expected.side3 = thin.side3;
    expectSameParallelogram(thin, expected);  // origin, side1, side2 and the rest stay

    LevelObject slanted = slantedBox();
    const float length = vec3Length(slantedBox().side3);
    editThicker(slanted);
    EXPECT_NEAR(vec3Length(std::get<Parallelogram>(slanted).side3), length + 0.01f, 1e-6f);
    // One step thicker and two thinner leave the length a net 0.01 below its start.
    editThinner(slanted);
    editThinner(slanted);
    EXPECT_NEAR(vec3Length(std::get<Parallelogram>(slanted).side3), length - 0.01f, 1e-6f);
    EXPECT_VEC_NEAR(vec3Normalize(std::get<Parallelogram>(slanted).side3), vec3Normalize(slantedBox().side3), 1e-6f);
    // The origin stays put, so the box thickens away from that corner and its centre shifts,
    // unlike a platform.
    EXPECT_VEC_EQ(std::get<Parallelogram>(slanted).origin, slantedBox().origin);
}

// A side3 of no length has no direction: both thickness keys leave it rather than make NaN.
TEST(EditThickness, AZeroSide3StaysFinite) {
    Parallelogram p = slab;
    p.side3 = vec3Zero();
    LevelObject box = p;
    editThinner(box);
    expectSameParallelogram(std::get<Parallelogram>(box), p);
    editThicker(box);
    EXPECT_TRUE(vecFinite(std::get<Parallelogram>(box).side3));
}

using EditOp = void (*)(LevelObject&);
const EditOp rotations[] = {editRotateZPos, editRotateZNeg, editRotateXNeg,
                            editRotateXPos, editRotateYNeg, editRotateYPos};

TEST(EditRotate, TurnsAboutTheCentreAndKeepsTheSidesLeftHandedOverAFullTurn) {
    for (EditOp op : rotations) {
        const Parallelogram start = slantedBox();
        const Vector3 centre = parallelogramCenter(start.origin, start.side1, start.side2, start.side3);
        LevelObject box = start;
        // Checking after each one-degree step matters: a turn about the wrong point would also
        // come back to its start after 360 steps, so the final comparison alone would miss it. The
        // ASSERTs stop at the first bad step instead of repeating the failure.
        for (int step = 0; step < 360; ++step) {
            op(box);
            const Parallelogram& p = std::get<Parallelogram>(box);
            ASSERT_LT(handedness(p), 0.0f) << "step " << step;
            ASSERT_TRUE(vecNear(parallelogramCenter(p.origin, p.side1, p.side2, p.side3), centre, 1e-4f))
                << "step " << step;
        }
        // Back at the start only up to the rounding of 360 turns.
        const Parallelogram& p = std::get<Parallelogram>(box);
        EXPECT_VEC_NEAR(p.origin, start.origin, 1e-3f);
        EXPECT_VEC_NEAR(p.side1, start.side1, 1e-3f);
        EXPECT_VEC_NEAR(p.side2, start.side2, 1e-3f);
        EXPECT_VEC_NEAR(p.side3, start.side3, 1e-3f);
        EXPECT_EQ(p.sides, start.sides);
        EXPECT_EQ(p.model_index, start.model_index);
        EXPECT_EQ(p.stick_mode, start.stick_mode);
    }
}

TEST(EditRotate, TurnsOneDegreeCounterClockwiseSeenFromThePositiveAxis) {
    // side1 along +Y, side2 along +X, side3 along +Z.
    const Parallelogram cube = newParallelogram({0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 0, 1});
    // One degree in radians, giving s of about 0.01745 and c of about 0.99985. A turn the wrong
    // way would be off by 2s, about 0.035, far more than the tolerance used below.
    const float s = std::sin(0.017453292f);
    const float c = std::cos(0.017453292f);
    struct Case {
        EditOp op;
        Vector3 side1, side2, side3;
    };
    // The side along the turning axis stays as it is. For the Z turn, side2 = (1, 0, 0) becomes
    // (c, s, 0) and side1 = (0, 1, 0) becomes (-s, c, 0); the opposite operation flips the sign of
    // s.
    const Case cases[] = {
        {editRotateZPos, {-s, c, 0}, {c, s, 0}, {0, 0, 1}},  // X towards Y
        {editRotateZNeg, {s, c, 0}, {c, -s, 0}, {0, 0, 1}},
        {editRotateXPos, {0, c, s}, {1, 0, 0}, {0, -s, c}},  // Y towards Z
        {editRotateXNeg, {0, c, -s}, {1, 0, 0}, {0, s, c}},
        {editRotateYPos, {0, 1, 0}, {c, 0, -s}, {s, 0, c}},  // Z towards X
        {editRotateYNeg, {0, 1, 0}, {c, 0, s}, {-s, 0, c}},
    };
    for (const Case& k : cases) {
        LevelObject box = cube;
        k.op(box);
        const Parallelogram& p = std::get<Parallelogram>(box);
        EXPECT_VEC_NEAR(p.side1, k.side1, 1e-6f);
        EXPECT_VEC_NEAR(p.side2, k.side2, 1e-6f);
        EXPECT_VEC_NEAR(p.side3, k.side3, 1e-6f);
    }
}

TEST(EditParallelogramOnly, RotateToggleAndAlignLeaveWallsAndPlatformsAlone) {
    const EditOp others[] = {editRotateZPos, editRotateZNeg, editRotateXNeg, editRotateXPos,
                             editRotateYNeg, editRotateYPos, editAlignVertical,
                             [](LevelObject& o) { editToggleSide(o, Vector3{0, 0, 1}); }};
    for (EditOp op : others) {
        LevelObject wall = two_post_wall;
        op(wall);
        // Comparing as variants also checks that the object has kept its kind.
        expectSameObject(wall, two_post_wall);
        LevelObject platform = one_platform;
        op(platform);
        expectSameObject(platform, one_platform);
    }
}

TEST(EditToggleSide, FlipsOnlyTheFaceWithThisNormalAndTwiceRestores) {
    // Slab normals: side2_pos faces +X (side1 x side3 = (0,2,0) x (0,0,0.25) = (0.5,0,0)).
    LevelObject box = slab;
    editToggleSide(box, Vector3{1, 0, 0});
    // The inverted bit is promoted to int and has its high bits set; the AND with all_sides
    // removes them, leaving every face but this one.
    EXPECT_EQ(std::get<Parallelogram>(box).sides, all_sides & ~static_cast<uint8_t>(ParallelogramSide::side2_pos));
    editToggleSide(box, Vector3{1, 0, 0});
    EXPECT_EQ(std::get<Parallelogram>(box).sides, all_sides);

    Parallelogram cleared = slab;
    // Starting from an empty mask shows that the toggle can also switch a face on, and that it
    // sets that single bit.
    cleared.sides = 0;
    LevelObject from_clear = cleared;
    editToggleSide(from_clear, Vector3{0, 0, -1});
    EXPECT_EQ(std::get<Parallelogram>(from_clear).sides, static_cast<uint8_t>(ParallelogramSide::side3_neg));
}

// A pick normal from before this frame's turn names no face of the turned box: nothing toggles.
TEST(EditToggleSide, ANormalOfNoFaceChangesNothing) {
    LevelObject box = slab;
    const Vector3 top_before_turn{0, 0, 1};
    // One degree about X tilts the top normal from (0, 0, 1) to about (0, -0.017, 1). The matching
    // of normals must be tight enough to tell these two apart.
    editRotateXPos(box);
    // This has to be a copy: a reference into box would compare the object with itself after the
    // toggle.
    const Parallelogram turned = std::get<Parallelogram>(box);
    editToggleSide(box, top_before_turn);
    expectSameParallelogram(std::get<Parallelogram>(box), turned);
    editToggleSide(box, vec3Zero());
    expectSameParallelogram(std::get<Parallelogram>(box), turned);
}

TEST(EditAlignVertical, StandsTheSlantedThicknessUpright) {
    Parallelogram p = slab;
    // The top and bottom faces are still level, so side3 is the side to stand up. It keeps its z
    // of 0.25 and loses its x, which makes it shorter than the slanted vector was.
    p.side3 = Vector3{0.1f, 0, 0.25f};
    LevelObject box = p;
    editAlignVertical(box);
    Parallelogram expected = p;
    expected.side3 = Vector3{0, 0, 0.25f};
    expectSameParallelogram(std::get<Parallelogram>(box), expected);

    // A side that is already upright must come through exactly unchanged, so repeating the
    // operation does no harm.
    LevelObject upright = slab;
    editAlignVertical(upright);
    expectSameParallelogram(std::get<Parallelogram>(upright), slab);
}

TEST(EditAlignVertical, TiesGoToSide3ThenSide2) {
    // The side1 and side3 faces lean equally: side3 stands up.
    const Parallelogram tie13 = newParallelogram({0, 0, 0}, {0, 1, 1}, {1, 0, 0}, {0, -1, 1});
    ASSERT_LT(handedness(tie13), 0.0f);
    LevelObject box13 = tie13;
    editAlignVertical(box13);
    Parallelogram expected13 = tie13;
    expected13.side3 = Vector3{0, 0, 1};
    expectSameParallelogram(std::get<Parallelogram>(box13), expected13);

    // The side1 and side2 faces lean equally, the side3 faces stand: side2 stands up.
    const Parallelogram tie12 = newParallelogram({0, 0, 0}, {0, 1, 1}, {0, -1, 1}, {-1, 0, 0});
    ASSERT_LT(handedness(tie12), 0.0f);
    LevelObject box12 = tie12;
    editAlignVertical(box12);
    Parallelogram expected12 = tie12;
    expected12.side2 = Vector3{0, 0, 1};
    expectSameParallelogram(std::get<Parallelogram>(box12), expected12);
}

// Strongly skewed boxes where the chosen side would lose its length, or where the
// upright side would turn the box inside out, are left as they are.
TEST(EditAlignVertical, LeavesABoxThatWouldBreak) {
    struct Case {
        const char* what;
        Parallelogram box;
    };
    // The length and the handedness need separate checks, as the second row shows. In the third,
    // side1 x side2 has a z of about -0.257, and an upright side3 of z -0.015 gives a product of
    // about +0.004. In the last, an upright side2 of z -0.993 gives about +0.0009.
    const Case cases[] = {
        // side3 is chosen and has no z.
        {"zero side", newParallelogram({0, 0, 0}, {-0.452f, -0.077f, -0.379f}, {-0.147f, 0.787f, -0.728f},
                                       {-0.961f, 0.593f, 0.0f})},
        // side3 is chosen and would be 0.00005 long; the box would still be left-handed.
        {"near-zero side", newParallelogram({0, 0, 0}, {-0.452f, -0.077f, -0.379f}, {-0.147f, 0.787f, -0.728f},
                                            {-0.961f, 0.593f, 0.00005f})},
        // side3 is chosen; standing it up flips the sign of (side1 x side2) . side3.
        {"inside out", newParallelogram({0, 0, 0}, {0.157f, -0.269f, -0.292f}, {-0.73f, -0.386f, 0.806f},
                                        {0.843f, -0.261f, -0.015f})},
        // The same with side2 chosen.
        {"inside out by side2", newParallelogram({0, 0, 0}, {0.037f, 0.032f, -0.43f}, {0.443f, 0.096f, -0.993f},
                                                 {-0.077f, -0.041f, 0.655f})},
    };
    for (const Case& c : cases) {
        // Each input must be a proper left-handed box to begin with, so that being left alone is
        // due to what the operation would have produced and not to a bad start.
        ASSERT_LT(handedness(c.box), 0.0f) << c.what;
        LevelObject box = c.box;
        editAlignVertical(box);
        expectSameParallelogram(std::get<Parallelogram>(box), c.box);
    }
}

}  // namespace
