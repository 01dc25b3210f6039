// Seeded random levels and motions through the player's physics. The default
// run is short; VORLANE_FUZZ_CASES sets how many cases run (scripts/stress.sh
// runs a long one), VORLANE_FUZZ_SEED the first seed, and a failing seed is
// printed so VORLANE_FUZZ_SEED=<seed> VORLANE_FUZZ_CASES=1 replays it.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "level/physics_fuzz_cases.h"

namespace {

uint64_t envNumber(const char* name, uint64_t fallback) {
    const char* text = std::getenv(name);
    if (text == nullptr || *text == '\0') return fallback;
    return std::strtoull(text, nullptr, 0);
}

TEST(PhysicsFuzz, RandomLevelsNeverMoveAPointIntoAHitboxNorGiveNonFiniteResults) {
    const uint64_t first = envNumber("VORLANE_FUZZ_SEED", 1);
    const uint64_t cases = envNumber("VORLANE_FUZZ_CASES", 4000);
    int faults = 0;
    for (uint64_t seed = first; seed < first + cases && faults < 5; ++seed) {
        physics_fuzz::Draw draw = physics_fuzz::Draw::fromSeed(seed);
        if (physics_fuzz::Fault f = physics_fuzz::runCase(draw)) {
            ADD_FAILURE() << "seed " << seed << ": " << *f;
            faults += 1;
        }
    }
}

// The same cases drawn from raw bytes, as the fuzzer feeds them: short and empty inputs too.
TEST(PhysicsFuzz, ByteInputsOfAnyLengthRunCleanly) {
    std::vector<uint8_t> bytes(600);
    for (size_t n : {0u, 1u, 7u, 64u, 600u}) {
        for (uint32_t fill = 0; fill < 40; ++fill) {
            physics_fuzz::Draw source = physics_fuzz::Draw::fromSeed(fill * 7919u + n);
            for (uint8_t& b : bytes) b = static_cast<uint8_t>(source.next());
            physics_fuzz::Draw draw = physics_fuzz::Draw::fromBytes(bytes.data(), n);
            physics_fuzz::Fault f = physics_fuzz::runCase(draw);
            EXPECT_FALSE(f.has_value()) << "length " << n << ", fill " << fill << ": " << f.value_or("");
        }
    }
}

// Found by the random steps with two moves in one frame. Two parallelograms close
// in on the player from both sides by 0.03 each. The first pushes the player
// towards the second; the second then pushes the player back, swept against the
// hitbox list of the frame start, in which the first still stands at its old
// place, so the player ended 0.015 inside the first one's new hitbox. The move
// step now rebuilds the list before a sweep that finds the player in the way
// whenever an earlier move has changed the level.
TEST(PhysicsFuzz, TwoMoversInOneFrameDoNotSqueezeThePlayerIntoTheFirst) {
    std::vector<Wall> walls;
    std::vector<Platform> platforms;
    // Solids x [0, 1] and [1.55, 2.55]: hitbox faces at 1.25 and 1.30, the player touching the first.
    std::vector<Parallelogram> parallelograms = {
        newParallelogram(Vector3{0.0f, 0.0f, 0.0f}, Vector3{0.0f, 1.0f, 0.0f}, Vector3{1.0f, 0.0f, 0.0f},
                         Vector3{0.0f, 0.0f, 3.0f}),
        newParallelogram(Vector3{1.55f, 0.0f, 0.0f}, Vector3{0.0f, 1.0f, 0.0f}, Vector3{1.0f, 0.0f, 0.0f},
                         Vector3{0.0f, 0.0f, 3.0f}),
    };
    Player player = initPlayer(Vector3{1.255f, 0.5f, 2.0f}, 1.6f, 0.1f);
    Vector3 feet = playerFeet(player);
    base::List<Hitbox> hitboxes(physics_fuzz::mallocAllocator());
    ASSERT_TRUE(rebuildHitboxList(hitboxes, walls, platforms, parallelograms, feet));
    Move first{0, HitboxKind::parallelogram, {}};
    first.delta.offset = Vector3{0.03f, 0.0f, 0.0f};
    Move second{1, HitboxKind::parallelogram, {}};
    second.delta.offset = Vector3{-0.03f, 0.0f, 0.0f};
    std::vector<Move> moves = {first, second};
    std::vector<uint32_t> sticky;
    PlayerShape before = playerShape(player);
    Hitbox first_before = parallelogramHitbox(parallelograms[0], hitbox_margin);
    ASSERT_TRUE(applyObjectMoves(moves, walls, platforms, parallelograms, player, sticky, hitboxes, feet));

    Hitbox first_now = parallelogramHitbox(parallelograms[0], hitbox_margin);
    for (size_t k = 0; k < 4; ++k) {
        EXPECT_LT(physics_fuzz::depthInside(before[k], first_before), 0.0) << "the case no longer starts outside";
        EXPECT_LE(physics_fuzz::depthInside(playerShape(player)[k], first_now), physics_fuzz::end_inside)
            << "point " << k << " at " << physics_fuzz::show(playerShape(player)[k]);
    }
}

// Found by libFuzzer. The feet point lies 2.4e-7 above the plane of a platform's
// top face, 0.043 beside the platform. The platform steps one cell towards the
// player along x and y: cast from the point, the sweep's ray runs in the plane
// of the top face and meets the side face only at its top edge, so it misses,
// and the platform slides under the feet. Falling, the feet's cast starts within
// raylib's ray epsilon (1e-6) of the top face and misses it too, so the feet sink
// the whole 0.1 of gravity into the platform. The face test now meets a face at
// distance 0 from a start on its plane, so the feet land on the platform.
TEST(PhysicsFuzz, FeetLevelWithAPlatformTopDoNotSinkIntoItWhenItSlidesUnder) {
    std::vector<Wall> walls;
    std::vector<Platform> platforms = {newPlatform(GridPoint{8, -8}, GridPoint{0, -16}, 2.99999976f)};
    std::vector<Parallelogram> parallelograms;
    Player player = initPlayer(Vector3{-0.246811152f, -4.29316425f, 4.725f}, 1.6f, 0.1f);
    player.camera.target = vec3Add(player.camera.position, Vector3{-0.924983561f, -0.00000239f, -0.38000679f});
    Move step{0, HitboxKind::platform, {}};
    step.delta.step = GridPoint{-1, -1};
    std::vector<Move> moves = {step};
    base::List<uint32_t> sticky(physics_fuzz::mallocAllocator());
    base::List<Hitbox> hitboxes(physics_fuzz::mallocAllocator()), narrow(physics_fuzz::mallocAllocator());
    PhysicsInput input{View::game, Vector3{-0.707106769f, -0.707106769f, 0.0f}, vec3Zero(), false};
    Vector3 feet_before = playerFeet(player);
    EXPECT_LT(physics_fuzz::depthInside(feet_before, platformHitbox(platforms[0], hitbox_margin)), -0.04);

    ASSERT_TRUE(stepPhysics(physics_fuzz::mallocAllocator(), walls, platforms, parallelograms, moves, player, input,
                            sticky, hitboxes, narrow));
    ASSERT_EQ(platforms[0].corner_a.x, 7) << "the platform did not step";
    EXPECT_LE(physics_fuzz::depthInside(playerFeet(player), platformHitbox(platforms[0], hitbox_margin)),
              physics_fuzz::end_inside)
        << "feet at " << physics_fuzz::show(playerFeet(player));
}

}  // namespace
