/*
 * Checks the player's movement one stage at a time: key input, velocity, the turn from view axes
 * to world axes, jump impulse, sliding against hitboxes, and the ground test with its list of
 * sticky owners. The stages chain in that order: readMoveInput gives a local direction,
 * updateVelocity stores a local velocity, frameDisplacement turns it to world space and adds
 * impulse and gravity, and moveAndCollide returns the part of it that movePlayer may apply. Most
 * expected values come from one standard player at (10, 10) with its eye at z = 1.61. Key state is
 * global to raylib, so a test that presses keys has to release them. Exact comparisons are used
 * where the result must match to the bit, near ones where rounding is expected.
 */
#include "level/player.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <initializer_list>

#include "base/allocator.h"
#include "level/physics_fixtures.h"
#include "level/vec.h"

namespace {

// raylib's automation event types (the enumeration lives in its core source).
constexpr unsigned int key_up_event = 1;
constexpr unsigned int key_down_event = 2;

// Writes straight into raylib's current key state by replaying an event, so the key counts as held
// until the opposite event is replayed.
void setKey(int key, bool down) {
    AutomationEvent e{};
    e.type = down ? key_down_event : key_up_event;
    e.params[0] = key;
    PlayAutomationEvent(e);
}

// Holds the keys for one input read, then lets them go.
Vector3 moveInputWith(std::initializer_list<int> keys) {
    for (int k : keys) setKey(k, true);
    const Vector3 input = readMoveInput();
    // Without this release the keys would still be held in the next case, and a later {KEY_S}
    // would read as W and S cancelling.
    for (int k : keys) setKey(k, false);
    return input;
}

// The eye is at z = 1.61 and the feet offset is 0.25 - 1.6 = -1.35, so the feet start at z = 0.26,
// clear of a floor at z = 0.
Player systemPlayer() { return initPlayer({10.0f, 10.0f, 1.61f}, 1.6f, 0.1f); }

TEST(Player, StartsLookingAlongMinusYWithItsPointsBelowTheEye) {
    const Player p = systemPlayer();
    EXPECT_VEC_EQ(playerPosition(p), Vector3(10, 10, 1.61f));
    EXPECT_VEC_EQ(p.camera.target, Vector3(10, 9, 1.61f));
    EXPECT_VEC_EQ(p.camera.up, Vector3(0, 0, 1));
    EXPECT_EQ(p.camera.fovy, 75.0f);
    EXPECT_EQ(p.camera.projection, CAMERA_PERSPECTIVE);
    EXPECT_VEC_EQ(p.feet_offset, Vector3(0, 0, 0.25f - 1.6f));
    EXPECT_VEC_EQ(p.velocity, vec3Zero());

    EXPECT_NEAR(playerFeet(p).z, 1.61f - 1.35f, 1e-6f);
    EXPECT_NEAR(jumpTrailPoint(p).z, 1.61f - 1.6f, 1e-6f);
    const PlayerShape s = playerShape(p);
    // Distances below the eye of the four collision points, lowest first and 0.4 apart: 1.35 at
    // the feet, then 0.95, 0.55 and 0.15.
    const float below[4] = {1.35f, 0.95f, 0.55f, 0.15f};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(s[i].z, 1.61f - below[i], 1e-6f) << i;
        EXPECT_EQ(s[i].x, 10.0f);
        EXPECT_EQ(s[i].y, 10.0f);
    }
    EXPECT_VEC_EQ(s[0], playerFeet(p));
}

