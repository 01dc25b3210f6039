#include "game/frame.h"

#include "base/invariant.h"
#include "base/message.h"
#include "base/scope.h"
#include "game/editor.h"
#include "game/hud.h"
#include "game/pause.h"
#include "game/render.h"
#include "game/screen.h"
#include "game/string_builder.h"
#include "level/hitbox.h"
#include "level/moving.h"
#include "level/objects.h"
#include "level/physics_step.h"
#include "level/pick.h"
#include "level/player.h"

void printFrameArenaWarning() { base::printLine("[WARNING] Frame arena failed to retain capacity!\n"); }

bool noModifierDown() {
    const int keys[] = {KEY_LEFT_SHIFT, KEY_RIGHT_SHIFT, KEY_LEFT_ALT, KEY_RIGHT_ALT, KEY_LEFT_CONTROL, KEY_RIGHT_CONTROL};
    for (int key : keys)
        if (!IsKeyUp(key)) return false;
    return true;
}

void readModeAndViewKeys(Game& game) {
    // Left Shift with a digit picks the view, so this test keeps Shift+2 from also entering build
    // mode. Right Shift blocks the mode keys but selects no view.
    if (noModifierDown()) {
        if (IsKeyPressed(KEY_ONE)) game.mode = Mode::ray;
        if (IsKeyPressed(KEY_TWO)) game.mode = Mode::build;
        if (IsKeyPressed(KEY_THREE)) game.mode = Mode::delete_;
        if (IsKeyPressed(KEY_FOUR)) game.mode = Mode::edit;
    }
    if (IsKeyDown(KEY_LEFT_SHIFT)) {
        if (IsKeyPressed(KEY_ONE)) game.view = View::game;
        if (IsKeyPressed(KEY_TWO)) game.view = View::free;
    }
}

// Appends a move; a failure only loses this move for the frame.
static void scheduleMove(base::List<Move>& object_moves, Move move) {
    if (!object_moves.append(move)) printMoveAddError();
}

static Move parallelogramMove(uint32_t index, Vector3 offset) {
    Move move{index, HitboxKind::parallelogram, {}};
    move.delta.offset = offset;
    return move;
}

// One back-and-forth track: turns at its bounds (tested before the step), then steps.
static void scheduleShuttle(Game& game, base::List<Move>& object_moves, std::optional<uint32_t> index,
                            bool& forward, float Vector3::*axis, float lower, float upper, float step) {
    // An empty index stops the track. A set one must name an existing parallelogram, so removals
    // from the list have to update it.
    if (!index) return;
    Parallelogram& p = game.parallelograms[*index];
    p.stick_mode = StickMode::on_top;
    float coordinate = p.origin.*axis;
    // A track can pass a bound by less than one step: bobbing up from 8.495 it reaches 8.505, then
    // turns and returns to 8.495. An object placed beyond a bound is not snapped back; from z 10
    // it walks down 0.01 a frame.
    if (!forward && coordinate <= lower) forward = true;
    else if (forward && coordinate >= upper) forward = false;
    Vector3 offset = vec3Zero();
    offset.*axis = forward ? step : -step;
    scheduleMove(object_moves, parallelogramMove(*index, offset));
}

void scheduleTrackMoves(Game& game, base::List<Move>& object_moves) {
    // The counter starts at 0, so the drifter moves on the first frame and then on frames 100, 200
    // and so on. It moves by a whole grid cell, the shuttles by fractions of a unit.
    if (game.drifter_index && game.frame_counter % 100 == 0) {
        Move move{*game.drifter_index, HitboxKind::platform, {}};
        move.delta.step = GridPoint{0, -1};
        scheduleMove(object_moves, move);
    }
    scheduleShuttle(game, object_moves, game.bobbing_index, game.bobbing_up, &Vector3::z, 5.25f, 8.5f, 0.01f);
    scheduleShuttle(game, object_moves, game.glider1_index, game.glider1_forward, &Vector3::y, 24.0f, 31.22f, 0.03f);
    scheduleShuttle(game, object_moves, game.glider2_index, game.glider2_forward, &Vector3::y, 14.53f, 21.75f, 0.03f);
}

