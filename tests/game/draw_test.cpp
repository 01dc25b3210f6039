/*
 * Checks the geometry helpers that turn walls, platforms, screens and the build grid into boxes,
 * quads, triangles and strips, and the model transforms and textures set before drawing. Expected
 * values are either corner points worked out by hand or properties such as the sign of a dot
 * product, which hold whatever the exact numbers are. The box tests come first because the wall
 * tests rely on the same rule: the sides must form a left-handed triple for the faces to point
 * outward. No window is opened, and the one real drawing call is given an allocator that fails, so
 * it returns before it draws.
 */
#include "game/draw.h"

#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

#include "base/allocator.h"
#include "game/assets.h"
#include "level/builtin_level.h"
#include "level/vec.h"
#include "raymath.h"

namespace {

bool same(Vector3 a, Vector3 b) { return vec3Eql(a, b); }

// Uses corners 0, 1 and 2 only and is not normalised, so the tests read its sign against a
// direction and not its length. It points towards a viewer who sees those corners
// counter-clockwise.
Vector3 quadNormal(const Quad& q) { return vec3Cross(vec3Sub(q[1], q[0]), vec3Sub(q[2], q[0])); }
// The mean of the four corners lies on the face, so subtracting the box centre from it gives a
// vector that points out through that face.
Vector3 quadCentre(const Quad& q) { return vec3Scale(vec3Add(vec3Add(q[0], q[1]), vec3Add(q[2], q[3])), 0.25f); }

// A corner and the three sides that leave it, handed to boxFaceQuads in this order. Exchanging two
// of the sides keeps the box but flips its handedness.
struct Triple {
    Vector3 o, e1, e2, e3;
};

// Left-handed triples: an axis box in the order walls use, parallelogram 6 (slanted) and a ramp.
const Triple left_handed[] = {
    {{1, 2, 3}, {0, 2, 0}, {3, 0, 0}, {0, 0, 4}},
    {{20.448303f, 2.240422f, 6.4349203f}, {2.5878043f, 7.964446f, 3.14186f}, {0, 0, -0.2616967f},
     {2.139882f, -0.69529176f, 0}},
    {{18.75f, 33, 3.8875f}, {-1.75f, 0, -1.0300766f}, {0, 1.75f, 0}, {0, 0, 0.25f}},
};

TEST(BoxFaces, CornersFollowTheFaceTable) {
    Vector3 o{1, 2, 3}, e1{0, 2, 0}, e2{3, 0, 0}, e3{0, 0, 4};
    // The letters tell which sides were added to o: AB is o + e1 + e2, and ABC is the corner
    // opposite o.
    Vector3 A = vec3Add(o, e1), B = vec3Add(o, e2), C = vec3Add(o, e3);
    Vector3 AB = vec3Add(A, e2), AC = vec3Add(A, e3), BC = vec3Add(B, e3), ABC = vec3Add(AB, e3);
    // Faces come in pairs, the far one first, along e3, then e2, then e1. Here C is (1, 2, 7), so
    // face 0 lies at z = 7 and face 1 at z = 3. Corner order matters as much as the set of
    // corners, since it decides the winding.
    const Quad want[6] = {{BC, ABC, AC, C}, {o, A, AB, B}, {AB, ABC, BC, B},
                          {o, C, AC, A},    {AC, ABC, AB, A}, {o, B, BC, C}};
    std::array<Quad, 6> got = boxFaceQuads(o, e1, e2, e3);
    for (int f = 0; f < 6; ++f)
        for (int c = 0; c < 4; ++c) EXPECT_TRUE(same(got[f][c], want[f][c])) << "face " << f << " corner " << c;
}

TEST(BoxFaces, WindCounterClockwiseSeenFromOutsideForLeftHandedTriples) {
    for (const Triple& t : left_handed) {
        // Guards the table itself. For the first triple e1 x e2 is (0, 0, -6), and its dot product
        // with (0, 0, 4) is -24, which is left-handed.
        ASSERT_LT(Vector3DotProduct(vec3Cross(t.e1, t.e2), t.e3), 0.0f);
        Vector3 centre = parallelogramCenter(t.o, t.e1, t.e2, t.e3);
        for (const Quad& q : boxFaceQuads(t.o, t.e1, t.e2, t.e3)) {
            Vector3 outward = vec3Sub(quadCentre(q), centre);
            EXPECT_GT(Vector3DotProduct(quadNormal(q), outward), 0.0f);
            // The second triangle (p0, p2, p3) winds the same way.
            std::array<Triangle3, 2> tris = quadTriangles(q[0], q[1], q[2], q[3]);
            // quadNormal covers the first triangle only, so the second needs its own normal; a
            // wrong split would make half of a face vanish under backface culling.
            Vector3 n2 = vec3Cross(vec3Sub(tris[1].b, tris[1].a), vec3Sub(tris[1].c, tris[1].a));
            EXPECT_GT(Vector3DotProduct(n2, outward), 0.0f);
        }
    }
}

// Passing e2 before e1 describes the same box, but the triple product turns from -24 to 24 and the
// faces wind the other way. This is why code that builds sides has to mind their order.
TEST(BoxFaces, RightHandedTripleShowsItsInsideOnly) {
    const Triple& t = left_handed[0];
    Vector3 centre = parallelogramCenter(t.o, t.e2, t.e1, t.e3);
    for (const Quad& q : boxFaceQuads(t.o, t.e2, t.e1, t.e3))
        EXPECT_LT(Vector3DotProduct(quadNormal(q), vec3Sub(quadCentre(q), centre)), 0.0f);
}

TEST(BoxEdges, TwelveEdgesInDrawingOrder) {
    Vector3 o{0, 0, 0}, e1{1, 0, 0}, e2{0, 1, 0}, e3{0, 0, 1};
    Vector3 A{1, 0, 0}, B{0, 1, 0}, C{0, 0, 1}, AB{1, 1, 0}, AC{1, 0, 1}, BC{0, 1, 1}, ABC{1, 1, 1};
    // The first three edges leave o, the next six join a corner one side away to one two sides
    // away, and the last three end at ABC. Start and end are compared separately, so a reversed
    // edge fails too.
    const Segment3 want[12] = {{o, A},  {o, B},  {o, C},  {A, AB},  {A, AC},   {B, AB},
                               {B, BC}, {C, AC}, {C, BC}, {AC, ABC}, {AB, ABC}, {BC, ABC}};
    std::array<Segment3, 12> got = boxEdgeSegments(o, e1, e2, e3);
    for (int i = 0; i < 12; ++i) {
        EXPECT_TRUE(same(got[i].start, want[i].start)) << i;
        EXPECT_TRUE(same(got[i].end, want[i].end)) << i;
    }
}

TEST(Quads, CornerQuadAndStripCorners) {
    // Three corners are enough: the fourth is first + third - second, here (0, 0, 0) + (1, 1, 0) -
    // (1, 0, 0) = (0, 1, 0).
    std::array<Triangle3, 2> t = cornerQuadTriangles({0, 0, 0}, {1, 0, 0}, {1, 1, 0});
    EXPECT_TRUE(same(t[0].a, {0, 0, 0}) && same(t[0].b, {1, 0, 0}) && same(t[0].c, {1, 1, 0}));
    EXPECT_TRUE(same(t[1].a, {1, 1, 0}) && same(t[1].b, {0, 1, 0}) && same(t[1].c, {0, 0, 0}));
    // half_width is applied to both sides of the centre line, so this strip is 0.02 wide. The
    // corners come as start - w, start + w, end + w.
    std::array<Vector3, 3> s = stripCorners(Strip{{0, 0, 0}, {0, 5, 0}, {0.01f, 0, 0}});
    EXPECT_TRUE(same(s[0], {-0.01f, 0, 0}));
    EXPECT_TRUE(same(s[1], {0.01f, 0, 0}));
    EXPECT_TRUE(same(s[2], {0.01f, 5, 0}));
    // The fourth corner is q - w.
    EXPECT_TRUE(same(cornerQuadTriangles(s[0], s[1], s[2])[1].b, {-0.01f, 5, 0}));
}

TEST(WallBoxes, SinglePostOrPostPostBody) {
    std::array<Box, 3> boxes;
    // Equal start and end cells mean a single post. Cells are 0.25 units wide, so cell (4, -2) has
    // its corner at (1.0, -0.5).
    Wall post{{4, -2}, {4, -2}, 12.8f, 0.25f};
    ASSERT_EQ(wallDrawBoxes(post, boxes), 1u);
    EXPECT_TRUE(same(boxes[0].origin, {1.0f, -0.5f, 0.0f}));
    EXPECT_TRUE(same(boxes[0].side3, {0, 0, 12.8f}));

    // Different cells give two posts and a body, in that order; the end cell 8 lies at 8 * 0.25 =
    // 2.
    Wall wall{{0, 0}, {0, 8}, 2.0f, 0.25f};
    ASSERT_EQ(wallDrawBoxes(wall, boxes), 3u);
    EXPECT_TRUE(same(boxes[0].origin, {0, 0, 0}));  // post at start
    EXPECT_TRUE(same(boxes[1].origin, {0, 2, 0}));  // post at end
    // Body: from cell centre to cell centre, 0.25 wide round the line x = 0.125.
    EXPECT_TRUE(same(boxes[2].origin, {0.0f, 0.125f, 0.0f}));
    EXPECT_TRUE(same(boxes[2].side1, {0, 2, 0}));
    EXPECT_TRUE(same(boxes[2].side2, {0.25f, 0, 0}));
    // side1 x side2 is (0, 0, -0.5), so with side3 pointing up the triple is left-handed and the
    // body's faces turn outward.
    EXPECT_LT(Vector3DotProduct(vec3Cross(boxes[2].side1, boxes[2].side2), boxes[2].side3), 0.0f);
}

TEST(PlatformBox, SameSlabForEitherCornerOrder) {
    Box a = platformBox(Platform{{33, 40}, {33, 44}, 0.2f, 0.25f});
    Box b = platformBox(Platform{{33, 44}, {33, 40}, 0.2f, 0.25f});
    EXPECT_TRUE(same(a.origin, b.origin) && same(a.side1, b.side1) && same(a.side2, b.side2));
    // A one-cell platform still covers a full cell, as the end cell is included. The height 1.0 is
    // the middle of the slab: 1.0 - 0.25 / 2 gives the origin's 0.875.
    Box one = platformBox(Platform{{2, 3}, {2, 3}, 1.0f, 0.25f});
    EXPECT_TRUE(same(one.origin, {0.5f, 0.75f, 0.875f}));
    EXPECT_TRUE(same(one.side1, {0, 0.25f, 0}));
    EXPECT_TRUE(same(one.side2, {0.25f, 0, 0}));
}

// The four corners a strip's quad covers.
std::array<Vector3, 4> stripQuad(const Strip& s) {
    std::array<Vector3, 3> k = stripCorners(s);
    // Completes the parallelogram by the same rule as cornerQuadTriangles.
    return {k[0], k[1], k[2], vec3Sub(vec3Add(k[0], k[2]), k[1])};
}

TEST(WorldScreen, RingReachesItsInnerAndOuterEdges) {
    // The ring's centre line lies at x = +-1.1 and z = 1.5 +- 1.4, and 0.1 is added on both sides
    // of it. That gives x from 1.0 to 1.2 for strip 0, and z from 0.0 to 0.2 for strip 1.
    std::array<Strip, 4> strips = worldScreenStrips({0, -15, 1.5f}, {1.1f, 0, 0}, {0, 0, 1.4f}, 0.1f);
    struct Extent {
        float x0, x1, z0, z1;
    };
    // Strips 0 and 2 run along v (stopping short of the corners), 1 and 3 along u (reaching past them).
    const Extent want[4] = {{1.0f, 1.2f, 0.2f, 2.8f}, {-1.2f, 1.2f, 0.0f, 0.2f},
                            {-1.2f, -1.0f, 0.2f, 2.8f}, {-1.2f, 1.2f, 2.8f, 3.0f}};
    for (int i = 0; i < 4; ++i) {
        std::array<Vector3, 4> q = stripQuad(strips[i]);
        // Starts from a real corner; starting from zeros would pull 0 into an extent such as 1.0
        // to 1.2.
        Extent got{q[0].x, q[0].x, q[0].z, q[0].z};
        for (const Vector3& p : q) {
            got.x0 = std::min(got.x0, p.x), got.x1 = std::max(got.x1, p.x);
            got.z0 = std::min(got.z0, p.z), got.z1 = std::max(got.z1, p.z);
            EXPECT_EQ(p.y, -15.0f);
        }
        EXPECT_NEAR(got.x0, want[i].x0, 1e-5f) << i;
        EXPECT_NEAR(got.x1, want[i].x1, 1e-5f) << i;
        EXPECT_NEAR(got.z0, want[i].z0, 1e-5f) << i;
        EXPECT_NEAR(got.z1, want[i].z1, 1e-5f) << i;
    }
}

TEST(BuildGrid, GroundAndLinesSpanFortyUnits) {
    // 160 cells of 0.25 make 40 units, centred on the given point, hence -20 to 20.
    std::array<Vector3, 3> g = buildGridGround({0, 0, 0}, 160, 160, 0.25f);
    EXPECT_TRUE(same(g[0], {-20, -20, 0}) && same(g[1], {20, -20, 0}) && same(g[2], {20, 20, 0}));
    // Counter-clockwise seen from above.
    EXPECT_GT(vec3Cross(vec3Sub(g[1], g[0]), vec3Sub(g[2], g[0])).z, 0.0f);

    std::vector<Strip> strips;
    forEachBuildGridStrip({0, 0, 0}, 160, 160, 0.475f, 0.25f, [&](const Strip& s) { strips.push_back(s); });
    // A grid of 160 cells needs 161 lines each way. Strips 0 to 160 run along Y and 161 to 321
    // along X.
    ASSERT_EQ(strips.size(), 322u);
    // The lines are lifted 0.0001 above the given height and the grid marker 0.0002, so the two do
    // not share a plane and flicker.
    const float zl = 0.475f + 0.0001f;
    EXPECT_TRUE(same(strips[0].start, {-20, -20, zl}) && same(strips[0].end, {-20, 20, zl}));
    EXPECT_TRUE(same(strips[160].start, {20, -20, zl}) && same(strips[160].end, {20, 20, zl}));
    EXPECT_TRUE(same(strips[0].half_width, {0.01f, 0, 0}));
    EXPECT_TRUE(same(strips[161].start, {-20, -20, zl}) && same(strips[161].end, {20, -20, zl}));
    EXPECT_TRUE(same(strips[321].start, {-20, 20, zl}) && same(strips[321].end, {20, 20, zl}));
    EXPECT_TRUE(same(strips[161].half_width, {0, 0.01f, 0}));
    // A one-cell grid still has two lines each way.
    int n = 0;
    forEachBuildGridStrip({0, 0, 0}, 1, 1, 0.0f, 0.25f, [&](const Strip&) { ++n; });
    EXPECT_EQ(n, 4);
}

TEST(GridMarker, CoversTheCellAboveTheLines) {
    std::array<Vector3, 3> k = gridMarkerCorners({0, 0}, 0.0f);
    EXPECT_TRUE(same(k[0], {0, 0, 0.0002f}) && same(k[1], {0.25f, 0, 0.0002f}) && same(k[2], {0.25f, 0.25f, 0.0002f}));
    // A negative cell index works the same way: -3 * 0.25 = -0.75 is the corner with the lowest x.
    std::array<Vector3, 3> m = gridMarkerCorners({-3, 5}, 0.475f);
    EXPECT_TRUE(same(m[0], {-0.75f, 1.25f, 0.475f + 0.0002f}));
}

TEST(SecondTurret, StandsOnTheCentreOfItsParallelogramsBase) {
    const Parallelogram& p8 = builtin_parallelograms[8];
    EXPECT_TRUE(same(secondTurretOffset(p8), {-1.375f, -1.25f, 0.0f}));

    Model model{};
    // A zeroed Model has an all-zero transform, which would flatten every point to the origin, so
    // the identity is set first.
    model.transform = MatrixIdentity();
    placeSecondTurret(model, p8);
    // The model's +Y turns onto +Z, scaled by 0.54 about its own origin; the translation is not scaled.
    Vector3 origin = Vector3Transform({0, 0, 0}, model.transform);
    EXPECT_NEAR(origin.x, -1.375f, 1e-6f);
    EXPECT_NEAR(origin.y, -1.25f, 1e-6f);
    EXPECT_NEAR(origin.z, 0.0f, 1e-6f);
    // Less the translation found above, this point is (0, 0, 0.54), which shows the turn and the
    // scale together.
    Vector3 up = Vector3Transform({0, 1, 0}, model.transform);
    EXPECT_NEAR(up.x, -1.375f, 1e-6f);
    EXPECT_NEAR(up.y, -1.25f, 1e-6f);
    EXPECT_NEAR(up.z, 0.54f, 1e-6f);
}

TEST(RotateModel, TurnsModelUpOntoWorldUp) {
    Model model{};
    model.transform = MatrixIdentity();
    // 270 degrees about -X equals 90 degrees about +X, which takes +Y to +Z and +Z to -Y.
    rotateModel(model, {-1, 0, 0}, 270.0f);
    Vector3 y = Vector3Transform({0, 1, 0}, model.transform);
    Vector3 z = Vector3Transform({0, 0, 1}, model.transform);
    EXPECT_NEAR(y.z, 1.0f, 1e-6f);
    EXPECT_NEAR(y.y, 0.0f, 1e-6f);
    EXPECT_NEAR(z.y, -1.0f, 1e-6f);
    EXPECT_NEAR(z.z, 0.0f, 1e-6f);
}

TEST(DiffuseTexture, SkipsModelsWithoutMaps) {
    Model bare{};
    // A zeroed model has no materials array, so the call must return before it reaches for the
    // maps.
    setDiffuseTexture(bare, Texture2D{7, 1, 1, 1, 0});
    EXPECT_EQ(bare.materials, nullptr);
    // The maps live on the stack and the model is not unloaded, so nothing here is freed. Another
    // slot is checked as well, to show that the texture went to the diffuse map alone.
    MaterialMap maps[12] = {};
    Material material{};
    material.maps = maps;
    Model with{};
    with.materials = &material;
    with.materialCount = 1;
    setDiffuseTexture(with, Texture2D{7, 1, 1, 1, 0});
    EXPECT_EQ(maps[MATERIAL_MAP_DIFFUSE].texture.id, 7u);
    EXPECT_EQ(maps[MATERIAL_MAP_CUBEMAP].texture.id, 0u);
}

TEST(WallHitboxes, FailedListPrintsOnceAndDrawsNothing) {
    base::FrameArena arena;
    base::initArena(arena);
    // With page requests failing, the list of hitboxes cannot take its first entry, which leads to
    // the error path before any drawing.
    arena.fail_all_page_requests = true;
    testing::internal::CaptureStderr();
    // Nothing is drawn on failure, so no window is needed here.
    drawWallHitboxes(Wall{{0, 0}, {0, 8}, 2.0f, 0.25f}, 0.0f, 0.25f, ORANGE, base::arenaAllocator(arena));
    std::string err = testing::internal::GetCapturedStderr();
    // The whole captured text is compared, so a message printed twice would fail as well.
    EXPECT_EQ(err, "Couldn't draw hitbox from wall as adding into ArrayList failed!\n");
    base::deinitArena(arena);
}

}  // namespace
