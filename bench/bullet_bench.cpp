// The player's physics step on the built-in level beside Bullet's kinematic
// character controller on the same solids, on two scripted walks: along the
// floor, and diagonally into wall 0, along it and into its corner with wall 1.
// The game casts four points against the solids grown by the player's margin of
// 0.25; Bullet sweeps a capsule 0.25 in radius and 1.7 tall against the bare
// solids, set up as a Bullet user would: the rectangular ones (94 of the 98) as
// boxes of their own size, the slanted parallelograms as convex hulls, the
// floor as one box. Bullet walks in the world direction that the game's keys
// give, each step as far as the game's player moves on that step (it speeds up
// from rest), so both sides meet the wall and the corner on the same steps.
// Every walk starts over every 64 steps.
//
// Bullet runs four ways: as shipped (its world refreshes the bounds of every
// static object each step); with its static objects asleep (bounds refreshed for
// active objects only); asleep and without the world's contact manifolds (with
// one kinematic character among static solids the world's narrow phase only
// fills manifolds for the character's pairs, which nothing reads: the
// controller dispatches its own pair cache); and the controller's own step
// alone, without the world's step around it, which also leaves out the
// broadphase's upkeep.
//
// BM_SideBySide runs one whole walk of each side in turn per iteration, so load
// from elsewhere falls on all of them alike; its counters are the time per step
// of each side, the game's time as a share of each Bullet figure, and
// vs_fairest, its share of the fastest of them. Take the medians over
// repetitions: --benchmark_repetitions=10. The context line "bullet" says which
// Bullet library the figures are of.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <BulletDynamics/Character/btKinematicCharacterController.h>
#include <btBulletDynamicsCommon.h>

#include "base/allocator.h"
#include "base/list.h"
#include "level/builtin_level.h"
#include "level/contact.h"
#include "level/hitbox.h"
#include "level/physics_step.h"
#include "level/player.h"
#include "level/vec.h"

namespace {

constexpr int steps_per_walk = 64;
constexpr float step_seconds = 1.0f / 80.0f;

// One scripted walk: where the eye starts (looking along -y, the start view),
// the movement keys as the game reads them, and the world direction they give.
struct Walk {
    const char* name;
    Vector3 eye;
    Vector3 input;      // player axes: x forward, y right
    Vector3 direction;  // the same in the world, for Bullet
};

// Looking along -y, right is -x: S with D walks towards -x and +y.
const Walk walks[] = {
    {"floor", {10.0f, 10.0f, 1.61f}, {1.0f, 0.0f, 0.0f}, {0.0f, -1.0f, 0.0f}},
    {"wall_corner", {-11.0f, 3.5f, 1.61f}, {-0.70710677f, 0.70710677f, 0.0f}, {-0.70710677f, 0.70710677f, 0.0f}},
};

// How far each step of a walk goes.
using WalkSpeeds = std::array<float, steps_per_walk>;

// Where each side stops in the corner, and how near it must come. The game's
// points stop the contact skin short of wall 0's hitbox face at x -12 and wall
// 1's at y 5.25. Bullet's capsule comes to rest touching the bare faces at
// x -12.25 and y 5.5, within its own allowance: the controller sweeps with a
// margin of 0.02 added and leaves shallow overlaps alone (it stops 0.005 short
// of wall 0 and 0.015 into wall 1, and stands 0.04 deep in the floor).
struct Corner {
    float x, y, tolerance;
};
constexpr Corner game_corner{-11.995f, 5.245f, 0.002f};
constexpr Corner bullet_corner{-12.25f + 0.25f, 5.5f - 0.25f, 0.02f};

// The built-in level's lists on the general-purpose allocator.
struct Level {
    base::GeneralPurposeAllocator gpa;
    base::List<Wall> walls;
    base::List<Platform> platforms;
    base::List<Parallelogram> parallelograms;
    Level() {
        base::initGpa(gpa);
        walls = std::move(*initBuiltinWalls(base::gpaAllocator(gpa)));
        platforms = std::move(*initBuiltinPlatforms(base::gpaAllocator(gpa)));
        parallelograms = std::move(*initBuiltinParallelograms(base::gpaAllocator(gpa)));
    }
    ~Level() {
        walls.release();
        platforms.release();
        parallelograms.release();
        base::deinitGpa(gpa);
    }
    Level(const Level&) = delete;
    Level& operator=(const Level&) = delete;
};

// The game's side of a walk: the frame's physics step as the frame runs it.
struct GameWalker {
    Level& level;
    const Walk& walk;
    base::FrameArena arena;
    base::List<uint32_t> sticky;
    KeptHitboxList hitboxes;
    Player start;
    Player player;
    bool grounded = false;
    int step = 0;

