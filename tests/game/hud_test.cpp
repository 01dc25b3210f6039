/*
 * Checks the on-screen text from the bottom up: floats become five-decimal text, a fixed-size
 * builder joins the pieces into labels, and the display draws those labels with the mode and view
 * names. Nothing needs a window, because drawing goes through a TextSink that a Recorder turns
 * into a list. The builder is reused from label to label, so a text must be drawn or copied before
 * the next one is built.
 */
#include "game/hud.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "base/allocator.h"
#include "game/float_format.h"
#include "game/string_builder.h"
#include "level/objects.h"

namespace {

// The formatter returns a length and the string is built from it, so no closing 0 byte is needed.
// The buffer has exactly the maximum length, which the -FLT_MAX case fills.
std::string fixed5(float value) {
    char out[fixed5_max_len];
    size_t n = formatFixed5(value, out);
    return std::string(out, n);
}

struct FloatCase {
    float value;
    const char* text;
};

TEST(FloatFormat, WritesFiveDecimalsRoundedOnTheShortestDigits) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Rounding starts from the shortest decimal text that reads back as the same float, not from
    // the exact binary value. A carry can lengthen the whole part, as when 9.999996 becomes
    // 10.00000. The sign survives even when all the digits round to zero.
    const FloatCase cases[] = {
        {0.0f, "0.00000"},
        {-0.0f, "-0.00000"},
        {0.70710677f, "0.70711"},
        {-0.70710677f, "-0.70711"},
        {0.99999994f, "1.00000"},
        {9.999996f, "10.00000"},
        {0.000015f, "0.00002"},   // shortest form 0.000015: the tie goes up
        {0.000005f, "0.00001"},
        {0.000004f, "0.00000"},
        {-0.000004f, "-0.00000"},
        {0.000095f, "0.00010"},   // carry through the decimals
        {99999.995f, "99999.99000"},  // the f32 holds 99999.9921875; its shortest form is 99999.99
        {1.0f, "1.00000"},
        {-1.0f, "-1.00000"},
        {1.5f, "1.50000"},
        {123.456f, "123.45600"},
        {0.000001f, "0.00000"},
        {1e-45f, "0.00000"},     // the smallest denormal
        {-1e-45f, "-0.00000"},
        {1e10f, "10000000000.00000"},
        {FLT_MAX, "340282350000000000000000000000000000000.00000"},
        {-FLT_MAX, "-340282350000000000000000000000000000000.00000"},
        {nan, "nan"},
        {-nan, "-nan"},
        {inf, "inf"},
        {-inf, "-inf"},
    };
    for (const FloatCase& c : cases) EXPECT_EQ(fixed5(c.value), c.text) << c.value;
    // The longest result is 46 characters: a minus sign, 39 whole digits, the point and five
    // decimals.
    EXPECT_EQ(fixed5(-FLT_MAX).size(), fixed5_max_len);
}

// The same rounding done on the plain fixed-point text of the shortest digits
// (below 1e7, where that text holds exactly the shortest digits).
std::string referenceFixed5(float value) {
    char buf[128];
    // Without a precision argument, to_chars writes the shortest digits that read back as the same
    // float. The sign is taken off here and put back at the end.
    auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::fixed);
    std::string text(buf, r.ptr);
    size_t point = text.find('.');
    std::string whole = point == std::string::npos ? text : text.substr(0, point);
    std::string frac = point == std::string::npos ? "" : text.substr(point + 1);
    // Makes the fraction exactly six digits, padding or cutting, so that digit six always exists.
    // Digits after it cannot change a round-half-up decision.
    frac.resize(6, '0');
    std::string digits = whole + frac.substr(0, 5);
    // Adds one to the digit string by hand. For 9.999996 the digits are 999999 and the sixth
    // decimal is 6, so all nines turn to 0, a 1 goes in front, and 1000000 is split into 10.00000.
    if (frac[5] >= '5') {
        size_t k = digits.size();
        while (k > 0 && digits[k - 1] == '9') digits[--k] = '0';
        if (k == 0) digits.insert(digits.begin(), '1'); else digits[k - 1] += 1;
    }
    // signbit is used rather than a comparison with zero, because -0.0 < 0 is false and the minus
    // sign would be lost.
    std::string out = std::signbit(value) ? "-" : "";
    return out + digits.substr(0, digits.size() - 5) + "." + digits.substr(digits.size() - 5);
}

