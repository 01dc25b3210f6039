#include "game/render.h"

#include "base/invariant.h"
#include "game/colors.h"
#include "game/draw.h"
#include "game/screen.h"
#include "level/hitbox.h"
#include "rlgl.h"

Color pickHighlightColor(Mode mode) {
    return colorWith(mode == Mode::edit ? YELLOW : RED, ColorOverride{.a = 200});
}

bool isPicked(std::optional<PickTarget> pick_target, PickTarget::Tag tag, size_t i) {
    // The tag has to match as well as the index, because each list counts from 0: a pick of wall 3
    // must not hide platform 3. An empty pick matches nothing.
    return pick_target && pick_target->tag == tag && pick_target->index == i;
}

// The list colour of each kind of object.
static Color kindColor(const LevelObject& object) {
    // Alternatives other than wall and platform fall to the default, so a new kind of object would
    // take the parallelogram colour until it gets its own case.
    switch (object.index()) {
        case level_object_wall: return wall_color;
        case level_object_platform: return platform_color;
        default: return parallelogram_color;
    }
}

Color editStructColor(const LevelObject& object, std::optional<PickTarget> pick_target, Mode mode) {
    // In edit mode the mark is dropped and the object keeps its kind's colour. A marked object is
    // therefore red, since the yellow of pickHighlightColor belongs to edit mode, and its alpha of
    // 200 is replaced by 120.
    bool marked = pick_target && pick_target->tag == PickTarget::Tag::editStruct && mode != Mode::edit;
    if (marked) return colorWith(pickHighlightColor(mode), ColorOverride{.a = 120});
    return colorWith(kindColor(object), ColorOverride{.a = 200});
}

// Source rectangle of a whole target, with the size negated where the copy mirrors.
static Rectangle targetSource(const RenderTexture2D& target, bool mirror_x) {
    // OpenGL keeps a render target's rows bottom-up, so the height is negated for both copies; a
    // negative width also swaps left and right. A 1920x1080 target gives (-1920, -1080) when
    // mirrored and (1920, -1080) when not.
    int w = target.texture.width;
    int h = target.texture.height;
    return Rectangle{0.0f, 0.0f, static_cast<float>(mirror_x ? -w : w), static_cast<float>(-h)};
}

// The fixed showpieces, the test shapes, the recorded rays and the jump trail.
static void drawShowpieces(const Game& game, const FrameState& frame, const Assets& assets) {
    drawBuildGrid(Vector3{0.0f, 0.0f, 0.0f}, 160, 160, frame.build_z, 0.25f);
    drawCenteredQuad(Vector3{0.0f, 12.0f, 2.5f}, Vector3{3.0f, 0.0f, 0.0f}, Vector3{0.0f, 0.0f, 2.5f}, ORANGE);
    if (frame.grid_point) drawGridMarker(*frame.grid_point, frame.build_z, grid_marker_color);
    DrawCube(Vector3{15.0f, 0.0f, 1.0f}, 2.0f, 2.0f, 2.0f, game.box_color);
    DrawModel(assets.box_model, Vector3{15.0f, 5.0f, 5.0f}, 1.0f, WHITE);
    DrawModel(assets.triangle_model, Vector3{10.0f, -5.0f, 0.0f}, 1.0f, WHITE);
    DrawModel(assets.turret_model, Vector3{0.0f, 0.0f, 0.0f}, 0.6f, lerpColor(WHITE, RED, 0.24000001f));
    // The in-world screen samples the saved copy because scene_target is being drawn into here,
    // and OpenGL leaves reading a texture while rendering to it undefined.
    drawWorldScreen(Vector3{0.0f, -15.0f, 1.5f}, Vector3{1.1f, 0.0f, 0.0f}, Vector3{0.0f, 0.0f, 1.4f}, 0.1f, LIME,
                    assets.plane_mesh, previous_frame_target.texture);
    // Both limits apply: with 8 slots and a ray_count of 3 the first three are drawn, and a count
    // beyond the list stops at its end.
    for (uint64_t i = 0; i < game.ray_history.size() && i < game.ray_count; ++i) DrawRay(game.ray_history[i], WHITE);
    // The trail appears once the jump is over, and needs its points to have been allocated.
    if (!game.jump && game.trail.points) {
        const auto& points = *game.trail.points;
        base::invariant(game.trail.count <= points.size(), "renderScene: jump trail longer than its points");
        // Adding to i rather than subtracting from the unsigned count keeps a count of 0 from
        // wrapping round. Four points give three segments; zero or one gives none.
        for (uint32_t i = 0; i + 1 < game.trail.count; ++i) DrawLine3D(points[i], points[i + 1], RED);
    }
    DrawTriangle3D(Vector3{-12.0f, -10.0f, 0.2f}, Vector3{-12.0f, -9.0f, 1.5f}, Vector3{-11.0f, -9.0f, 3.7f},
                   game.triangle_color);
}

