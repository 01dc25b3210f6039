// Seeded random levels and motions through the player's physics. The default
// run is short; VORLANE_FUZZ_CASES sets how many cases run (scripts/stress.sh
// runs a long one), VORLANE_FUZZ_SEED the first seed, and a failing seed is
// printed so VORLANE_FUZZ_SEED=<seed> VORLANE_FUZZ_CASES=1 replays it.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "level/builtin_level.h"
#include "level/physics_fuzz_cases.h"
#include "support/env_number.h"

namespace {

// Runs a check on the seeds from VORLANE_FUZZ_SEED on, VORLANE_FUZZ_CASES of
// them (default_cases by default), until five have failed.
template <class Check>
void runSeeds(uint64_t default_cases, Check check) {
    const uint64_t first = envNumber("VORLANE_FUZZ_SEED", 1);
    const uint64_t cases = envNumber("VORLANE_FUZZ_CASES", default_cases);
    int faults = 0;
    for (uint64_t seed = first; seed < first + cases && faults < 5; ++seed) {
        physics_fuzz::Draw draw = physics_fuzz::Draw::fromSeed(seed);
        if (physics_fuzz::Fault f = check(draw)) {
            ADD_FAILURE() << "seed " << seed << ": " << *f;
            faults += 1;
        }
    }
}

TEST(PhysicsFuzz, RandomLevelsNeverMoveAPointIntoAHitboxNorGiveNonFiniteResults) {
    runSeeds(4000, [](physics_fuzz::Draw& draw) { return physics_fuzz::runCase(draw); });
}

// The built-in level's hitboxes, from starts on and near their faces, edges and
// corners: every contact lies on a surface and no motion enters a hitbox.
TEST(PhysicsFuzz, StartsAroundTheBuiltinLevelsHitboxesMeetOnlyRealContacts) {
    physics_fuzz::Level level;
    level.walls.assign(std::begin(builtin_walls), std::end(builtin_walls));
    level.platforms.assign(std::begin(builtin_platforms), std::end(builtin_platforms));
    level.parallelograms.assign(std::begin(builtin_parallelograms), std::end(builtin_parallelograms));
    runSeeds(20000, [&](physics_fuzz::Draw& draw) { return physics_fuzz::checkSurfaceContacts(draw, level); });
}

// Seeds whose cases once moved a point from on or just outside a face plane into
// the hitbox. Most start exactly on a plane (a point placed at gap 0) or a
// rounding step beside it and move into the face at a shallow angle; the face
// test backed the ray off along the direction, and the back-off, smaller than
// half an ulp across the plane, was rounded away, so raylib passed the face
// and the point went in by up to 0.0024. A few more moved from on a plane into
// the face at less than the grazing tolerance, which the face test then let
// through (up to 8.8e-6 in). The rest ended a rounding step behind a plane
// they started on.
const uint64_t once_failing_seeds[] = {
    624, 1051, 1287, 1333, 2532, 2603, 3118, 3738, 3966, 4096, 4360, 6642, 6710, 6882, 6910, 7587, 7642, 7816, 8294,
    9349, 9653, 10632, 10708, 12022, 12433, 12976, 13314, 14849, 15624, 15643, 16216, 16596, 16747, 16856, 17165,
    18189, 18477, 19407, 19532, 19637, 19665, 20941, 20952, 22486, 23045, 25902, 27197, 27402, 27877, 27966, 27997,
    28128, 28200, 28276, 28700, 30953, 31442, 31520, 31676, 33168, 33881, 34109, 35856, 36442, 36642, 36896, 37810,
    38104, 39403, 40620, 41116, 42908, 43076, 43999, 44738, 47483, 47922, 48862, 48937, 49052, 49414, 49889, 50636,
    50752, 51038, 51479, 53589, 54280, 55019, 55263, 56068, 57302, 58942, 59953, 60418, 62198, 62364, 62835, 62939,
    63229, 63293, 63410, 63793, 65189, 66359, 66471, 67167, 67538, 68448, 68720, 69448, 69780, 71054, 71260, 71261,
    71427, 71585, 71921, 72798, 75113, 75442, 76464, 76867, 76903, 77721, 77820, 78455, 78486, 79088, 80926, 81383,
    81839, 81892, 82126, 82553, 82972, 83573, 83789, 83790, 83876, 84197, 84806, 84840, 86065, 88766, 89073, 89481,
    89718, 90409, 90560, 90904, 90951, 93672, 93921, 94383, 94640, 95154, 95399, 96309, 97969, 99525, 99656, 100103,
    100562, 102136, 103199, 103547, 104206, 104239, 104340, 104765, 105031, 105693, 106061, 107929, 108173, 110885,
    111305, 111391, 112560, 115266, 115607, 115772, 116032, 116283, 116827, 118086, 118577, 119007, 119136, 121216,
    121978, 122248, 122924, 123843, 124763, 125356, 125707, 127844, 130503, 131254, 131945, 132119, 133642, 134264,
    134394, 134644, 137572, 137609, 139250, 139431, 140535, 140989, 141828, 141968, 142861, 143403, 143571, 144101,
    145573, 145860, 146552, 146741, 147516, 148503, 149291, 149484, 149863, 149961, 150038, 150301, 151007, 151471,
    151509, 153335, 153396, 154191, 154544, 155336, 156615, 156676, 156800, 156929, 158855, 159548, 159555, 160468,
    160718, 161866, 161892, 162289, 162769, 162942, 163190, 163201, 163326, 163946, 164003, 164261, 165309, 165822,
    165963, 166192, 166824, 167780, 167917, 168384, 168964, 169200, 170186, 171379, 172265, 172478, 174059, 174278,
    175459, 175908, 176284, 176784, 178006, 178116, 178191, 178574, 180858, 182503, 182911, 184180, 184331, 184583,
    184869, 185884, 186461, 186716, 186916, 188345, 188608, 188948, 191622, 191799, 192460, 192782, 194087, 194219,
    194337, 196454, 196598, 196700, 197097, 197543, 198166, 198447, 198653, 198998,
    33662, 39260, 243817, 250236, 390655,
    // From a start near a slanted box's edge, moving nearly along both faces
    // that meet there: raylib missed both and the point entered through the edge.
    24792,
};

TEST(PhysicsFuzz, SeedsThatOnceMovedAPointIntoAHitboxNowKeepItOut) {
    for (uint64_t seed : once_failing_seeds) {
        physics_fuzz::Draw draw = physics_fuzz::Draw::fromSeed(seed);
        physics_fuzz::Fault f = physics_fuzz::runCase(draw);
        EXPECT_FALSE(f.has_value()) << "seed " << seed << ": " << f.value_or("");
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
    KeptHitboxList hitboxes(physics_fuzz::mallocAllocator());
    ASSERT_TRUE(refreshKeptHitboxList(hitboxes, walls, platforms, parallelograms, feet));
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
        EXPECT_LE(physics_fuzz::depthInside(playerShape(player)[k], first_now),
                  physics_fuzz::endAllowance(playerShape(player)[k]))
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
    KeptHitboxList hitboxes(physics_fuzz::mallocAllocator());
    base::List<Hitbox> narrow(physics_fuzz::mallocAllocator());
    PhysicsInput input{View::game, Vector3{-0.707106769f, -0.707106769f, 0.0f}, vec3Zero(), false};
    Vector3 feet_before = playerFeet(player);
    EXPECT_LT(physics_fuzz::depthInside(feet_before, platformHitbox(platforms[0], hitbox_margin)), -0.04);

    ASSERT_TRUE(stepPhysics(physics_fuzz::mallocAllocator(), walls, platforms, parallelograms, moves, player, input,
                            sticky, hitboxes, narrow));
    ASSERT_EQ(platforms[0].corner_a.x, 7) << "the platform did not step";
    EXPECT_LE(physics_fuzz::depthInside(playerFeet(player), platformHitbox(platforms[0], hitbox_margin)),
              physics_fuzz::endAllowance(playerFeet(player)))
        << "feet at " << physics_fuzz::show(playerFeet(player));
}

}  // namespace