    GameWalker(Level& l, const Walk& w)
        : level(l), walk(w), sticky(base::gpaAllocator(l.gpa)), hitboxes(base::gpaAllocator(l.gpa)) {
        base::initArena(arena);
        start = initPlayer(walk.eye, 1.6f, 0.1f);
        player = start;
    }
    ~GameWalker() {
        hitboxes.release();
        sticky.release();
        base::deinitArena(arena);
    }
    GameWalker(const GameWalker&) = delete;
    GameWalker& operator=(const GameWalker&) = delete;

    void stepOnce() {
        if (step == steps_per_walk) {
            step = 0;
            player = start;
            grounded = false;
        }
        step += 1;
        (void)base::resetArena(arena);
        base::List<Hitbox> narrow;
        const PhysicsInput input{View::game, walk.input, vec3Zero(), grounded};
        base::Result<bool> r = stepPhysics(base::arenaAllocator(arena), level.walls.span(), level.platforms.span(),
                                           level.parallelograms.span(), {}, player, input, sticky, hitboxes, narrow);
        grounded = r.value_or(false);
        benchmark::DoNotOptimize(player);
    }
    Vector3 bottom() const { return jumpTrailPoint(player); }
};

// The game player's speed on each step of a walk: what it moves by before the
// level stops it, which collisions leave unchanged.
WalkSpeeds gameSpeeds(Level& level, const Walk& walk) {
    GameWalker game(level, walk);
    WalkSpeeds speeds{};
    for (float& s : speeds) {
        game.stepOnce();
        s = vec3Length(game.player.velocity);
    }
    return speeds;
}

btVector3 bt(Vector3 v) { return btVector3(v.x, v.y, v.z); }

enum class BulletMode { shipped, asleep, no_manifolds, controller };

// A dynamics world whose step can leave out the narrow phase of its own pairs:
// it still updates the bounds and finds the pairs, which feed the character's
// ghost its pair cache. Bullet's hook for this is the world's virtual.
struct CharacterWorld : btDiscreteDynamicsWorld {
    using btDiscreteDynamicsWorld::btDiscreteDynamicsWorld;
    bool dispatch_pairs = true;
    void performDiscreteCollisionDetection() override {
        if (dispatch_pairs) {
            btDiscreteDynamicsWorld::performDiscreteCollisionDetection();
            return;
        }
        updateAabbs();
        computeOverlappingPairs();
    }
};

// The bare solid as Bullet's box of the same size with its transform, when its
// three sides stand at right angles; nothing for a slanted one. Bullet's box
// keeps its collision margin inside its faces.
struct BoxSolid {
    btVector3 half_extents;
    btTransform where;
};
std::optional<BoxSolid> boxSolid(const Hitbox& h) {
    const btVector3 s1 = bt(h.side1), s2 = bt(h.side2), s3 = bt(h.side3);
    const btVector3 u1 = s1.normalized(), u2 = s2.normalized(), u3 = s3.normalized();
    const btScalar right_angle = 1e-6f;
    if (btFabs(u1.dot(u2)) > right_angle || btFabs(u2.dot(u3)) > right_angle || btFabs(u3.dot(u1)) > right_angle)
        return std::nullopt;
    // The hitbox's edges are left-handed; a rotation's are not, so side2 comes first.
    const btMatrix3x3 basis(u2.x(), u1.x(), u3.x(), u2.y(), u1.y(), u3.y(), u2.z(), u1.z(), u3.z());
    const btVector3 centre = bt(h.origin) + (s1 + s2 + s3) * 0.5f;
    return BoxSolid{btVector3(s2.length(), s1.length(), s3.length()) * 0.5f, btTransform(basis, centre)};
}

// A static world of the level's bare solids and a ground slab, with the character in it.
struct BulletWorld {
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    CharacterWorld world{&dispatcher, &broadphase, &solver, &configuration};
    btGhostPairCallback ghost_pairs;
    std::vector<std::unique_ptr<btCollisionShape>> shapes;
    std::vector<std::unique_ptr<btCollisionObject>> solids;
    btCapsuleShapeZ capsule{0.25f, 1.2f};
    btPairCachingGhostObject ghost;
    std::unique_ptr<btKinematicCharacterController> character;
    const Walk& walk;
    const WalkSpeeds& speeds;
    BulletMode mode;
    int hulls = 0;  // solids that are not boxes
    int step = 0;

