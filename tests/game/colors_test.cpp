/*
 * Pins the colour helpers to exact channel values: overriding channels, converting to and from
 * floats, and blending. The later tests cover the scene rules built on colours: the highlight for
 * each mode, the colour of the object being edited, and which object counts as picked. Exact
 * comparison is deliberate, as a different rounding or precision shifts a channel by one.
 */
#include "game/colors.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "game/render.h"
#include "level/builtin_level.h"

namespace {

void expectColor(Color c, int r, int g, int b, int a) {
    EXPECT_EQ(c.r, r);
    EXPECT_EQ(c.g, g);
    EXPECT_EQ(c.b, b);
    EXPECT_EQ(c.a, a);
}

TEST(ColorWith, ReplacesOnlyThePresentChannels) {
    expectColor(colorWith(SKYBLUE, ColorOverride{}), 102, 191, 255, 255);
    expectColor(colorWith(SKYBLUE, ColorOverride{.a = 150}), 102, 191, 255, 150);
    expectColor(colorWith(RED, ColorOverride{.a = 200}), 230, 41, 55, 200);
    // Overrides can be stacked, and the outer one wins: alpha goes from 255 to 200 to 120.
    expectColor(colorWith(colorWith(RED, {.a = 200}), {.a = 120}), 230, 41, 55, 120);
    expectColor(colorWith(BLACK, ColorOverride{.r = 1, .g = 2, .b = 3, .a = 4}), 1, 2, 3, 4);
    // Zero is a value like any other and replaces the channel; it does not mean absent.
    expectColor(colorWith(WHITE, ColorOverride{.g = 0}), 255, 0, 255, 255);
}

TEST(ColorToVec4, DividesEachChannelBy255) {
    Vector4 v = colorToVec4(Color{255, 0, 51, 128});
    EXPECT_EQ(v.x, 1.0f);
    EXPECT_EQ(v.y, 0.0f);
    EXPECT_EQ(v.z, 51.0f / 255.0f);
    EXPECT_EQ(v.w, 128.0f / 255.0f);
    Vector4 red = colorToVec4(RED);
    // 230 / 255 in single precision, compared without a tolerance.
    EXPECT_EQ(red.x, 0.9019608f);
    EXPECT_EQ(red.y, 0.16078432f);
    EXPECT_EQ(red.z, 0.21568628f);
}

TEST(Vec4ToColor, ClampsAndTruncates) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float in;
        // The fraction is cut off, not rounded: 0.5 * 255 = 127.5 gives 127, and 0.999 * 255 =
        // 254.745 gives 254. NaN has to come out as 0.
        int out;
    } cases[] = {{0.5f, 127}, {1.0f, 255}, {1.5f, 255}, {-0.25f, 0}, {0.0f, 0},
                 {0.999f, 254}, {nan, 0}, {std::numeric_limits<float>::infinity(), 255}};
    for (const Case& c : cases) {
        Color got = vec4ToColor(Vector4{c.in, c.in, c.in, c.in});
        EXPECT_EQ(got.r, c.out) << c.in;
        EXPECT_EQ(got.a, c.out) << c.in;
    }
    // Different inputs per channel show that none is mixed up with another: 25.5 becomes 25, and
    // the last two are clamped.
    expectColor(vec4ToColor(Vector4{0.1f, 0.2f, 2.0f, -1.0f}), 25, 51, 255, 0);
}

// Because vec4ToColor truncates, a product even slightly below i would come back as i - 1, so all
// 256 values are tried.
TEST(Vec4ToColor, RoundTripsEveryChannelValue) {
    for (int i = 0; i < 256; ++i) {
        auto c = static_cast<unsigned char>(i);
        Color back = vec4ToColor(colorToVec4(Color{c, c, c, c}));
        ASSERT_EQ(back.r, c);
    }
}

TEST(LerpColor, BlendsInSinglePrecision) {
    // Red is 255 - 25 * 0.24 = 249 and blue 255 - 200 * 0.24 = 207, both right on a whole number,
    // where the precision of the blend decides the result. Green is 203.64, cut to 203. The two
    // factors lie just above and just below 0.24.
    expectColor(lerpColor(WHITE, RED, 0.24000001f), 249, 203, 207, 255);
    expectColor(lerpColor(WHITE, RED, 0.24f), 249, 203, 207, 255);
    expectColor(lerpColor(BLACK, WHITE, 0.0f), 0, 0, 0, 255);
    expectColor(lerpColor(BLACK, WHITE, 1.0f), 255, 255, 255, 255);
    // Past either end the blend is clamped, not wrapped.
    expectColor(lerpColor(BLACK, WHITE, 2.0f), 255, 255, 255, 255);
    expectColor(lerpColor(WHITE, BLACK, 2.0f), 0, 0, 0, 255);
}

TEST(SceneColors, PickHighlightIsYellowInEditModeAndRedOtherwise) {
    expectColor(pickHighlightColor(Mode::edit), 253, 249, 0, 200);
    for (Mode m : {Mode::ray, Mode::build, Mode::delete_}) expectColor(pickHighlightColor(m), 230, 41, 55, 200);
}

TEST(SceneColors, EditedObjectTakesItsKindColourUnlessMarkedOutsideEditMode) {
    const LevelObject wall = Wall{{0, 0}, {0, 4}, 2.0f, 0.25f};
    const LevelObject platform = Platform{{0, 0}, {1, 1}, 1.0f, 0.25f};
    const LevelObject parallelogram = builtin_parallelograms[0];
    const PickTarget on_it{PickTarget::Tag::editStruct, 0};
    const PickTarget on_a_wall{PickTarget::Tag::wall, 0};
    expectColor(editStructColor(wall, std::nullopt, Mode::delete_), 80, 80, 80, 200);
    // The pick has the same index 0 but another tag, so the platform is not marked and keeps its
    // own colour.
    expectColor(editStructColor(platform, on_a_wall, Mode::delete_), 130, 130, 130, 200);
    expectColor(editStructColor(parallelogram, std::nullopt, Mode::ray), 20, 20, 20, 200);
    // Under the crosshair in delete mode: the pick colour at 120; in edit mode: its own colour.
    expectColor(editStructColor(wall, on_it, Mode::delete_), 230, 41, 55, 120);
    expectColor(editStructColor(platform, on_it, Mode::edit), 130, 130, 130, 200);
}

TEST(SceneColors, OnlyThePickedIndexOfTheRightListIsLeftOut) {
    const PickTarget pick{PickTarget::Tag::platform, 3};
    EXPECT_TRUE(isPicked(pick, PickTarget::Tag::platform, 3));
    EXPECT_FALSE(isPicked(pick, PickTarget::Tag::platform, 2));
    EXPECT_FALSE(isPicked(pick, PickTarget::Tag::wall, 3));
    EXPECT_FALSE(isPicked(std::nullopt, PickTarget::Tag::platform, 3));
    // The index alone is not enough: a pick of the edited object does not leave out number 3 of a
    // list.
    EXPECT_FALSE(isPicked(PickTarget{PickTarget::Tag::editStruct, 3}, PickTarget::Tag::parallelo, 3));
}

}  // namespace
