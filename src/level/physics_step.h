#pragma once
// One frame of the player's physics as the frame runs it: the hitbox list,
// brought in line with the level, with the ground plate under the feet, then in
// the game view the scheduled object moves with their pushes and carries,
// velocity, gravity, the narrow phase, move-and-collide and the ground test; in
// the free view free flight only.

#include <cstdint>
#include <span>

#include "base/allocator.h"
#include "base/list.h"
#include "base/result.h"
#include "level/types.h"

// The player sinks by this much every frame wherever nothing holds it up.
inline constexpr float gravity = 0.1f;
// Free flight covers this much of the input per frame.
inline constexpr float free_fly_speed = 0.25f;
// The ground plate is built this far out from under the feet on every side.
inline constexpr float ground_half_size = 25.0f;

// The hitbox list kept from frame to frame, beside copies of the objects its
// hitboxes were made from. Between two frames only the ground plate under the
// feet changes in normal play, and objects that move during the frame have
// their hitboxes remade in place; so a frame remakes only the hitboxes of
// objects that differ from their copies (all of them when a wall or the number
// of objects differs) and moves the plate, which leaves in the list what a
// whole rebuild would, bit for bit. It outlives the frame, so it lives on the
// general-purpose allocator, not in the frame arena.
struct KeptHitboxList {
    base::List<Hitbox> list;                  // the level's hitboxes, then the ground plate
    base::List<Wall> walls;                   // the objects the list was made from
    base::List<Platform> platforms;
    base::List<Parallelogram> parallelograms;
    size_t wall_hitboxes = 0;                 // how many hitboxes the copied walls give, while whole
    bool whole = false;                       // list holds all the copies' hitboxes and the plate

    KeptHitboxList() = default;
    explicit KeptHitboxList(base::Allocator a) : list(a), walls(a), platforms(a), parallelograms(a) {}
    // Frees the list and the copies; the next frame builds it whole.
    void release() {
        list.release();
        walls.release();
        platforms.release();
        parallelograms.release();
        whole = false;
    }
};

// What the frame hands over beside the lists.
struct PhysicsInput {
    View view;           // game: moves, collision and ground test; free: free flight only
    Vector3 move_input;  // vec3Normalize(readMoveInput())
    Vector3 impulse;     // jumpImpulse(jump) while a jump runs, else (0, 0, 0)
    bool grounded;       // the last game-view ground test
};

// Runs the frame's physics. Brings `hitboxes` in line with the level and the
// feet (refreshKeptHitboxList), creates `narrow` afresh on frame_allocator
// (what it held is released), and leaves in them the level's hitboxes with the
// ground plate as they stand after the moves, and the hitboxes near the
// player's motion (empty in the free view); the caller may draw them. Applies
// object_moves in order to the three level lists and the player (game view
// only; the free view drops them), moves the player, and in the game view
// refills sticky. Returns the new grounded flag (the free view returns
// input.grounded). A hitbox list or narrow list that cannot be filled, and a
// sticky index that cannot be added, print their lines and the frame goes on;
// only a ground plate that cannot be added is an error, which ends the game.
// Call it where the frame moves the player, after the jump and the movement keys.
base::Result<bool> stepPhysics(base::Allocator frame_allocator, std::span<Wall> walls,
                               std::span<Platform> platforms, std::span<Parallelogram> parallelograms,
                               std::span<const Move> object_moves, Player& player, const PhysicsInput& input,
                               base::List<uint32_t>& sticky, KeptHitboxList& hitboxes, base::List<Hitbox>& narrow);

// The pieces of stepPhysics, in the order it runs them.

// Clears the list, keeping its capacity, and builds the level's hitboxes (a
// failure prints and keeps what was added) and the ground plate under feet.
base::Status rebuildHitboxList(base::List<Hitbox>& hitboxes, std::span<const Wall> walls,
                               std::span<const Platform> platforms,
                               std::span<const Parallelogram> parallelograms, Vector3 feet);

// Brings the kept list in line with the objects as they now stand and puts the
// ground plate under feet: afterwards it holds what rebuildHitboxList would
// make. A list or copies that cannot be filled print the fill error and keep
// what was added, and the list is built whole again the next time.
base::Status refreshKeptHitboxList(KeptHitboxList& kept, std::span<const Wall> walls,
                                   std::span<const Platform> platforms,
                                   std::span<const Parallelogram> parallelograms, Vector3 feet);

// Applies the moves in order: walls step freely, platforms and parallelograms are
// swept against the player and push it, and a carrying parallelogram (in sticky)
// takes it along. `hitboxes` must be in line with these objects, with the
// ground plate under feet (refreshKeptHitboxList). It is brought in line with
// the objects, as a rebuild would, whenever something has moved since and then
// a carry follows, a sweep finds the player in the way, or the last move is done.
base::Status applyObjectMoves(std::span<const Move> object_moves, std::span<Wall> walls,
                              std::span<Platform> platforms, std::span<Parallelogram> parallelograms,
                              Player& player, std::span<const uint32_t> sticky, KeptHitboxList& hitboxes,
                              Vector3 feet);

// The player's own move in the game view: velocity, gravity and impulse, the
// narrow phase into `narrow` (appended to), move-and-collide and the ground test,
// which refills sticky. When the narrow list cannot be filled, the line is printed
// and the whole hitbox list is used in its place. Returns the new grounded flag.
bool movePlayerWithCollision(Player& player, Vector3 move_input, Vector3 impulse, bool grounded,
                             std::span<const Hitbox> hitboxes, base::List<Hitbox>& narrow,
                             base::List<uint32_t>& sticky);