TEST(Player, MovingAndTeleportingCarryTheTargetAndKeepTheVelocity) {
    Player p = systemPlayer();
    p.velocity = {0.01f, 0.02f, 0.0f};
    movePlayer(p, {1, 2, 3});
    EXPECT_VEC_NEAR(p.camera.position, Vector3(11, 12, 4.61f), 1e-6f);
    EXPECT_VEC_NEAR(p.camera.target, Vector3(11, 11, 4.61f), 1e-6f);

    const Vector3 eye_before = p.camera.position;
    const Vector3 target_before = p.camera.target;
    // An empty optional keeps that component. Here only z is replaced, so the eye goes from 4.61
    // back to 1.61, a shift of -3.
    teleportPlayer(p, std::nullopt, std::nullopt, 1.61f);
    EXPECT_EQ(p.camera.position.x, eye_before.x);
    EXPECT_EQ(p.camera.position.y, eye_before.y);
    // The eye moves by the difference, so the replaced component is met up to rounding.
    EXPECT_NEAR(p.camera.position.z, 1.61f, 1e-6f);
    // Position and target must shift by the same vector, otherwise a teleport would turn the view.
    EXPECT_VEC_NEAR(vec3Sub(p.camera.target, target_before), vec3Sub(p.camera.position, eye_before), 1e-6f);
    EXPECT_VEC_EQ(p.velocity, Vector3(0.01f, 0.02f, 0.0f));

    teleportPlayer(p, 12.5f, 0.0f, std::nullopt);
    EXPECT_VEC_NEAR(p.camera.position, Vector3(12.5f, 0.0f, 1.61f), 1e-6f);
}

// In the local input x is forward and y is right. The raw result is not of unit length: W with D
// gives (1, 1, 0), and the separate normalising step brings each component to about 0.7071 so that
// diagonals are not faster.
TEST(ReadMoveInput, OppositeKeysCancelAndDiagonalsNormalise) {
    struct Case {
        std::initializer_list<int> keys;
        Vector3 input;
    };
    const Case cases[] = {
        {{}, {0, 0, 0}},
        {{KEY_W}, {1, 0, 0}},
        {{KEY_S}, {-1, 0, 0}},
        {{KEY_D}, {0, 1, 0}},
        {{KEY_A}, {0, -1, 0}},
        {{KEY_W, KEY_S}, {0, 0, 0}},
        {{KEY_W, KEY_D}, {1, 1, 0}},
        {{KEY_S, KEY_A}, {-1, -1, 0}},
        {{KEY_W, KEY_S, KEY_A, KEY_D}, {0, 0, 0}},
    };
    for (const Case& c : cases) EXPECT_VEC_EQ(moveInputWith(c.keys), c.input);
    EXPECT_VEC_EQ(vec3Normalize(moveInputWith({KEY_W, KEY_D})), Vector3(0.70710677f, 0.70710677f, 0.0f));
}

TEST(UpdateVelocity, GroundAndAirPairsFromRest) {
    // From rest, friction has nothing to slow, so the first frame's velocity is exactly the
    // acceleration: about 0.0085 on the ground and 0.0044 in the air.
    for (auto [grounded, expected] : {std::pair{true, 0.008499431f}, std::pair{false, 0.004421439f}}) {
        Player p = systemPlayer();
        const Vector3 v = updateVelocity(p, {1, 0, 0}, grounded);
        EXPECT_VEC_EQ(v, Vector3(expected, 0, 0));
        EXPECT_VEC_EQ(p.velocity, v);
    }
}

TEST(UpdateVelocity, CutsToZeroOnlyBelowTheThreshold) {
    // Find a velocity whose slowed squared length is exactly 1e-08 in f32.
    auto slowedSqr = [](Vector3 v) { return vec3LengthSqr(vec3Scale(v, ground_friction)); };
    // With both components slowed to about 7.07e-5, each square is about 5e-9 and the two add up
    // to 1e-8. A single component might step over the exact sum, so the search walks neighbouring
    // floats of x and y together until a pair hits it.
    const float start = 7.0710677e-5f / ground_friction;
    Vector3 v{};
    bool found = false;
    float x = start;
    for (int i = 0; i < 300 && !found; ++i, x = std::nextafter(x, 1.0f)) {
        float y = start;
        for (int j = 0; j < 300 && !found; ++j, y = std::nextafter(y, 1.0f)) {
            v = {x, y, 0.0f};
            found = slowedSqr(v) == velocity_cut;
        }
    }
    ASSERT_TRUE(found);
    Player p = systemPlayer();
    p.velocity = v;
    // The slowed squared length equals the threshold here and must survive, so the comparison has
    // to be strictly less than; with less or equal this would return zero.
    EXPECT_VEC_EQ(updateVelocity(p, vec3Zero(), true), vec3Scale(v, ground_friction));
    // Just below: cut to exactly zero before the acceleration is added.
    Vector3 below = v;
    while (slowedSqr(below) >= velocity_cut) below.x = std::nextafter(below.x, 0.0f);
    p.velocity = below;
    EXPECT_VEC_EQ(updateVelocity(p, vec3Zero(), true), vec3Zero());
    p.velocity = below;
    // The leftover x is gone and y is the bare acceleration, which shows that the cut acts on the
    // slowed velocity and not on the sum.
    EXPECT_VEC_EQ(updateVelocity(p, {0, 1, 0}, true), Vector3(0, ground_acceleration, 0));
}