TEST(FloatFormat, AgreesWithPlainFixedPointRoundingOverManyValues) {
    // A fixed seed and wrapping 32-bit arithmetic give the same values on every run, so a failure
    // can be repeated.
    uint32_t state = 12345u;
    auto next = [&] { return state = state * 1664525u + 1013904223u; };
    for (int i = 0; i < 200000; ++i) {
        // On even turns the step below keeps the sign and mantissa but forces the exponent field
        // into 0x70 to 0x7f, which gives magnitudes from 2^-15 to just under 2. Odd turns use the
        // raw bits, so they also reach very small and very large values.
        uint32_t bits = next();
        // Half the cases near the unit range, where normals live.
        if (i % 2 == 0) bits = (bits & 0x807fffffu) | ((0x70u + (bits >> 23) % 0x10u) << 23);
        float value = std::bit_cast<float>(bits);
        if (!std::isfinite(value) || std::fabs(value) >= 1e7f) continue;
        ASSERT_EQ(fixed5(value), referenceFixed5(value)) << std::hexfloat << value;
    }
}

// ---------------------------------------------------------------------------
// string_builder

TEST(StringBuilder, HoldsExactly512BytesOfItsOwnBuffer) {
    StringBuilder sb;
    ASSERT_TRUE(initStringBuilder(sb));
    EXPECT_EQ(sb.bytes.capacity, 512u);
    // The storage is the array inside the builder itself. The same pointer after a full 512-byte
    // append shows that the text was not moved to other memory.
    EXPECT_EQ(sb.bytes.items, sb.buffer);
    std::string full(512, 'a');
    ASSERT_TRUE(appendText(sb, full));
    EXPECT_EQ(builderText(sb), full);
    EXPECT_EQ(sb.bytes.items, sb.buffer);  // never moved elsewhere
}

TEST(StringBuilder, AnAppendThatDoesNotFitAppendsNothing) {
    StringBuilder sb;
    ASSERT_TRUE(initStringBuilder(sb));
    ASSERT_TRUE(appendText(sb, std::string(500, 'a')));
    // 500 + 13 is one byte too many, so the append must leave the length at 500 rather than write
    // the part that fits. The 12-byte text then fills the buffer exactly.
    base::Status s = appendText(sb, "thirteen byte");
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error().code, base::ErrorCode::OutOfMemory);
    EXPECT_EQ(sb.bytes.len, 500u);
    ASSERT_TRUE(appendText(sb, "twelve bytes"));
    EXPECT_EQ(sb.bytes.len, 512u);
    EXPECT_FALSE(appendByte(sb, 0));
    EXPECT_FALSE(appendText(sb, "x"));
    // An empty append needs no room, so it succeeds even on a full builder.
    EXPECT_TRUE(appendText(sb, ""));
    EXPECT_EQ(sb.bytes.len, 512u);
    EXPECT_EQ(sb.bytes.capacity, 512u);
}

TEST(StringBuilder, ClearKeepsCapacityAndStorage) {
    StringBuilder sb;
    ASSERT_TRUE(initStringBuilder(sb));
    ASSERT_TRUE(appendText(sb, "abc"));
    clearStringBuilder(sb);
    EXPECT_EQ(sb.bytes.len, 0u);
    EXPECT_EQ(sb.bytes.capacity, 512u);
    EXPECT_EQ(sb.bytes.items, sb.buffer);
}

// ---------------------------------------------------------------------------
// Labels

std::string labelOf(StringBuilder& sb) {
    // Closing the label writes a 0 byte into the builder, so the builder is one byte longer
    // afterwards. A null result means there was no room for that byte.
    const char* text = terminateLabel(sb);
    return text == nullptr ? std::string("<none>") : std::string(text);
}

