#pragma once
// The player: a first-person camera with a body hanging below it, its four
// collision points, the running jump, and every way the player moves by itself.

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "base/list.h"
#include "level/types.h"
#include "raylib.h"

// The four collision points on one vertical line: feet, one third up, two thirds up, top.
using PlayerShape = std::array<Vector3, 4>;

inline constexpr float ground_friction = 0.8937571f;
inline constexpr float air_friction = 0.944732f;
inline constexpr float ground_acceleration = 0.008499431f;
inline constexpr float air_acceleration = 0.004421439f;
// Below this squared length a slowed velocity becomes exactly zero.
inline constexpr float velocity_cut = 1e-08f;
inline constexpr float jump_strength = 0.2f;
// A face whose normal's z reaches this is ground.
inline constexpr float ground_normal_z = 0.8f;
inline constexpr float mouse_degrees_per_unit = 0.08f;
// The feet and top points lie this far inside the body's ends.
inline constexpr float collision_inset = 0.25f;

Player initPlayer(Vector3 position, float height, float head_offset);
// The player owns no resource; this only ends its life.
void deinitPlayer(Player& player);

Vector3 playerPosition(const Player& player);
// 0.25 above the bottom of the body.
Vector3 playerFeet(const Player& player);
// The bottom of the body.
Vector3 jumpTrailPoint(const Player& player);
PlayerShape playerShape(const Player& player);

// target - position, not normalised.
Vector3 cameraForward(const Camera3D& camera);
// forward x up, not normalised.
Vector3 cameraRight(const Camera3D& camera);
Vector3 cameraUp(const Camera3D& camera);

// Moves the eye and the target together, keeping the view direction.
void movePlayer(Player& player, Vector3 delta);
void setPlayerPosition(Player& player, Vector3 eye);
// Replaces the given components of the eye position.
void teleportPlayer(Player& player, std::optional<float> x, std::optional<float> y, std::optional<float> z);

// W/S along x, D/A along y; opposite keys cancel. Not normalised.
Vector3 readMoveInput();
// Friction, the cut to zero, then acceleration; stores and returns the velocity.
Vector3 updateVelocity(Player& player, Vector3 input, bool grounded);
// From the player's axes (forward flattened onto the floor, right, up) to the world.
Vector3 localToWorld(const Player& player, Vector3 local);
// The world displacement of one frame: velocity and impulse turned into the world, minus gravity.
Vector3 frameDisplacement(const Player& player, Vector3 velocity, Vector3 impulse, float gravity);

// Advances the jump by a frame; false once it has ended.
bool stepJump(Jump& jump);
Vector3 jumpImpulse(const Jump& jump);

// How far the player may really move by displacement against the hitboxes.
Vector3 moveAndCollide(const Player& player, Vector3 displacement, std::span<const Hitbox> hitboxes);
// Whether the feet stand on ground; appends the carrying parallelograms to sticky.
bool checkGround(Vector3 feet, std::span<const Hitbox> hitboxes, base::List<uint32_t>& sticky);

// Flight along the view, not flattened.
Vector3 freeFlyMove(const Player& player, Vector3 input);
// Turns the view by this frame's mouse movement.
void mouseLook(Player& player);
