/*
 * Checks the vector helpers on small hand-worked inputs, one test for each group of operations.
 * Most results are compared exactly, because the order in which a helper rounds is part of what is
 * checked; a tolerance appears where the expected value is a decimal that the steps only approach.
 * Some expected values are therefore built from the same operations in the same order as the
 * helper. The tests are independent of each other and share just one constant.
 */
#include "level/vec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "level/physics_fixtures.h"
#include "level/types.h"

namespace {

const float nan_f = std::numeric_limits<float>::quiet_NaN();

TEST(VecArithmeticTest, ComponentWiseOperations) {
    Vector3 a{1, 2, 3}, b{-4, 0.5f, 8};
    EXPECT_VEC_EQ(vec3Add(a, b), (Vector3{-3, 2.5f, 11}));
    EXPECT_VEC_EQ(vec3Sub(a, b), (Vector3{5, 1.5f, -5}));
    EXPECT_VEC_EQ(vec3Scale(a, -2), (Vector3{-2, -4, -6}));
    EXPECT_VEC_EQ(vec3Cross({1, 0, 0}, {0, 1, 0}), (Vector3{0, 0, 1}));
    EXPECT_VEC_EQ(vec3Cross({0, 1, 0}, {1, 0, 0}), (Vector3{0, 0, -1}));
    // Works out to (14.5, -20, 8.5); every product and difference here is exact in f32, so an
    // exact comparison holds.
    EXPECT_VEC_EQ(vec3Cross(a, b), (Vector3{2 * 8 - 3 * 0.5f, 3 * -4 - 1 * 8, 1 * 0.5f - 2 * -4}));
    EXPECT_EQ(vec3LengthSqr({3, 0, 4}), 25.0f);
    EXPECT_EQ(vec3Length({3, 0, 4}), 5.0f);
    EXPECT_VEC_EQ(vec3Zero(), (Vector3{0, 0, 0}));
    EXPECT_VEC_EQ(vec3One(), (Vector3{1, 1, 1}));
}

TEST(VecArithmeticTest, LengthSqrSumsLeftToRight) {
    // Each 3.0625 alone is lost against 1e8 (spacing 8); summed first they would round up to 1e8 + 8.
    Vector3 v{1e4f, 1.75f, 1.75f};
    // Half the spacing at 1e8 is 4: adding 3.0625 falls below it and rounds back each time, while
    // 6.125 lies above it and rounds up.
    EXPECT_EQ(vec3LengthSqr(v), 1e8f);
    EXPECT_NE(vec3LengthSqr(v), 1e8f + (3.0625f + 3.0625f));
}

TEST(VecArithmeticTest, NegateFlipsTheSignOfZero) {
    // The sign bit is inspected because 0 == -0; computing 0 - x would give +0 for x = 0 and fail
    // here.
    Vector3 n = vec3Negate({0, -0.0f, 2});
    EXPECT_TRUE(std::signbit(n.x));
    EXPECT_FALSE(std::signbit(n.y));
    EXPECT_EQ(n.z, -2.0f);
}

TEST(VecNormalizeTest, UnitZeroAndUnderflow) {
    struct Case {
        Vector3 v, expected;
    };
    const Case cases[] = {
        {{0, 0, 0}, {0, 0, 0}},
        {{3, 0, 4}, {0.6f, 0, 0.8f}},
        {{1e-30f, 0, 0}, {0, 0, 0}},  // squared length underflows to 0
        {{0, -2, 0}, {0, -1, 0}},
    };
    for (const Case& c : cases) {
        Vector3 n = vec3Normalize(c.v);
        EXPECT_VEC_EQ(n, c.expected);
        EXPECT_TRUE(vecFinite(n));
    }
    // The reciprocal is formed once and multiplied in: 3 * (1/5), not 3 / 5.
    Vector3 n = vec3Normalize({3, 0, 4});
    EXPECT_EQ(n.x, 3.0f * (1.0f / 5.0f));
    EXPECT_EQ(n.z, 4.0f * (1.0f / 5.0f));
}

TEST(VecNormalizeTest, ExtendLengthensAlongItsOwnDirection) {
    EXPECT_VEC_EQ(vec3Extend({0, 0, 0}, 2), (Vector3{0, 0, 0}));
    // Length 5 grows by 1 to 6, so each component is scaled by 6/5. The zero vector above has no
    // direction and stays zero.
    EXPECT_VEC_NEAR(vec3Extend({3, 0, 4}, 1), (Vector3{3.6f, 0, 4.8f}), 1e-6f);
    EXPECT_VEC_EQ(vec3Extend({0, 1, 0}, 0.5f), (Vector3{0, 1.5f, 0}));
}

TEST(VecProjectTest, ProjectRejectAndRejectTwo) {
    // The axis need not be a unit vector: the dot product 2 over the squared length 4 gives 0.5,
    // and 0.5 * 2 = 1.
    EXPECT_VEC_EQ(vec3Project({1, 1, 0}, {2, 0, 0}), (Vector3{1, 0, 0}));
    EXPECT_VEC_EQ(vec3Reject({1, 1, 0}, {2, 0, 0}), (Vector3{0, 1, 0}));
    EXPECT_VEC_EQ(vec3RejectTwo({1, 2, 3}, {1, 0, 0}, {0, 1, 0}), (Vector3{0, 0, 3}));
}

TEST(VecProjectTest, RejectTwoProjectsVItselfNotTheFirstDifference) {
    // Axes perpendicular within the tolerance only: v lies along a, so the first difference is zero
    // and projecting it on b would give (0, 0, 0); projecting v itself takes off v's part along b.
    Vector3 v{1000, 0, 0};
    Vector3 a{1, 0, 0};
    Vector3 b{0.00005f, 1, 0};
    ASSERT_TRUE(isNearZero(Vector3DotProduct(a, b)));
    Vector3 r = vec3RejectTwo(v, a, b);
    // v . b is 0.05 and b's squared length is about 1, so y drops from 0 to -0.05.
    EXPECT_NEAR(r.y, -0.05f, 1e-6f);
    EXPECT_VEC_EQ(r, vec3Sub(vec3Sub(v, vec3Project(v, a)), vec3Project(v, b)));
}

TEST(VecProjectTest, QuotientIsFormedBeforeTheScale) {
    Vector3 a{1, 0, 0}, b{3, 0, 0};
    float q = Vector3DotProduct(a, b) / vec3LengthSqr(b);  // 3 / 9
    EXPECT_EQ(vec3Project(a, b).x, 3.0f * q);
}

TEST(VecProjectTest, RejectTwoStopsOnAxesThatAreNotPerpendicular) {
    // The axes' dot product is 1. EXPECT_DEATH runs the call in a child process and matches its
    // error output, so the stop does not end the test run.
    EXPECT_DEATH(vec3RejectTwo({1, 2, 3}, {1, 0, 0}, {1, 1, 0}), "not perpendicular");
}

TEST(VecOverridesTest, PresentComponentsReplaceAbsentOnesKeep) {
    EXPECT_VEC_EQ(vec3WithOverrides({1, 2, 3}, std::nullopt, std::nullopt, 5.0f), (Vector3{1, 2, 5}));
    EXPECT_VEC_EQ(vec3WithOverrides({1, 2, 3}, std::nullopt, std::nullopt, std::nullopt), (Vector3{1, 2, 3}));
    // An override of 0 is a present value and must replace the 2, not count as absent.
    EXPECT_VEC_EQ(vec3WithOverrides({1, 2, 3}, -1.0f, 0.0f, std::nullopt), (Vector3{-1, 0, 3}));
}

TEST(VecEqlTest, ExactWithSignedZeroEqualAndNaNUnequal) {
    EXPECT_TRUE(vec3Eql({0, 0, 0}, {-0.0f, -0.0f, -0.0f}));
    EXPECT_TRUE(vec3Eql({1, 2, 3}, {1, 2, 3}));
    EXPECT_FALSE(vec3Eql({1, 2, 3}, {1, 2, std::nextafter(3.0f, 4.0f)}));
    EXPECT_FALSE(vec3Eql({nan_f, 0, 0}, {nan_f, 0, 0}));
    EXPECT_FALSE(vec3Eql({0, 0, nan_f}, {0, 0, 0}));
    EXPECT_TRUE(vec3Eql(vec3Negate(vec3Zero()), vec3Zero()));
}

TEST(VecToleranceTest, StrictBounds) {
    struct Case {
        float x;
        bool near_zero;
    };
    const Case zero_cases[] = {{0.0f, true}, {-0.0f, true}, {0.00009f, true}, {-0.00009f, true},
                               {0.0001f, false}, {-0.0001f, false}, {nan_f, false}};
    for (const Case& c : zero_cases) {
        EXPECT_EQ(isNearZero(c.x), c.near_zero) << c.x;
        EXPECT_EQ(isNearZeroPlane(c.x), c.near_zero) << c.x;
    }
    // In f32, 1.0001f - 1 is about 0.000100017, just over the bound.
    EXPECT_FALSE(isNearEqual(1.0f, 1.0001f));
    EXPECT_TRUE(isNearEqual(1.0f, 1.00009f));
    EXPECT_TRUE(isNearEqual(-2.0f, -2.0f));
    EXPECT_TRUE(isNearOne(1.00009f));
    EXPECT_TRUE(isNearOne(0.99991f));
    EXPECT_FALSE(isNearOne(1.0001f));
    EXPECT_FALSE(isNearOne(-1.0f));
    // The literals above are chosen to straddle this value, so a changed tolerance means new
    // cases.
    EXPECT_EQ(tolerance, 0.0001f);
}

TEST(Vec2And4Test, ConversionsAndLerp) {
    Vector2 v = vec2FromInts(-4, 16777217);  // 2^24 + 1 rounds to the nearest f32
    EXPECT_EQ(v.x, -4.0f);
    EXPECT_EQ(v.y, 16777216.0f);
    Vector3 w = vec2ToVec3({1.5f, -2});
    EXPECT_VEC_EQ(w, (Vector3{1.5f, -2, 0}));
    Vector2 d = vec2Sub({1, 2}, {0.5f, 4});
    EXPECT_EQ(d.x, 0.5f);
    EXPECT_EQ(d.y, -2.0f);
    Vector2 s = vec2Scale({1, -2}, 3);
    EXPECT_EQ(s.x, 3.0f);
    EXPECT_EQ(s.y, -6.0f);

    Vector4 a{1, 2, 3, 4}, b{-0.1f, 7, 1e7f, 0.3f};
    auto eq4 = [](Vector4 p, Vector4 q) { return p.x == q.x && p.y == q.y && p.z == q.z && p.w == q.w; };
    EXPECT_TRUE(eq4(vec4Lerp(a, b, 0), a));
    // b.x = -0.1 has low bits that b - a would round away, so a + (b - a) could not return b
    // exactly.
    EXPECT_TRUE(eq4(vec4Lerp(a, b, 1), b));
    EXPECT_TRUE(eq4(vec4Add(a, b), (Vector4{0.9f, 9, 1e7f + 3, 4.3f})));
    EXPECT_TRUE(eq4(vec4Scale(a, 0.5f), (Vector4{0.5f, 1, 1.5f, 2})));
    // The weighted sum, not a + (b - a) * t.
    Vector4 mid = vec4Lerp(a, b, 0.3f);
    // Near 3e6 the f32 spacing is 0.25: rounding each step, the weighted sum gives 3000002.0 and
    // the other form 3000002.25.
    EXPECT_EQ(mid.z, 3.0f * (1.0f - 0.3f) + 1e7f * 0.3f);
}

TEST(VecMiscTest, NoRayCollisionIsAllZeroAndMotionVectorScales) {
    RayCollision r = noRayCollision();
    EXPECT_FALSE(r.hit);
    // A distance of 0 could pass for a very near contact, so hit is what tells a miss apart.
    EXPECT_EQ(r.distance, 0.0f);
    EXPECT_VEC_EQ(r.point, vec3Zero());
    EXPECT_VEC_EQ(r.normal, vec3Zero());
    EXPECT_VEC_EQ(motionVector(Motion{{0, 0, -1}, 2.5f}), (Vector3{0, 0, -2.5f}));
    EXPECT_VEC_EQ(motionVector(Motion{vec3Zero(), 3.0f}), vec3Zero());
}

}  // namespace