TEST(Labels, IndexLabels) {
    StringBuilder sb;
    ASSERT_TRUE(initStringBuilder(sb));
    buildWallLabel(sb, 0);
    EXPECT_EQ(labelOf(sb), "Wall (index: 0)");
    buildWallLabel(sb, 4294967295u);
    EXPECT_EQ(labelOf(sb), "Wall (index: 4294967295)");
    buildPlatformLabel(sb, 26);
    EXPECT_EQ(labelOf(sb), "Platform (index: 26)");
    buildParallelogramLabel(sb, 8);
    EXPECT_EQ(labelOf(sb), "Parallelogram (index: 8)");
}

TEST(Labels, NormalLabels) {
    StringBuilder sb;
    ASSERT_TRUE(initStringBuilder(sb));
    buildNormalLabel(sb, Vector3{0.0f, -0.0f, 1.0f});
    EXPECT_EQ(labelOf(sb), "Normal: 0.00000|-0.00000|1.00000");
    buildNormalSideLabel(sb, NormalWithSide{Vector3{-0.70710677f, 0.70710677f, 0.0f}, "side2_neg"});
    EXPECT_EQ(labelOf(sb), "Normal: -0.70711|0.70711|0.00000, side2_neg");
}

TEST(Labels, TheLongestLabelIs159Bytes) {
    StringBuilder sb;
    ASSERT_TRUE(initStringBuilder(sb));
    buildNormalSideLabel(sb, NormalWithSide{Vector3{-FLT_MAX, -FLT_MAX, -FLT_MAX}, "side1_pos"});
    // 8 bytes for "Normal: ", three numbers of 46, two bars, 2 for the comma and space, and 9 for
    // the side name make 159. That leaves ample room in the 512-byte builder.
    EXPECT_EQ(sb.bytes.len, 159u);
}

TEST(Labels, EachLabelClearsTheBuilderFirst) {
    StringBuilder sb;
    ASSERT_TRUE(initStringBuilder(sb));
    // The first label is longer than the second, so any text left over from it would show after
    // the wall label.
    buildParallelogramLabel(sb, 123);
    (void)terminateLabel(sb);
    buildWallLabel(sb, 1);
    (void)terminateLabel(sb);
    // The length 16 is given explicitly, so the view includes the closing 0 byte that a plain C
    // string comparison would stop at.
    EXPECT_EQ(builderText(sb), std::string_view("Wall (index: 1)\0", 16));
}

TEST(Labels, APieceThatDoesNotFitStopsTheLabelAndTheRestIsStillDrawn) {
    StringBuilder sb;
    ASSERT_TRUE(initStringBuilder(sb, 20));
    testing::internal::CaptureStderr();
    buildNormalLabel(sb, Vector3{0.0f, -0.0f, 1.0f});
    // The message comes once, because the first failure ends the label. The bar after the failed
    // number would have fitted in the 4 free bytes, yet it is not written.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Failed to write into string_builder!\n");
    // "Normal: " and "0.00000" and "|" fit (16 bytes); "-0.00000" would reach 24.
    EXPECT_EQ(builderText(sb), "Normal: 0.00000|");
    EXPECT_EQ(labelOf(sb), "Normal: 0.00000|");
}

// Holds its own copy of the text, since the pointer passed to the sink leads into a builder that
// the next label overwrites.
struct DrawnText {
    std::string text;
    int32_t x, y, size;
    Color color;
};

struct Recorder {
    std::vector<DrawnText> drawn;
    // The callback captures nothing and finds the recorder through the context pointer, so the
    // recorder must stay alive while the sink is in use.
    TextSink sink() {
        return TextSink{this, [](void* ctx, const char* text, int32_t x, int32_t y, int32_t size, Color color) {
                            static_cast<Recorder*>(ctx)->drawn.push_back({text, x, y, size, color});
                        }};
    }
};

TEST(Labels, NoRoomForTheZeroByteDrawsNothing) {
    StringBuilder sb;
    ASSERT_TRUE(initStringBuilder(sb, 15));  // exactly "Wall (index: 0)"
    Recorder rec;
    testing::internal::CaptureStderr();
    drawWallLabel(sb, 0, 5, 1020, 30, YELLOW, rec.sink());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Failed to write sentinel into string_builder!\n");
    EXPECT_TRUE(rec.drawn.empty());
    // The label itself fits in the 15 bytes and stays in the builder. Only the closing byte fails,
    // and an unclosed text is not passed on to be drawn.
    EXPECT_EQ(builderText(sb), "Wall (index: 0)");
}

