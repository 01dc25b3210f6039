// One physics step of the walking player on the built-in level, beside one step
// of Bullet's kinematic character controller on the same solids. The game
// inflates every solid by 0.25 and moves four points; Bullet gets the bare
// solids as convex hulls and a capsule 0.25 in radius and 1.7 tall, walking at
// the game's top speed of 0.08 per step. Both walk from the start position
// and go back to it every 64 steps.

#include <benchmark/benchmark.h>

#include <memory>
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
};

void BM_GamePlayerStep(benchmark::State& state) {
    Level level;
    base::FrameArena arena;
    base::initArena(arena);
    base::List<uint32_t> sticky(base::gpaAllocator(level.gpa));
    const Player start = initPlayer(Vector3{10.0f, 10.0f, 1.61f}, 1.6f, 0.1f);
    Player player = start;
    bool grounded = false;
    int step = 0;
    for (auto _ : state) {
        if (++step == steps_per_walk) {
            step = 0;
            player = start;
        }
        (void)base::resetArena(arena);
        base::List<Hitbox> hitboxes, narrow;
        PhysicsInput input{View::game, Vector3{1.0f, 0.0f, 0.0f}, vec3Zero(), grounded};
        base::Result<bool> r = stepPhysics(base::arenaAllocator(arena), level.walls.span(), level.platforms.span(),
                                           level.parallelograms.span(), {}, player, input, sticky, hitboxes, narrow);
        grounded = r.value_or(false);
        benchmark::DoNotOptimize(player);
    }
    // Where the walk got to: the body's bottom, which stands at 0.01 on the floor.
    state.counters["bottom_z"] = jumpTrailPoint(player).z;
    state.counters["walked"] = 10.0f - player.camera.position.y;
    sticky.release();
    base::deinitArena(arena);
}
BENCHMARK(BM_GamePlayerStep);

btVector3 bt(Vector3 v) { return btVector3(v.x, v.y, v.z); }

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

    void addStatic(std::unique_ptr<btCollisionShape> shape, const btTransform& where) {
        auto object = std::make_unique<btCollisionObject>();
        object->setCollisionShape(shape.get());
        object->setWorldTransform(where);
        world.addCollisionObject(object.get(), btBroadphaseProxy::StaticFilter,
                                 btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
        shapes.push_back(std::move(shape));
        solids.push_back(std::move(object));
    }

    explicit BulletWorld(const Level& level) {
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
    }
    ~BulletWorld() {
        world.removeAction(character.get());
        world.removeCollisionObject(&ghost);
        for (auto& object : solids) world.removeCollisionObject(object.get());
    }

    // The capsule stands with its bottom where the game's body bottom is, eye at (10, 10, 1.61).
    void warpToStart() { character->warp(btVector3(10.0f, 10.0f, 1.61f - 1.6f + 0.85f)); }
};

void BM_BulletCharacterStep(benchmark::State& state) {
    Level level;
    BulletWorld bullet(level);
    bullet.warpToStart();
    bullet.character->setWalkDirection(btVector3(0.0f, -0.08f, 0.0f));  // the game's start view is along -y
    int step = 0;
    for (auto _ : state) {
        if (++step == steps_per_walk) {
            step = 0;
            bullet.warpToStart();
        }
        bullet.world.stepSimulation(1.0f / 80.0f, 0, 1.0f / 80.0f);
    }
    const btVector3 at = bullet.ghost.getWorldTransform().getOrigin();
    state.counters["bottom_z"] = at.z() - 0.85f;
    state.counters["walked"] = 10.0f - at.y();
}
BENCHMARK(BM_BulletCharacterStep);

}  // namespace