// A jump spans several calls: the first records point 0, later ones step it and record the point
// at its frame number, and the last clears it. Points are taken before this frame's physics moves
// the player. The call that ends a jump cannot start another, as the start sits in the else
// branch.
Vector3 stepJumpAndTrail(Game& game) {
    if (game.jump) {
        bool running = stepJump(*game.jump);
        // Slots run from 0 to 30; the check stops a write past the array, or into an absent one,
        // should the jump length and trail size drift apart.
        base::invariant(game.trail.points.has_value() && game.jump->frame < 31, "jump trail out of step with the jump");
        (*game.trail.points)[game.jump->frame] = jumpTrailPoint(game.player);
        if (!running) {
            game.trail.count = game.jump->frame + 1;
            game.jump.reset();
        }
    } else if (game.grounded && (IsKeyPressed(KEY_SPACE) || GetMouseWheelMove() > 0.0f)) {
        game.jump = Jump{30, 0};
        game.trail.points.emplace();
        (*game.trail.points)[0] = jumpTrailPoint(game.player);
        game.trail.count = 0;
    }
    // A jump started above already gives its impulse in this frame; one that just ended gives
    // none.
    return game.jump ? jumpImpulse(*game.jump) : vec3Zero();
}

void runRayMode(Game& game, Ray pick_ray) {
    if (IsMouseButtonPressed(MOUSE_BUTTON_LEFT)) {
        BoundingBox cube{Vector3{14.0f, -1.0f, 0.0f}, Vector3{16.0f, 1.0f, 2.0f}};
        game.box_color = GetRayCollisionBox(pick_ray, cube).hit ? GREEN : RED;
        bool triangle_hit = GetRayCollisionTriangle(pick_ray, Vector3{-12.0f, -10.0f, 0.2f}, Vector3{-12.0f, -9.0f, 1.5f},
                                                    Vector3{-11.0f, -9.0f, 3.7f}).hit;
        game.triangle_color = triangle_hit ? GREEN : RED;
        // The count keeps growing and its remainder picks the slot, so the 25th ray (count 24)
        // goes to slot 0 and overwrites the oldest.
        game.ray_history[game.ray_count % 24] = pick_ray;
        game.ray_count += 1;
    } else if (IsMouseButtonPressed(MOUSE_BUTTON_RIGHT)) {
        game.ray_count = 0;
        game.box_color = RED;
        game.triangle_color = RED;
    }
}

float buildPlaneHeight(const Game& game) {
    if (game.mode != Mode::build) return 0.0f;
    switch (game.build_type) {
        case BuildType::wall: return 0.0f;
        case BuildType::platform: return game.platform_z;
        case BuildType::parallelogram: return game.parallelogram_z;
    }
    return 0.0f;
}

void setLightingUniforms(const Assets& assets, Vector3 view_position) {
    Shader shader = assets.lighting_shader;
    // The type tag must match the variable behind the pointer, since raylib reads raw memory:
    // three floats for a VEC3, four for a VEC4. The view slot in locs must be filled before this
    // call; the inlight uniforms are looked up by name each time.
    SetShaderValue(shader, shader.locs[SHADER_LOC_VECTOR_VIEW], &view_position, SHADER_UNIFORM_VEC3);
    int type = 1;
    SetShaderValue(shader, GetShaderLocation(shader, "inlight.type"), &type, SHADER_UNIFORM_INT);
    Vector3 position{-2.0f, 2.0f, 0.6f};
    SetShaderValue(shader, GetShaderLocation(shader, "inlight.position"), &position, SHADER_UNIFORM_VEC3);
    // raylib's RED of 230, 41, 55 scaled to 0..1, for example 230 / 255 = 0.9019608.
    Vector4 color{0.9019608f, 0.16078432f, 0.21568628f, 1.0f};
    SetShaderValue(shader, GetShaderLocation(shader, "inlight.color"), &color, SHADER_UNIFORM_VEC4);
}

void pickUnderCrosshair(const Game& game, FrameState& frame) {
    // Each call receives the hit and target left by the ones before, which lets the nearest object
    // win across the lists. Both start empty in a new FrameState.
    pickWalls(game.walls.span(), frame.pick_ray, frame.pick_hit, frame.pick_target);
    pickPlatforms(game.platforms.span(), frame.pick_ray, frame.pick_hit, frame.pick_target);
    pickParallelograms(game.parallelograms.span(), frame.pick_ray, frame.pick_hit, frame.pick_target);
    if (game.editStruct) pickEditStruct(std::span<const LevelObject>(&*game.editStruct, 1), frame.pick_ray,
                                        frame.pick_hit, frame.pick_target);
}

// Opens the pause screen on request or lost focus; true when it asked to quit.
static bool pauseIfAsked(const FrameHooks& hooks) {
    bool asked = !IsWindowFocused() || IsKeyPressed(KEY_P) || IsKeyPressed(KEY_ESCAPE);
    if (!asked) return false;
    // The cursor is hidden again only if it was hidden before, and only on resuming; after a quit
    // it stays enabled.
    bool cursor_hidden = IsCursorHidden();
    if (cursor_hidden) EnableCursor();
    if (runPauseScreen(scene_target.texture, hooks.pause)) return true;
    if (cursor_hidden) DisableCursor();
    return false;
}

