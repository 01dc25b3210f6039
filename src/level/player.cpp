/*
 * Computes how the player moves by itself, with the camera as the only stored position: feet, top
 * and collision points are derived from the eye each time they are asked for. For walking,
 * readMoveInput feeds updateVelocity, frameDisplacement turns the velocity and a jump impulse into
 * a world vector, and moveAndCollide cuts that down against the hitboxes. These steps leave the
 * camera where it is. A displacement takes effect through movePlayer, which setPlayerPosition and
 * teleportPlayer also use.
 */
#include "level/player.h"

#include "base/message.h"
#include "level/contact.h"
#include "level/slide.h"
#include "level/vec.h"

Player initPlayer(Vector3 position, float height, float head_offset) {
    Player player{};
    player.camera.position = position;
    // The first view is level, along -Y. A target straight above or below the eye would leave
    // localToWorld no horizontal forward direction.
    player.camera.target = vec3Add(position, Vector3{0.0f, -1.0f, 0.0f});
    player.camera.up = Vector3{0.0f, 0.0f, 1.0f};
    player.camera.fovy = 75.0f;
    player.camera.projection = CAMERA_PERSPECTIVE;
    player.height = height;
    player.head_offset = head_offset;
    player.feet_offset = Vector3{0.0f, 0.0f, -height + collision_inset};
    player.velocity = vec3Zero();
    return player;
}

void deinitPlayer(Player& player) { (void)player; }

Vector3 playerPosition(const Player& player) { return player.camera.position; }

Vector3 playerFeet(const Player& player) { return vec3Add(player.camera.position, player.feet_offset); }

Vector3 jumpTrailPoint(const Player& player) {
    return vec3Sub(player.camera.position, Vector3{0.0f, 0.0f, player.height});
}

PlayerShape playerShape(const Player& player) {
    const Vector3 f = playerFeet(player);
    // With height 1.6 and head offset 0.1, the feet are 1.35 below the eye and the top 0.15 below
    // it, so t is 0.4 and the points lie at -1.35, -0.95, -0.55 and -0.15.
    const Vector3 top = vec3Add(playerPosition(player), Vector3{0.0f, 0.0f, player.head_offset - collision_inset});
    const float t = (top.z - f.z) / 3.0f;
    return PlayerShape{f, vec3Add(f, Vector3{0.0f, 0.0f, t}), vec3Add(f, Vector3{0.0f, 0.0f, 2.0f * t}), top};
}

Vector3 cameraForward(const Camera3D& camera) { return vec3Sub(camera.target, camera.position); }
Vector3 cameraRight(const Camera3D& camera) { return vec3Cross(cameraForward(camera), camera.up); }
Vector3 cameraUp(const Camera3D& camera) { return camera.up; }

void movePlayer(Player& player, Vector3 delta) {
    player.camera.position = vec3Add(player.camera.position, delta);
    player.camera.target = vec3Add(player.camera.target, delta);
}

// Going through movePlayer carries the target along; writing the position alone would turn the
// view.
void setPlayerPosition(Player& player, Vector3 eye) { movePlayer(player, vec3Sub(eye, playerPosition(player))); }

void teleportPlayer(Player& player, std::optional<float> x, std::optional<float> y, std::optional<float> z) {
    setPlayerPosition(player, vec3WithOverrides(playerPosition(player), x, y, z));
}

Vector3 readMoveInput() {
    Vector3 input = vec3Zero();
    if (IsKeyDown(KEY_W)) input.x += 1.0f;
    if (IsKeyDown(KEY_S)) input.x -= 1.0f;
    if (IsKeyDown(KEY_D)) input.y += 1.0f;
    if (IsKeyDown(KEY_A)) input.y -= 1.0f;
    return input;
}

Vector3 updateVelocity(Player& player, Vector3 input, bool grounded) {
    const float friction = grounded ? ground_friction : air_friction;
    const float acceleration = grounded ? ground_acceleration : air_acceleration;
    // Friction scales the old velocity before input is added, so a held key approaches
    // acceleration / (1 - friction): about 0.08 units per frame both on the ground and in the air,
    // reached more slowly in the air. The cut also comes before the input, so it can't swallow a
    // key press.
    Vector3 v = vec3Scale(player.velocity, friction);
    if (vec3LengthSqr(v) < velocity_cut) v = vec3Zero();
    v = vec3Add(v, vec3Scale(input, acceleration));
    player.velocity = v;
    return v;
}

Vector3 localToWorld(const Player& player, Vector3 local) {
    // Dropping z before normalising keeps walking speed independent of how far the view tilts. A
    // vertical view flattens to zero, and then local x and y contribute nothing.
    const Vector3 forward =
        vec3Normalize(vec3WithOverrides(cameraForward(player.camera), std::nullopt, std::nullopt, 0.0f));
    const Vector3 right = vec3Cross(forward, Vector3{0.0f, 0.0f, 1.0f});
    return vec3Add(vec3Add(vec3Scale(forward, local.x), vec3Scale(right, local.y)),
                   vec3Scale(Vector3{0.0f, 0.0f, 1.0f}, local.z));
}