// The three level lists, leaving out the object under the crosshair.
static void drawLevel(const Game& game, const FrameState& frame) {
    // The picked object is skipped because drawPickHighlight draws it again in the same place,
    // where two sets of faces would compete at equal depth.
    for (size_t i = 0; i < game.walls.size(); ++i)
        if (!isPicked(frame.pick_target, PickTarget::Tag::wall, i)) drawWall(game.walls[i], wall_color);
    for (size_t i = 0; i < game.platforms.size(); ++i)
        if (!isPicked(frame.pick_target, PickTarget::Tag::platform, i))
            drawPlatform(game.platforms[i], platform_color);
    for (size_t i = 0; i < game.parallelograms.size(); ++i)
        if (!isPicked(frame.pick_target, PickTarget::Tag::parallelo, i))
            drawParallelogram(game.models.span(), game.parallelograms[i], parallelogram_color);
}

// The object under the crosshair, by its faces in the pick colour.
static void drawPickHighlight(const Game& game, const FrameState& frame) {
    if (!frame.pick_target) return;
    Color color = pickHighlightColor(game.mode);
    const PickTarget& pick = *frame.pick_target;
    // The index must still fit the lists as they stand, so the pick has to be made after the last
    // removal or insertion before this draw.
    switch (pick.tag) {
        case PickTarget::Tag::wall: drawWall(game.walls[pick.index], color); break;
        case PickTarget::Tag::platform: drawPlatform(game.platforms[pick.index], color); break;
        // No model list is passed here, so a parallelogram shown through a model turns into plain
        // coloured faces while it is picked.
        case PickTarget::Tag::parallelo: drawParallelogramFaces(game.parallelograms[pick.index], color); break;
        case PickTarget::Tag::editStruct: break;  // drawn with the edited object
    }
}

// The object being built or edited, and its hitboxes when they are shown.
static void drawEditStruct(const Game& game, const FrameState& frame, base::Allocator frame_allocator) {
    if (!game.editStruct) return;
    const LevelObject& object = *game.editStruct;
    Color color = editStructColor(object, frame.pick_target, game.mode);
    Color hitbox_color = colorWith(ORANGE, ColorOverride{.a = 200});
    // get_if gives null unless the object holds that type, so at most one branch runs.
    if (const Wall* wall = std::get_if<Wall>(&object)) {
        drawWall(*wall, color);
        if (game.show_hitboxes) drawWallHitboxes(*wall, 0.0f, hitbox_margin, hitbox_color, frame_allocator);
    } else if (const Platform* platform = std::get_if<Platform>(&object)) {
        drawPlatform(*platform, color);
        if (game.show_hitboxes) drawPlatformHitbox(*platform, hitbox_margin, hitbox_color);
    } else if (const Parallelogram* parallelogram = std::get_if<Parallelogram>(&object)) {
        drawParallelogramFaces(*parallelogram, color);
        if (game.show_hitboxes) drawParallelogramHitbox(*parallelogram, hitbox_margin, hitbox_color);
    }
}

void renderScene(const Game& game, const FrameState& frame, const Assets& assets, base::Allocator frame_allocator) {
    // Last frame's scene, mirrored both ways, for the in-world screen.
    BeginTextureMode(previous_frame_target);
    DrawTextureRec(scene_target.texture, targetSource(scene_target, true), Vector2{0.0f, 0.0f}, WHITE);
    EndTextureMode();

    BeginTextureMode(scene_target);
    ClearBackground(BLACK);
    BeginMode3D(game.player.camera);

    // The sky writes no depth and is seen from inside.
    rlDisableBackfaceCulling();
    rlDisableDepthMask();
    DrawModel(assets.skybox_model, game.player.camera.position, 1.0f, WHITE);
    rlEnableDepthMask();
    rlEnableBackfaceCulling();

    drawShowpieces(game, frame, assets);
    drawLevel(game, frame);
    if (game.show_hitboxes) {
        drawHitboxes(frame.hitboxes, PURPLE);
        drawHitboxes(frame.narrow_hitboxes.span(), YELLOW);
    }
    drawPickHighlight(game, frame);
    drawEditStruct(game, frame, frame_allocator);

    EndMode3D();
    EndTextureMode();

    // The scene upright on the screen, and the crosshair; the head-up display ends the drawing.
    BeginDrawing();
    ClearBackground(BLACK);
    DrawTextureRec(scene_target.texture, targetSource(scene_target, false), Vector2{0.0f, 0.0f}, WHITE);
    drawCrosshair(screen_center.x, screen_center.y, colorWith(SKYBLUE, ColorOverride{.a = 150}));
}