base::Status moveObjectsAndPlayer(Game& game, FrameState& frame, base::Allocator frame_allocator) {
    // 3. Mode and view keys.
    readModeAndViewKeys(game);

    // 4. Scheduled moves of the animation tracks.
    frame.object_moves = base::List<Move>(frame_allocator);
    scheduleTrackMoves(game, frame.object_moves);

    // 5-9. Hitbox lists, jump, movement keys and the movement of objects and player.
    frame.feet = playerFeet(game.player);
    frame.impulse = stepJumpAndTrail(game);
    frame.move_input = vec3Normalize(readMoveInput());
    PhysicsInput physics{game.view, frame.move_input, frame.impulse, game.grounded};
    TRY_ASSIGN(game.grounded,
               stepPhysics(frame_allocator, game.walls.span(), game.platforms.span(), game.parallelograms.span(),
                           frame.object_moves.span(), game.player, physics, game.sticky, game.hitboxes,
                           frame.narrow_hitboxes));
    frame.hitboxes = game.hitboxes.list.span();
    return {};
}

base::Result<FrameEnd> runFrame(Game& game, const Assets& assets, base::FrameArena& arena, const FrameHooks& hooks) {
    // prepare_frame goes first so that before_frame sees the state it arranged; both still see the
    // frame's own counter value.
    if (hooks.prepare_frame != nullptr) hooks.prepare_frame(hooks.ctx, game);
    if (hooks.before_frame != nullptr) hooks.before_frame(hooks.ctx, game);
    // Closes last: the frame is counted after its lists are released.
    DEFER(game.frame_counter += 1);

    // 1. Reset the frame arena, keeping its memory.
    if (!base::resetArena(arena)) printFrameArenaWarning();
    // The reset ends the life of the previous frame's lists, so nothing kept in Game may be built
    // on this allocator.
    base::Allocator frame_allocator = base::arenaAllocator(arena);

    // 2. The head-up display's labels are written into the frame's own 512 bytes.
    StringBuilder string_builder;
    TRY(initStringBuilder(string_builder));

    // 3-9. Mode and view keys, then everything that moves.
    FrameState frame;
    TRY(moveObjectsAndPlayer(game, frame, frame_allocator));
    if (hooks.after_physics != nullptr) hooks.after_physics(hooks.ctx, game, frame);

    // 10. Teleports.
    if (IsKeyPressed(KEY_T)) teleportPlayer(game.player, 12.5f, 0.0f, std::nullopt);
    // Teleports follow the physics, so stepPhysics meets the new position only in the next frame.
    if (IsKeyPressed(KEY_G)) teleportPlayer(game.player, std::nullopt, std::nullopt, 1.61f);

    // 11-12. Look, then the ray through the crosshair.
    mouseLook(game.player);
    frame.pick_ray = GetMouseRay(vec2FromInts(screen_center.x, screen_center.y), game.player.camera);

    // 13. Pause; quitting from it ends the frame at once.
    if (pauseIfAsked(hooks)) return FrameEnd::quit;

    // 14. Hitbox display.
    if (IsKeyPressed(KEY_H)) game.show_hitboxes = !game.show_hitboxes;

    // 15-16. Build height and ray mode.
    frame.build_z = buildPlaneHeight(game);
    if (game.mode == Mode::ray) runRayMode(game, frame.pick_ray);

    // 17. The grid cell under the crosshair.
    if (game.mode == Mode::build) {
        RayCollision h = rayBuildPlane(frame.pick_ray, frame.build_z);
        // When the ray misses the plane or meets it more than 15 units away, grid_point stays
        // empty and there is no cell for this frame.
        if (h.hit && h.distance <= 15.0f) frame.grid_point = snapToGrid(h.point);
    }

    // 18. The object under the crosshair.
    if (game.mode == Mode::delete_ || game.mode == Mode::edit) pickUnderCrosshair(game, frame);

    // 19. The editor modes.
    TRY(runEditorStep(game, frame));

    // 20. Lighting uniforms.
    setLightingUniforms(assets, game.player.camera.position);

    // 21. The scene, then the head-up display, which ends the frame's drawing.
    renderScene(game, frame, assets, frame_allocator);
    drawHud(game, frame, string_builder);
    if (hooks.after_frame != nullptr) hooks.after_frame(hooks.ctx, game, frame);
    return FrameEnd::next;
}
