/*
 * Runs one frame of level editing for the current mode: building new objects, deleting picked
 * ones, or taking one up to change it. game.editStruct holds the object being worked on, which is
 * in no level list until a commit appends it; taking an object up removes it from its list. The
 * frame supplies the cell under the crosshair, the pick and the current moves. A removal puts the
 * last object of the list into the gap, so the stored indices of moving objects are renumbered
 * with it and the frame's pick is cleared.
 */
#include "game/editor.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <utility>
#include <variant>

#include "level/edit.h"
#include "level/moving.h"
#include "level/objects.h"
#include "raylib.h"

LevelObject newBuildObject(BuildType type, GridPoint g, float wall_height, float platform_z, float parallelogram_z) {
    switch (type) {
        case BuildType::wall: return newWall(g, g, wall_height);
        case BuildType::platform: return newPlatform(g, g, platform_z + 0.125f);
        case BuildType::parallelogram: break;
    }
    Vector3 origin{static_cast<float>(g.x) * 0.25f, static_cast<float>(g.y) * 0.25f, parallelogram_z};
    // Side1 along +Y and side2 along +X, with side3 up, give the edge order for which boxFaceQuads
    // turns the faces outward.
    return newParallelogram(origin, Vector3{0.0f, 0.25f, 0.0f}, Vector3{0.25f, 0.0f, 0.0f},
                            Vector3{0.0f, 0.0f, 0.25f});
}

void dragParallelogram(Parallelogram& parallelogram, GridPoint g) {
    Vector3 target{static_cast<float>(g.x) * 0.25f, static_cast<float>(g.y) * 0.25f, 0.0f};
    Vector3 d = vec3Sub(target, parallelogram.origin);
    Vector3 side1{0.0f, d.y, 0.0f};
    Vector3 side2{d.x, 0.0f, 0.0f};
    // Reach the far edge of the cell under the crosshair when it lies at or past the origin.
    if (d.x >= 0.0f) side2.x = side2.x + 0.25f;
    // For an origin on the 0.25 grid this also keeps the shape from going flat: a distance of 0
    // becomes 0.25.
    if (d.y >= 0.0f) side1.y = side1.y + 0.25f;
    // Keep the faces turned outward for an upward side3.
    if (side1.y * side2.x < 0.0f) std::swap(side1, side2);
    parallelogram.side1 = side1;
    parallelogram.side2 = side2;
}

// Only the far end follows the crosshair; the start, first corner or origin set by the press stays
// put.
void dragEditStruct(LevelObject& object, GridPoint g) {
    if (auto* wall = std::get_if<Wall>(&object)) {
        wall->end = g;
    } else if (auto* platform = std::get_if<Platform>(&object)) {
        platform->corner_b = g;
    } else {
        dragParallelogram(std::get<Parallelogram>(object), g);
    }
}

base::Status commitEditStruct(Game& game) {
    base::invariant(game.editStruct.has_value(), "commit without a held object");
    const LevelObject& object = *game.editStruct;
    if (const auto* wall = std::get_if<Wall>(&object)) {
        TRY(game.walls.append(*wall));
    } else if (const auto* platform = std::get_if<Platform>(&object)) {
        TRY(game.platforms.append(*platform));
    } else {
        TRY(game.parallelograms.append(std::get<Parallelogram>(object)));
    }
    // Reached only after a successful append, since TRY returns early on failure; the object then
    // stays held and is not lost.
    game.editStruct.reset();
    return {};
}

// The removed object passes to the caller, which has to hold it in editStruct or give it to
// deinitLevelObject. The target must name an object in a list, not the held one.
LevelObject removeLevelObject(Game& game, base::List<Move>& object_moves, PickTarget target) {
    uint32_t i = target.index;
    switch (target.tag) {
        case PickTarget::Tag::parallelo: {
            // Taken before the removal, so count - 1 is the index of the object that moves into
            // slot i. With 10 objects and i = 3, object 9 moves to 3, and a track on 9 is handled
            // after the others.
            uint64_t count = game.parallelograms.size();
            std::optional<uint32_t>* tracks[] = {&game.glider1_index, &game.glider2_index, &game.bobbing_index};
            // Every call drops the Move that carries the removed index, and the track on
            // the last object renumbers its Move to that index: it goes last, so that no
            // later call takes its renumbered Move for the removed one.
            std::stable_partition(std::begin(tracks), std::end(tracks), [&](const std::optional<uint32_t>* t) {
                return !(t->has_value() && **t == count - 1);
            });
            for (std::optional<uint32_t>* track : tracks) *track = fixIndexAfterRemove(object_moves, i, *track, count);
            return game.parallelograms.swapRemove(i);
        }
        case PickTarget::Tag::platform:
            // The index is fixed before swapRemove, because it needs the size that still includes
            // the removed platform.
            game.drifter_index = fixIndexAfterRemove(object_moves, i, game.drifter_index, game.platforms.size());
            return game.platforms.swapRemove(i);
        case PickTarget::Tag::wall:
            return game.walls.swapRemove(i);
        case PickTarget::Tag::editStruct:
            break;
    }
    base::invariant(false, "removeLevelObject: the held object is in no list");
    return Wall{};
}

