// Many-frame scenarios: the player stepped exactly as the game view does each
// frame, on the built-in level with its moving objects, or on small fixtures.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/allocator.h"
#include "base/list.h"
#include "level/builtin_level.h"
#include "level/contact.h"
#include "level/hitbox.h"
#include "level/moving.h"
#include "level/objects.h"
#include "level/physics_fixtures.h"
#include "level/physics_fuzz_cases.h"
#include "level/physics_step.h"
#include "level/player.h"
#include "level/tracks.h"
#include "level/vec.h"
#include "support/bit_equal.h"

namespace {

// What one frame left behind.
struct FrameRecord {
    Player player;
    bool grounded;
    std::vector<Parallelogram> parallelograms;
};

// The game's per-run state and the frame sequence's physics part.
class World {
public:
    explicit World(bool builtin) {
        base::initGpa(gpa);
        base::initArena(arena);
        const base::Allocator a = base::gpaAllocator(gpa);
        walls = base::List<Wall>(a);
        platforms = base::List<Platform>(a);
        parallelograms = base::List<Parallelogram>(a);
        sticky = base::List<uint32_t>(a);
        hitboxes = KeptHitboxList(a);
        if (builtin) {
            walls = std::move(*initBuiltinWalls(a));
            platforms = std::move(*initBuiltinPlatforms(a));
            parallelograms = std::move(*initBuiltinParallelograms(a));
        } else {
            tracks = Tracks{std::nullopt, std::nullopt, true, std::nullopt, false, std::nullopt, false};
        }
        player = initPlayer({10.0f, 10.0f, 1.61f}, 1.6f, 0.1f);
    }
    World(const World&) = delete;
    ~World() {
        releaseFrameLists();
        hitboxes.release();
        walls.release();
        platforms.release();
        parallelograms.release();
        sticky.release();
        base::deinitArena(arena);
        EXPECT_EQ(base::deinitGpa(gpa), base::LeakCheck::ok);
    }

    // Puts the feet at a point, looking along a flat direction, at rest.
    void placeFeet(Vector3 feet, Vector3 look = {0, -1, 0}) {
        setPlayerPosition(player, vec3Sub(feet, player.feet_offset));
        player.camera.target = vec3Add(player.camera.position, look);
        player.velocity = vec3Zero();
    }

    // One frame: arena reset, scheduling, jump, the physics step, the checks.
    void frame(Vector3 keys = vec3Zero(), bool jump_key = false) {
        base::resetArena(arena);
        const base::Allocator fa = base::arenaAllocator(arena);
        moves = base::List<Move>(fa);
        scheduleTracks(tracks, frame_counter, moves, parallelograms.span());
        if (extra_moves) extra_moves(frame_counter, moves);

        // The level and the player's points as the frame finds them.
        start_hitboxes = base::List<Hitbox>(fa);
        ASSERT_TRUE(rebuildHitboxList(start_hitboxes, walls.span(), platforms.span(), parallelograms.span(),
                                      playerFeet(player)));
        const PlayerShape start_points = playerShape(player);

        if (jump) {
            if (!stepJump(*jump)) jump.reset();
        } else if (grounded && jump_key) {
            jump = Jump{30, 0};
        }
        const Vector3 impulse = jump ? jumpImpulse(*jump) : vec3Zero();
        const PhysicsInput input{view, vec3Normalize(keys), impulse, grounded};
        auto r = stepPhysics(fa, walls.span(), platforms.span(), parallelograms.span(), moves.span(), player, input,
                             sticky, hitboxes, narrow);
        ASSERT_TRUE(r.has_value());
        grounded = *r;

        if (check) checkFrame(start_points);
        if (record) history.push_back({player, grounded, {parallelograms.begin(), parallelograms.end()}});
        releaseFrameLists();
        frame_counter += 1;
    }

    void frames(int n, Vector3 keys = vec3Zero()) {
        for (int i = 0; i < n && !testing::Test::HasFatalFailure(); ++i) frame(keys);
    }

    base::GeneralPurposeAllocator gpa;
    base::FrameArena arena;
    base::List<Wall> walls;
    base::List<Platform> platforms;
    base::List<Parallelogram> parallelograms;
    base::List<uint32_t> sticky;
    Player player{};
    bool grounded = false;
    std::optional<Jump> jump;
    uint64_t frame_counter = 0;
    View view = View::game;
    Tracks tracks;
    std::function<void(uint64_t, base::List<Move>&)> extra_moves;
    bool check = true;
    bool record = true;
    std::vector<FrameRecord> history;
    std::vector<std::string> faults;

    base::List<Move> moves;
    base::List<Hitbox> start_hitboxes;
    KeptHitboxList hitboxes;  // from frame to frame, as the game keeps it
    base::List<Hitbox> narrow;

private:
    void releaseFrameLists() {
        moves.release();
        start_hitboxes.release();
        narrow.release();
    }