TEST(UpdateVelocity, HeldKeyTendsToTheSameTopSpeedAndReleaseStopsExactly) {
    for (auto [grounded, stop_frames] : {std::pair{true, 60}, std::pair{false, 118}}) {
        Player p = systemPlayer();
        for (int i = 0; i < 2000; ++i) updateVelocity(p, {1, 0, 0}, grounded);
        // Each frame computes v * friction + acceleration, which settles at acceleration / (1 -
        // friction). On the ground that is about 0.0085 / (1 - 0.894) = 0.08, and the air pair is
        // balanced to give the same limit. Changing one constant of a pair moves the top speed.
        EXPECT_NEAR(p.velocity.x, 0.08f, 1e-4f);
        int frames = 0;
        // The loop relies on the cut to end, because scaling alone would stall at the smallest
        // float. From 0.08 the speed must fall below 1e-4, a factor of 800: ln 800 / -ln 0.894 is
        // about 59.5, hence 60 frames on the ground, and the weaker air friction takes 118.
        while (!vec3Eql(p.velocity, vec3Zero())) {
            updateVelocity(p, vec3Zero(), grounded);
            ++frames;
        }
        EXPECT_EQ(frames, stop_frames) << grounded;
    }
}

TEST(LocalToWorld, FlattensTheViewAndKeepsTheLength) {
    Player p = systemPlayer();
    // The view looks along -Y with Z up, so local x maps to -Y and local y, the right hand side,
    // maps to -X.
    EXPECT_VEC_NEAR(localToWorld(p, {1, 0, 0}), Vector3(0, -1, 0), 1e-6f);
    EXPECT_VEC_NEAR(localToWorld(p, {0, 1, 0}), Vector3(-1, 0, 0), 1e-6f);
    EXPECT_VEC_NEAR(localToWorld(p, {0, 0, 1}), Vector3(0, 0, 1), 1e-6f);
    // Looking down at 45 degrees changes neither the speed nor the heading.
    p.camera.target = vec3Add(p.camera.position, {0, -1, -1});
    const Vector3 w = localToWorld(p, {0.06f, 0.02f, 0.0f});
    // 0.06 forward gives -0.06 in y and 0.02 to the right gives -0.02 in x. Without flattening,
    // part of the forward speed would go into z.
    EXPECT_VEC_NEAR(w, Vector3(-0.02f, -0.06f, 0.0f), 1e-7f);
}

TEST(FrameDisplacement, GravityIsTakenOffAndTheImpulseStaysVertical) {
    const Player p = systemPlayer();
    EXPECT_VEC_EQ(frameDisplacement(p, vec3Zero(), vec3Zero(), 0.1f), Vector3(0, 0, -0.1f));
    // The velocity is local and gets rotated, while the impulse is already in world space: z is
    // 0.2 - 0.1 = 0.1.
    const Vector3 d = frameDisplacement(p, {0.05f, 0, 0}, {0, 0, 0.2f}, 0.1f);
    EXPECT_VEC_NEAR(d, Vector3(0, -0.05f, 0.1f), 1e-7f);
}

TEST(Jump, StepsAndImpulses) {
    // The duration comes first, then the frame. Stepping from 29 reaches the duration of 30, so
    // the jump reports that it is over, with the frame left at 30.
    Jump j{30, 29};
    EXPECT_FALSE(stepJump(j));
    EXPECT_EQ(j.frame, 30u);
    EXPECT_EQ(j.duration, 30u);
    j = {30, 0};
    EXPECT_TRUE(stepJump(j));
    EXPECT_EQ(j.frame, 1u);
    // The impulse falls linearly as 0.2 * (1 - frame / 30): half of it is left at frame 15, 0.2 /
    // 30 at frame 29, and nothing at 30.
    const std::pair<uint32_t, float> impulses[] = {{0, 0.2f}, {15, 0.1f}, {29, 0.006666667f}, {30, 0.0f}};
    for (auto [frame, z] : impulses) EXPECT_VEC_EQ(jumpImpulse(Jump{30, frame}), Vector3(0, 0, z));
}