    void addStatic(std::unique_ptr<btCollisionShape> shape, const btTransform& where) {
        auto object = std::make_unique<btCollisionObject>();
        object->setCollisionShape(shape.get());
        object->setWorldTransform(where);
        world.addCollisionObject(object.get(), btBroadphaseProxy::StaticFilter,
                                 btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
        shapes.push_back(std::move(shape));
        solids.push_back(std::move(object));
    }

    // A box of the solid's size where its sides stand at right angles, else its convex hull.
    void addSolid(const Hitbox& h) {
        if (const std::optional<BoxSolid> box = boxSolid(h)) {
            addStatic(std::make_unique<btBoxShape>(box->half_extents), box->where);
            return;
        }
        auto hull = std::make_unique<btConvexHullShape>();
        hulls += 1;
        for (const Vector3& corner : boxCorners(h.origin, h.side1, h.side2, h.side3)) hull->addPoint(bt(corner), false);
        hull->recalcLocalAabb();
        btTransform identity;
        identity.setIdentity();
        addStatic(std::move(hull), identity);
    }

    BulletWorld(const Level& level, const Walk& w, const WalkSpeeds& s, BulletMode m) : walk(w), speeds(s), mode(m) {
        broadphase.getOverlappingPairCache()->setInternalGhostPairCallback(&ghost_pairs);
        base::GeneralPurposeAllocator gpa;
        base::initGpa(gpa);
        {
            base::List<Hitbox> bare(base::gpaAllocator(gpa));
            (void)buildLevelHitboxes(bare, level.walls.span(), level.platforms.span(), level.parallelograms.span(),
                                     0.0f, 0.0f);
            for (const Hitbox& h : bare) addSolid(h);
        }
        base::deinitGpa(gpa);
        btTransform ground;
        ground.setIdentity();
        ground.setOrigin(btVector3(0.0f, 0.0f, -0.5f));
        addStatic(std::make_unique<btBoxShape>(btVector3(200.0f, 200.0f, 0.5f)), ground);

        ghost.setCollisionShape(&capsule);
        ghost.setCollisionFlags(btCollisionObject::CF_CHARACTER_OBJECT);
        world.addCollisionObject(&ghost, btBroadphaseProxy::CharacterFilter,
                                 btBroadphaseProxy::StaticFilter | btBroadphaseProxy::DefaultFilter);
        character = std::make_unique<btKinematicCharacterController>(&ghost, &capsule, 0.35f, btVector3(0, 0, 1));
        character->setGravity(btVector3(0.0f, 0.0f, -8.0f * 80.0f));
        character->setFallSpeed(8.0f);
        world.addAction(character.get());
        if (mode == BulletMode::asleep || mode == BulletMode::no_manifolds) {
            // The statics never move: their bounds, computed when they were added, stay right.
            world.setForceUpdateAllAabbs(false);
            for (auto& object : solids) object->setActivationState(ISLAND_SLEEPING);
        }
        world.dispatch_pairs = mode != BulletMode::no_manifolds;
        warpToStart();
    }
    ~BulletWorld() {
        world.removeAction(character.get());
        world.removeCollisionObject(&ghost);
        for (auto& object : solids) world.removeCollisionObject(object.get());
    }
    BulletWorld(const BulletWorld&) = delete;
    BulletWorld& operator=(const BulletWorld&) = delete;

    // The capsule stands with its bottom where the game's body bottom is.
    void warpToStart() { character->warp(btVector3(walk.eye.x, walk.eye.y, walk.eye.z - 1.6f + 0.85f)); }

    void stepOnce() {
        if (step == steps_per_walk) {
            step = 0;
            warpToStart();
        }
        character->setWalkDirection(bt(vec3Scale(walk.direction, speeds[step])));
        step += 1;
        if (mode == BulletMode::controller) {
            character->updateAction(&world, step_seconds);
        } else {
            world.stepSimulation(step_seconds, 0, step_seconds);
        }
    }
    Vector3 bottom() const {
        const btVector3 at = ghost.getWorldTransform().getOrigin();
        return Vector3{float(at.x()), float(at.y()), float(at.z()) - 0.85f};
    }
    int activeStatics() const {
        int n = 0;
        for (const auto& object : solids) n += object->isActive() ? 1 : 0;
        return n;
    }
};

const char* modeName(BulletMode mode) {
    switch (mode) {
        case BulletMode::shipped: return "bullet_shipped";
        case BulletMode::asleep: return "bullet_asleep";
        case BulletMode::no_manifolds: return "bullet_no_manifolds";
        case BulletMode::controller: return "bullet_controller";
    }
    return "";
}

// Whether a walk does what it is scripted to: on the floor, the body stays on
// it and walks along -y; into the corner, the body meets wall 0 well before
// the corner, slides along it and ends in the corner.
template <typename Walker>
std::string checkWalk(Walker& walker, Corner corner) {
    const Walk& walk = walker.walk;
    const float tolerance = corner.tolerance;
    bool met_wall_early = false;
    Vector3 at{};
    for (int i = 0; i < steps_per_walk; ++i) {
        walker.stepOnce();
        at = walker.bottom();
        if (std::fabs(at.z - 0.005f) > 0.06f) return "left the floor at step " + std::to_string(i);
        if (std::fabs(at.x - corner.x) < tolerance && at.y < corner.y - 0.5f) met_wall_early = true;
    }
    const std::string where = " (ends at " + std::to_string(at.x) + ", " + std::to_string(at.y) + ")";
    if (walk.direction.y < 0.0f) {
        if (!(walk.eye.y - at.y > 3.0f && std::fabs(at.x - walk.eye.x) < tolerance)) return "did not walk along -y" + where;
        return "";
    }
    if (!met_wall_early) return "never slid along wall 0" + where;
    if (std::fabs(at.x - corner.x) > tolerance || std::fabs(at.y - corner.y) > tolerance) {
        return "did not end in the corner" + where;
    }
    return "";
}

void BM_GameStep(benchmark::State& state) {
    const Walk& walk = walks[state.range(0)];
    Level level;
    GameWalker game(level, walk);
    if (std::string fault = checkWalk(game, game_corner); !fault.empty()) {
        state.SkipWithError(("game: " + fault).c_str());
        return;
    }
    for (auto _ : state) game.stepOnce();
    state.SetLabel(walk.name);
}
BENCHMARK(BM_GameStep)->Arg(0)->Arg(1);

void BM_BulletStep(benchmark::State& state) {
    const Walk& walk = walks[state.range(0)];
    const BulletMode mode = static_cast<BulletMode>(state.range(1));
    Level level;
    const WalkSpeeds speeds = gameSpeeds(level, walk);
    BulletWorld bullet(level, walk, speeds, mode);
    if (std::string fault = checkWalk(bullet, bullet_corner); !fault.empty()) {
        state.SkipWithError((std::string(modeName(mode)) + ": " + fault).c_str());
        return;
    }
    for (auto _ : state) bullet.stepOnce();
    state.SetLabel(std::string(walk.name) + " " + modeName(mode));
    state.counters["active_statics"] = bullet.activeStatics();
    state.counters["hulls"] = bullet.hulls;
}
BENCHMARK(BM_BulletStep)->ArgsProduct({{0, 1}, {0, 1, 2, 3}});

// Nanoseconds that one whole walk of the walker takes, per step.
template <typename Walker>
double timeWalk(Walker& walker) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < steps_per_walk; ++i) walker.stepOnce();
    const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
    return elapsed.count() / steps_per_walk;
}