    // Every value finite, and no point inside a hitbox that it was outside of at the frame's start.
    void checkFrame(const PlayerShape& start_points) {
        const PlayerShape end_points = playerShape(player);
        auto fault = [&](const std::string& what) {
            if (faults.size() < 20) faults.push_back("frame " + std::to_string(frame_counter) + ": " + what);
        };
        if (!vecFinite(player.camera.position) || !vecFinite(player.camera.target) || !vecFinite(player.velocity)) {
            fault("player not finite");
        }
        for (const Parallelogram& p : parallelograms) {
            if (!vecFinite(p.origin)) fault("parallelogram not finite");
        }
        const base::List<Hitbox>& end_hitboxes = hitboxes.list;
        if (end_hitboxes.size() != start_hitboxes.size()) {
            fault("hitbox count changed");
            return;
        }
        for (size_t i = 0; i < end_hitboxes.size(); ++i) {
            const Hitbox& h = end_hitboxes[i];
            for (size_t k = 0; k < 4; ++k) {
                const bool was_outside = closestFeature(start_points[k], start_hitboxes[i]).feature != FeatureKind::inside;
                const bool is_inside = closestFeature(end_points[k], h).feature == FeatureKind::inside;
                if (was_outside && is_inside) {
                    fault("point " + std::to_string(k) + " entered hitbox " + std::to_string(i) + " (kind " +
                          std::to_string(int(h.kind)) + ", owner " + std::to_string(h.owner) + ")");
                }
            }
        }
    }
};

std::string joined(const std::vector<std::string>& lines) {
    std::string s;
    for (const std::string& l : lines) s += l + "\n";
    return s;
}

#define EXPECT_NO_FAULTS(world) EXPECT_TRUE((world).faults.empty()) << joined((world).faults)

// Feet height at rest on the floor: the ground plate's top (0.25) plus the skin.
constexpr float floor_rest_feet = 0.25f + 0.005f;

TEST(BuiltinLevelScenario, StandingStillSettlesGroundedAndThenNeverDrifts) {
    World w(true);
    w.frames(2);
    ASSERT_TRUE(w.grounded);
    const Vector3 rest = playerPosition(w.player);
    EXPECT_NEAR(playerFeet(w.player).z, floor_rest_feet, 1e-5f);
    EXPECT_EQ(rest.x, 10.0f);
    EXPECT_EQ(rest.y, 10.0f);
    w.frames(600);
    for (size_t i = 2; i < w.history.size(); ++i) {
        ASSERT_TRUE(w.history[i].grounded) << i;
        ASSERT_TRUE(vec3Eql(playerPosition(w.history[i].player), rest)) << i;
    }
    EXPECT_NO_FAULTS(w);
}

TEST(BuiltinLevelScenario, WalkingOnFlatGroundStaysGroundedAtTheRestHeight) {
    World w(true);
    w.frames(2);
    const float rest_z = playerPosition(w.player).z;
    w.history.clear();
    // Forward is -Y: 300 frames at up to 0.08 per frame stay on open floor.
    w.frames(300, {1, 0, 0});
    for (const FrameRecord& r : w.history) {
        ASSERT_TRUE(r.grounded);
        ASSERT_EQ(playerPosition(r.player).z, rest_z);
    }
    EXPECT_LT(playerPosition(w.player).y, 10.0f - 20.0f);
    EXPECT_NEAR(w.player.velocity.x, 0.08f, 1e-4f);
    EXPECT_NO_FAULTS(w);
}

TEST(BuiltinLevelScenario, WalkingDiagonallyIntoWall16SlidesAlongItAndNeverPassesIt) {
    // Wall 16 runs along Y at x 5.875; its hitbox's -X face lies at x 5.5.
    World w(true);
    w.placeFeet({4.5f, 9.7f, floor_rest_feet}, {1, 0, 0});  // forward +X, right -Y
    const Vector3 keys{1, -1, 0};                           // +X and +Y together
    w.frames(76, keys);
    float max_x = -1e9f;
    for (const FrameRecord& r : w.history) max_x = std::fmax(max_x, playerPosition(r.player).x);
    EXPECT_LT(max_x, 5.5f - 0.0049f);
    EXPECT_GT(max_x, 5.5f - 0.0052f);  // it reached the face
    // It slid along the wall towards +Y, and has not yet reached its end post at y 13.75.
    EXPECT_GT(playerPosition(w.player).y, 12.5f);
    EXPECT_LT(playerPosition(w.player).y, 13.75f);
    for (const FrameRecord& r : w.history) ASSERT_TRUE(r.grounded);
    EXPECT_NO_FAULTS(w);
}

TEST(BuiltinLevelScenario, RunningIntoTheCornerOfWalls0And1StopsThere) {
    // Wall 0 runs along Y at x -12.375 (hitbox face x -12.0), wall 1 along X at
    // y 5.625 (hitbox face y 5.25); they meet at the cell (-50, 22).
    World w(true);
    const Vector3 start{-10.5f, 3.5f, floor_rest_feet};
    const Vector3 corner{-12.0f, 5.25f, floor_rest_feet};
    w.placeFeet(start, vec3Sub(corner, start));
    w.frames(200, {1, 0, 0});
    const Vector3 end = playerPosition(w.player);
    EXPECT_NEAR(end.x, -12.0f + 0.005f, 2e-4f);
    EXPECT_NEAR(end.y, 5.25f - 0.005f, 2e-4f);
    for (const FrameRecord& r : w.history) {
        ASSERT_GT(playerPosition(r.player).x, -12.0f + 0.0049f);
        ASSERT_LT(playerPosition(r.player).y, 5.25f - 0.0049f);
    }
    // Stopped: the last frames do not move it.
    const size_t n = w.history.size();
    EXPECT_TRUE(vec3Eql(playerPosition(w.history[n - 1].player), playerPosition(w.history[n - 20].player)));
    EXPECT_NO_FAULTS(w);
}

TEST(BuiltinLevelScenario, WalkingAcrossTheSeamOfPlatforms25And26DoesNotSnagOrSink) {
    // Platforms 25 and 26 meet at y 7.25 at the same height; their hitboxes' tops lie at 11.575.
    World w(true);
    const float top = 11.199994f + 0.125f + 0.25f;
    w.placeFeet({17.6f, 6.2f, top + 0.005f}, {0, 1, 0});
    w.frames(2);
    ASSERT_TRUE(w.grounded);
    const float rest_z = playerFeet(w.player).z;
    w.history.clear();
    w.frames(29, {1, 0, 0});
    const float y_end = playerPosition(w.player).y;
    EXPECT_GT(y_end, 7.6f);  // past platform 25's hitbox (y 7.5)
    EXPECT_LT(y_end, 8.0f);  // still on platform 26
    for (const FrameRecord& r : w.history) {
        ASSERT_TRUE(r.grounded);
        ASSERT_EQ(playerFeet(r.player).z, rest_z);
    }
    // Same distance as on open floor: nothing held it back at the seam.
    World flat(true);
    flat.placeFeet({10, 10, floor_rest_feet}, {0, 1, 0});
    flat.frames(2);
    const float y0 = playerPosition(flat.player).y;
    flat.frames(29, {1, 0, 0});
    EXPECT_NEAR(y_end - 6.2f, playerPosition(flat.player).y - y0, 1e-4f);
    EXPECT_NO_FAULTS(w);
}

TEST(BuiltinLevelScenario, AJumpFromTheFloorRises08Over15FramesAndLandsGrounded) {
    World w(true);
    w.frames(3);
    ASSERT_TRUE(w.grounded);
    const float rest_z = playerFeet(w.player).z;
    w.history.clear();
    w.frame(vec3Zero(), true);
    ASSERT_TRUE(w.jump.has_value());
    w.frames(60);
    float peak = -1e9f;
    size_t peak_frame = 0;
    for (size_t i = 0; i < w.history.size(); ++i) {
        const float z = playerFeet(w.history[i].player).z;
        if (z > peak) {
            peak = z;
            peak_frame = i;
        }
    }
    EXPECT_NEAR(peak - rest_z, 0.8f, 1e-4f);
    EXPECT_EQ(peak_frame, 14u);  // the 15th frame of the jump
    EXPECT_FALSE(w.history[0].grounded);
    EXPECT_TRUE(w.grounded);
    EXPECT_NEAR(playerFeet(w.player).z, rest_z, 1e-5f);
    EXPECT_NO_FAULTS(w);
}

// Feet on top of a parallelogram's hitbox, at its centre.
Vector3 onTopOf(const Parallelogram& p) {
    const Hitbox h = parallelogramHitbox(p, hitbox_margin);
    const Vector3 c = parallelogramCenter(h.origin, h.side1, h.side2, h.side3);
    return Vector3{c.x, c.y, h.origin.z + h.side3.z + 0.005f};
}

// Checks that from the third frame on, the player moved with parallelogram
// `index` along one coordinate every frame and stayed grounded; counts the
// frames on which the object moved up and down that coordinate.
void expectCarried(const World& w, uint32_t index, float Vector3::*coord, int& forward, int& back) {
    forward = back = 0;
    for (size_t i = 2; i < w.history.size(); ++i) {
        const FrameRecord& a = w.history[i - 1];
        const FrameRecord& b = w.history[i];
        const float d_object = b.parallelograms[index].origin.*coord - a.parallelograms[index].origin.*coord;
        const float d_player = playerPosition(b.player).*coord - playerPosition(a.player).*coord;
        ASSERT_NEAR(d_player, d_object, 1e-5f) << "frame " << i;
        ASSERT_TRUE(b.grounded) << i;
        forward += d_object > 0.0f;
        back += d_object < 0.0f;
    }
}

TEST(BuiltinLevelScenario, TheBobbingParallelogramCarriesThePlayerUpAndDown) {
    World w(true);
    w.placeFeet(onTopOf(w.parallelograms[0]));
    // Long enough to rise to the top bound, turn and fall back past the start.
    w.frames(700);
    int rose = 0, fell = 0;
    expectCarried(w, 0, &Vector3::z, rose, fell);
    EXPECT_GT(rose, 300);
    EXPECT_GT(fell, 300);
    for (const FrameRecord& r : w.history) {
        ASSERT_EQ(playerPosition(r.player).x, playerPosition(w.history[0].player).x);
        const float gap = playerFeet(r.player).z - onTopOf(r.parallelograms[0]).z + 0.005f;
        ASSERT_GE(gap, 0.0049f);
        ASSERT_LE(gap, 0.0051f);
    }
    EXPECT_NO_FAULTS(w);
}

TEST(BuiltinLevelScenario, AGliderCarriesThePlayerAlongItsStep) {
    World w(true);
    w.placeFeet(onTopOf(w.parallelograms[3]));
    // Forward to its far bound (about 241 frames) and part of the way back.
    w.frames(300);
    int forward = 0, back = 0;
    expectCarried(w, 3, &Vector3::y, forward, back);
    EXPECT_GT(forward, 230);
    EXPECT_GT(back, 50);
    EXPECT_NO_FAULTS(w);
}

// A fixture: the floor, a block that slides along +X towards the player and,
// optionally, a wall behind the player.
class PushFixture : public testing::Test {
protected:
    void build(bool with_wall) {
        // A 1.5 x 2 x 2 block, hitbox x 7.75 .. 9.75, the player at x 10.
        ASSERT_TRUE(world.parallelograms.append(newParallelogram({8, 9, 0}, {0, 2, 0}, {1.5f, 0, 0}, {0, 0, 2})));
        // A wall along Y at cell x 42: its hitbox's -X face lies at x 10.25.
        if (with_wall) {
            ASSERT_TRUE(world.walls.append(newWall({42, 30}, {42, 50}, 2.0f)));
        }
        world.extra_moves = [](uint64_t, base::List<Move>& moves) {
            appendMove(moves, parallelogramStep(0, {0.03f, 0, 0}));
        };
        world.placeFeet({10, 10, floor_rest_feet});
    }
    World world{false};
};

TEST_F(PushFixture, AParallelogramMovingIntoThePlayerPushesIt) {
    build(false);
    world.frames(120);
    const auto& h = world.history;
    int pushed = 0;
    for (size_t i = 1; i < h.size(); ++i) {
        const float dx_object = h[i].parallelograms[0].origin.x - h[i - 1].parallelograms[0].origin.x;
        const float dx_player = playerPosition(h[i].player).x - playerPosition(h[i - 1].player).x;
        ASSERT_NEAR(dx_object, 0.03f, 1e-5f) << i;  // never held back
        // Once touched, the player goes with the block's leading face, a skin ahead of it.
        const float gap = playerPosition(h[i].player).x - (h[i].parallelograms[0].origin.x + 1.5f + 0.25f);
        if (dx_player > 0.0f) {
            ++pushed;
            ASSERT_NEAR(gap, 0.005f, 1e-4f) << i;
        } else {
            ASSERT_GT(gap, 0.005f) << i;
        }
        ASSERT_TRUE(h[i].grounded) << i;
    }
    EXPECT_GT(pushed, 100);
    EXPECT_NO_FAULTS(world);
}

TEST_F(PushFixture, AParallelogramThatWouldPressThePlayerIntoAWallWaitsAtThePlayer) {
    build(true);
    world.frames(120);
    const float wall_face = 10.25f;
    for (const FrameRecord& r : world.history) {
        ASSERT_LT(playerPosition(r.player).x, wall_face - 0.0049f);
        ASSERT_LT(r.parallelograms[0].origin.x + 1.75f, playerPosition(r.player).x - 0.0049f);
    }
    // Pushed up to the wall, then both stand still.
    const auto& h = world.history;
    EXPECT_NEAR(playerPosition(world.player).x, wall_face - 0.005f, 1e-4f);
    EXPECT_EQ(h.back().parallelograms[0].origin.x, h[h.size() - 30].parallelograms[0].origin.x);
    EXPECT_NO_FAULTS(world);
}

TEST(SqueezeFixture, TwoBlocksClosingInFromBothSidesStopAtThePlayer) {
    // Each block is swept against the level as the earlier block of the same frame
    // has left it: swept against the list of the frame's start, the second would
    // push the player back into the first one's new place.
    World w(false);
    ASSERT_TRUE(w.parallelograms.append(newParallelogram({8, 9, 0}, {0, 2, 0}, {1.5f, 0, 0}, {0, 0, 2})));
    ASSERT_TRUE(w.parallelograms.append(newParallelogram({10.5f, 9, 0}, {0, 2, 0}, {1.5f, 0, 0}, {0, 0, 2})));
    w.extra_moves = [](uint64_t, base::List<Move>& moves) {
        appendMove(moves, parallelogramStep(0, {0.03f, 0, 0}));
        appendMove(moves, parallelogramStep(1, {-0.03f, 0, 0}));
    };
    w.placeFeet({10.1f, 10, floor_rest_feet});
    w.frames(60);
    const float x = playerPosition(w.player).x;
    const float left_face = w.parallelograms[0].origin.x + 1.75f;
    const float right_face = w.parallelograms[1].origin.x - 0.25f;
    EXPECT_NEAR(x - left_face, 0.005f, 1e-4f);
    EXPECT_NEAR(right_face - x, 0.005f, 1e-4f);
    // Both wait at the player.
    const auto& h = w.history;
    EXPECT_EQ(h.back().parallelograms[0].origin.x, h[h.size() - 10].parallelograms[0].origin.x);
    EXPECT_EQ(h.back().parallelograms[1].origin.x, h[h.size() - 10].parallelograms[1].origin.x);
    EXPECT_NO_FAULTS(w);
}

// Two movers close in along x on a player standing between them in the same
// frame: one whose face starts a gap away from the player, one whose face
// touches it. Whichever is scheduled first, the second is swept against the
// level as the first has left it, so neither ever holds a point of the player.
struct SqueezeCase {
    float gap;             // between the player and the far mover's face
    bool far_first;        // the far mover is scheduled before the touching one
    bool platform_is_far;  // the far mover is a platform stepping a cell per frame (else a parallelogram)
};

void PrintTo(const SqueezeCase& c, std::ostream* out) {
    *out << "gap " << c.gap << (c.far_first ? ", far mover first" : ", touching mover first")
         << (c.platform_is_far ? ", far mover a platform" : "");
}

class SqueezeTable : public testing::TestWithParam<SqueezeCase> {};

TEST_P(SqueezeTable, NoPointEverEntersEitherMoverAndThePlayerStaysBetweenThem) {
    const SqueezeCase c = GetParam();
    World w(false);
    const float x = 10.0f;
    // The touching mover: a parallelogram whose hitbox face (-X) lies a skin beyond the player.
    const float touch_face = x + 0.005f;
    // The far mover's hitbox face (+X) lies the gap behind the player.
    const float far_face = x - c.gap;
    if (c.platform_is_far) {
        // A slab at the height of the body's middle points; the player is placed from its face.
        ASSERT_TRUE(w.platforms.append(newPlatform({36, 36}, {37, 43}, 0.8f)));
    } else {
        ASSERT_TRUE(w.parallelograms.append(
            newParallelogram({far_face - 1.75f, 9, 0}, {0, 2, 0}, {1.5f, 0, 0}, {0, 0, 2})));
    }
    ASSERT_TRUE(w.parallelograms.append(
        newParallelogram({touch_face + 0.25f, 9, 0}, {0, 2, 0}, {1.5f, 0, 0}, {0, 0, 2})));
    const uint32_t toucher = c.platform_is_far ? 0u : 1u;
    float player_x = x;
    if (c.platform_is_far) {
        const Hitbox h = platformHitbox(w.platforms[0], hitbox_margin);
        player_x = h.origin.x + h.side2.x + c.gap;
        w.parallelograms[toucher].origin.x = player_x + 0.005f + 0.25f;
    }
    const bool platform = c.platform_is_far;
    w.extra_moves = [platform, toucher, far_first = c.far_first](uint64_t, base::List<Move>& moves) {
        Move far{};
        if (platform) {
            far.index = 0;
            far.kind = HitboxKind::platform;
            far.delta.step = {1, 0};
        } else {
            far = parallelogramStep(0, {0.03f, 0, 0});
        }
        const Move near = parallelogramStep(toucher, {-0.03f, 0, 0});
        appendMove(moves, far_first ? far : near);
        appendMove(moves, far_first ? near : far);
    };
    w.placeFeet({player_x, 10, floor_rest_feet});
    w.frames(80);
    EXPECT_NO_FAULTS(w);
    const float far_now = platform ? [&] {
        const Hitbox h = platformHitbox(w.platforms[0], hitbox_margin);
        return h.origin.x + h.side2.x;
    }() : w.parallelograms[0].origin.x + 1.75f;
    const float near_now = w.parallelograms[toucher].origin.x - 0.25f;
    const float eye_x = playerPosition(w.player).x;
    EXPECT_LE(far_now, eye_x) << "the player went through the far mover";
    EXPECT_LE(eye_x, near_now) << "the player went through the touching mover";
}

INSTANTIATE_TEST_SUITE_P(
    Gaps, SqueezeTable,
    testing::Values(SqueezeCase{0.0f, true, false}, SqueezeCase{0.005f, true, false}, SqueezeCase{0.02f, true, false},
                    SqueezeCase{0.034f, true, false}, SqueezeCase{0.036f, true, false},
                    SqueezeCase{0.045f, true, false}, SqueezeCase{0.059f, true, false},
                    SqueezeCase{0.062f, true, false}, SqueezeCase{0.1f, true, false}, SqueezeCase{0.35f, true, false},
                    SqueezeCase{1.0f, true, false}, SqueezeCase{0.0f, false, false}, SqueezeCase{0.02f, false, false},
                    SqueezeCase{0.036f, false, false}, SqueezeCase{0.045f, false, false},
                    SqueezeCase{0.059f, false, false}, SqueezeCase{0.1f, false, false},
                    SqueezeCase{0.35f, false, false}, SqueezeCase{0.1f, true, true}, SqueezeCase{0.26f, true, true},
                    SqueezeCase{0.3f, true, true}, SqueezeCase{0.35f, true, true}, SqueezeCase{0.6f, true, true},
                    SqueezeCase{0.1f, false, true}, SqueezeCase{0.3f, false, true}, SqueezeCase{0.6f, false, true}));

// A fixture of two boxes touching at x = 0 whose tops differ by a hair.
class SeamFixture : public testing::TestWithParam<float> {};

TEST_P(SeamFixture, WalkingAcrossTopsThatDifferBy1e5DoesNotSnagOrSink) {
    const float dz = GetParam();
    World w(false);
    // Two parallelograms, x -4 .. 0 and 0 .. 4, tops at 1 and 1 + dz (hitboxes 0.25 higher and wider).
    ASSERT_TRUE(w.parallelograms.append(newParallelogram({-4.25f, 8, 0}, {0, 4, 0}, {4, 0, 0}, {0, 0, 0.75f})));
    ASSERT_TRUE(w.parallelograms.append(newParallelogram({0.25f, 8, 0}, {0, 4, 0}, {4, 0, 0}, {0, 0, 0.75f + dz})));
    const float top = 0.75f + 0.25f;
    w.placeFeet({-1.5f, 10, top + 0.005f}, {1, 0, 0});
    w.frames(2);
    ASSERT_TRUE(w.grounded);
    const float rest_z = playerFeet(w.player).z;
    w.history.clear();
    w.frames(50, {1, 0, 0});
    EXPECT_GT(playerPosition(w.player).x, 1.5f);
    for (const FrameRecord& r : w.history) {
        ASSERT_TRUE(r.grounded);
        ASSERT_NEAR(playerFeet(r.player).z, rest_z, 2e-5f);
    }
    EXPECT_NO_FAULTS(w);
}

INSTANTIATE_TEST_SUITE_P(Heights, SeamFixture, testing::Values(1e-5f, -1e-5f));

TEST(BuiltinLevelScenario, WalkingAlongTheDiagonalOfAFaceNeverSinksIntoIt) {
    // The ground plate is centred under the feet, so walking at 45 degrees along
    // (1, -1) the feet's cast meets its top face on the diagonal that raylib
    // splits the face along. Platform 19 is square: from its centre the same.
    World w(true);
    for (int i = 0; i < 100; ++i) {
        const float x = 3.0f + 0.0137f * float(i * 7 % 100), y = -2.0f + 0.0173f * float(i * 13 % 100);
        w.placeFeet({x, y, floor_rest_feet}, {1, -1, 0});
        w.frames(20, {1, 0, 0});
        ASSERT_GE(playerFeet(w.player).z, 0.25f) << x << " " << y;
    }
    const Hitbox p19 = platformHitbox(w.platforms[19], hitbox_margin);
    const Vector3 c = parallelogramCenter(p19.origin, p19.side1, p19.side2, p19.side3);
    const float top = p19.origin.z + p19.side3.z;
    for (Vector3 look : {Vector3{1, -1, 0}, Vector3{-1, 1, 0}, Vector3{1, 1, 0}, Vector3{-1, -1, 0}}) {
        w.placeFeet({c.x, c.y, top + 0.005f}, look);
        w.frames(30, {1, 0, 0});
        ASSERT_GE(playerFeet(w.player).z, top) << look.x << " " << look.y;
    }
    EXPECT_NO_FAULTS(w);
}

TEST(BuiltinLevelScenario, DroppingOntoEveryObjectThenWalkingAndJumpingNeverEntersAHitbox) {
    int runs = 0;
    for (int kind = 0; kind < 2; ++kind) {
        const uint32_t count = kind == 0 ? uint32_t(builtin_parallelogram_count) : uint32_t(builtin_platform_count);
        const int directions = kind == 0 ? 8 : 4;
        for (uint32_t i = 0; i < count; ++i) {
            for (int dir = 0; dir < directions; ++dir) {
                World w(true);
                w.record = false;
                const Hitbox h = kind == 0 ? parallelogramHitbox(w.parallelograms[i], hitbox_margin)
                                           : platformHitbox(w.platforms[i], hitbox_margin);
                const Vector3 c = parallelogramCenter(h.origin, h.side1, h.side2, h.side3);
                const float angle = (kind == 0 ? 0.0f : 0.7853982f) + float(dir) * 6.2831855f / float(directions);
                w.placeFeet({c.x, c.y, hitboxBounds(h).max.z + 0.5f}, {std::cos(angle), std::sin(angle), 0});
                w.frames(40);
                for (int k = 0; k < 6; ++k) {
                    w.frames(30, {1, 0, 0});
                    w.frame({1, 0, 0}, true);
                    w.frames(10, {1, float(k % 3) - 1.0f, 0});
                }
                EXPECT_NO_FAULTS(w) << (kind == 0 ? "parallelogram " : "platform ") << i << " direction " << dir;
                ++runs;
            }
        }
    }
    EXPECT_EQ(runs, 9 * 8 + 27 * 4);
}

// A level of one post, wall 20 of the built-in level: its hitbox spans x 18.0
// to 18.75 and y 10.75 to 11.5. The player stands a few ulps outside one of its faces and a few ulps
// past the plane of the face next to it, on the box's side of that plane, and
// walks along the first face. Its points never enter the box, so it walks as
// freely as it does from 0.005 beside the face: the face next to it once held
// it at distance 0 on every frame.
TEST(OnePostFixture, WalkingAlongItFromJustBeyondAnEdgeIsNeverHeld) {
    struct Walk {
        const char* name;
        float x, y;         // the eye
        Vector3 look;       // and the walk: forward
        Vector3 beside;     // the way out of the face walked along
    };
    const Walk walks[] = {
        {"+x face, +y", ulpsFrom(18.75f, 4), ulpsFrom(10.75f, 3), {0, 1, 0}, {1, 0, 0}},
        {"-x face, +y", ulpsFrom(18.0f, -4), ulpsFrom(10.75f, 3), {0, 1, 0}, {-1, 0, 0}},
        {"+x face, -y", ulpsFrom(18.75f, 4), ulpsFrom(11.5f, -3), {0, -1, 0}, {1, 0, 0}},
        {"-y face, +x", ulpsFrom(18.0f, 3), ulpsFrom(10.75f, -4), {1, 0, 0}, {0, -1, 0}},
        {"+y face, -x", ulpsFrom(18.75f, -3), ulpsFrom(11.5f, 4), {-1, 0, 0}, {0, 1, 0}},
    };
    for (const Walk& walk : walks) {
        float walked[2];
        for (int from_beside = 0; from_beside < 2; ++from_beside) {
            World w(false);
            w.record = false;
            ASSERT_TRUE(w.walls.append(builtin_walls[20]));
            const Vector3 eye = vec3Add(Vector3{walk.x, walk.y, 1.605f}, vec3Scale(walk.beside, 0.005f * float(from_beside)));
            w.placeFeet(vec3Add(eye, w.player.feet_offset), walk.look);
            w.grounded = true;
            w.frames(40, {1, 0, 0});
            walked[from_beside] = Vector3DotProduct(vec3Sub(playerPosition(w.player), eye), walk.look);
            EXPECT_EQ(Vector3DotProduct(playerPosition(w.player), walk.beside), Vector3DotProduct(eye, walk.beside))
                << walk.name << ": it left the line along the face";
            EXPECT_NO_FAULTS(w) << walk.name;
        }
        EXPECT_GT(walked[1], 2.5f) << walk.name;
        EXPECT_EQ(walked[0], walked[1]) << walk.name;
    }
}

// FNV-1a over the bytes of each value, in the order they are fed.
struct TraceHash {
    uint64_t value = 0xcbf29ce484222325ull;
    template <class T>
    void add(const T& v) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(&v);
        for (size_t i = 0; i < sizeof(T); ++i) value = (value ^ bytes[i]) * 0x100000001b3ull;
    }
};

