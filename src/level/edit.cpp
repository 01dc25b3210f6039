/*
 * Changes level objects in place, one small step per call, and keeps the heights used for newly
 * built objects. Moves, growth and thickness go through byKind, which hands the object's payload
 * to the action for its kind, while turns, side toggles and vertical alignment act on
 * parallelograms and leave other kinds as they are. Build heights belong to the caller:
 * growBuildSize and shrinkBuildSize step them, and applyBuildSizes writes them into an object.
 * Nothing is remembered here between calls, so each edit starts from the rounded result of the one
 * before.
 */
#include "level/edit.h"

#include <algorithm>
#include <cmath>

#include "level/objects.h"
#include "raymath.h"

namespace {

constexpr float size_step = 0.2f;
constexpr float upper_size_limit = 15.0f;
constexpr float lowest_wall_height = 0.2f;
constexpr float lowest_platform_height = 0.0f;
// Parallelograms move and rise by a sixteenth of a unit.
constexpr float parallelogram_step = 0.0625f;
// One degree, pi / 180 rounded to f32.
constexpr float rotation_step = 0.017453292f;
constexpr float thickness_step = 0.01f;
constexpr float lowest_thickness = 0.01f;

// Clamped steps: the limit stops the step, it never refuses it.
float stepUp(float value, float step, float limit) { return std::min(value + step, limit); }
// A value already past the limit is pulled back to it, and a last step may be shorter than the
// rest: a wall height of 0.3 less 0.2 gives 0.2, not 0.1.
float stepDown(float value, float step, float limit) { return std::max(value - step, limit); }

// Runs the action of the object's kind on its payload.
template <typename OnWall, typename OnPlatform, typename OnParallelogram>
void byKind(LevelObject& object, OnWall on_wall, OnPlatform on_platform, OnParallelogram on_parallelogram) {
    if (Wall* w = std::get_if<Wall>(&object)) {
        on_wall(*w);
    } else if (Platform* p = std::get_if<Platform>(&object)) {
        on_platform(*p);
    } else {
        // The last branch takes whatever is neither wall nor platform, so a fourth kind would
        // still compile but fail in std::get at run time.
        on_parallelogram(std::get<Parallelogram>(object));
    }
}

// Moves any kind one step: walls and platforms by a cell, parallelograms by a sixteenth.
void moveObject(LevelObject& object, GridPoint cells, Vector3 offset) {
    // Callers give the same direction twice, as grid cells and as a world offset, and the object's
    // kind decides which one is used. The two must agree, or kinds would move in different
    // directions on one key.
    byKind(
        object, [&](Wall& w) { moveWall(w, cells); }, [&](Platform& p) { movePlatform(p, cells); },
        [&](Parallelogram& q) { moveParallelogram(q, offset); });
}

// Rotations act on parallelograms alone.
void rotateObject(LevelObject& object, Matrix rotation) {
    if (Parallelogram* p = std::get_if<Parallelogram>(&object)) rotateParallelogram(*p, rotation);
}

}  // namespace

// Steps just the height of the kind being built and leaves the other two alone. The parallelogram
// height has no limit in either direction.
void growBuildSize(float& wall_height, float& platform_z, float& parallelogram_z, BuildType build_type) {
    switch (build_type) {
        case BuildType::wall: wall_height = stepUp(wall_height, size_step, upper_size_limit); return;
        case BuildType::platform: platform_z = stepUp(platform_z, size_step, upper_size_limit); return;
        case BuildType::parallelogram: parallelogram_z = parallelogram_z + parallelogram_step; return;
    }
    // Each case returns and there is no default, so control gets here just for a value outside the
    // enumerators.
    base::invariantFailed("growBuildSize: a build type that names no kind", std::source_location::current());
}

void shrinkBuildSize(float& wall_height, float& platform_z, float& parallelogram_z, BuildType build_type) {
    switch (build_type) {
        case BuildType::wall: wall_height = stepDown(wall_height, size_step, lowest_wall_height); return;
        case BuildType::platform: platform_z = stepDown(platform_z, size_step, lowest_platform_height); return;
        case BuildType::parallelogram: parallelogram_z = parallelogram_z - parallelogram_step; return;
    }
    base::invariantFailed("shrinkBuildSize: a build type that names no kind", std::source_location::current());
}

void applyBuildSizes(LevelObject& object, float wall_height, float platform_z, float parallelogram_z) {
    byKind(
        object, [&](Wall& w) { w.height = wall_height; },
        [&](Platform& p) { p.z = platform_z + p.thickness / 2.0f; },
        [&](Parallelogram& q) { q.origin.z = parallelogram_z; });
}

// Up is +x and left is +y, so right steps along -y.
void editMoveUp(LevelObject& object) { moveObject(object, GridPoint{1, 0}, Vector3{parallelogram_step, 0.0f, 0.0f}); }
void editMoveDown(LevelObject& object) {
    moveObject(object, GridPoint{-1, 0}, Vector3{-parallelogram_step, 0.0f, 0.0f});
}
void editMoveRight(LevelObject& object) {
    moveObject(object, GridPoint{0, -1}, Vector3{0.0f, -parallelogram_step, 0.0f});
}
void editMoveLeft(LevelObject& object) { moveObject(object, GridPoint{0, 1}, Vector3{0.0f, parallelogram_step, 0.0f}); }

void editGrow(LevelObject& object) {
    byKind(
        object, [](Wall& w) { w.height = stepUp(w.height, size_step, upper_size_limit); },
        [](Platform& p) { p.z = stepUp(p.z, size_step, upper_size_limit); },
        [](Parallelogram& q) { q.origin.z = q.origin.z + parallelogram_step; });
}

