#include "level/contact.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <random>

#include "base/allocator.h"
#include "base/list.h"
#include "level/builtin_level.h"
#include "level/hitbox.h"
#include "level/physics_fixtures.h"
#include "level/vec.h"

namespace {

// A 2 x 2 x 1 floor slab whose top face lies at z = 0.
const Hitbox floor_slab = axisHitbox({-1.0f, -1.0f, -1.0f}, {2.0f, 2.0f, 1.0f});
const Vector3 down{0.0f, 0.0f, -1.0f};

TEST(RayHitsFrontFace, ZeroNormalNeverCountsAndGrazingFacesDo) {
    struct Case {
        Vector3 direction;
        Vector3 normal;
        bool front;
    };
    const Case cases[] = {
        {{1, 0, 0}, {0, 0, 0}, false},        // zero normal
        {{0, 0, 0}, {0, 0, 0}, false},
        {{1, 0, 0}, {-1, 0, 0}, true},        // head on
        {{1, 0, 0}, {0, 1, 0}, true},         // at right angles
        {{1, 0, 0}, {0.00009f, 1, 0}, true},  // along the direction, within tolerance
        {{1, 0, 0}, {0.0002f, 1, 0}, false},  // along the direction beyond tolerance
        {{1, 0, 0}, {1, 0, 0}, false},
        {{0, 0, 0}, {1, 0, 0}, true},         // zero direction: dot 0 counts
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rayHitsFrontFace(c.direction, c.normal), c.front)
            << c.normal.x << " " << c.normal.y << " " << c.normal.z;
    }
}

TEST(CastPointsAtBox, EmptyPointsGiveTheAllZeroNoHit) {
    RayCollision r = castPointsAtBox({}, down, floor_slab.origin, floor_slab.side1, floor_slab.side2, floor_slab.side3);
    EXPECT_FALSE(r.hit);
    EXPECT_EQ(r.distance, 0.0f);
    EXPECT_VEC_EQ(r.point, vec3Zero());
    EXPECT_VEC_EQ(r.normal, vec3Zero());
}

TEST(CastPointsAtBox, HitsTheFaceInFrontWithOutwardNormal) {
    const std::array<Vector3, 1> points{Vector3{0.0f, 0.0f, 2.0f}};
    RayCollision r = castPointsAtBox(points, down, floor_slab.origin, floor_slab.side1, floor_slab.side2, floor_slab.side3);
    ASSERT_TRUE(r.hit);
    EXPECT_FLOAT_EQ(r.distance, 2.0f);
    EXPECT_VEC_NEAR(r.normal, Vector3(0, 0, 1), 1e-6f);
    EXPECT_VEC_NEAR(r.point, Vector3(0, 0, 0), 1e-6f);
}

TEST(CastPointsAtBox, EveryFaceOfTheTableReportsItsOutwardNormal) {
    // Cast at the unit-size box from outside along each axis, both ways.
    const Hitbox box = axisHitbox({0, 0, 0}, {1, 1, 1});
    struct Case {
        Vector3 from;
        Vector3 direction;
        Vector3 normal;
    };
    const Case cases[] = {
        {{-1, 0.5f, 0.5f}, {1, 0, 0}, {-1, 0, 0}}, {{2, 0.5f, 0.5f}, {-1, 0, 0}, {1, 0, 0}},
        {{0.5f, -1, 0.5f}, {0, 1, 0}, {0, -1, 0}}, {{0.5f, 2, 0.5f}, {0, -1, 0}, {0, 1, 0}},
        {{0.5f, 0.5f, -1}, {0, 0, 1}, {0, 0, -1}}, {{0.5f, 0.5f, 2}, {0, 0, -1}, {0, 0, 1}},
    };
    for (const Case& c : cases) {
        const std::array<Vector3, 1> points{c.from};
        RayCollision r = castPointsAtBox(points, c.direction, box.origin, box.side1, box.side2, box.side3);
        ASSERT_TRUE(r.hit);
        EXPECT_FLOAT_EQ(r.distance, 1.0f);
        EXPECT_VEC_NEAR(r.normal, c.normal, 1e-6f);
    }
}

TEST(CastPointsAtBox, PointInsideMovingOutFindsNothingUnlessGrazing) {
    const Hitbox box = axisHitbox({0, 0, 0}, {1, 1, 1});
    const std::array<Vector3, 1> inside{Vector3{0.5f, 0.5f, 0.5f}};
    for (Vector3 d : {Vector3{1, 0, 0}, Vector3{0, -1, 0}, Vector3{0, 0, 1}, vec3Normalize({1, 1, 1})}) {
        EXPECT_FALSE(castPointsAtBox(inside, d, box.origin, box.side1, box.side2, box.side3).hit);
    }
    // Leaving through the top while almost level: the top face's normal is within
    // tolerance of right angles, so it counts.
    const Vector3 grazing = vec3Normalize({1.0f, 0.0f, 0.00005f});
    const std::array<Vector3, 1> near_top{Vector3{0.5f, 0.5f, 0.99999f}};
    RayCollision r = castPointsAtBox(near_top, grazing, box.origin, box.side1, box.side2, box.side3);
    ASSERT_TRUE(r.hit);
    EXPECT_VEC_NEAR(r.normal, Vector3(0, 0, 1), 1e-6f);
}