// Normal play on the built-in level with its movers going, the player walking
// and turning, jumping, dropped now and then onto a parallelogram and walked
// into a wall, its state after every frame folded into one number. Mends of
// the contact code must leave every frame the same, so the number is pinned;
// a change that moves any result, by one bit in one frame, shows here.
TEST(BuiltinLevelScenario, TwentyThousandFramesOfNormalPlayKeepTheirTrace) {
    World w(true);
    w.record = false;
    physics_fuzz::Draw d = physics_fuzz::Draw::fromSeed(11);
    TraceHash trace;
    for (int f = 0; f < 20000 && !testing::Test::HasFatalFailure(); ++f) {
        if (f % 120 == 0) {
            const float yaw = d.range(-3.14159f, 3.14159f);
            w.player.camera.target = vec3Add(w.player.camera.position, Vector3{std::cos(yaw), std::sin(yaw), 0.0f});
        }
        if (f % 1500 == 700) {
            const Hitbox h = parallelogramHitbox(w.parallelograms[d.below(9)], hitbox_margin);
            const Vector3 c = parallelogramCenter(h.origin, h.side1, h.side2, h.side3);
            w.placeFeet({c.x, c.y, hitboxBounds(h).max.z + 2.0f}, {1, 0, 0});
        }
        if (f % 1500 == 1100) {
            // Towards a wall's middle from 1.5 units off its side, at a slant.
            const Wall& wall = w.walls[d.below(uint32_t(w.walls.size()))];
            const Vector3 a = gridCellCenter(wall.start, 0.0f), b = gridCellCenter(wall.end, 0.0f);
            const Vector3 mid{(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, floor_rest_feet};
            const float yaw = d.range(-3.14159f, 3.14159f);
            const Vector3 off{std::cos(yaw), std::sin(yaw), 0.0f};
            w.placeFeet(vec3Add(mid, vec3Scale(off, 1.5f)), vec3Normalize(Vector3{-off.x + 0.3f, -off.y, 0.0f}));
        }
        const Vector3 keys{float(f / 40 % 3 - 1), float(f / 70 % 3 - 1), 0.0f};
        w.frame(keys, f % 90 == 0);
        trace.add(w.player.camera.position);
        trace.add(w.player.camera.target);
        trace.add(w.player.velocity);
        trace.add(w.grounded);
        for (uint32_t i : w.sticky) trace.add(i);
        for (const Parallelogram& p : w.parallelograms) trace.add(p.origin);
    }
    EXPECT_NO_FAULTS(w);
    EXPECT_EQ(trace.value, 0x77dfa05aef2aaf36ull) << std::hex << trace.value;
}

TEST(FreeViewScenario, FliesWithoutCollisionAndLeavesTheLevelStill) {
    World w(true);
    w.frames(3);
    const bool grounded = w.grounded;
    const std::vector<Parallelogram> before(w.parallelograms.begin(), w.parallelograms.end());
    w.view = View::free;
    w.check = false;  // flying passes through hitboxes by design
    const Vector3 eye = playerPosition(w.player);
    w.frames(10, {1, 0, 0});
    EXPECT_VEC_NEAR(playerPosition(w.player), vec3Add(eye, Vector3(0, -2.5f, 0)), 1e-4f);
    EXPECT_EQ(w.grounded, grounded);
    for (size_t i = 0; i < before.size(); ++i) EXPECT_VEC_EQ(w.parallelograms[i].origin, before[i].origin);
}

TEST(PhysicsAllocations, SteadyStateStepsAllocateNothing) {
    // On the bobbing parallelogram (the sticky list in use) and walking on the floor.
    for (bool on_bobbing : {true, false}) {
        World w(true);
        w.record = false;
        if (on_bobbing) w.placeFeet(onTopOf(w.parallelograms[0]));
        const Vector3 keys = on_bobbing ? vec3Zero() : Vector3{1, 0, 0};
        w.frames(10, keys);
        const uint64_t allocations = w.gpa.allocations;
        const uint64_t page_requests = w.arena.page_requests;
        w.frames(1000, keys);
        EXPECT_EQ(w.gpa.allocations, allocations) << on_bobbing;
        EXPECT_EQ(w.arena.page_requests, page_requests) << on_bobbing;
        EXPECT_NO_FAULTS(w);
    }
}

TEST(PhysicsStepFailures, AGroundPlateThatCannotBeAddedIsAnError) {
    World w(true);
    w.arena.fail_all_page_requests = true;
    base::resetArena(w.arena);
    KeptHitboxList hitboxes(base::arenaAllocator(w.arena));
    base::List<Hitbox> narrow;
    const PhysicsInput input{View::game, vec3Zero(), vec3Zero(), false};
    testing::internal::CaptureStderr();
    auto r = stepPhysics(base::arenaAllocator(w.arena), w.walls.span(), w.platforms.span(), w.parallelograms.span(),
                         {}, w.player, input, w.sticky, hitboxes, narrow);
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().code, base::ErrorCode::OutOfMemory);
    EXPECT_EQ(err, "[ERROR] Couldn't fill the hitbox list!\n");
    w.arena.fail_all_page_requests = false;
}