// Drops the held object without adding it to the level.
static void discardEditStruct(Game& game) {
    // A right click in build mode can come with nothing held, and then nothing happens.
    if (!game.editStruct.has_value()) return;
    deinitLevelObject(*game.editStruct);
    game.editStruct.reset();
}

// The repeat test of one key with the game's shared repeat state.
static bool repeat(Game& game, const InputSource& input, int32_t key) {
    return keyRepeatPressed(input, key, game.repeat_key, game.repeat_frames);
}

// The four arrow keys, each acting on the object as the one before left it.
static void repeatMoves(Game& game, const InputSource& input) {
    // An object must be held here; both callers test for it first.
    LevelObject& object = *game.editStruct;
    if (repeat(game, input, KEY_UP)) editMoveUp(object);
    if (repeat(game, input, KEY_DOWN)) editMoveDown(object);
    if (repeat(game, input, KEY_RIGHT)) editMoveRight(object);
    if (repeat(game, input, KEY_LEFT)) editMoveLeft(object);
}

// The grow keys, the second tested only when the first gave false.
static bool repeatGrow(Game& game, const InputSource& input) {
    return repeat(game, input, KEY_KP_ADD) || repeat(game, input, KEY_PAGE_UP);
}

static bool repeatShrink(Game& game, const InputSource& input) {
    return repeat(game, input, KEY_KP_SUBTRACT) || repeat(game, input, KEY_PAGE_DOWN);
}

static bool commitKeyPressed(const InputSource& input) {
    return keyPressed(input, KEY_ENTER) || keyPressed(input, KEY_KP_ENTER);
}

base::Status runBuildMode(Game& game, FrameState& frame, const InputSource& input) {
    bool left_down = buttonDown(input, MOUSE_BUTTON_LEFT);
    if (buttonPressed(input, MOUSE_BUTTON_LEFT) && frame.grid_point.has_value()) {
        // The object in hand is committed before a new one takes its place, so successive presses
        // lay down one object after another. If the append fails, the new object is not created.
        if (game.editStruct.has_value()) TRY(commitEditStruct(game));
        game.editStruct = newBuildObject(game.build_type, *frame.grid_point, game.wall_height, game.platform_z,
                                         game.parallelogram_z);
    } else if (left_down && frame.grid_point.has_value() && game.editStruct.has_value()) {
        // Not reached on the frame of the press, so dragging starts one frame after the object is
        // created.
        dragEditStruct(*game.editStruct, *frame.grid_point);
    } else if (buttonPressed(input, MOUSE_BUTTON_RIGHT)) {
        discardEditStruct(game);
    }

    if (game.editStruct.has_value() && commitKeyPressed(input)) TRY(commitEditStruct(game));

    // Size and arrow keys wait until the left button is up, so they cannot interfere with a drag.
    if (!left_down) {
        bool changed = false;
        if (repeatGrow(game, input)) {
            // The sizes live in the game, so a change also applies to objects built later, even
            // when none is held now.
            growBuildSize(game.wall_height, game.platform_z, game.parallelogram_z, game.build_type);
            changed = true;
        }
        if (repeatShrink(game, input)) {
            shrinkBuildSize(game.wall_height, game.platform_z, game.parallelogram_z, game.build_type);
            changed = true;
        }
        if (game.editStruct.has_value()) {
            repeatMoves(game, input);
            // Without the changed test, the shared sizes would overwrite the held object's own on
            // each such frame.
            if (changed) applyBuildSizes(*game.editStruct, game.wall_height, game.platform_z, game.parallelogram_z);
        }
    }

    // Tab comes last, so the size keys above still acted on the old type. The value 2 wraps to (2
    // + 1) % 3 = 0, which relies on the enumerators being 0 to 2.
    if (keyPressed(input, KEY_TAB)) {
        game.build_type = static_cast<BuildType>((static_cast<uint8_t>(game.build_type) + 1) % 3);
    }
    return {};
}

