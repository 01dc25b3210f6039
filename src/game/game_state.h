#pragma once
// The state that the game keeps for the whole run, and the values of one frame.

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "base/list.h"
#include "game/assets.h"
#include "level/physics_step.h"
#include "level/types.h"
#include "raylib.h"

enum class Mode : uint8_t { ray = 0, build = 1, delete_ = 2, edit = 3 };
// View lives in level/types.h: the physics step takes it.
// BuildType lives in level/types.h: the build-size operations take it.

// The points under the player during the last jump.
struct JumpTrail {
    std::optional<std::array<Vector3, 31>> points;  // absent until the first jump
    uint32_t count = 0;                             // points to draw: 0 while a jump runs, 31 after
};

// The long-lived game state, owned by the game's entry for the whole run.
// The loaded assets are kept beside it (Assets).
struct Game {
    Player player{};                          // the player's body and camera
    std::optional<Jump> jump;                 // present while a jump runs
    JumpTrail trail;                          // drawn between jumps

    float wall_height = 4.0f;                 // build size of walls, world units
    base::List<Wall> walls;                   // level walls
    float platform_z = 0.475f;                // build height of platforms, world units
    base::List<Platform> platforms;           // level platforms
    float parallelogram_z = 0.0f;             // build height of parallelograms, world units
    base::List<Parallelogram> parallelograms; // level parallelograms

    bool show_hitboxes = false;               // hitbox display on
    BuildType build_type = BuildType::wall;   // kind of the next built object
    std::optional<LevelObject> editStruct;    // object being built or edited

    bool bobbing_up = true;                   // bobbing track rises
    std::optional<uint32_t> bobbing_index = 0u;   // parallelogram that bobs
    std::optional<uint32_t> drifter_index = 0u;   // platform that drifts
    bool glider1_forward = false;             // glider 1 moves towards +y
    std::optional<uint32_t> glider1_index = 3u;   // parallelogram of glider 1
    bool glider2_forward = false;             // glider 2 moves towards +y
    std::optional<uint32_t> glider2_index = 2u;   // parallelogram of glider 2
    base::List<ModelEntry> models;            // models drawn in place of parallelograms

    uint64_t frame_counter = 0;               // frames run so far
    Mode mode = Mode::ray;                    // editor mode
    View view = View::game;                   // game or free view
    Color box_color = RED;                    // test cube, green when the last test ray hit it
    Color triangle_color = RED;               // test triangle, likewise
    std::array<Ray, 24> ray_history{};        // ring of the last test rays
    uint64_t ray_count = 0;                   // test rays recorded since the last clear
    bool grounded = false;                    // result of the last ground test
    std::optional<int32_t> repeat_key;        // key that owns the key-repeat state
    uint64_t repeat_frames = 0;               // frames the owner has been held since taking it over
    base::List<uint32_t> sticky;              // parallelograms that carry the player
    KeptHitboxList hitboxes;                  // the hitbox list, brought in line every frame
};

// Values that live for one frame; the lists are in the frame arena.
struct FrameState {
    base::List<Move> object_moves;            // moves scheduled for this frame
    Vector3 feet{};                           // the player's feet point
    std::span<const Hitbox> hitboxes;         // the level's hitboxes and the ground plate (Game::hitboxes)
    base::List<Hitbox> narrow_hitboxes;       // hitboxes near the player's motion (game view)
    Vector3 impulse{};                        // jump impulse, units per frame
    Vector3 move_input{};                     // normalised movement keys
    Ray pick_ray{};                           // from the eye through the screen centre
    float build_z = 0.0f;                     // height of the build plane
    std::optional<GridPoint> grid_point;      // cell under the crosshair (build mode)
    std::optional<RayCollision> pick_hit;     // nearest object hit (delete and edit modes)
    std::optional<PickTarget> pick_target;    // which object pick_hit belongs to
};