void editShrink(LevelObject& object) {
    byKind(
        object, [](Wall& w) { w.height = stepDown(w.height, size_step, lowest_wall_height); },
        [](Platform& p) { p.z = stepDown(p.z, size_step, lowest_platform_height); },
        [](Parallelogram& q) { q.origin.z = q.origin.z - parallelogram_step; });
}

// Turns the box about its own centre, not its origin corner. With origin zero and sides (2,0,0),
// (0,2,0), (0,0,-2), a quarter turn about z takes r from (-1,-1,1) to (1,-1,1), so the origin
// becomes (2,0,0) and side1 becomes (0,2,0).
void rotateParallelogram(Parallelogram& parallelogram, Matrix rotation) {
    const Vector3 c = parallelogramCenter(parallelogram.origin, parallelogram.side1, parallelogram.side2,
                                          parallelogram.side3);
    // Taken before the origin is overwritten, because the sides below still need the unturned
    // offset.
    const Vector3 r = vec3Sub(parallelogram.origin, c);
    const Vector3 r_turned = Vector3Transform(r, rotation);
    parallelogram.origin = vec3Add(c, r_turned);
    // Each side is its turned far corner minus the turned origin, both relative to the centre.
    for (Vector3* side : {&parallelogram.side1, &parallelogram.side2, &parallelogram.side3}) {
        *side = vec3Sub(Vector3Transform(vec3Add(r, *side), rotation), r_turned);
    }
}

// The axes are the world's, not the box's own, so turns about different axes give different
// results in a different order.
void editRotateZPos(LevelObject& object) { rotateObject(object, MatrixRotateZ(rotation_step)); }
void editRotateZNeg(LevelObject& object) { rotateObject(object, MatrixRotateZ(-rotation_step)); }
void editRotateXNeg(LevelObject& object) { rotateObject(object, MatrixRotateX(-rotation_step)); }
void editRotateXPos(LevelObject& object) { rotateObject(object, MatrixRotateX(rotation_step)); }
void editRotateYNeg(LevelObject& object) { rotateObject(object, MatrixRotateY(-rotation_step)); }
void editRotateYPos(LevelObject& object) { rotateObject(object, MatrixRotateY(rotation_step)); }

void editThinner(LevelObject& object) {
    byKind(
        object, [](Wall& w) { w.thickness = stepDown(w.thickness, thickness_step, lowest_thickness); },
        [](Platform& p) { p.thickness = stepDown(p.thickness, thickness_step, lowest_thickness); },
        [](Parallelogram& q) {
            const float length = vec3Length(q.side3);
            // A side3 of length 0.05 is scaled by 0.8 to 0.04. One already shorter than the lowest
            // thickness is lengthened to it. The origin stays put, so the far face is the one that
            // moves.
            const float thinner = std::max(length - thickness_step, lowest_thickness);
            const float scale = thinner / length;
            // A side3 without length has no direction to keep; leave it rather than make NaN.
            if (!(length > 0.0f) || !std::isfinite(scale)) return;
            q.side3 = vec3Scale(q.side3, scale);
        });
}

void editThicker(LevelObject& object) {
    byKind(
        object, [](Wall& w) { w.thickness = w.thickness + thickness_step; },
        [](Platform& p) { p.thickness = p.thickness + thickness_step; },
        [](Parallelogram& q) { q.side3 = vec3Extend(q.side3, thickness_step); });
}

void editToggleSide(LevelObject& object, Vector3 normal) {
    Parallelogram* p = std::get_if<Parallelogram>(&object);
    if (p == nullptr) return;
    const std::optional<ParallelogramSide> side = sideOfNormal(p->side1, p->side2, p->side3, normal);
    // The normal of a face from before a turn in this frame names no face now: the click is lost.
    if (!side) return;
    setSide(*p, *side, !hasSide(*p, *side));
}

// Stands the box upright by straightening the side that leads away from its most level pair of
// faces. Sides (1,0,0), (0,1,0), (0.3,0,-2) give c = 1 against a of about 0.15 and b = 0, so side3
// becomes (0,0,-2).
void editAlignVertical(LevelObject& object) {
    Parallelogram* p = std::get_if<Parallelogram>(&object);
    if (p == nullptr) return;
    const Vector3 n_a = vec3Normalize(vec3Cross(p->side2, p->side3));
    const Vector3 n_b = vec3Normalize(vec3Cross(p->side3, p->side1));
    const Vector3 n_c = vec3Normalize(vec3Cross(p->side1, p->side2));
    const float a = std::fabs(n_a.z);
    const float b = std::fabs(n_b.z);
    const float c = std::fabs(n_c.z);

    // Work happens on a copy, so both early returns below leave the object untouched.
    Parallelogram aligned = *p;
    Vector3* side = nullptr;
    // On a tie side3 wins, then side2.
    if (c >= a && c >= b) {
        side = &aligned.side3;
    } else if (b >= a && b >= c) {
        side = &aligned.side2;
    } else {
        side = &aligned.side1;
    }
    *side = Vector3{0.0f, 0.0f, side->z};

    // A side with no height would be left without length, and a strongly skewed box
    // can come out inside out: both would break its hitbox and picking, so keep it.
    if (isNearZero(vec3Length(*side))) return;
    // The sides must stay left-handed, since closestFeature takes side1 x side2 as the outward
    // normal of the face at the origin. Written as a negation, the test also turns away a flat box
    // and NaN.
    if (!(Vector3DotProduct(vec3Cross(aligned.side1, aligned.side2), aligned.side3) < 0.0f)) return;
    *p = aligned;
}