void runDeleteMode(Game& game, FrameState& frame, const InputSource& input) {
    if (!buttonPressed(input, MOUSE_BUTTON_LEFT) || !frame.pick_target.has_value()) return;
    if (frame.pick_target->tag == PickTarget::Tag::editStruct) {
        discardEditStruct(game);
    } else {
        // Renumbers the moves in this frame's list too, so code that uses them later in the frame
        // sees the new indices.
        LevelObject removed = removeLevelObject(game, frame.object_moves, *frame.pick_target);
        deinitLevelObject(removed);
    }
    // This frame's drawing and labels show no pick.
    frame.pick_hit.reset();
    frame.pick_target.reset();
}

// The edit keys on the held object, each acting on it as the ones before left it.
static void runEditKeys(Game& game, FrameState& frame, const InputSource& input) {
    repeatMoves(game, input);
    LevelObject& object = *game.editStruct;
    if (repeatGrow(game, input)) editGrow(object);
    if (repeatShrink(game, input)) editShrink(object);
    if (repeat(game, input, KEY_Q)) editRotateZPos(object);
    if (repeat(game, input, KEY_E)) editRotateZNeg(object);
    if (repeat(game, input, KEY_Z)) editRotateXNeg(object);
    if (repeat(game, input, KEY_X)) editRotateXPos(object);
    if (repeat(game, input, KEY_C)) editRotateYNeg(object);
    if (repeat(game, input, KEY_V)) editRotateYPos(object);
    if (repeat(game, input, KEY_COMMA)) editThinner(object);
    if (repeat(game, input, KEY_PERIOD)) editThicker(object);
    // The normal is that of this frame's pick, taken before the keys above ran.
    if (buttonPressed(input, MOUSE_BUTTON_MIDDLE) && frame.pick_target.has_value() &&
        frame.pick_target->tag == PickTarget::Tag::editStruct) {
        base::invariant(frame.pick_hit.has_value(), "a pick on the held object without its hit");
        editToggleSide(object, frame.pick_hit->normal);
    }
    // The equality makes B align at one exact count of held frames instead of on each repeat.
    if (repeat(game, input, KEY_B) && game.repeat_frames == align_hold_frames) editAlignVertical(object);
}

base::Status runEditMode(Game& game, FrameState& frame, const InputSource& input) {
    if (buttonPressed(input, MOUSE_BUTTON_LEFT) && frame.pick_hit.has_value()) {
        base::invariant(frame.pick_target.has_value(), "a pick hit without its target");
        PickTarget target = *frame.pick_target;
        // A click on the held object takes nothing up, since that object is in no list.
        if (target.tag != PickTarget::Tag::editStruct) {
            // The commit comes first: a removal of the same kind counts the committed object.
            if (game.editStruct.has_value()) TRY(commitEditStruct(game));
            // The commit only appended, so the target's index still holds. If a held platform
            // became number 5 and target 2 is removed, the committed platform moves to slot 2.
            game.editStruct = removeLevelObject(game, frame.object_moves, target);
            frame.pick_hit.reset();
            frame.pick_target.reset();
        }
    }

    // A right press commits here, whereas in build mode it discards: the object may have come from
    // the level and should not vanish.
    if (game.editStruct.has_value() &&
        (commitKeyPressed(input) || buttonPressed(input, MOUSE_BUTTON_RIGHT))) {
        TRY(commitEditStruct(game));
    }

    if (!buttonDown(input, MOUSE_BUTTON_LEFT) && game.editStruct.has_value()) runEditKeys(game, frame, input);
    return {};
}

// Passes on a failure from build or edit mode, which append to the lists; deletion has no status
// to give, and ray mode edits nothing.
base::Status runEditorStep(Game& game, FrameState& frame, const InputSource& input) {
    switch (game.mode) {
        case Mode::ray: return {};
        case Mode::build: TRY(runBuildMode(game, frame, input)); return {};
        case Mode::delete_: runDeleteMode(game, frame, input); return {};
        case Mode::edit: TRY(runEditMode(game, frame, input)); return {};
    }
    return {};
}
