// The player's physics step on the built-in level beside Bullet's kinematic
// character controller on the same solids, on two scripted walks: along the
// floor, and diagonally into wall 0, along it and into its corner with wall 1.
// The game inflates every solid by 0.25 and moves four points; Bullet gets the
// bare solids as convex hulls and a capsule 0.25 in radius and 1.7 tall, walking
// at the game's top speed of 0.08 per step in the world direction that the
// game's keys give. Every walk starts over every 64 steps.
//
// Bullet runs three ways: as shipped (its world refreshes the bounds of every
// static object each step), with its static objects asleep (bounds refreshed
// for active objects only, the statics put to sleep), and the controller's own
// step alone, without the world's step around it.
//
// BM_SideBySide runs one whole walk of each side in turn per iteration, so load
// from elsewhere falls on all of them alike; its counters are the time per step
// of each side and the game's time as a share of each Bullet figure. Take the
// medians over repetitions: --benchmark_repetitions=10.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <BulletDynamics/Character/btKinematicCharacterController.h>
#include <btBulletDynamicsCommon.h>

#include "base/allocator.h"
#include "base/list.h"
#include "level/builtin_level.h"
#include "level/hitbox.h"
#include "level/physics_step.h"
#include "level/player.h"

namespace {

constexpr int steps_per_walk = 64;
constexpr float step_seconds = 1.0f / 80.0f;
constexpr float walk_speed = 0.08f;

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

// Where each side stops in the corner, and how near it must come. The game's
// points stop the contact skin short of wall 0's hitbox face at x -12 and wall
// 1's at y 5.25. Bullet's capsule axis stops its radius and the hulls' collision
// margin of 0.04 short of the bare faces at x -12.25 and y 5.5.
struct Corner {
    float x, y, tolerance;
};
constexpr Corner game_corner{-11.995f, 5.245f, 0.002f};
constexpr Corner bullet_corner{-12.25f + 0.25f + 0.04f, 5.5f - 0.25f - 0.04f, 0.02f};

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
    Player start;
    Player player;
    bool grounded = false;
    int step = 0;

    GameWalker(Level& l, const Walk& w) : level(l), walk(w), sticky(base::gpaAllocator(l.gpa)) {
        base::initArena(arena);
        start = initPlayer(walk.eye, 1.6f, 0.1f);
        player = start;
    }
    ~GameWalker() {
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
        base::List<Hitbox> hitboxes, narrow;
        const PhysicsInput input{View::game, walk.input, vec3Zero(), grounded};
        base::Result<bool> r = stepPhysics(base::arenaAllocator(arena), level.walls.span(), level.platforms.span(),
                                           level.parallelograms.span(), {}, player, input, sticky, hitboxes, narrow);
        grounded = r.value_or(false);
        benchmark::DoNotOptimize(player);
    }
    Vector3 bottom() const { return jumpTrailPoint(player); }
};

btVector3 bt(Vector3 v) { return btVector3(v.x, v.y, v.z); }

enum class BulletMode { shipped, asleep, controller };

// A static world of the level's bare solids and a ground slab, with the character in it.
struct BulletWorld {
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &configuration};
    btGhostPairCallback ghost_pairs;
    std::vector<std::unique_ptr<btCollisionShape>> shapes;
    std::vector<std::unique_ptr<btCollisionObject>> solids;
    btCapsuleShapeZ capsule{0.25f, 1.2f};
    btPairCachingGhostObject ghost;
    std::unique_ptr<btKinematicCharacterController> character;
    const Walk& walk;
    BulletMode mode;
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

    BulletWorld(const Level& level, const Walk& w, BulletMode m) : walk(w), mode(m) {
        broadphase.getOverlappingPairCache()->setInternalGhostPairCallback(&ghost_pairs);
        base::GeneralPurposeAllocator gpa;
        base::initGpa(gpa);
        {
            base::List<Hitbox> bare(base::gpaAllocator(gpa));
            (void)buildLevelHitboxes(bare, level.walls.span(), level.platforms.span(), level.parallelograms.span(),
                                     0.0f, 0.0f);
            for (const Hitbox& h : bare) {
                auto hull = std::make_unique<btConvexHullShape>();
                for (int corner = 0; corner < 8; ++corner) {
                    Vector3 p = h.origin;
                    if (corner & 1) p = vec3Add(p, h.side1);
                    if (corner & 2) p = vec3Add(p, h.side2);
                    if (corner & 4) p = vec3Add(p, h.side3);
                    hull->addPoint(bt(p), false);
                }
                hull->recalcLocalAabb();
                btTransform identity;
                identity.setIdentity();
                addStatic(std::move(hull), identity);
            }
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
        if (mode == BulletMode::asleep) {
            // The statics never move: their bounds, computed when they were added, stay right.
            world.setForceUpdateAllAabbs(false);
            for (auto& object : solids) object->setActivationState(ISLAND_SLEEPING);
        }
        warpToStart();
        character->setWalkDirection(bt(vec3Scale(walk.direction, walk_speed)));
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
    BulletWorld bullet(level, walk, mode);
    if (std::string fault = checkWalk(bullet, bullet_corner); !fault.empty()) {
        state.SkipWithError((std::string(modeName(mode)) + ": " + fault).c_str());
        return;
    }
    for (auto _ : state) bullet.stepOnce();
    state.SetLabel(std::string(walk.name) + " " + modeName(mode));
    state.counters["active_statics"] = bullet.activeStatics();
}
BENCHMARK(BM_BulletStep)->ArgsProduct({{0, 1}, {0, 1, 2}});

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
    GameWalker game(level, walk);
    BulletWorld shipped(level, walk, BulletMode::shipped);
    BulletWorld asleep(level, walk, BulletMode::asleep);
    BulletWorld controller(level, walk, BulletMode::controller);
    const std::string faults[4] = {checkWalk(game, game_corner), checkWalk(shipped, bullet_corner),
                                   checkWalk(asleep, bullet_corner), checkWalk(controller, bullet_corner)};
    const char* sides[4] = {"game", modeName(BulletMode::shipped), modeName(BulletMode::asleep),
                            modeName(BulletMode::controller)};
    for (int k = 0; k < 4; ++k) {
        if (!faults[k].empty()) {
            state.SkipWithError((std::string(sides[k]) + ": " + faults[k]).c_str());
            return;
        }
    }
    // Each walker has just ended a walk, so every walk timed below is a whole one.
    double ns[4] = {};
    int turn = 0;
    for (auto _ : state) {
        // Who goes first turns round, so none always runs right after another.
        for (int k = 0; k < 4; ++k) {
            switch ((turn + k) % 4) {
                case 0: ns[0] += timeWalk(game); break;
                case 1: ns[1] += timeWalk(shipped); break;
                case 2: ns[2] += timeWalk(asleep); break;
                default: ns[3] += timeWalk(controller); break;
            }
        }
        turn += 1;
    }
    const double n = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["game_ns"] = ns[0] / n;
    state.counters["shipped_ns"] = ns[1] / n;
    state.counters["asleep_ns"] = ns[2] / n;
    state.counters["controller_ns"] = ns[3] / n;
    state.counters["vs_shipped"] = ns[0] / ns[1];
    state.counters["vs_asleep"] = ns[0] / ns[2];
    state.counters["vs_controller"] = ns[0] / ns[3];
    state.SetLabel(walk.name);
}
BENCHMARK(BM_SideBySide)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