TEST(CastPointsAtBox, TiesKeepTheEarlierFaceAndTheEarlierPoint) {
    const Hitbox box = axisHitbox({0, 0, 0}, {1, 1, 1});
    // Through the vertical edge x = 0, y = 0: side2_neg (x = 0) comes before side1_neg (y = 0).
    const std::array<Vector3, 1> corner{Vector3{-1.0f, -1.0f, 0.5f}};
    RayCollision r = castPointsAtBox(corner, vec3Normalize({1, 1, 0}), box.origin, box.side1, box.side2, box.side3);
    ASSERT_TRUE(r.hit);
    EXPECT_VEC_NEAR(r.normal, Vector3(-1, 0, 0), 1e-6f);
    // Two points at the same distance: the first one's hit stays.
    const std::array<Vector3, 2> pair{Vector3{0.25f, 0.5f, 2.0f}, Vector3{0.75f, 0.5f, 2.0f}};
    r = castPointsAtBox(pair, down, box.origin, box.side1, box.side2, box.side3);
    ASSERT_TRUE(r.hit);
    EXPECT_VEC_NEAR(r.point, Vector3(0.25f, 0.5f, 1.0f), 1e-6f);
    // A nearer later point wins.
    const std::array<Vector3, 2> nearer{Vector3{0.25f, 0.5f, 2.0f}, Vector3{0.75f, 0.5f, 1.5f}};
    r = castPointsAtBox(nearer, down, box.origin, box.side1, box.side2, box.side3);
    EXPECT_FLOAT_EQ(r.distance, 0.5f);
    EXPECT_VEC_NEAR(r.point, Vector3(0.75f, 0.5f, 1.0f), 1e-6f);
}

TEST(CastPointsAtBox, ARayMeetingAFaceOnItsSplitDiagonalStillHits) {
    // A ground plate centred under the feet, cast at along a 45 degree walk: the
    // hit lies on the diagonal along which raylib splits the top face, and for
    // some positions raylib's quad test alone drops it from both halves.
    const Vector3 d = vec3Normalize({0.0566f, -0.0566f, -0.1f});
    int raw_misses = 0;
    for (int i = 0; i < 400; ++i) {
        const Vector3 feet{3.0f + 0.0137f * float(i * 7 % 400), -2.0f + 0.0173f * float(i * 13 % 400), 0.255f};
        const Hitbox plate = axisHitbox({(feet.x - 25.0f) - 0.25f, (feet.y - 25.0f) - 0.25f, -0.25f}, {50.5f, 50.5f, 0.5f},
                                        HitboxKind::ground);
        const Vector3 c3 = vec3Add(plate.origin, plate.side3);
        const Vector3 c23 = vec3Add(vec3Add(plate.origin, plate.side2), plate.side3);
        const Vector3 c13 = vec3Add(vec3Add(plate.origin, plate.side1), plate.side3);
        const Vector3 c123 = vec3Add(vec3Add(vec3Add(plate.origin, plate.side1), plate.side2), plate.side3);
        if (!GetRayCollisionQuad(Ray{feet, d}, c3, c23, c123, c13).hit) ++raw_misses;
        const std::array<Vector3, 1> points{feet};
        RayCollision r = castPointsAtBox(points, d, plate.origin, plate.side1, plate.side2, plate.side3);
        ASSERT_TRUE(r.hit) << feet.x << " " << feet.y;
        EXPECT_VEC_NEAR(r.normal, Vector3(0, 0, 1), 1e-6f);
        EXPECT_NEAR(r.distance, 0.005f / -d.z, 1e-5f);
    }
    EXPECT_GT(raw_misses, 0);
}