TEST(FreeFlyMove, FollowsTheViewUnflattened) {
    Player p = systemPlayer();
    // Unlike localToWorld this keeps the pitch of the view. The input is not normalised either, so
    // three held axes give a move of length √3.
    EXPECT_VEC_NEAR(freeFlyMove(p, {1, 1, 1}), Vector3(-1, -1, 1), 1e-6f);
    p.camera.target = vec3Add(p.camera.position, {0, -1, 1});
    const float h = std::sqrt(0.5f);
    EXPECT_VEC_NEAR(freeFlyMove(p, {1, 0, 0}), Vector3(0, -h, h), 1e-6f);
}

// A 4 x 4 floor slab whose top is z = 0, under the system player's column at (10, 10).
const Hitbox floor_slab = axisHitbox({8, 8, -1}, {4, 4, 1}, HitboxKind::ground, -1, HitboxStick::ground);

Player standingAt(float feet_z) {
    Player p = systemPlayer();
    // The feet hang 1.35 below the eye, so the eye is placed that much above the wanted foot
    // height.
    setPlayerPosition(p, {10.0f, 10.0f, feet_z + 1.35f});
    return p;
}

TEST(MoveAndCollide, TinyDisplacementsAreNoMove) {
    // Even from inside a box, a displacement below tolerance is dropped without a cast.
    const std::array<Hitbox, 1> list{axisHitbox({9, 9, 0}, {2, 2, 3})};
    EXPECT_VEC_EQ(moveAndCollide(systemPlayer(), {0.00009f, 0, 0}, list), vec3Zero());
    EXPECT_VEC_EQ(moveAndCollide(systemPlayer(), {0, 0, 0}, list), vec3Zero());
}

TEST(MoveAndCollide, FallingStopsSkinAboveTheFloorAndWalkingSlides) {
    const std::array<Hitbox, 1> list{floor_slab};
    Player p = standingAt(0.05f);
    Vector3 m = moveAndCollide(p, {0, 0, -0.1f}, list);
    // The feet start at 0.05 and must stop a skin of 0.005 above the floor, so 0.045 of the 0.1
    // fall is allowed.
    EXPECT_NEAR(m.z, -0.045f, 1e-6f);
    movePlayer(p, m);
    // Resting: a walk into the floor slides along it.
    m = moveAndCollide(p, {0.05f, 0, -0.1f}, list);
    EXPECT_VEC_NEAR(m, Vector3(0.05f, 0, 0), 1e-6f);
}

TEST(MoveAndCollide, EqualSlidesKeepTheListOrderDirection) {
    // Two low steps just below the feet, one ahead along +X and one along +Y. A
    // diagonal move touches both; sliding off the first touched misses the other,
    // so the two visiting orders slide along different faces by the same length.
    const Hitbox step_x = axisHitbox({0.003f, 0.002f, 0.0f}, {1.0f, 1.0f, 0.999f});
    const Hitbox step_y = axisHitbox({0.002f, 0.003f, 0.0f}, {1.0f, 1.0f, 0.999f});
    Player p = systemPlayer();
    setPlayerPosition(p, {0.0f, 0.0f, 1.0f + 1.35f});
    p.feet_offset = {0.0f, 0.0f, -1.35f};
    ASSERT_EQ(playerFeet(p).x, 0.0f);
    // Measured along each axis, the feet pass the top of step_x after 0.001, its y face plane
    // after 0.002 and its x face plane after 0.003. The last one is the face that is hit. For
    // step_y it is the y face, at the same distance, so neither step is nearer.
    const Vector3 disp{0.05f, 0.05f, -0.05f};
    const std::array<Hitbox, 2> xy{step_x, step_y};
    const std::array<Hitbox, 2> yx{step_y, step_x};
    const Vector3 a = moveAndCollide(p, disp, xy);
    const Vector3 b = moveAndCollide(p, disp, yx);
    // The lengths must be exactly equal, since only a true tie leaves the choice to the list
    // order. With step_x first the x part is removed, with step_y first the y part.
    EXPECT_EQ(vec3Length(a), vec3Length(b));
    EXPECT_VEC_NEAR(a, Vector3(0, 0.05f, -0.05f), 1e-6f);
    EXPECT_VEC_NEAR(b, Vector3(0.05f, 0, -0.05f), 1e-6f);
}