TEST(Labels, DrawersPassPositionSizeAndColour) {
    StringBuilder sb;
    ASSERT_TRUE(initStringBuilder(sb));
    Recorder rec;
    drawPlatformLabel(sb, 3, 7, 11, 13, RED, rec.sink());
    ASSERT_EQ(rec.drawn.size(), 1u);
    EXPECT_EQ(rec.drawn[0].text, "Platform (index: 3)");
    EXPECT_EQ(rec.drawn[0].x, 7);
    EXPECT_EQ(rec.drawn[0].y, 11);
    EXPECT_EQ(rec.drawn[0].size, 13);
    const Color red = RED;
    EXPECT_EQ(rec.drawn[0].color.r, red.r);
}

// ---------------------------------------------------------------------------
// The display's texts

class HudTexts : public testing::Test {
protected:
    void SetUp() override {
        base::initGpa(gpa);
        base::Allocator a = base::gpaAllocator(gpa);
        game.platforms = std::move(*base::List<Platform>::initCapacity(a, 2));
        game.parallelograms = std::move(*base::List<Parallelogram>::initCapacity(a, 1));
        ASSERT_TRUE(game.platforms.append(newPlatform({0, 0}, {0, 0}, 0.5f)));
        ASSERT_TRUE(game.platforms.append(newPlatform({4, 2}, {1, 6}, 1.0f)));
        ASSERT_TRUE(game.parallelograms.append(newParallelogram(
            {1.0f, 1.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f})));
        ASSERT_TRUE(initStringBuilder(sb));
    }
    // Both lists must go back to the allocator before it is shut down, or the leak check fails.
    void TearDown() override {
        game.platforms.release();
        game.parallelograms.release();
        EXPECT_EQ(base::deinitGpa(gpa), base::LeakCheck::ok);
    }

    // Texts with their y positions, in drawing order.
    std::vector<std::pair<std::string, int32_t>> texts() {
        // A new recorder for each call lets a test draw several times and compare each result
        // alone. Position, size and colour are the same for every text here, so they are checked
        // on the spot and only the text and its height are returned.
        Recorder rec;
        drawHudTexts(game, frame, sb, rec.sink());
        std::vector<std::pair<std::string, int32_t>> out;
        for (const DrawnText& d : rec.drawn) {
            EXPECT_EQ(d.x, 5);
            EXPECT_EQ(d.size, 30);
            EXPECT_EQ(d.color.r, 253);
            EXPECT_EQ(d.color.g, 249);
            EXPECT_EQ(d.color.b, 0);
            out.emplace_back(d.text, d.y);
        }
        return out;
    }

    // Sets the hit and its target together. Both stay in the frame until the next call, so a later
    // draw in the same test sees the same pick.
    void pick(PickTarget::Tag tag, uint32_t index, Vector3 normal) {
        frame.pick_hit = RayCollision{true, 3.0f, {1.0f, 1.0f, 1.0f}, normal};
        frame.pick_target = PickTarget{tag, index};
    }

    base::GeneralPurposeAllocator gpa;
    Game game;
    FrameState frame;
    StringBuilder sb;
};

using Texts = std::vector<std::pair<std::string, int32_t>>;

TEST_F(HudTexts, RayAndDeleteModesShowModeAndViewOnly) {
    EXPECT_EQ(texts(), (Texts{{"RAY MODE", 30}, {"GAME VIEW", 60}}));
    game.mode = Mode::delete_;
    game.view = View::free;
    pick(PickTarget::Tag::wall, 0, {1.0f, 0.0f, 0.0f});  // delete mode shows no label
    EXPECT_EQ(texts(), (Texts{{"DELETE MODE", 30}, {"FREE VIEW", 60}}));
}

TEST_F(HudTexts, BuildModeAddsTheBuildType) {
    game.mode = Mode::build;
    const std::pair<BuildType, const char*> types[] = {
        {BuildType::wall, "WALL"}, {BuildType::platform, "PLATFORM"}, {BuildType::parallelogram, "PARALLELOGRAM"}};
    for (auto [type, name] : types) {
        game.build_type = type;
        // The list follows drawing order, not height: the build type at 90 is drawn before the
        // view name at 60.
        EXPECT_EQ(texts(), (Texts{{"BUILD MODE", 30}, {name, 90}, {"GAME VIEW", 60}}));
    }
}