// A point on a face's plane, or a rounding step off it, moving into the face,
// meets it at distance 0: raylib alone lets such a point pass through, since its
// hit lies within raylib's epsilon of the ray's start. Moving along the face,
// outside it, or deeper past the plane than the band, nothing changes.
TEST(CastPointsAtBox, APointOnAFacePlaneMovingIntoTheFaceMeetsItAtZero) {
    const Vector3 slant = vec3Normalize({0.6f, 0.0f, -0.8f});
    struct Case {
        Vector3 from;
        Vector3 direction;
        bool hit;
    };
    const Case cases[] = {
        {{0.3f, -0.2f, 0.0f}, down, true},          // on the plane
        {{0.3f, -0.2f, 2.4e-7f}, down, true},       // above it, within raylib's epsilon
        {{0.3f, -0.2f, -5e-6f}, down, true},        // a rounding step past it
        {{0.3f, -0.2f, 0.0f}, slant, true},         // into it at an angle
        {{0.999f, 0.999f, 0.0f}, down, true},       // near a corner of the face
        {{0.3f, -0.2f, -5e-5f}, down, false},       // past the band: inside the box, as before
        {{1.001f, 0.0f, 0.0f}, down, false},        // on the plane beside the face
        {{0.3f, -0.2f, 0.0f}, vec3Normalize({1.0f, 0.0f, -0.00005f}), true},   // into it, grazing
        {{0.3f, -0.2f, 0.0f}, vec3Normalize({1.0f, 0.0f, -0.00000005f}), false},  // along it, within rounding
        {{0.3f, -0.2f, 0.0f}, vec3Normalize({1.0f, 0.0f, 0.5f}), false},       // leaving it
    };
    for (const Case& c : cases) {
        const std::array<Vector3, 1> points{c.from};
        const RayCollision r =
            castPointsAtBox(points, c.direction, floor_slab.origin, floor_slab.side1, floor_slab.side2, floor_slab.side3);
        ASSERT_EQ(r.hit, c.hit) << c.from.x << " " << c.from.y << " " << c.from.z;
        if (!c.hit) continue;
        EXPECT_LE(r.distance, 1e-6f);
        EXPECT_VEC_NEAR(r.normal, Vector3(0, 0, 1), 1e-6f);
        EXPECT_NEAR(r.point.z, 0.0f, 1e-6f);
        // So the nearest contact stops it where it is.
        const std::array<Hitbox, 1> list{floor_slab};
        const RayCollision n = findNearestContact(points, c.direction, 0.1f, list);
        ASSERT_TRUE(n.hit);
        EXPECT_EQ(n.distance, 0.0f);
    }
}

// Found by the seeded cases: a point exactly on a wall's side plane at y 4.2,
// moving into it at 1.4 degrees. Backed off 1e-5 along that direction the start
// moved 2.4e-7 across the plane, under half an ulp of 4.2, and was rounded back
// onto it, so raylib passed the face and the point sank 0.0024 into the wall.
TEST(CastPointsAtBox, AStartOnAPlaneFarFromZeroMovingInAtAShallowAngleMeetsTheFace) {
    const Hitbox wall = axisHitbox({0.209542274f, 4.20954227f, -0.25f}, {0.830915451f, 0.830915451f, 1.85988176f});
    const Vector3 d = vec3Normalize({0.0114325378f, 0.00237231352f, -0.100000001f});
    for (float offset : {0.0f, 4.76837158e-7f, -4.76837158e-7f}) {  // on the plane and an ulp to either side
        const std::array<Vector3, 1> points{Vector3{0.655464649f, 4.20954227f + offset, 0.0318474472f}};
        const RayCollision r = castPointsAtBox(points, d, wall.origin, wall.side1, wall.side2, wall.side3);
        ASSERT_TRUE(r.hit) << offset;
        EXPECT_VEC_EQ(r.normal, Vector3(0, -1, 0));
        EXPECT_LE(r.distance, 1e-4f) << offset;
        const std::array<Hitbox, 1> list{wall};
        const RayCollision c = findNearestContact(points, d, 0.1f, list);
        ASSERT_TRUE(c.hit);
        EXPECT_EQ(c.distance, 0.0f);
    }
}

// Found by libFuzzer: a point 2e-8 outside a slanted box, at its corner, within
// 1e-7 of three face planes, moving into the box. The sums that form the corners
// leave each face a little off a parallelogram and off the edges it shares, so
// where the point crossed the nearest plane it lay 5e-8 beyond that face's edge,
// and the two faces whose planes it had already passed saw it just beyond theirs:
// no face met it and the box moved over it. The edges of the face test now
// allow for the corners' rounding.
TEST(CastPointsAtBox, AStartARoundingStepOutsideASlantedBoxsCornerMeetsAFace) {
    const Hitbox box{0,
                     {0.286623657f, 0.226772994f, 1.42912543f},
                     {-0.254099011f, -0.254085898f, 0.606966913f},
                     {-0.0153356744f, -0.500807405f, -0.488832057f},
                     {-1.22014737f, -0.0231103338f, -0.0231103338f},
                     HitboxKind::parallelogram,
                     HitboxStick::none};
    const std::array<Vector3, 1> points{Vector3{0.0325245857f, -0.027312994f, 2.03609228f}};
    const Vector3 down{0.0f, 0.0f, -1.0f};
    const RayCollision r = castPointsAtBox(points, down, box.origin, box.side1, box.side2, box.side3);
    ASSERT_TRUE(r.hit);
    EXPECT_LE(r.distance, 1e-6f);
    const std::array<Hitbox, 1> list{box};
    const RayCollision c = findNearestContact(points, down, 0.01f, list);
    ASSERT_TRUE(c.hit);
    EXPECT_EQ(c.distance, 0.0f);
}