TEST(CheckGround, ThresholdSkinAndFeatures) {
    // A slab whose top face has the normal (0.6, 0, 0.8) exactly.
    const Hitbox slope{-1, {9, 9, -1}, {0, 1, 0}, {4, 0, -3}, {0.3f, 0, 0.4f}, HitboxKind::platform, HitboxStick::none};
    // A slab leaning more: top normal z below 0.8.
    const Hitbox steep{-1, {9, 9, -1}, {0, 1, 0}, {3, 0, -4}, {0.4f, 0, 0.3f}, HitboxKind::platform, HitboxStick::none};
    // The origin is the bottom corner and side3 spans the thickness, so adding side3 and half of
    // the other two sides gives the middle of the top face. The cases then move 0.003 out along
    // the normal, for example 0.003 * (0.6, 0, 0.8) = (0.0018, 0, 0.0024).
    const Vector3 slope_top_center = vec3Add(vec3Add(slope.origin, slope.side3), vec3Add(vec3Scale(slope.side1, 0.5f), vec3Scale(slope.side2, 0.5f)));
    const Vector3 steep_top_center = vec3Add(vec3Add(steep.origin, steep.side3), vec3Add(vec3Scale(steep.side1, 0.5f), vec3Scale(steep.side2, 0.5f)));
    struct Case {
        const char* what;
        Vector3 feet;
        Hitbox hitbox;
        bool grounded;
    };
    // Ground needs a face hit from outside, within the skin of about 0.005, with a normal z of at
    // least 0.8. Past an edge or corner the nearest feature is not a face, so nothing counts there
    // even at a distance of about 0.002.
    const Case cases[] = {
        {"0.005 above a floor", {10, 10, 0.005f}, floor_slab, true},
        {"on a floor", {10, 10, 0.0f}, floor_slab, false},  // inside: the top face counts as inside
        {"0.003 above", {10, 10, 0.003f}, floor_slab, true},
        {"0.0052 above", {10, 10, 0.0052f}, floor_slab, false},
        {"inside", {10, 10, -0.5f}, floor_slab, false},
        {"beyond an edge", {12.002f, 10, 0.002f}, floor_slab, false},
        {"beyond a corner", {12.002f, 12.002f, 0.002f}, floor_slab, false},
        {"normal z exactly 0.8", vec3Add(slope_top_center, {0.0018f, 0, 0.0024f}), slope, true},
        {"normal z 0.6", vec3Add(steep_top_center, {0.0024f, 0, 0.0018f}), steep, false},
    };
    base::GeneralPurposeAllocator gpa;
    base::initGpa(gpa);
    {
        // The list lives in an inner block so that its memory is returned before deinitGpa looks
        // for leaks.
        base::List<uint32_t> sticky(base::gpaAllocator(gpa));
        for (const Case& c : cases) {
            const std::array<Hitbox, 1> list{c.hitbox};
            EXPECT_EQ(checkGround(c.feet, list, sticky), c.grounded) << c.what;
        }
        // Each hitbox used here has the owner -1, so there is no index to record even when the
        // feet are grounded.
        EXPECT_TRUE(sticky.empty());
    }
    EXPECT_EQ(base::deinitGpa(gpa), base::LeakCheck::ok);
}

