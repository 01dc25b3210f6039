#include "game/key_repeat.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "game/fake_input.h"
#include "raylib.h"

namespace {

struct RepeatState {
    std::optional<int32_t> repeat_key;
    uint64_t repeat_frames = 0;
};

// Holds `key` for `frames` frames and returns on which frames (0-based) it acted.
std::vector<int> actingFrames(FakeInput& input, RepeatState& state, int key, int frames) {
    std::vector<int> acted;
    input.hold(key);
    for (int f = 0; f < frames; ++f) {
        if (keyRepeatPressed(input.source(), key, state.repeat_key, state.repeat_frames)) acted.push_back(f);
        input.nextFrame();
    }
    return acted;
}

TEST(KeyRepeat, ActsOnFirstFrameThenSilentForFortyThenEveryFrame) {
    FakeInput input;
    RepeatState state;
    std::vector<int> acted = actingFrames(input, state, KEY_UP, 45);
    // Frame 0 (count 0), then from the 42nd frame of the hold (index 41, count 41).
    EXPECT_EQ(acted, (std::vector<int>{0, 41, 42, 43, 44}));
    EXPECT_EQ(state.repeat_key, KEY_UP);
    EXPECT_EQ(state.repeat_frames, 44u);
}

TEST(KeyRepeat, ReleaseFreesTheStateAndANewHoldStartsOver) {
    FakeInput input;
    RepeatState state;
    actingFrames(input, state, KEY_UP, 10);
    input.release(KEY_UP);
    EXPECT_FALSE(keyRepeatPressed(input.source(), KEY_UP, state.repeat_key, state.repeat_frames));
    EXPECT_FALSE(state.repeat_key.has_value());
    EXPECT_EQ(state.repeat_frames, 0u);
    input.nextFrame();
    EXPECT_EQ(actingFrames(input, state, KEY_UP, 3), (std::vector<int>{0}));
}

TEST(KeyRepeat, AnUpKeyThatDoesNotOwnTheStateLeavesItAlone) {
    RepeatState state{KEY_DOWN, 7};
    EXPECT_FALSE(keyRepeatStep(KEY_UP, false, false, state.repeat_key, state.repeat_frames));
    EXPECT_EQ(state.repeat_key, KEY_DOWN);
    EXPECT_EQ(state.repeat_frames, 7u);
}

TEST(KeyRepeat, APressOnTheOwnerAlwaysActs) {
    // A key released and pressed again between two tests still owns the state.
    RepeatState state{KEY_UP, 5};
    EXPECT_TRUE(keyRepeatStep(KEY_UP, true, true, state.repeat_key, state.repeat_frames));
    EXPECT_EQ(state.repeat_frames, 6u);
}

TEST(KeyRepeat, TheCountStaysAtItsLargestValue) {
    RepeatState state{KEY_UP, std::numeric_limits<uint64_t>::max()};
    EXPECT_TRUE(keyRepeatStep(KEY_UP, false, true, state.repeat_key, state.repeat_frames));
    EXPECT_EQ(state.repeat_frames, std::numeric_limits<uint64_t>::max());
}

TEST(KeyRepeat, TwoHeldKeysTakeTheStateFromEachOtherAndBothActEveryFrame) {
    FakeInput input;
    RepeatState state;
    input.hold(KEY_UP);
    input.hold(KEY_DOWN);
    for (int f = 0; f < 60; ++f) {
        EXPECT_TRUE(keyRepeatPressed(input.source(), KEY_UP, state.repeat_key, state.repeat_frames)) << f;
        EXPECT_TRUE(keyRepeatPressed(input.source(), KEY_DOWN, state.repeat_key, state.repeat_frames)) << f;
        EXPECT_EQ(state.repeat_key, KEY_DOWN);
        EXPECT_EQ(state.repeat_frames, 0u);
        input.nextFrame();
    }
}

TEST(KeyRepeat, AnOrTestsTheSecondKeyOnlyWhenTheFirstIsFalse) {
    FakeInput input;
    RepeatState state;
    input.hold(KEY_KP_ADD);
    input.hold(KEY_PAGE_UP);
    auto grow = [&] {
        return keyRepeatPressed(input.source(), KEY_KP_ADD, state.repeat_key, state.repeat_frames) ||
               keyRepeatPressed(input.source(), KEY_PAGE_UP, state.repeat_key, state.repeat_frames);
    };
    // Frame 0: the first key takes the state and acts; the second is not asked.
    EXPECT_TRUE(grow());
    EXPECT_EQ(state.repeat_key, KEY_KP_ADD);
    input.nextFrame();
    // Frame 1: the first is silent (count 1), so the second is asked and takes the state.
    EXPECT_TRUE(grow());
    EXPECT_EQ(state.repeat_key, KEY_PAGE_UP);
    input.nextFrame();
    // From then on they alternate and the pair acts on every frame.
    for (int f = 2; f < 50; ++f) {
        EXPECT_TRUE(grow()) << f;
        input.nextFrame();
    }
}

}  // namespace