// Starts around the edge where a post's +x face meets its -y face, at a few
// ulps, moving along +y or into the +x face. A start behind the -y face's plane
// meets that face at once only where it lies on the face: beside the +x face
// its motion runs outside the box and meets nothing. Within a rounding step of
// the corners, or inside, it stops there; from in front of the plane the
// crossing decides, and past the band behind it the start is inside the box.
TEST(CastPointsAtBox, AStartBesideAFaceMeetsTheFaceNextToItOnlyWhereTheMotionDoes) {
    const Hitbox post = axisHitbox({18.0f, 10.75f, -0.25f}, {0.75f, 0.75f, 13.3f});
    const Vector3 along{0, 1, 0}, into_side{-1, 0, 0};
    const Vector3 front_normal{0, -1, 0}, side_normal{1, 0, 0};
    struct Case {
        const char* name;
        float x, y;
        Vector3 direction;
        bool hit;
        float at_most;  // the distance, when it hits
        Vector3 normal;
    };
    const Case cases[] = {
        {"4 ulps beside, 3 behind", ulpsFrom(18.75f, 4), ulpsFrom(10.75f, 3), along, false, 0, {}},
        {"4 ulps beside, 3 in front", ulpsFrom(18.75f, 4), ulpsFrom(10.75f, -3), along, false, 0, {}},
        {"an ulp beside, 3 behind", ulpsFrom(18.75f, 1), ulpsFrom(10.75f, 3), along, true, 0.0f, front_normal},
        {"an ulp inside, 3 behind", ulpsFrom(18.75f, -1), ulpsFrom(10.75f, 3), along, true, 0.0f, front_normal},
        {"on the face, 3 in front", 18.375f, ulpsFrom(10.75f, -3), along, true, 1e-5f, front_normal},
        {"on the face, past the band", 18.375f, 10.75f + 2e-5f, along, false, 0, {}},
        {"4 ulps beside, into the side", ulpsFrom(18.75f, 4), ulpsFrom(10.75f, 3), into_side, true, 1e-5f, side_normal},
    };
    for (const Case& c : cases) {
        for (float z : {0.255f, 1.605f}) {
            const std::array<Vector3, 1> points{Vector3{c.x, c.y, z}};
            const RayCollision r = castPointsAtBox(points, c.direction, post.origin, post.side1, post.side2, post.side3);
            ASSERT_EQ(r.hit, c.hit) << c.name;
            if (!c.hit) continue;
            EXPECT_LE(r.distance, c.at_most) << c.name;
            EXPECT_VEC_EQ(r.normal, c.normal);
        }
    }
}

// Found by the seeded cases from starts near edges: a point 1.5e-5 outside two
// faces of a slanted box, moving nearly along both (1.5e-4 into each) and
// steeply down past the box's top, enters the box through the edge where the
// two faces meet. raylib's f32 test misses both faces there, and the point went
// 1.4e-5 into the box. A face that raylib misses is now decided in double
// precision, so the nearer crossing meets the face it lies on.
TEST(CastPointsAtBox, AMotionPassingABoxsEdgeNearlyAlongBothFacesMeetsOne) {
    const Hitbox box{1,
                     {3.00677538f, -2.73273706f, 1.30414438f},
                     {-2.01144719f, -0.608520031f, 0.139927343f},
                     {-3.39897275f, 0.573064983f, -0.381129831f},
                     {0.153611943f, -0.201374009f, 0.995662928f},
                     HitboxKind::parallelogram,
                     HitboxStick::always};
    const Vector3 start{-0.238589495f, -2.36103177f, 1.91868091f};
    const Vector3 d{-0.149476526f, 0.195858923f, -0.969172869f};
    const std::array<BoxFace, 6> faces = boxFaces(box.origin, box.side1, box.side2, box.side3);
    for (int f : {1, 2}) {  // side2_pos and side1_neg, the faces the edge joins
        const Vector3* q = faces[f].corners;
        EXPECT_FALSE(GetRayCollisionQuad(Ray{start, d}, q[0], q[1], q[2], q[3]).hit) << "the fixture lost its fault";
        EXPECT_FALSE(GetRayCollisionQuad(Ray{start, d}, q[1], q[2], q[3], q[0]).hit) << "the fixture lost its fault";
    }
    const std::array<Vector3, 1> points{start};
    const RayCollision r = castPointsAtBox(points, d, box.origin, box.side1, box.side2, box.side3);
    ASSERT_TRUE(r.hit);
    EXPECT_GT(r.distance, 0.095f);
    EXPECT_LT(r.distance, 0.0954f);
    const std::array<Hitbox, 1> list{box};
    const RayCollision c = findNearestContact(points, d, 0.1887f, list);
    ASSERT_TRUE(c.hit);
    EXPECT_LT(c.distance, r.distance);
}

