/*
 * Tests rays cast at a level: against the horizontal build plane, against walls, platforms and
 * parallelograms, and through the pick functions that keep the nearest hit. Small builders place
 * each object so that its near face lies at an exactly known distance, and the tables compare
 * distances, normals and targets with values worked out by hand. The picks share one running
 * record, a best hit and its target, which is handed from call to call, so the order of the calls
 * settles ties between kinds. Inside one wall the tie rule runs the other way, and the wall tests
 * prove it by telling its parts apart through their normals.
 */
#include "level/pick.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

#include "level/objects.h"
#include "level/physics_fixtures.h"
#include "level/vec.h"

namespace {

// The normal the build plane reports for a hit from either side: a ray coming from below still
// gets +Z, not a normal turned towards it.
const Vector3 up{0, 0, 1};

// A unit direction with the given z, the rest along +X.
Vector3 unitWithZ(float z) { return Vector3{std::sqrt(1.0f - z * z), 0.0f, z}; }

// A hit needs the ray to head towards the plane and to be steep enough. A direction whose z is
// 0.05 in size still misses, while 0.0501 hits, so the limit itself belongs to the misses on both
// sides.
TEST(RayBuildPlane, HitsAndMissesFromAboveAndBelow) {
    struct Case {
        const char* what;
        Ray ray;
        float h;
        bool hit;
        float distance;
        Vector3 point;
    };
    // The expected distance is the height to cover over the direction's z: from z 2 with z -0.6 it
    // is 2 / 0.6 = 3.3333, and y moves 0.8 * 3.3333 = 2.6667. At the flat limit, 1 / 0.0501 =
    // 19.96.
    const Case cases[] = {
        {"down from above", {{0, 0, 2}, {0, 0.8f, -0.6f}}, 0.0f, true, 3.3333333f, {0, 2.6666667f, 0}},
        {"up from above", {{0, 0, 2}, {0, 0.8f, 0.6f}}, 0.0f, false, 0, {}},
        {"up from below", {{0, 0, -2}, {0, 0.8f, 0.6f}}, 0.0f, true, 3.3333333f, {0, 2.6666667f, 0}},
        {"down from below", {{0, 0, -2}, {0, 0.8f, -0.6f}}, 0.0f, false, 0, {}},
        {"parallel", {{0, 0, 2}, {0, 1, 0}}, 0.0f, false, 0, {}},
        {"raised plane", {{1, 1, 4}, {0, 0, -1}}, 2.5f, true, 1.5f, {1, 1, 2.5f}},
        {"flat at 0.05 from above", {{0, 0, 1}, unitWithZ(-0.05f)}, 0.0f, false, 0, {}},
        {"flatter from above", {{0, 0, 1}, unitWithZ(-0.03f)}, 0.0f, false, 0, {}},
        {"just steeper from above", {{0, 0, 1}, unitWithZ(-0.0501f)}, 0.0f, true, 19.96008f, {19.93503f, 0, 0}},
        {"flat at 0.05 from below", {{0, 0, -1}, unitWithZ(0.05f)}, 0.0f, false, 0, {}},
        {"just steeper from below", {{0, 0, -1}, unitWithZ(0.0501f)}, 0.0f, true, 19.96008f, {19.93503f, 0, 0}},
    };
    for (const Case& c : cases) {
        const RayCollision r = rayBuildPlane(c.ray, c.h);
        EXPECT_EQ(r.hit, c.hit) << c.what;
        if (c.hit) {
            EXPECT_NEAR(r.distance, c.distance, 1e-4f) << c.what;
            EXPECT_VEC_NEAR(r.point, c.point, 1e-4f);
            EXPECT_VEC_EQ(r.normal, up);
        } else {
            // The all-zero no-hit value.
            EXPECT_EQ(r.distance, 0.0f) << c.what;
            EXPECT_VEC_EQ(r.point, vec3Zero());
            EXPECT_VEC_EQ(r.normal, vec3Zero());
        }
    }
}

// Being on the plane takes precedence over the direction: a ray pointing away or running parallel
// would miss from anywhere else, yet here it hits at distance 0.
TEST(RayBuildPlane, ARayStartingOnThePlaneHitsAtItsOwnStartWhereverItPoints) {
    // The first two starts lie slightly off the plane at 0, one on each side, within the
    // tolerance. The reported point is the start itself, not the start moved onto the plane.
    const Vector3 starts[] = {{1, 2, 0.00005f}, {1, 2, -0.00009f}, {-3, 4, 7.0f}};
    const Vector3 directions[] = {{0, 0, 1}, {0, 0, -1}, {1, 0, 0}};
    // Paired by index with the starts, so the third start at z 7 is tried against a plane at 7.
    const float heights[] = {0.0f, 0.0f, 7.0f};
    for (int i = 0; i < 3; ++i) {
        for (Vector3 d : directions) {
            const RayCollision r = rayBuildPlane(Ray{starts[i], d}, heights[i]);
            EXPECT_TRUE(r.hit);
            EXPECT_EQ(r.distance, 0.0f);
            EXPECT_VEC_EQ(r.point, starts[i]);
            EXPECT_VEC_EQ(r.normal, up);
        }
    }
    // Just beyond the tolerance the ray is off the plane and pointing away misses.
    EXPECT_FALSE(rayBuildPlane(Ray{{0, 0, 0.0002f}, {0, 0, 1}}, 0.0f).hit);
}

TEST(RayBuildPlaneDeath, AHitNeedsAUnitDirection) {
    // With a direction of length 2 the plane is reached at ray parameter 1 although it is 2 away,
    // so the parameter would no longer be the distance.
    EXPECT_DEATH(rayBuildPlane(Ray{{0, 0, 2}, {0, 0, -2}}, 0.0f), "unit vector");
}

// The objects of the pick tests each present a face at x = cell * 0.25 to a ray
// along +X from x = -1, so a cell gives the distance cell * 0.25 + 1.
const Ray ray_along_x{{-1, 0.125f, 0.5f}, {1, 0, 0}};

// Both ends in one cell make the wall a single post. The post fills its cell, so its near face is
// at x = cell * 0.25, and the ray at y 0.125 meets the middle of it.
Wall postAt(int32_t cell) { return newWall({cell, 0}, {cell, 0}, 2.0f); }
// The height 0.5 is the middle of the slab, which reaches 0.125 above and below it, so the ray at
// z 0.5 strikes the side face and not an edge.
Platform platformAt(int32_t cell) { return newPlatform({cell, 0}, {cell, 0}, 0.5f); }
Parallelogram boxAt(int32_t cell) {
    return newParallelogram({cell * 0.25f, 0, 0}, {0, 0.25f, 0}, {0.25f, 0, 0}, {0, 0, 1});
}

// Guards the premise of the tie cases in the pick tests: they need equal distances across the
// kinds to the last bit. Quarter steps are exact in a float, so 13 * 0.25 + 1 = 4.25 can be
// compared with EXPECT_EQ.
TEST(RayVsObjects, TheFixtureFacesLieAtTheSameDistanceForEveryKind) {
    const float d = 13 * 0.25f + 1;
    EXPECT_EQ(rayVsWall(ray_along_x, postAt(13)).distance, d);
    EXPECT_EQ(rayVsPlatform(ray_along_x, platformAt(13)).distance, d);
    EXPECT_EQ(rayVsParallelogram(ray_along_x, boxAt(13)).distance, d);
    // The same three objects again through the variant, which must reach the matching ray test for
    // the kind it holds.
    for (const LevelObject& o : {LevelObject{postAt(13)}, LevelObject{platformAt(13)}, LevelObject{boxAt(13)}}) {
        const RayCollision r = rayVsLevelObject(o, ray_along_x);
        EXPECT_TRUE(r.hit);
        EXPECT_EQ(r.distance, d);
        EXPECT_VEC_NEAR(r.normal, (Vector3{-1, 0, 0}), 1e-6f);
    }
}

// What one pick pass looks at. The held object is optional and is kept apart from the lists, as it
// is picked last and reported under a tag of its own.
struct PickScene {
    std::vector<Wall> walls;
    std::vector<Platform> platforms;
    std::vector<Parallelogram> parallelograms;
    std::optional<LevelObject> held;
};

// The running record of a pass. Both members start empty and are filled together by a pick that
// finds something nearer.
struct PickResult {
    std::optional<RayCollision> best;
    std::optional<PickTarget> target;
};

// The picks in the frame's order: walls, platforms, parallelograms, then the held object.
PickResult pickAll(const PickScene& scene, Ray ray) {
    PickResult r;
    pickWalls(scene.walls, ray, r.best, r.target);
    pickPlatforms(scene.platforms, ray, r.best, r.target);
    pickParallelograms(scene.parallelograms, ray, r.best, r.target);
    // The pick takes a span, so the single held object is passed as a span of length one that
    // points into the scene. A win by it therefore has index 0.
    if (scene.held) pickEditStruct(std::span<const LevelObject>(&*scene.held, 1), ray, r.best, r.target);
    return r;
}

using Tag = PickTarget::Tag;

// A later object must be strictly nearer to take over the record. Within a list this keeps the
// lower index, and between kinds it keeps the one picked earlier, so reordering the calls in
// pickAll would change the winners of the tie rows.
TEST(Picks, TheNearestObjectWinsAndEqualDistancesKeepTheEarlierOne) {
    struct Case {
        const char* what;
        PickScene scene;
        Tag tag;
        uint32_t index;
        int32_t cell;  // of the face hit
    };
    // The index counts within the winner's own list. In "two walls" the cells 20, 12, 12 give
    // distances 6, 4, 4: the second wall replaces the first, the third only equals it, and index 1
    // stays.
    const Case cases[] = {
        {"nearest wall", {{postAt(20), postAt(12)}, {platformAt(16)}, {boxAt(24), boxAt(14)}, {}}, Tag::wall, 1, 12},
        {"nearest platform", {{postAt(20)}, {platformAt(16), platformAt(10)}, {boxAt(14)}, {}}, Tag::platform, 1, 10},
        {"nearest parallelogram", {{postAt(20)}, {platformAt(16)}, {boxAt(24), boxAt(8)}, {}}, Tag::parallelo, 1, 8},
        {"held wall nearest", {{postAt(20)}, {platformAt(16)}, {boxAt(8)}, LevelObject{postAt(6)}}, Tag::editStruct, 0, 6},
        {"held platform nearest", {{postAt(20)}, {}, {boxAt(8)}, LevelObject{platformAt(7)}}, Tag::editStruct, 0, 7},
        {"held box farther", {{postAt(20)}, {}, {boxAt(8)}, LevelObject{boxAt(9)}}, Tag::parallelo, 0, 8},
        {"two walls", {{postAt(20), postAt(12), postAt(12)}, {}, {}, {}}, Tag::wall, 1, 12},
        {"wall before platform", {{postAt(12)}, {platformAt(12)}, {}, {}}, Tag::wall, 0, 12},
        {"platform before box", {{}, {platformAt(30), platformAt(12)}, {boxAt(12)}, {}}, Tag::platform, 1, 12},
        {"two boxes", {{}, {}, {boxAt(20), boxAt(12), boxAt(12)}, {}}, Tag::parallelo, 1, 12},
        {"box before held", {{}, {}, {boxAt(12)}, LevelObject{boxAt(12)}}, Tag::parallelo, 0, 12},
        {"wall before held", {{postAt(12)}, {}, {}, LevelObject{platformAt(12)}}, Tag::wall, 0, 12},
    };
    for (const Case& c : cases) {
        const PickResult r = pickAll(c.scene, ray_along_x);
        // ASSERT rather than EXPECT, since the checks below dereference both optionals.
        ASSERT_TRUE(r.best.has_value()) << c.what;
        ASSERT_TRUE(r.target.has_value()) << c.what;
        EXPECT_EQ(r.target->tag, c.tag) << c.what;
        EXPECT_EQ(r.target->index, c.index) << c.what;
        EXPECT_TRUE(r.best->hit) << c.what;
        EXPECT_EQ(r.best->distance, c.cell * 0.25f + 1) << c.what;
        // The whole record is taken over: the point and normal of the face hit.
        EXPECT_VEC_NEAR(r.best->point, (Vector3{c.cell * 0.25f, 0.125f, 0.5f}), 1e-6f);
        EXPECT_VEC_NEAR(r.best->normal, (Vector3{-1, 0, 0}), 1e-6f);
    }
}

// Covers both ways a pick can change nothing: no object is hit, or the hits are farther than the
// record already held.
TEST(Picks, NoHitLeavesTheRecordAsItWas) {
    const PickScene scene{{postAt(12)}, {platformAt(16)}, {boxAt(20)}, LevelObject{boxAt(8)}};
    const Ray away{{-1, 0.125f, 0.5f}, {-1, 0, 0}};
    const PickResult none = pickAll(scene, away);
    EXPECT_FALSE(none.best.has_value());
    EXPECT_FALSE(none.target.has_value());
    EXPECT_FALSE(pickAll(PickScene{}, ray_along_x).best.has_value());

    // A record nearer than every object stays, target and all.
    std::optional<RayCollision> best = RayCollision{true, 0.5f, {7, 7, 7}, {0, 1, 0}};
    // Index 9 lies outside the scene's one-element lists, so a target written by any of the picks
    // would show. The nearest object, the box at cell 8, is at distance 3, well behind the
    // record's 0.5.
    std::optional<PickTarget> target = PickTarget{Tag::platform, 9};
    pickWalls(scene.walls, ray_along_x, best, target);
    pickPlatforms(scene.platforms, ray_along_x, best, target);
    pickParallelograms(scene.parallelograms, ray_along_x, best, target);
    pickEditStruct(std::span<const LevelObject>(&*scene.held, 1), ray_along_x, best, target);
    EXPECT_EQ(best->distance, 0.5f);
    EXPECT_VEC_EQ(best->point, (Vector3{7, 7, 7}));
    EXPECT_EQ(target->tag, Tag::platform);
    EXPECT_EQ(target->index, 9u);
}

// A wall from cell (0, 0) to (4, 0) seen from straight above: the post tops and the
// body top lie at one height. raylib's box test reports a slanted normal on a post's
// top within half a percent of its edge, while the body's top face reports (0, 0, 1),
// which tells the parts apart at equal distance.
const Vector3 slanted_pos_x = vec3Normalize(Vector3{1, 0, 1});
const Vector3 slanted_neg_x = vec3Normalize(Vector3{-1, 0, 1});

// Starts at z 5 over the middle of cell row 0, so a top at z 2 is met at distance 3.
Ray downAt(float x) { return Ray{{x, 0.125f, 5}, {0, 0, -1}}; }

// The parts count in the order start post, body, end post, and an equal distance goes to the later
// one. This is the reverse of the picks between objects, where the earlier one stays.
TEST(RayVsWall, WithinOneWallTheLaterPartWinsATie) {
    const Wall wall = newWall({0, 0}, {4, 0}, 2.0f);
    // Over the start post's +X edge, inside the body.
    const Ray over_start = downAt(0.2495f);
    // The start post spans x 0 to 0.25, so 0.2495 is 0.1245 from its centre, or 99.6% of the half
    // width, which is inside the band with the slanted normal.
    const RayCollision start_post = rayVsWallPost(over_start, wall.start, 2.0f, 0.25f, 0.0f);
    const RayCollision body = rayVsWallBody(over_start, wall);
    ASSERT_TRUE(start_post.hit && body.hit);
    // The asserts establish the setup first: without a true tie and differing normals, the check
    // on the whole wall would not show which part won.
    ASSERT_EQ(start_post.distance, body.distance);
    ASSERT_TRUE(vecNear(start_post.normal, slanted_pos_x, 1e-6f));
    RayCollision r = rayVsWall(over_start, wall);
    EXPECT_EQ(r.distance, 3.0f);
    EXPECT_VEC_EQ(r.normal, up);  // the body

    // Over the end post's -X edge, inside the body.
    const Ray over_end = downAt(1.0005f);
    // The end post spans x 1 to 1.25 and the body ends at its centre, 1.125, so 1.0005 lies over
    // both.
    const RayCollision end_post = rayVsWallPost(over_end, wall.end, 2.0f, 0.25f, 0.0f);
    ASSERT_EQ(end_post.distance, rayVsWallBody(over_end, wall).distance);
    ASSERT_TRUE(vecNear(end_post.normal, slanted_neg_x, 1e-6f));
    r = rayVsWall(over_end, wall);
    EXPECT_EQ(r.distance, 3.0f);
    EXPECT_VEC_NEAR(r.normal, slanted_neg_x, 1e-6f);  // the end post
}

TEST(RayVsWall, TheEndPostWinsOverBothWhenAllThreeTie) {
    // Thick posts on neighbouring cells overlap each other and the whole body.
    Wall wall = newWall({0, 0}, {1, 0}, 2.0f);
    // With thickness 0.5 the posts span x -0.125 to 0.375 and 0.125 to 0.625, and the body runs
    // from 0.125 to 0.375. The ray at 0.1255 is thus over all three, and near an edge of the end
    // post but close to the centre of the start post.
    wall.thickness = 0.5f;
    const Ray ray = downAt(0.1255f);  // over the end post's -X edge
    const RayCollision start_post = rayVsWallPost(ray, wall.start, 2.0f, 0.5f, 0.0f);
    const RayCollision body = rayVsWallBody(ray, wall);
    const RayCollision end_post = rayVsWallPost(ray, wall.end, 2.0f, 0.5f, 0.0f);
    ASSERT_TRUE(start_post.hit && body.hit && end_post.hit);
    ASSERT_EQ(start_post.distance, body.distance);
    ASSERT_EQ(body.distance, end_post.distance);
    ASSERT_TRUE(vecNear(start_post.normal, up, 1e-6f) && vecNear(body.normal, up, 1e-6f));
    ASSERT_TRUE(vecNear(end_post.normal, slanted_neg_x, 1e-6f));
    EXPECT_VEC_NEAR(rayVsWall(ray, wall).normal, slanted_neg_x, 1e-6f);
}

// A wall whose ends share a cell has no run between post centres, so the body test refuses it and
// rayVsWall must not reach that test for such a wall.
TEST(RayVsWall, ASinglePostIsOnePostOnly) {
    const Wall post = newWall({0, 0}, {0, 0}, 2.0f);
    const RayCollision r = rayVsWall(downAt(0.125f), post);
    EXPECT_TRUE(r.hit);
    EXPECT_EQ(r.distance, 3.0f);
    EXPECT_VEC_EQ(r.normal, up);
    EXPECT_FALSE(rayVsWall(downAt(0.3f), post).hit);
    EXPECT_DEATH(rayVsWallBody(downAt(0.125f), post), "single post");
}

TEST(RayVsWall, PostsStandOnTheirBaseAndTheBodyRunsBetweenThePostCentres) {
    // A post raised to z 1 is met on its top at 5 - 3.
    EXPECT_EQ(rayVsWallPost(downAt(0.125f), {0, 0}, 2.0f, 0.25f, 1.0f).distance, 2.0f);
    // The post centres are at 0.125 and 2.125 on both axes. The point 2.2 is beyond the body's end
    // but within the end post, which reaches 2.25, so the whole wall is still hit there.
    const Wall diagonal = newWall({0, 0}, {8, 8}, 1.0f);
    // On the centre line between the posts, and past the end post's centre.
    EXPECT_TRUE(rayVsWallBody(Ray{{1.125f, 1.125f, 5}, {0, 0, -1}}, diagonal).hit);
    EXPECT_FALSE(rayVsWallBody(Ray{{2.2f, 2.2f, 5}, {0, 0, -1}}, diagonal).hit);
    EXPECT_TRUE(rayVsWall(Ray{{2.2f, 2.2f, 5}, {0, 0, -1}}, diagonal).hit);
}

// A ray that starts inside an object passes out of it without a hit, whichever face it leaves by,
// so an object around the ray's start does not win a pick.
TEST(RayVsBox, ARayStartingInsideThatLeavesThroughAFaceGetsNoHit) {
    const Platform platform = newPlatform({0, 0}, {3, 3}, 1.0f);  // x, y 0..1, z 0.875..1.125
    const Parallelogram slanted =
        newParallelogram({0, 0, 0}, {0.3f, 2, 0.1f}, {1.5f, -0.2f, 0.05f}, {0.1f, 0.05f, 0.7f});
    const Vector3 inside_box = parallelogramCenter(slanted.origin, slanted.side1, slanted.side2, slanted.side3);
    const Vector3 directions[] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1},
                                  vec3Normalize(Vector3{1, 1, 1})};
    for (Vector3 d : directions) {
        EXPECT_FALSE(rayVsPlatform(Ray{{0.5f, 0.5f, 1.0f}, d}, platform).hit);
        EXPECT_FALSE(rayVsParallelogram(Ray{inside_box, d}, slanted).hit);
    }
    // From outside, the same boxes are hit on the face that looks at the ray.
    const RayCollision top = rayVsPlatform(Ray{{0.5f, 0.5f, 3}, {0, 0, -1}}, platform);
    EXPECT_TRUE(top.hit);
    EXPECT_NEAR(top.distance, 1.875f, 1e-6f);
    EXPECT_VEC_NEAR(top.normal, up, 1e-6f);
    // Starts 3 below the centre, clear of the box, whose sides add up to less than 1 in z. The
    // faces are slanted, so the check is on the sign alone: the normal must point down, against
    // the ray.
    const RayCollision below = rayVsParallelogram(Ray{vec3Sub(inside_box, Vector3{0, 0, 3}), up}, slanted);
    EXPECT_TRUE(below.hit);
    EXPECT_LT(Vector3DotProduct(below.normal, up), 0.0f);
}

