#pragma once
// Collision hitboxes: the level objects' solids inflated by a margin, the
// ground plate under the player, and the narrow phase that keeps the hitboxes
// near the player's motion.

#include <array>
#include <cstdint>
#include <span>

#include "base/list.h"
#include "base/result.h"
#include "level/types.h"

// Every collision and display hitbox is inflated by this much.
inline constexpr float hitbox_margin = 0.25f;
// Added to the narrow phase's cubes so a contact within the skin is never missed.
inline constexpr float narrow_skin = 0.005f;

// Appends one wall post standing at point (a cell centre at the base height), owner -1.
base::Status appendWallPostHitbox(base::List<Hitbox>& list, Vector3 point, float thickness, float height,
                                  float margin);
// Appends a wall's post at start, body and post at end (one post when both ends are equal), owner index.
base::Status appendWallHitboxes(base::List<Hitbox>& list, const Wall& wall, uint32_t index, float base_z,
                                float margin);

// The platform's slab grown by margin on all six faces, owner -1.
Hitbox platformHitbox(const Platform& platform, float margin);
base::Status appendPlatformHitbox(base::List<Hitbox>& list, const Platform& platform, float margin);

// The parallelogram with every enabled face pushed out by margin along its own side, owner -1.
Hitbox parallelogramHitbox(const Parallelogram& parallelogram, float margin);
base::Status appendParallelogramHitbox(base::List<Hitbox>& list, const Parallelogram& parallelogram,
                                       float margin);

// The square plate of half size `half` centred under feet, its top face margin above z.
Hitbox groundHitbox(float z, Vector3 feet, float half, float margin);
base::Status appendGroundHitbox(base::List<Hitbox>& list, float z, Vector3 feet, float half, float margin);

// Appends every wall's, platform's and parallelogram's hitboxes in list order, owners set to
// their indices; stops at the first failed append, keeping what was appended.
base::Status buildLevelHitboxes(base::List<Hitbox>& list, std::span<const Wall> walls,
                                std::span<const Platform> platforms,
                                std::span<const Parallelogram> parallelograms, float base_z, float margin);

// Appends to narrow, in order, every hitbox whose bounds reach the points' motion cubes;
// stops at the first failed append, keeping what was appended.
base::Status selectNarrowHitboxes(std::span<const Vector3, 4> points, Vector3 motion,
                                  std::span<const Hitbox> hitboxes, base::List<Hitbox>& narrow);

// One cube of half size |motion| + skin around each point.
std::array<BoundingBox, 4> sweepBoxes(std::span<const Vector3, 4> points, Vector3 motion, float skin);
BoundingBox cubeAround(Vector3 point, float r);
// The axis-aligned bounds of the hitbox's eight corners.
BoundingBox hitboxBounds(const Hitbox& hitbox);
// Whether the hitbox's bounds overlap (touching counts) at least one of the boxes.
bool overlapsAnyBox(std::span<const BoundingBox> boxes, const Hitbox& hitbox);

// "[ERROR] Couldn't fill the hitbox list!\n"
void printHitboxFillError();
// "[ERROR] Failed to add hitbox into narrow hitbox ArrayList!\n"
void printNarrowHitboxError();