TEST(CheckGround, StickRules) {
    // A 2 x 2 x 1 box at (9..11, 9..11, -1..0): the feet either on top or beside its +X face.
    auto box = [](HitboxKind kind, HitboxStick stick, int32_t owner) {
        return axisHitbox({9, 9, -1}, {2, 2, 1}, kind, owner, stick);
    };
    // Each of the three positions lies 0.002 outside its face, well within the skin, so the cases
    // differ by face and not by distance.
    const Vector3 on_top{10, 10, 0.002f};
    const Vector3 beside{11.002f, 10, -0.5f};
    const Vector3 under{10, 10, -1.002f};
    struct Case {
        const char* what;
        Hitbox hitbox;
        Vector3 feet;
        bool grounded;
        bool sticky;
    };
    // Grounded and sticky are decided separately. Grounded follows the face alone, whatever the
    // kind. An owner is recorded for a parallelogram with an owner of 0 or more, on any face with
    // the always rule and on the top face with on_top. The side and bottom cases can therefore be
    // sticky without being grounded.
    const Case cases[] = {
        {"always, top", box(HitboxKind::parallelogram, HitboxStick::always, 4), on_top, true, true},
        {"always, side", box(HitboxKind::parallelogram, HitboxStick::always, 4), beside, false, true},
        {"always, bottom", box(HitboxKind::parallelogram, HitboxStick::always, 4), under, false, true},
        {"on_top, top", box(HitboxKind::parallelogram, HitboxStick::on_top, 4), on_top, true, true},
        {"on_top, side", box(HitboxKind::parallelogram, HitboxStick::on_top, 4), beside, false, false},
        {"on_top, bottom", box(HitboxKind::parallelogram, HitboxStick::on_top, 4), under, false, false},
        {"none", box(HitboxKind::parallelogram, HitboxStick::none, 4), on_top, true, false},
        {"no owner", box(HitboxKind::parallelogram, HitboxStick::always, -1), on_top, true, false},
        {"wall", box(HitboxKind::wall, HitboxStick::always, 4), on_top, true, false},
        {"platform", box(HitboxKind::platform, HitboxStick::always, 4), on_top, true, false},
        {"ground plate", box(HitboxKind::ground, HitboxStick::ground, -1), on_top, true, false},
        {"ground stick on a parallelogram", box(HitboxKind::parallelogram, HitboxStick::ground, 4), on_top, true, false},
    };
    base::GeneralPurposeAllocator gpa;
    base::initGpa(gpa);
    {
        base::List<uint32_t> sticky(base::gpaAllocator(gpa));
        for (const Case& c : cases) {
            // The list is reused between cases, so it is emptied to keep an earlier owner out of
            // the size check.
            sticky.clear();
            const std::array<Hitbox, 1> list{c.hitbox};
            EXPECT_EQ(checkGround(c.feet, list, sticky), c.grounded) << c.what;
            // This one asserts, because the element read below needs a list that is not empty.
            ASSERT_EQ(sticky.size(), c.sticky ? 1u : 0u) << c.what;
            if (c.sticky) {
                EXPECT_EQ(sticky[0], 4u);
            }
        }
    }
    EXPECT_EQ(base::deinitGpa(gpa), base::LeakCheck::ok);
}

TEST(CheckGround, AFailedStickyAppendIsPrintedAndSkipped) {
    const std::array<Hitbox, 2> list{axisHitbox({9, 9, -1}, {2, 2, 1}, HitboxKind::parallelogram, 3, HitboxStick::on_top),
                                     axisHitbox({9, 9, -1}, {2, 2, 1}, HitboxKind::parallelogram, 7, HitboxStick::always)};
    base::GeneralPurposeAllocator gpa;
    base::initGpa(gpa);
    {
        base::List<uint32_t> sticky(base::gpaAllocator(gpa));
        // Makes just the next allocation fail. The first append, for owner 3, needs memory and is
        // refused; the second, for owner 7, asks again and gets it.
        gpa.fail_at = gpa.allocations + 1;
        testing::internal::CaptureStderr();
        const bool grounded = checkGround({10, 10, 0.002f}, list, sticky);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(grounded);
        EXPECT_EQ(err, "Failed to add index into sticky list!\n");
        // Owner 7 alone in the list shows that the loop went on after the failure, and the
        // grounded result above shows that losing an entry does not change the ground test.
        ASSERT_EQ(sticky.size(), 1u);
        EXPECT_EQ(sticky[0], 7u);
    }
    EXPECT_EQ(base::deinitGpa(gpa), base::LeakCheck::ok);
}

}  // namespace