TEST(RayVsBox, PlatformCornersInEitherOrderAreOneSlab) {
    const Platform a = newPlatform({2, 1}, {5, 3}, 1.0f);
    const Platform b = newPlatform({5, 3}, {2, 1}, 1.0f);
    // The rays mix hits from above and from the sides with a miss at x 1.51 and a start inside the
    // slab at y 0.9, so both corner orders must agree on misses as well.
    const Ray rays[] = {Ray{{0.5f, 0.5f, 5}, {0, 0, -1}},  Ray{{1.49f, 0.99f, 5}, {0, 0, -1}},
                        Ray{{1.51f, 0.5f, 5}, {0, 0, -1}}, Ray{{-1, 0.5f, 1}, {1, 0, 0}},
                        Ray{{0.75f, 3, 1}, {0, -1, 0}},    Ray{{0.75f, 0.9f, 1}, {0, 1, 0}}};
    for (const Ray& ray : rays) {
        const RayCollision ra = rayVsPlatform(ray, a);
        const RayCollision rb = rayVsPlatform(ray, b);
        EXPECT_EQ(ra.hit, rb.hit);
        EXPECT_EQ(ra.distance, rb.distance);
    }
    // Cells x 2..5 span 0.5..1.5; y 1..3 span 0.25..1.
    EXPECT_TRUE(rayVsPlatform(Ray{{1.49f, 0.5f, 5}, {0, 0, -1}}, a).hit);
    EXPECT_FALSE(rayVsPlatform(Ray{{1.51f, 0.5f, 5}, {0, 0, -1}}, a).hit);
    EXPECT_TRUE(rayVsPlatform(Ray{{0.51f, 0.26f, 5}, {0, 0, -1}}, a).hit);
    EXPECT_FALSE(rayVsPlatform(Ray{{0.51f, 0.24f, 5}, {0, 0, -1}}, a).hit);
}

TEST(RayVsBox, DisabledFacesAreStillHit) {
    Parallelogram box = boxAt(12);
    // Turns off all the faces. The ray tests ignore this setting, so such a box can still be
    // picked, here at 12 * 0.25 + 1 = 4.
    box.sides = 0;
    const RayCollision r = rayVsParallelogram(ray_along_x, box);
    EXPECT_TRUE(r.hit);
    EXPECT_EQ(r.distance, 4.0f);
    std::optional<RayCollision> best;
    std::optional<PickTarget> target;
    pickParallelograms(std::span<const Parallelogram>(&box, 1), ray_along_x, best, target);
    ASSERT_TRUE(target.has_value());
    EXPECT_EQ(target->tag, Tag::parallelo);
}

}  // namespace
