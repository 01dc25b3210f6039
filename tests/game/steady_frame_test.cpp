// Once the first frames have gathered their memory, a frame asks nothing of the
// general-purpose allocator and no pages of the frame arena.

#include <gtest/gtest.h>

#include "game/headless_frame.h"
#include "level/objects.h"

namespace {

struct Case {
    const char* name;
    int32_t copies;      // copies of the built-in level added through the editor
    bool on_glider;      // standing on glider 1, so the sticky list holds it every frame
};

class SteadyFrame : public testing::TestWithParam<Case> {};

TEST_P(SteadyFrame, MakesNoAllocationAndNoPageRequest) {
    headless::HeadlessGame h;
    headless::addCopies(h.game, GetParam().copies);
    if (GetParam().on_glider) {
        const Parallelogram& p = h.game.parallelograms[3];
        Vector3 top = parallelogramCenter(p.origin, p.side1, p.side2, p.side3);
        top.z = p.origin.z + p.side3.z + 0.25f + 0.002f;
        setPlayerPosition(h.game.player, vec3Sub(top, h.game.player.feet_offset));
    }
    // Warm up past the drifter's first step and the glider's first turns.
    for (int i = 0; i < 150; ++i) ASSERT_TRUE(headless::runHeadlessFrame(h.game, h.arena));
    if (GetParam().on_glider) {
        ASSERT_FALSE(h.game.sticky.empty()) << "the player is not riding the glider";
    }
    const uint64_t allocations = h.gpa.allocations, pages = h.arena.page_requests;
    for (int i = 0; i < 400; ++i) ASSERT_TRUE(headless::runHeadlessFrame(h.game, h.arena));
    EXPECT_EQ(h.gpa.allocations - allocations, 0u);
    EXPECT_EQ(h.arena.page_requests - pages, 0u);
    if (GetParam().on_glider) {
        EXPECT_FALSE(h.game.sticky.empty()) << "the glider dropped the player";
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, SteadyFrame,
                         testing::Values(Case{"BuiltInStanding", 0, false}, Case{"BuiltInOnGlider", 0, true},
                                         Case{"TenTimesOnGlider", 9, true}),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
