// The game's physics step against the reference step kept in the tests: two
// copies of one world stepped side by side must hold the same bits after every
// frame (the player, the grounded flag, the sticky list, the level objects and
// both hitbox lists). The game's copy keeps its hitbox list from frame to frame
// as the game does; the reference builds it afresh every frame.
// VORLANE_EQUALITY_CASES sets how many seeded cases run (scripts/stress.sh runs
// a million), VORLANE_EQUALITY_SEED the first seed.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "level/builtin_level.h"
#include "level/physics_fuzz_cases.h"
#include "level/player.h"
#include "level/reference_step.h"
#include "level/tracks.h"
#include "support/bit_equal.h"
#include "support/env_number.h"

namespace {

// One copy of a world and its frame's results.
struct World {
    std::vector<Wall> walls;
    std::vector<Platform> platforms;
    std::vector<Parallelogram> parallelograms;
    Player player{};
    bool grounded = false;
    base::List<uint32_t> sticky{physics_fuzz::mallocAllocator()};
    KeptHitboxList kept{physics_fuzz::mallocAllocator()};          // the game's copy
    base::List<Hitbox> hitboxes{physics_fuzz::mallocAllocator()};  // the reference's copy
    base::List<Hitbox> narrow{physics_fuzz::mallocAllocator()};
};

// A copy of the level and the player in it, with lists of its own for the step's results.
World newWorld(std::span<const Wall> walls, std::span<const Platform> platforms,
               std::span<const Parallelogram> parallelograms, const Player& player, bool grounded) {
    World w;
    w.walls.assign(walls.begin(), walls.end());
    w.platforms.assign(platforms.begin(), platforms.end());
    w.parallelograms.assign(parallelograms.begin(), parallelograms.end());
    w.player = player;
    w.grounded = grounded;
    return w;
}

// What differs between the two copies, or nothing.
std::optional<std::string> difference(const World& game, const World& ref) {
    const Camera3D& a = game.player.camera;
    const Camera3D& b = ref.player.camera;
    if (!sameBits(a.position, b.position) || !sameBits(a.target, b.target) ||
        !sameBits(game.player.velocity, ref.player.velocity))
        return "the player: eye " + physics_fuzz::show(a.position) + " against " + physics_fuzz::show(b.position);
    if (game.grounded != ref.grounded) return std::string("the grounded flag");
    if (!allSameBits(game.sticky, ref.sticky)) return std::string("the sticky list");
    if (!allSameBits(game.walls, ref.walls)) return std::string("the walls");
    if (!allSameBits(game.platforms, ref.platforms)) return std::string("the platforms");
    if (!allSameBits(game.parallelograms, ref.parallelograms)) return std::string("the parallelograms");
    if (!allSameBits(game.kept.list, ref.hitboxes)) return std::string("the hitbox list");
    if (!allSameBits(game.narrow, ref.narrow)) return std::string("the narrow hitbox list");
    return std::nullopt;
}

// One frame of both copies.
std::optional<std::string> stepBoth(World& game, World& ref, std::span<const Move> moves, const PhysicsInput& input) {
    const base::Allocator a = physics_fuzz::mallocAllocator();
    PhysicsInput game_input = input;
    game_input.grounded = game.grounded;
    PhysicsInput ref_input = input;
    ref_input.grounded = ref.grounded;
    base::Result<bool> g = stepPhysics(a, game.walls, game.platforms, game.parallelograms, moves, game.player,
                                       game_input, game.sticky, game.kept, game.narrow);
    base::Result<bool> r = reference::stepPhysics(a, ref.walls, ref.platforms, ref.parallelograms, moves, ref.player,
                                                  ref_input, ref.sticky, ref.hitboxes, ref.narrow);
    if (!g || !r) return std::string("a step failed with plenty of memory");
    game.grounded = *g;
    ref.grounded = *r;
    return difference(game, ref);
}

// Replaces, adds, swap-removes, or puts back as `last` held it, one object of
// the list (an empty list gets one added); for the other changes, the object
// that the caller is to change.
template <class T>
T* changeList(physics_fuzz::Draw& d, uint32_t change, std::vector<T>& list, const std::vector<T>& last,
              T (*random)(physics_fuzz::Draw&)) {
    if (change == 1 || list.empty()) {
        list.push_back(random(d));
        return nullptr;
    }
    const size_t i = d.below(static_cast<uint32_t>(list.size()));
    if (change == 0) {
        list[i] = random(d);
    } else if (change == 2) {
        list[i] = list.back();
        list.pop_back();
    } else if (change == 6) {
        if (last.size() == list.size()) list[i] = last[i];
    } else {
        return &list[i];
    }
    return nullptr;
}

// What the editor may do to the level between two frames, which the game's kept
// hitbox list must notice: an object replaced, added or swap-removed, put back
// as the last frame found it (before its change and its moves), a coordinate
// moved by its last bit, a zero turned to a zero of the other sign (its hitbox
// then differs in that bit alone), or a parallelogram's stick mode or faces
// changed. Done to the game's copy; the reference's is then made the same.
void changeLevel(physics_fuzz::Draw& d, World& game, World& ref, const physics_fuzz::Level& last_start) {
    const uint32_t change = d.below(7);
    switch (d.below(3)) {
        case 0:
            if (Wall* w = changeList(d, change, game.walls, last_start.walls, physics_fuzz::randomWall)) {
                w->height = std::nextafter(w->height, INFINITY);
            }
            break;
        case 1:
            if (Platform* p = changeList(d, change, game.platforms, last_start.platforms, physics_fuzz::randomPlatform)) {
                p->z = std::nextafter(p->z, INFINITY);
            }
            break;
        default:
            if (Parallelogram* p = changeList(d, change, game.parallelograms, last_start.parallelograms,
                                              physics_fuzz::randomParallelogram)) {
                if (change == 3) {
                    p->origin.y = std::nextafter(p->origin.y, INFINITY);
                } else if (change == 4) {
                    for (float* f : {&p->side1.x, &p->side1.z, &p->side2.y, &p->side2.z, &p->side3.x, &p->side3.y})
                        if (*f == 0.0f) *f = -*f;
                } else {
                    p->stick_mode = static_cast<StickMode>(d.below(4));
                    p->sides = static_cast<uint8_t>(d.below(64));
                }
            }
    }
    ref.walls = game.walls;
    ref.platforms = game.platforms;
    ref.parallelograms = game.parallelograms;
}

// A seeded case: a random small level, the player placed anywhere or on and
// near a face plane, and a few frames of random input with up to four moves
// each; now and then the level changes between two frames.
std::optional<std::string> runSeededCase(uint64_t seed) {
    physics_fuzz::Draw d = physics_fuzz::Draw::fromSeed(seed);
    physics_fuzz::Level level = physics_fuzz::randomLevel(d);
    const Player player = physics_fuzz::placePlayer(d, level).player;
    const bool grounded = d.chance(50);
    World game = newWorld(level.walls, level.platforms, level.parallelograms, player, grounded);
    World ref = newWorld(level.walls, level.platforms, level.parallelograms, player, grounded);
    const uint32_t frames = 1 + d.below(20);
    physics_fuzz::Level last_start;  // as the last frame found it, before any change
    for (uint32_t frame = 0; frame < frames; ++frame) {
        const physics_fuzz::Level found{game.walls, game.platforms, game.parallelograms};
        if (frame > 0 && d.chance(30)) changeLevel(d, game, ref, last_start);
        last_start = found;
        std::vector<Move> moves;
        const uint32_t tries = d.below(5);
        physics_fuzz::Level now{game.walls, game.platforms, game.parallelograms};
        for (uint32_t i = 0; i < tries; ++i) physics_fuzz::scheduleMove(d, now, moves);
        if (!game.walls.empty() && d.chance(3)) {
            Move m{d.below(static_cast<uint32_t>(game.walls.size())), HitboxKind::wall, {}};
            m.delta.step = GridPoint{d.intRange(-1, 1), d.intRange(-1, 1)};
            moves.push_back(m);
        }
        const Vector3 keys{float(d.intRange(-1, 1)), float(d.intRange(-1, 1)), 0.0f};
        const Vector3 impulse = d.chance(20) ? Vector3{0.0f, 0.0f, d.range(0.0f, 0.2f)} : vec3Zero();
        const PhysicsInput input{d.chance(90) ? View::game : View::free, vec3Normalize(keys), impulse, false};
        if (auto diff = stepBoth(game, ref, moves, input)) return "frame " + std::to_string(frame) + ": " + *diff;
    }
    return std::nullopt;
}

TEST(PhysicsStepEquality, SeededCasesMatchTheReferenceBitForBit) {
    const uint64_t first = envNumber("VORLANE_EQUALITY_SEED", 1);
    const uint64_t cases = envNumber("VORLANE_EQUALITY_CASES", 5000);
    int faults = 0;
    for (uint64_t seed = first; seed < first + cases && faults < 5; ++seed) {
        if (auto diff = runSeededCase(seed)) {
            ADD_FAILURE() << "seed " << seed << ": " << *diff;
            faults += 1;
        }
    }
}

// The built-in level with its moving objects: walking, turning, jumping, and
// dropped now and then onto one of the parallelograms, so that it rides the
// movers, is pushed by them and slides along walls.
TEST(PhysicsStepEquality, ScriptedPlayOnTheBuiltinLevelMatchesTheReference) {
    const Player player = initPlayer({10.0f, 10.0f, 1.61f}, 1.6f, 0.1f);
    World game = newWorld(builtin_walls, builtin_platforms, builtin_parallelograms, player, false);
    World ref = newWorld(builtin_walls, builtin_platforms, builtin_parallelograms, player, false);
    physics_fuzz::Draw d = physics_fuzz::Draw::fromSeed(7);
    Tracks tracks;
    int jump = -1;
    for (uint64_t f = 0; f < 8000; ++f) {
        // The tracks read and mark the game copy's objects; the reference copy's movers are marked alike.
        base::List<Move> moves(physics_fuzz::mallocAllocator());
        scheduleTracks(tracks, f, moves, game.parallelograms);
        for (const Move& m : moves)
            if (m.kind == HitboxKind::parallelogram)
                ref.parallelograms[m.index].stick_mode = game.parallelograms[m.index].stick_mode;
        if (f % 120 == 0) {
            const float yaw = d.range(-3.14159f, 3.14159f);
            const Vector3 look{std::cos(yaw), std::sin(yaw), 0.0f};
            game.player.camera.target = vec3Add(game.player.camera.position, look);
            ref.player.camera.target = vec3Add(ref.player.camera.position, look);
        }
        if (f % 1500 == 700) {
            const uint32_t i = d.below(9);
            const Hitbox h = parallelogramHitbox(game.parallelograms[i], hitbox_margin);
            const Vector3 c = parallelogramCenter(h.origin, h.side1, h.side2, h.side3);
            const Vector3 above{c.x, c.y, hitboxBounds(h).max.z + 2.0f};
            setPlayerPosition(game.player, above);
            setPlayerPosition(ref.player, above);
        }
        const Vector3 keys{float(int(f / 40) % 3 - 1), float(int(f / 70) % 3 - 1), 0.0f};
        if (jump >= 0) {
            if (++jump >= 30) jump = -1;
        } else if (game.grounded && f % 90 == 0) {
            jump = 0;
        }
        const Vector3 impulse = jump >= 0 ? jumpImpulse(Jump{30, uint32_t(jump)}) : vec3Zero();
        const PhysicsInput input{View::game, vec3Normalize(keys), impulse, false};
        if (auto diff = stepBoth(game, ref, moves.span(), input)) FAIL() << "frame " << f << ": " << *diff;
    }
}

}  // namespace