Vector3 frameDisplacement(const Player& player, Vector3 velocity, Vector3 impulse, float gravity) {
    const Vector3 r = localToWorld(player, vec3Add(velocity, impulse));
    // Gravity is a distance for this frame, taken off along world z; it is not added to the stored
    // velocity.
    return vec3Add(r, vec3Scale(Vector3{0.0f, 0.0f, 1.0f}, -gravity));
}

bool stepJump(Jump& jump) {
    jump.frame += 1;
    // Counting comes before the test: from frame 0 with duration 30, calls 1 to 29 return true and
    // call 30 returns false.
    return jump.frame < jump.duration;
}

Vector3 jumpImpulse(const Jump& jump) {
    // Fades linearly: with duration 30 it is 0.2 at frame 0, 0.1 at frame 15 and 0 at frame 30.
    // The subtraction is unsigned, so frame must not exceed duration, and duration must not be 0.
    return Vector3{0.0f, 0.0f, (float(jump.duration - jump.frame) * jump_strength) / float(jump.duration)};
}

Vector3 moveAndCollide(const Player& player, Vector3 displacement, std::span<const Hitbox> hitboxes) {
    const float l = vec3Length(displacement);
    // Also protects the division by l below.
    if (isNearZero(l)) return vec3Zero();
    const PlayerShape shape = playerShape(player);
    const Motion start{vec3Scale(displacement, 1.0f / l), l};
    // Both slides start along the same direction, and the contact below runs
    // along one of theirs: each box is cast along each direction once.
    CastMemo memo;
    // The slide's result depends on which face it meets first, so the boxes are tried in both
    // orders and the longer motion wins, the forward one on a tie.
    const Motion a = moveAndSlide(shape, start, hitboxes, false, &memo);
    // With one box, the reversed order is the same order.
    const Motion b = hitboxes.size() > 1 ? moveAndSlide(shape, start, hitboxes, true, &memo) : a;
    Motion m = a.length >= b.length ? a : b;
    // The slide picks the direction; the nearest contact along it may only shorten it.
    const RayCollision c = findNearestContact(shape, m.direction, m.length, hitboxes, &memo);
    if (c.hit) m.length = c.distance;
    // The exact comparison works because a stopped slide sets its direction to exactly zero.
    if (vec3Eql(m.direction, vec3Zero()) || isNearZero(m.length)) return vec3Zero();
    return motionVector(m);
}

bool checkGround(Vector3 feet, std::span<const Hitbox> hitboxes, base::List<uint32_t>& sticky) {
    bool grounded = false;
    // The loop doesn't stop at the first ground face, since later boxes may still have to be added
    // to sticky.
    for (const Hitbox& hitbox : hitboxes) {
        const ClosestFeature c = closestFeature(feet, hitbox);
        // Edges and corners don't count. The normal is read only after this test has established a
        // face.
        if (c.feature != FeatureKind::face || !isContact(hitbox, c.distance)) continue;
        const Vector3 n = *c.normal;
        // 0.8 admits slopes up to about 37 degrees from horizontal.
        if (n.z >= ground_normal_z) grounded = true;
        // A negative owner has no index to record and must not reach the unsigned cast below.
        if (hitbox.owner < 0 || hitbox.kind != HitboxKind::parallelogram) continue;
        bool stick = false;
        switch (hitbox.stick) {
            case HitboxStick::always:
                stick = true;
                break;
            case HitboxStick::on_top:
                // Looser than the ground test: a face with n.z = 0.5 carries the player without
                // counting as ground, while a vertical face with a rounding-sized n.z does not.
                stick = n.z > 0.0f && !isNearZero(n.z);
                break;
            case HitboxStick::none:
            case HitboxStick::ground:
                break;
        }
        if (stick && !sticky.append(uint32_t(hitbox.owner))) {
            base::printLine("Failed to add index into sticky list!\n");
        }
    }
    return grounded;
}

Vector3 freeFlyMove(const Player& player, Vector3 input) {
    const Camera3D& camera = player.camera;
    // Each axis is made unit length separately, so the input alone sets the speed and diagonal
    // flight is faster than flight along one axis.
    return vec3Add(vec3Add(vec3Scale(vec3Normalize(cameraForward(camera)), input.x),
                           vec3Scale(vec3Normalize(cameraRight(camera)), input.y)),
                   vec3Scale(vec3Normalize(cameraUp(camera)), input.z));
}

void mouseLook(Player& player) {
    const Vector2 d = GetMouseDelta();
    // Zero movement and zoom leave only the turn: x is yaw and y is pitch, in degrees, so 100
    // units of mouse travel turn the view by 8 degrees.
    UpdateCameraPro(&player.camera, vec3Zero(),
                    Vector3{mouse_degrees_per_unit * d.x, mouse_degrees_per_unit * d.y, 0.0f}, 0.0f);
}