TEST_F(HudTexts, EditModeWithoutAPickShowsNoLabel) {
    game.mode = Mode::edit;
    EXPECT_EQ(texts(), (Texts{{"EDIT MODE", 30}, {"GAME VIEW", 60}}));
}

TEST_F(HudTexts, EditModeWallPick) {
    game.mode = Mode::edit;
    // The fixture adds no walls, so the wall label is made from the picked index alone.
    pick(PickTarget::Tag::wall, 4, {0.0f, -0.0f, 1.0f});
    EXPECT_EQ(texts(), (Texts{{"EDIT MODE", 30},
                              {"Wall (index: 4)", 1020},
                              {"Normal: 0.00000|-0.00000|1.00000", 1050},
                              {"GAME VIEW", 60}}));
}

TEST_F(HudTexts, EditModePickOnTheHeldObjectShowsTheNormalOnly) {
    game.mode = Mode::edit;
    // A held object is not in any list yet, so it has no index to show and only the normal is
    // drawn.
    game.editStruct = newWall({0, 0}, {0, 0}, 4.0f);
    pick(PickTarget::Tag::editStruct, 0, {-1.0f, 0.0f, 0.0f});
    EXPECT_EQ(texts(), (Texts{{"EDIT MODE", 30}, {"Normal: -1.00000|0.00000|0.00000", 1050}, {"GAME VIEW", 60}}));
}

TEST_F(HudTexts, EditModePlatformPickNamesTheFaceOfItsBox) {
    game.mode = Mode::edit;
    pick(PickTarget::Tag::platform, 1, {0.0f, 0.0f, 1.0f});
    EXPECT_EQ(texts(), (Texts{{"EDIT MODE", 30},
                              {"Platform (index: 1)", 1020},
                              {"Normal: 0.00000|0.00000|1.00000, side3_pos", 1050},
                              {"GAME VIEW", 60}}));
    // For a platform the face name follows the axes of its box: x gives side2, y side1 and z
    // side3, with the sign as the ending. Entry 2 is the normal label, after the mode and the
    // index label.
    pick(PickTarget::Tag::platform, 1, {1.0f, 0.0f, 0.0f});
    EXPECT_EQ(texts()[2].first, "Normal: 1.00000|0.00000|0.00000, side2_pos");
    pick(PickTarget::Tag::platform, 0, {0.0f, -1.0f, 0.0f});
    EXPECT_EQ(texts()[2].first, "Normal: 0.00000|-1.00000|0.00000, side1_neg");
}

TEST_F(HudTexts, ANormalThatNamesNoFaceShowsThePlainNormalLabel) {
    game.mode = Mode::edit;
    // This normal has length 1 but lies between two axes, so it matches no face and the label
    // leaves out the side name.
    pick(PickTarget::Tag::platform, 1, {0.6f, 0.8f, 0.0f});
    EXPECT_EQ(texts()[2], (std::pair<std::string, int32_t>{"Normal: 0.60000|0.80000|0.00000", 1050}));
}

TEST_F(HudTexts, EditModeParallelogramPickNamesTheFaceOfItsOwnSides) {
    game.mode = Mode::edit;
    // The face comes from the vectors the parallelogram was built with. The one after its first
    // point is (0, 1, 0), so a normal along it reads side1_pos and the opposite one side1_neg.
    pick(PickTarget::Tag::parallelo, 0, {0.0f, 1.0f, 0.0f});
    EXPECT_EQ(texts(), (Texts{{"EDIT MODE", 30},
                              {"Parallelogram (index: 0)", 1020},
                              {"Normal: 0.00000|1.00000|0.00000, side1_pos", 1050},
                              {"GAME VIEW", 60}}));
    pick(PickTarget::Tag::parallelo, 0, {0.0f, -1.0f, 0.0f});
    EXPECT_EQ(texts()[2].first, "Normal: 0.00000|-1.00000|0.00000, side1_neg");
    // After the labels the builder holds the last one with its 0 byte.
    EXPECT_EQ(builderText(sb).back(), '\0');
}

}  // namespace