void BM_SideBySide(benchmark::State& state) {
    const Walk& walk = walks[state.range(0)];
    Level level;
    const WalkSpeeds speeds = gameSpeeds(level, walk);
    GameWalker game(level, walk);
    BulletWorld shipped(level, walk, speeds, BulletMode::shipped);
    BulletWorld asleep(level, walk, speeds, BulletMode::asleep);
    BulletWorld no_manifolds(level, walk, speeds, BulletMode::no_manifolds);
    BulletWorld controller(level, walk, speeds, BulletMode::controller);
    constexpr int sides = 5;
    const std::string faults[sides] = {checkWalk(game, game_corner), checkWalk(shipped, bullet_corner),
                                       checkWalk(asleep, bullet_corner), checkWalk(no_manifolds, bullet_corner),
                                       checkWalk(controller, bullet_corner)};
    const char* names[sides] = {"game", modeName(BulletMode::shipped), modeName(BulletMode::asleep),
                                modeName(BulletMode::no_manifolds), modeName(BulletMode::controller)};
    for (int k = 0; k < sides; ++k) {
        if (!faults[k].empty()) {
            state.SkipWithError((std::string(names[k]) + ": " + faults[k]).c_str());
            return;
        }
    }
    // Each walker has just ended a walk, so every walk timed below is a whole one.
    double ns[sides] = {};
    int turn = 0;
    for (auto _ : state) {
        // Who goes first turns round, so none always runs right after another.
        for (int k = 0; k < sides; ++k) {
            switch ((turn + k) % sides) {
                case 0: ns[0] += timeWalk(game); break;
                case 1: ns[1] += timeWalk(shipped); break;
                case 2: ns[2] += timeWalk(asleep); break;
                case 3: ns[3] += timeWalk(no_manifolds); break;
                default: ns[4] += timeWalk(controller); break;
            }
        }
        turn += 1;
    }
    const double n = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    const char* counters[sides] = {"game_ns", "shipped_ns", "asleep_ns", "no_manifolds_ns", "controller_ns"};
    const char* ratios[sides] = {"", "vs_shipped", "vs_asleep", "vs_no_manifolds", "vs_controller"};
    for (int k = 0; k < sides; ++k) {
        state.counters[counters[k]] = ns[k] / n;
        if (k > 0) state.counters[ratios[k]] = ns[0] / ns[k];
    }
    state.counters["vs_fairest"] = ns[0] / *std::min_element(ns + 1, ns + sides);
    state.SetLabel(walk.name);
}
BENCHMARK(BM_SideBySide)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::AddCustomContext("bullet", VORLANE_BULLET_BUILD);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