TEST(PhysicsStepFailures, AHitboxListThatCannotBeFilledIsPrintedAndTheFrameGoesOn) {
    // The list grows 8, 16, 32, 64, 128: the fifth allocation fails inside the
    // level build, and the ground plate's own growth then succeeds.
    World w(true);
    w.frames(3);
    KeptHitboxList hitboxes(base::gpaAllocator(w.gpa));
    base::List<Hitbox> narrow;
    w.gpa.fail_at = w.gpa.allocations + 5;
    const PhysicsInput input{View::game, vec3Zero(), vec3Zero(), w.grounded};
    testing::internal::CaptureStderr();
    auto r = stepPhysics(base::gpaAllocator(w.gpa), w.walls.span(), w.platforms.span(), w.parallelograms.span(), {},
                         w.player, input, w.sticky, hitboxes, narrow);
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(err, "[ERROR] Couldn't fill the hitbox list!\n");
    EXPECT_EQ(hitboxes.list.size(), 65u);
    EXPECT_EQ(hitboxes.list.last().kind, HitboxKind::ground);
    EXPECT_TRUE(*r);  // still standing on the plate
}

// The kept list's first build asks for five blocks as the list grows (8, 16,
// 32, 64, 128) and one for each copy of the walls, platforms and
// parallelograms. Whichever fails, the line is printed, the frame goes on, and
// the next frame builds the list whole: bit for bit what a rebuild makes, and
// kept from then on.
TEST(PhysicsStepFailures, AKeptListLeftShortIsBuiltWholeByTheNextFrame) {
    for (uint64_t failing = 0; failing <= 8; ++failing) {
        SCOPED_TRACE("allocation " + std::to_string(failing) + " fails");
        World w(true);
        w.frames(3);
        KeptHitboxList hitboxes(base::gpaAllocator(w.gpa));
        base::List<Hitbox> narrow;
        auto step = [&](const char* expected_err) {
            base::resetArena(w.arena);
            const PhysicsInput input{View::game, vec3Zero(), vec3Zero(), w.grounded};
            testing::internal::CaptureStderr();
            auto r = stepPhysics(base::arenaAllocator(w.arena), w.walls.span(), w.platforms.span(),
                                 w.parallelograms.span(), {}, w.player, input, w.sticky, hitboxes, narrow);
            EXPECT_EQ(testing::internal::GetCapturedStderr(), expected_err);
            ASSERT_TRUE(r.has_value());
            w.grounded = *r;
        };
        const uint64_t before = w.gpa.allocations;
        w.gpa.fail_at = failing == 0 ? 0 : before + failing;
        step(failing == 0 ? "" : "[ERROR] Couldn't fill the hitbox list!\n");
        w.gpa.fail_at = 0;
        if (failing == 0) {
            EXPECT_EQ(w.gpa.allocations - before, 8u) << "the first build's blocks";
        }
        EXPECT_EQ(hitboxes.whole, failing == 0);
        EXPECT_TRUE(w.grounded);
        step("");
        base::List<Hitbox> rebuilt(base::gpaAllocator(w.gpa));
        ASSERT_TRUE(rebuildHitboxList(rebuilt, w.walls.span(), w.platforms.span(), w.parallelograms.span(),
                                      playerFeet(w.player)));
        EXPECT_TRUE(hitboxes.whole);
        EXPECT_TRUE(allSameBits(hitboxes.list, rebuilt));
        const uint64_t kept = w.gpa.allocations;
        step("");
        EXPECT_EQ(w.gpa.allocations, kept) << "a whole list is kept, not built again";
    }
}