// The cast written plainly: every point against every face, each with the face test.
RayCollision plainCast(std::span<const Vector3> points, Vector3 d, const Hitbox& h) {
    const std::array<BoxFace, 6> faces = boxFaces(h.origin, h.side1, h.side2, h.side3);
    RayCollision best = noRayCollision();
    for (const Vector3& p : points) {
        for (const BoxFace& face : faces) {
            const RayCollision r = castRayAtFace(Ray{p, d}, face);
            if (r.hit && rayHitsFrontFace(d, r.normal) && (!best.hit || best.distance > r.distance)) best = r;
        }
    }
    return best;
}

bool sameCollision(const RayCollision& a, const RayCollision& b) {
    return a.hit == b.hit && std::memcmp(&a.distance, &b.distance, sizeof(float)) == 0 &&
           std::memcmp(&a.point, &b.point, sizeof(Vector3)) == 0 && std::memcmp(&a.normal, &b.normal, sizeof(Vector3)) == 0;
}

TEST(CastPointsAtBox, ItsShortcutsNeverChangeAResult) {
    // Random boxes, slanted ones among them, and rays from around them: along
    // random and axis directions, grazing faces, through edges and corners,
    // from inside, and the zero direction. The cast passes over quad tests that
    // cannot count; the results must be the plain cast's, bit for bit.
    std::mt19937 rng(12345);
    auto uni = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
    auto vec = [&](float r) { return Vector3{uni(-r, r), uni(-r, r), uni(-r, r)}; };
    int hits = 0;
    for (int i = 0; i < 20000; ++i) {
        Hitbox h{-1, vec(60.0f), {}, {}, {}, HitboxKind::wall, HitboxStick::none};
        if (i % 3 == 0) {
            h = axisHitbox(h.origin, {uni(0.5f, 10), uni(0.5f, 10), uni(0.5f, 10)});
        } else {
            h.side1 = vec(5.0f), h.side2 = vec(5.0f), h.side3 = vec(5.0f);
            if (Vector3DotProduct(vec3Cross(h.side1, h.side2), h.side3) > 0.0f) std::swap(h.side1, h.side2);
        }
        const Vector3 center = vec3Add(h.origin, vec3Scale(vec3Add(vec3Add(h.side1, h.side2), h.side3), 0.5f));
        std::array<Vector3, 4> points;
        const size_t n = 1 + rng() % 4;
        for (size_t k = 0; k < n; ++k) points[k] = vec3Add(center, vec(8.0f));
        Vector3 d;
        switch (i % 6) {
            case 0: d = vec3Normalize(vec(1.0f)); break;
            case 1: d = vec3Normalize(vec3Sub(center, points[0])); break;  // aimed at the box
            case 2: {  // along a face, a hair off
                d = vec3Normalize(vec3Add(vec3Normalize(h.side1), vec3Scale(vec3Normalize(vec3Cross(h.side1, h.side2)), uni(-1e-4f, 1e-4f))));
                points[0] = vec3Add(h.origin, vec3Scale(h.side2, uni(0, 1)));
                break;
            }
            case 3: {  // at a corner or an edge
                const Vector3 target = vec3Add(h.origin, vec3Scale(h.side1, float(rng() % 2)));
                d = vec3Normalize(vec3Sub(vec3Add(target, vec3Scale(h.side2, float(rng() % 3) * 0.5f)), points[0]));
                break;
            }
            case 4: {
                const Vector3 axes[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
                d = axes[rng() % 6];
                break;
            }
            default: d = i % 12 == 5 ? vec3Zero() : vec3Normalize(vec(1.0f)); points[0] = center; break;
        }
        const std::span<const Vector3> ps(points.data(), n);
        const RayCollision fast = castPointsAtBox(ps, d, h.origin, h.side1, h.side2, h.side3);
        const RayCollision plain = plainCast(ps, d, h);
        ASSERT_TRUE(sameCollision(fast, plain)) << "case " << i << ": " << fast.hit << " " << plain.hit << " "
                                                << fast.distance << " " << plain.distance;
        hits += plain.hit;
    }
    EXPECT_GT(hits, 5000);

    // Rays from points on a face's plane, inside the face or a little beside it,
    // a rounding step off the plane on either side, moving into it or along it:
    // the starts that the face test meets near distance 0.
    int near_zero = 0;
    for (int i = 0; i < 20000; ++i) {
        Hitbox h{-1, vec(60.0f), vec(5.0f), vec(5.0f), vec(5.0f), HitboxKind::wall, HitboxStick::none};
        if (Vector3DotProduct(vec3Cross(h.side1, h.side2), h.side3) > 0.0f) std::swap(h.side1, h.side2);
        // The face through the origin spanned by side1 and side2, its outward normal along side1 x side2.
        const Vector3 n = vec3Normalize(vec3Cross(h.side1, h.side2));
        const Vector3 on = vec3Add(h.origin, vec3Add(vec3Scale(h.side1, uni(-0.05f, 1.05f)), vec3Scale(h.side2, uni(-0.05f, 1.05f))));
        std::array<Vector3, 4> points;
        const size_t k = rng() % 4;
        for (Vector3& p : points) p = vec3Add(on, vec(3.0f));
        points[k] = vec3Add(on, vec3Scale(n, uni(-2e-5f, 2e-5f)));
        const Vector3 d = i % 4 == 0 ? vec3Normalize(vec3Add(vec(1.0f), vec3Scale(n, uni(-2e-4f, 2e-4f))))
                                     : vec3Normalize(vec3Sub(vec3Scale(vec(1.0f), 0.5f), n));
        const RayCollision fast = castPointsAtBox(points, d, h.origin, h.side1, h.side2, h.side3);
        const RayCollision plain = plainCast(points, d, h);
        ASSERT_TRUE(sameCollision(fast, plain)) << "on-plane case " << i << ": " << fast.hit << " " << plain.hit
                                                << " " << fast.distance << " " << plain.distance;
        near_zero += plain.hit && plain.distance <= face_plane_band;
    }
    EXPECT_GT(near_zero, 5000);

    // And the built-in level's own hitboxes, from points around each.
    base::GeneralPurposeAllocator gpa;
    base::initGpa(gpa);
    {
        base::List<Hitbox> level(base::gpaAllocator(gpa));
        ASSERT_TRUE(buildLevelHitboxes(level, builtin_walls, builtin_platforms, builtin_parallelograms, 0.0f, hitbox_margin));
        for (const Hitbox& h : level) {
            const Vector3 center = vec3Add(h.origin, vec3Scale(vec3Add(vec3Add(h.side1, h.side2), h.side3), 0.5f));
            for (int k = 0; k < 200; ++k) {
                const std::array<Vector3, 4> points{vec3Add(center, vec(4.0f)), vec3Add(center, vec(4.0f)),
                                                    vec3Add(center, vec(4.0f)), vec3Add(center, vec(4.0f))};
                const Vector3 d = k % 2 == 0 ? vec3Normalize(vec3Sub(center, points[k % 4])) : vec3Normalize(vec(1.0f));
                ASSERT_TRUE(sameCollision(castPointsAtBox(points, d, h.origin, h.side1, h.side2, h.side3),
                                          plainCast(points, d, h)));
            }
        }
    }
    EXPECT_EQ(base::deinitGpa(gpa), base::LeakCheck::ok);
}

TEST(HitboxSkin, EverySolidKindHasTheSkinAndNoneHasNone) {
    const std::pair<HitboxKind, float> cases[] = {
        {HitboxKind::none, 0.0f},          {HitboxKind::wall, 0.005f},   {HitboxKind::platform, 0.005f},
        {HitboxKind::parallelogram, 0.005f}, {HitboxKind::ground, 0.005f},
    };
    for (auto [kind, skin] : cases) EXPECT_EQ(hitboxSkin(axisHitbox({}, {1, 1, 1}, kind)), skin);
}

TEST(IsContact, SkinBoundsPerKind) {
    struct Case {
        float gap;
        bool solid;  // wall, platform, parallelogram, ground
        bool none;
    };
    const Case cases[] = {
        {0.0f, true, true},        {-1.0f, true, false},     {-0.00009f, true, true}, {0.00009f, true, true},
        {0.0002f, true, false},    {0.005f, true, false},    {0.00505f, true, false}, {0.0052f, false, false},
        {0.1f, false, false},
    };
    for (const Case& c : cases) {
        for (HitboxKind kind : {HitboxKind::wall, HitboxKind::platform, HitboxKind::parallelogram, HitboxKind::ground}) {
            EXPECT_EQ(isContact(axisHitbox({}, {1, 1, 1}, kind), c.gap), c.solid) << c.gap << " kind " << int(kind);
        }
        EXPECT_EQ(isContact(axisHitbox({}, {1, 1, 1}, HitboxKind::none), c.gap), c.none) << c.gap;
    }
    EXPECT_TRUE(isNearSkin(0.00505f));
    EXPECT_FALSE(isNearSkin(0.0052f));
    EXPECT_TRUE(isWallContact(0.005f) && isPlatformContact(0.005f) && isParallelogramContact(0.005f));
}

TEST(FindNearestContact, StopsSkinShortOfThePlaneHeadOnAndSlanted) {
    const std::array<Hitbox, 1> list{floor_slab};
    const std::array<Vector3, 1> above{Vector3{0.0f, 0.0f, 1.0f}};
    RayCollision r = findNearestContact(above, down, 10.0f, list);
    ASSERT_TRUE(r.hit);
    EXPECT_FLOAT_EQ(r.distance, 0.995f);
    // The cast's point and normal stay on the face.
    EXPECT_VEC_NEAR(r.point, Vector3(0, 0, 0), 1e-6f);
    EXPECT_VEC_NEAR(r.normal, Vector3(0, 0, 1), 1e-6f);

    // 60 degrees off the normal: the hit is 2 away along the direction.
    const float s = std::sqrt(3.0f) / 2.0f;
    const std::array<Vector3, 1> offset{Vector3{-0.8f, 0.0f, 1.0f}};
    r = findNearestContact(offset, Vector3{s, 0.0f, -0.5f}, 10.0f, list);
    ASSERT_TRUE(r.hit);
    EXPECT_NEAR(r.distance, 1.99f, 1e-5f);
    const float z_after = offset[0].z + r.distance * -0.5f;
    EXPECT_NEAR(z_after, 0.005f, 1e-5f);
}

TEST(FindNearestContact, GapsWithinTheSkinGiveZero) {
    const std::array<Hitbox, 1> list{floor_slab};
    struct Case {
        float gap;
        float expected;
    };
    const Case cases[] = {{0.005f, 0.0f}, {0.00505f, 0.0f}, {0.003f, 0.0f}, {0.0052f, 0.0002f}};
    for (const Case& c : cases) {
        const std::array<Vector3, 1> p{Vector3{0.0f, 0.0f, c.gap}};
        RayCollision r = findNearestContact(p, down, 1.0f, list);
        ASSERT_TRUE(r.hit) << c.gap;
        EXPECT_NEAR(r.distance, c.expected, 1e-6f) << c.gap;
    }
}

TEST(FindNearestContact, ReportsAContactExactlyAtMaxLengthAndNotBeyond) {
    const std::array<Hitbox, 1> list{floor_slab};
    const std::array<Vector3, 1> above{Vector3{0.0f, 0.0f, 1.0f}};
    const float at = findNearestContact(above, down, 10.0f, list).distance;
    RayCollision r = findNearestContact(above, down, at, list);
    EXPECT_TRUE(r.hit);
    EXPECT_EQ(r.distance, at);
    r = findNearestContact(above, down, std::nextafter(at, 0.0f), list);
    EXPECT_FALSE(r.hit);
    EXPECT_EQ(r.distance, 0.0f);
}

TEST(FindNearestContact, EmptyListOrZeroDirectionHitNothing) {
    const std::array<Vector3, 1> above{Vector3{0.0f, 0.0f, 0.001f}};
    RayCollision r = findNearestContact(above, down, 1.0f, {});
    EXPECT_FALSE(r.hit);
    EXPECT_VEC_EQ(r.normal, vec3Zero());
    const std::array<Hitbox, 1> list{floor_slab};
    EXPECT_FALSE(findNearestContact(above, vec3Zero(), 1.0f, list).hit);
}

TEST(FindNearestContact, KindNoneHasNoSkin) {
    const std::array<Hitbox, 1> list{axisHitbox({-1, -1, -1}, {2, 2, 1}, HitboxKind::none)};
    const std::array<Vector3, 1> above{Vector3{0.0f, 0.0f, 1.0f}};
    EXPECT_FLOAT_EQ(findNearestContact(above, down, 10.0f, list).distance, 1.0f);
    // A gap of 0.003 is no contact without a skin: the raw distance stands.
    const std::array<Vector3, 1> close{Vector3{0.0f, 0.0f, 0.003f}};
    EXPECT_NEAR(findNearestContact(close, down, 10.0f, list).distance, 0.003f, 1e-7f);
}

TEST(FindNearestContact, NearerHitboxWinsAndEqualDistancesKeepTheEarlier) {
    // The point sits in a crease, touching a floor and a wall; moving into both.
    const Hitbox wall = axisHitbox({0.004f, -1.0f, -1.0f}, {1.0f, 2.0f, 3.0f});
    const std::array<Vector3, 1> p{Vector3{0.0f, 0.0f, 0.004f}};
    const Vector3 d = vec3Normalize({1.0f, 0.0f, -1.0f});
    const std::array<Hitbox, 2> floor_first{floor_slab, wall};
    const std::array<Hitbox, 2> wall_first{wall, floor_slab};
    RayCollision a = findNearestContact(p, d, 1.0f, floor_first);
    RayCollision b = findNearestContact(p, d, 1.0f, wall_first);
    EXPECT_EQ(a.distance, 0.0f);
    EXPECT_EQ(b.distance, 0.0f);
    EXPECT_VEC_NEAR(a.normal, Vector3(0, 0, 1), 1e-6f);
    EXPECT_VEC_NEAR(b.normal, Vector3(-1, 0, 0), 1e-6f);
    // A far box first and a near one later: the near one wins.
    const Hitbox far_slab = axisHitbox({-1.0f, -1.0f, -6.0f}, {2.0f, 2.0f, 1.0f});
    const std::array<Hitbox, 2> far_first{far_slab, floor_slab};
    const std::array<Vector3, 1> above{Vector3{0.0f, 0.0f, 1.0f}};
    EXPECT_FLOAT_EQ(findNearestContact(above, down, 10.0f, far_first).distance, 0.995f);
}

TEST(BasisMatrix, MapsBoxCoordinatesToTheSum) {
    const Vector3 a{1, 2, 3}, b{-1, 0, 4}, c{0.5f, -2, 1};
    Vector3 v = Vector3Transform(Vector3{2, 3, -1}, basisMatrix(a, b, c));
    EXPECT_VEC_NEAR(v, vec3Add(vec3Add(vec3Scale(a, 2), vec3Scale(b, 3)), vec3Scale(c, -1)), 1e-6f);
    EXPECT_FLOAT_EQ(distanceFromSidePlane({0, 0, 2}, {1, 0, 0}, {0, 1, 0}), 2.0f);
    EXPECT_FLOAT_EQ(distanceFromSidePlane({0, 0, 2}, {0, 1, 0}, {1, 0, 0}), -2.0f);
}

TEST(ClosestFeature, UnitBoxFaceEdgeCornerAndInside) {
    const Hitbox box{-1, {0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 0, 1}, HitboxKind::wall, HitboxStick::none};
    struct Case {
        Vector3 point;
        FeatureKind feature;
        float distance;
        Vector3 normal;  // faces only
    };
    const Case cases[] = {
        {{0.5f, 0.5f, 1.25f}, FeatureKind::face, 0.25f, {0, 0, 1}},    // side3_pos
        {{0.5f, -0.25f, 0.5f}, FeatureKind::face, 0.25f, {0, -1, 0}},  // side1_neg
        {{1.5f, 0.5f, 0.5f}, FeatureKind::face, 0.5f, {1, 0, 0}},      // side2_pos
        {{-0.5f, 0.5f, 0.5f}, FeatureKind::face, 0.5f, {-1, 0, 0}},    // side2_neg
        {{0.5f, 1.75f, 0.5f}, FeatureKind::face, 0.75f, {0, 1, 0}},    // side1_pos
        {{0.5f, 0.5f, -2.0f}, FeatureKind::face, 2.0f, {0, 0, -1}},    // side3_neg
        {{1.5f, 0.5f, 1.5f}, FeatureKind::edge, 0.70710677f, {}},
        {{-1, -1, -1}, FeatureKind::corner, 1.7320508f, {}},
        {{2, 2, 2}, FeatureKind::corner, 1.7320508f, {}},
        {{0.5f, 0.5f, 0.5f}, FeatureKind::inside, 0.0f, {}},
        {{0.5f, 0.5f, 1.0f}, FeatureKind::inside, 0.0f, {}},  // on the top face
        {{0.0f, 0.0f, 0.0f}, FeatureKind::inside, 0.0f, {}},  // on a corner
    };
    for (const Case& c : cases) {
        ClosestFeature f = closestFeature(c.point, box);
        EXPECT_EQ(f.feature, c.feature) << c.point.x << " " << c.point.y << " " << c.point.z;
        EXPECT_FLOAT_EQ(f.distance, c.distance);
        EXPECT_EQ(f.normal.has_value(), c.feature == FeatureKind::face);
        if (f.normal) EXPECT_VEC_NEAR(*f.normal, c.normal, 1e-6f);
    }
}

TEST(ClosestFeature, FaceDistanceIsSignedOnASlantedBox) {
    // A box leaning along X: its top face is level, its +X face is slanted.
    const Hitbox box{-1, {0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 0, 1}, HitboxKind::parallelogram, HitboxStick::none};
    ClosestFeature f = closestFeature({1.5f, 0.5f, 1.5f}, box);
    ASSERT_EQ(f.feature, FeatureKind::face);
    EXPECT_FLOAT_EQ(f.distance, 0.5f);
    EXPECT_VEC_NEAR(*f.normal, Vector3(0, 0, 1), 1e-6f);
}

TEST(ClosestFeature, FlatBoxIsNeverAFace) {
    // side3 lies in the plane of the other two: the basis has no inverse.
    const Hitbox flat{-1, {0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 1, 0}, HitboxKind::wall, HitboxStick::none};
    for (Vector3 p : {Vector3{0.5f, 0.5f, 0.001f}, Vector3{3, 4, 0}, Vector3{0, 0, 0}}) {
        ClosestFeature f = closestFeature(p, flat);
        EXPECT_EQ(f.feature, FeatureKind::corner);
        EXPECT_FALSE(f.normal.has_value());
        EXPECT_TRUE(std::isfinite(f.distance));
        EXPECT_FLOAT_EQ(f.distance, vec3Length(p));
    }
}

}  // namespace
