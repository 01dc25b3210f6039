#pragma once
// The level's shared vocabulary: grid cells, the three level objects, hitboxes,
// scheduled moves, pick targets and the player's body.

#include <cstdint>
#include <optional>
#include <variant>

#include "level/vec.h"
#include "raylib.h"

// World units per grid cell.
inline constexpr float grid_step = 0.25f;

// A grid cell; cell (x, y) covers [x*0.25, x*0.25+0.25) along X and likewise Y.
struct GridPoint {
    int32_t x;  // cell index along world X
    int32_t y;  // cell index along world Y
};

struct Wall {
    GridPoint start;  // cell of the first end post
    GridPoint end;    // cell of the second end post; equal to start for a single post
    float height;     // above the floor, world units
    float thickness;  // post side and body width, world units (0.25 when made)
};

struct Platform {
    GridPoint corner_a;  // one corner cell (inclusive)
    GridPoint corner_b;  // the opposite corner cell (inclusive), either order
    float z;             // height of the slab's centre, world units
    float thickness;     // slab thickness, world units (0.25 when made)
};

// The six faces as bits of a set.
enum class ParallelogramSide : uint8_t {
    side1_pos = 1,   // at origin + side1
    side1_neg = 2,   // at origin
    side2_pos = 4,   // at origin + side2
    side2_neg = 8,   // at origin
    side3_pos = 16,  // at origin + side3
    side3_neg = 32,  // at origin
};
inline constexpr uint8_t all_sides = 0x3f;

enum class StickMode : uint8_t {
    none = 0,
    on_top = 1,  // carried when the feet touch an upward face
    always = 2,  // carried when the feet touch any face
};

// A parallelepiped; (side1 x side2) . side3 < 0 so every face normal points outward.
struct Parallelogram {
    Vector3 origin;        // corner the edges start from
    Vector3 side1;         // first edge
    Vector3 side2;         // second edge
    Vector3 side3;         // third edge, the thickness direction
    int32_t model_index;   // into the models list; negative for none
    StickMode stick_mode;  // 2 bits; the value 3 counts as none
    uint8_t sides;         // 6-bit set of enabled ParallelogramSide faces
};

enum class HitboxKind : uint8_t { none = 0, wall = 1, platform = 2, parallelogram = 3, ground = 4 };
enum class HitboxStick : uint8_t { none = 0, always = 1, on_top = 2, ground = 3 };

// A collision parallelepiped already inflated by the hitbox margin, same edge order as Parallelogram.
struct Hitbox {
    int32_t owner;      // index of the level object it was built from; -1 for none
    Vector3 origin;
    Vector3 side1;
    Vector3 side2;
    Vector3 side3;
    HitboxKind kind;    // what it was built from
    HitboxStick stick;  // whether touching it carries the player
};

// One object move scheduled for this frame; the delta is tagged by kind.
struct Move {
    uint32_t index;   // into the list of its kind
    HitboxKind kind;  // wall and platform: delta.step; parallelogram: delta.offset; none: ignored
    union {
        GridPoint step;  // whole cells
        Vector3 offset;  // world units
    } delta;
};

// How the player moves: walking with physics, or flying without collision.
enum class View : uint8_t { game = 0, free = 1 };

// The kind of the next object that build mode makes; same values as the LevelObject tags.
enum class BuildType : uint8_t { wall = 0, platform = 1, parallelogram = 2 };

// The object being built or edited, or any one level object.
using LevelObject = std::variant<Wall, Platform, Parallelogram>;
inline constexpr size_t level_object_wall = 0;
inline constexpr size_t level_object_platform = 1;
inline constexpr size_t level_object_parallelogram = 2;

// What the pick ray hit.
struct PickTarget {
    enum class Tag : uint8_t { wall, platform, parallelo, editStruct };
    Tag tag;         // which list, or the edited object
    uint32_t index;  // index in its list; unused for editStruct
};

// A motion as move and slide takes and returns it.
struct Motion {
    Vector3 direction;  // unit vector or exactly (0, 0, 0)
    float length;       // world units, not negative
};

inline Vector3 motionVector(Motion m) { return vec3Scale(m.direction, m.length); }

// Result of sweeping a moving object against the player.
struct SweepResult {
    Vector3 allowed;  // how far the object may move, world units
    Vector3 push;     // how far the player is pushed, world units
};

struct Player {
    Camera3D camera;      // position is the eye; up is (0, 0, 1)
    float height;         // eye above the body's bottom, 1.6
    float head_offset;    // top of the head above the eye, 0.1
    Vector3 feet_offset;  // eye to feet point, (0, 0, 0.25 - height)
    Vector3 velocity;     // in the player's axes: x forward, y right, z up; units per frame
};

struct Jump {
    uint32_t duration;  // frames, 30
    uint32_t frame;     // frames run so far
};