TEST(PhysicsStepFailures, ANarrowListThatCannotBeFilledFallsBackOnTheWholeList) {
    // Following the narrow list as far as it was filled would drop the ground
    // plate for the frame: the player would sink 0.1 into it and then, inside it,
    // fall through the floor for good. The whole hitbox list stands in instead.
    World w(true);
    w.frames(3);
    ASSERT_TRUE(w.grounded);
    const Vector3 rest = playerPosition(w.player);
    base::List<Hitbox> hitboxes(base::gpaAllocator(w.gpa));
    ASSERT_TRUE(rebuildHitboxList(hitboxes, w.walls.span(), w.platforms.span(), w.parallelograms.span(),
                                  playerFeet(w.player)));
    for (int frame = 0; frame < 5; ++frame) {
        base::List<Hitbox> narrow(base::gpaAllocator(w.gpa));
        w.gpa.fail_at = w.gpa.allocations + 1;
        testing::internal::CaptureStderr();
        const bool grounded = movePlayerWithCollision(w.player, vec3Zero(), vec3Zero(), true, hitboxes.span(), narrow,
                                                      w.sticky);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err, "[ERROR] Failed to add hitbox into narrow hitbox ArrayList!\n");
        EXPECT_TRUE(narrow.empty());
        EXPECT_TRUE(grounded);
        EXPECT_TRUE(vec3Eql(playerPosition(w.player), rest));
    }
    w.gpa.fail_at = 0;
}

}  // namespace
