#include "level/slide.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>

#include "level/physics_fixtures.h"
#include "level/vec.h"

namespace {

// One point resting 0.003 above a floor whose top is z = 0, 0.003 short of a
// wall face at x = 0.003 (normal -X) and of a second wall face at y = 0.003 (normal -Y).
const std::array<Vector3, 1> point{Vector3{0.0f, 0.0f, 0.003f}};
const Hitbox floor_slab = axisHitbox({-1.0f, -1.0f, -1.0f}, {2.0f, 2.0f, 1.0f});
const Hitbox wall_x = axisHitbox({0.003f, -1.0f, -1.0f}, {1.0f, 2.0f, 3.0f});
const Hitbox wall_y = axisHitbox({-1.0f, 0.003f, -1.0f}, {3.0f, 1.0f, 3.0f});

TEST(RejectNormals, RemovesTheGivenComponents) {
    const Vector3 v{1, 2, 3};
    EXPECT_VEC_EQ(rejectNormals(std::nullopt, std::nullopt, v), v);
    EXPECT_VEC_NEAR(rejectNormals(Vector3{0, 0, -1}, std::nullopt, v), Vector3(1, 2, 0), 1e-6f);
    EXPECT_VEC_NEAR(rejectNormals(Vector3{0, 0, -1}, Vector3{1, 0, 0}, v), Vector3(0, 2, 0), 1e-6f);
    // A second floor, or a normal inside both planes, rejects to exactly zero: no new plane.
    EXPECT_VEC_EQ(rejectNormals(Vector3{0, 0, -1}, std::nullopt, Vector3{0, 0, -1}), vec3Zero());
    EXPECT_VEC_EQ(rejectNormals(Vector3{0, 0, -1}, Vector3{1, 0, 0}, Vector3{1, 0, 0}), vec3Zero());
    EXPECT_VEC_EQ(rejectNormals(Vector3{0, 0, -1}, Vector3{1, 0, 0}, Vector3{0, 0, 1}), vec3Zero());
}

TEST(RejectNormalsDeath, RefusesBrokenPlanes) {
    EXPECT_DEATH(rejectNormals(std::nullopt, Vector3{1, 0, 0}, Vector3{1, 1, 1}), "second plane");
    EXPECT_DEATH(rejectNormals(Vector3{0, 0, 0}, std::nullopt, Vector3{1, 1, 1}), "zero");
    EXPECT_DEATH(rejectNormals(Vector3{1, 0, 0}, Vector3{1, 1, 0}, Vector3{1, 1, 1}), "right angles");
}

TEST(MoveAndSlide, UntouchedFacesLeaveTheMotion) {
    const Hitbox far_wall = axisHitbox({5.0f, -1.0f, -1.0f}, {1.0f, 2.0f, 3.0f});
    const std::array<Hitbox, 1> list{far_wall};
    const Motion m{Vector3{1, 0, 0}, 0.5f};
    Motion r = moveAndSlide(point, m, list, false);
    EXPECT_VEC_EQ(r.direction, m.direction);
    EXPECT_EQ(r.length, m.length);
    r = moveAndSlide(point, m, {}, false);
    EXPECT_EQ(r.length, m.length);
}

TEST(MoveAndSlide, NearZeroMotionIsReturnedUnchanged) {
    const std::array<Hitbox, 3> list{floor_slab, wall_x, wall_y};
    const Motion m{vec3Normalize({1, 1, -1}), 0.00009f};
    Motion r = moveAndSlide(point, m, list, false);
    EXPECT_VEC_EQ(r.direction, m.direction);
    EXPECT_EQ(r.length, m.length);
}

TEST(MoveAndSlide, SlidesAlongOneTouchedFloor) {
    const std::array<Hitbox, 1> list{floor_slab};
    Motion r = moveAndSlide(point, Motion{vec3Normalize({1, 0, -1}), std::sqrt(2.0f)}, list, false);
    EXPECT_VEC_NEAR(r.direction, Vector3(1, 0, 0), 1e-6f);
    EXPECT_NEAR(r.length, 1.0f, 1e-6f);
}

TEST(MoveAndSlide, SlidesAlongTheCreaseOfFloorAndWall) {
    const std::array<Hitbox, 2> list{floor_slab, wall_x};
    for (bool reverse : {false, true}) {
        Motion r = moveAndSlide(point, Motion{vec3Normalize({1, 1, -1}), std::sqrt(3.0f)}, list, reverse);
        EXPECT_VEC_NEAR(r.direction, Vector3(0, 1, 0), 1e-6f);
        EXPECT_NEAR(r.length, 1.0f, 1e-5f);
    }
}

TEST(MoveAndSlide, StraightIntoAFaceLeavesNothing) {
    const std::array<Hitbox, 1> list{wall_x};
    Motion r = moveAndSlide(point, Motion{Vector3{1, 0, 0}, 0.3f}, list, false);
    EXPECT_VEC_EQ(r.direction, vec3Zero());
    EXPECT_TRUE(isNearZero(r.length));
}

TEST(MoveAndSlide, AThirdIndependentFaceStops) {
    const std::array<Hitbox, 3> list{floor_slab, wall_x, wall_y};
    Motion r = moveAndSlide(point, Motion{vec3Normalize({1, 1, -1}), std::sqrt(3.0f)}, list, false);
    EXPECT_VEC_EQ(r.direction, vec3Zero());
    EXPECT_EQ(r.length, 0.0f);
}

TEST(MoveAndSlide, VisitingOrderDecidesTheFirstPlane) {
    // A ramp rising towards +X (top face normal (-0.6, 0, 0.8)) meets the floor
    // 0.003 from the point. Floor first: the ramp's foot blocks the level motion.
    // Ramp first: the motion slides up the ramp and leaves the floor.
    const Hitbox ramp{-1, {0.201f, -1.0f, -1.1f}, {0, 2, 0}, {1.6f, 0, 1.2f}, {-0.6f, 0, 0.8f},
                      HitboxKind::parallelogram, HitboxStick::none};
    const std::array<Hitbox, 2> list{floor_slab, ramp};
    const Motion m{vec3Normalize({1, 0, -1}), std::sqrt(2.0f)};
    Motion forward = moveAndSlide(point, m, list, false);
    Motion backward = moveAndSlide(point, m, list, true);
    EXPECT_VEC_EQ(forward.direction, vec3Zero());
    EXPECT_TRUE(isNearZero(forward.length));
    EXPECT_VEC_NEAR(backward.direction, Vector3(0.8f, 0, 0.6f), 1e-5f);
    EXPECT_NEAR(backward.length, 0.2f, 1e-5f);
}

// A point on a slanted face's plane, moving into the face: the slid motion runs
// along the face, whose other triangle the point then meets again with a normal
// a few rounding steps off the first. That is the same plane, not a second one
// at a random angle (nor planes off right angles, which stops the program).
TEST(MoveAndSlide, AFaceMetAgainThroughItsOtherTriangleIsTheSamePlane) {
    std::mt19937 rng(589681);
    auto uni = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
    auto vec = [&](float r) { return Vector3{uni(-r, r), uni(-r, r), uni(-r, r)}; };
    for (int i = 0; i < 3000; ++i) {
        Hitbox h{-1, vec(8.0f), vec(3.0f), vec(3.0f), vec(3.0f), HitboxKind::parallelogram, HitboxStick::none};
        if (Vector3DotProduct(vec3Cross(h.side1, h.side2), h.side3) > 0.0f) std::swap(h.side1, h.side2);
        const Vector3 n = vec3Normalize(vec3Cross(h.side1, h.side2));
        const std::array<Vector3, 1> on{vec3Add(
            h.origin, vec3Add(vec3Scale(h.side1, uni(0.1f, 0.9f)), vec3Scale(h.side2, uni(0.1f, 0.9f))))};
        const Vector3 d = vec3Normalize(vec3Sub(vec3Scale(vec(1.0f), 0.5f), n));
        const std::array<Hitbox, 1> list{h};
        const Motion m = moveAndSlide(on, Motion{d, 0.1f}, list, false);
        ASSERT_TRUE(std::isfinite(m.length) && std::isfinite(m.direction.x)) << "case " << i;
        EXPECT_GT(Vector3DotProduct(m.direction, n), -0.0001f) << "case " << i;
        // The part of the motion along the face is kept.
        EXPECT_NEAR(m.length, vec3Length(vec3Reject(vec3Scale(d, 0.1f), n)), 2e-4f) << "case " << i;
    }
}

}  // namespace
