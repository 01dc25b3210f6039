/*
 * Turns world points into grid cells, creates level objects, moves them in place, and derives
 * boxes given as an origin and three side vectors. Walls and platforms are stored as cells, so
 * they move by whole cells and need cell centres in world units before a box can be formed:
 * platformBox converts them itself, while the wall boxes take points. Parallelograms hold world
 * vectors throughout. No state is kept between calls.
 */
#include "level/objects.h"

#include <algorithm>
#include <cmath>

// Floors to an i32; a quotient outside the i32 range saturates at its end.
static int32_t floorToCell(float q) {
    float f = std::floor(q);
    if (!(f >= -2147483648.0f)) return INT32_MIN;  // NaN lands here too
    // INT32_MAX has no exact float, so the test uses 2^31; casting a value outside the range would
    // be undefined.
    if (f >= 2147483648.0f) return INT32_MAX;
    return static_cast<int32_t>(f);
}

// Flooring keeps cells equally wide across zero: a quotient of -0.3 gives cell -1, where
// truncation would give 0.
GridPoint snapToGrid(Vector3 point) {
    float qx = point.x / grid_step;
    float qy = point.y / grid_step;
    return GridPoint{floorToCell(qx), floorToCell(qy)};
}

Wall newWall(GridPoint start, GridPoint end, float height) { return Wall{start, end, height, 0.25f}; }

Platform newPlatform(GridPoint corner_a, GridPoint corner_b, float z) {
    return Platform{corner_a, corner_b, z, 0.25f};
}

Parallelogram newParallelogram(Vector3 origin, Vector3 side1, Vector3 side2, Vector3 side3) {
    return Parallelogram{origin, side1, side2, side3, -1, StickMode::none, all_sides};
}

static GridPoint stepCell(GridPoint p, GridPoint d) {
    return GridPoint{base::checkedAdd(p.x, d.x), base::checkedAdd(p.y, d.y)};
}

void moveWall(Wall& wall, GridPoint delta) {
    wall.start = stepCell(wall.start, delta);
    wall.end = stepCell(wall.end, delta);
}

void movePlatform(Platform& platform, GridPoint delta) {
    platform.corner_a = stepCell(platform.corner_a, delta);
    platform.corner_b = stepCell(platform.corner_b, delta);
}

void moveParallelogram(Parallelogram& parallelogram, Vector3 delta) {
    parallelogram.origin = vec3Add(parallelogram.origin, delta);
}

void setSide(Parallelogram& parallelogram, ParallelogramSide side, bool on) {
    uint8_t bit = static_cast<uint8_t>(side);
    // The bit is cleared before it is set again, so repeating a call changes nothing; all_sides
    // drops bits that name no face.
    parallelogram.sides = static_cast<uint8_t>((parallelogram.sides & ~bit & all_sides) | (on ? bit : 0));
}

std::string_view sideName(ParallelogramSide side) {
    switch (side) {
        case ParallelogramSide::side1_pos: return "side1_pos";
        case ParallelogramSide::side1_neg: return "side1_neg";
        case ParallelogramSide::side2_pos: return "side2_pos";
        case ParallelogramSide::side2_neg: return "side2_neg";
        case ParallelogramSide::side3_pos: return "side3_pos";
        case ParallelogramSide::side3_neg: return "side3_neg";
    }
    base::invariantFailed("sideName: a side value that names no face", std::source_location::current());
}

// The one side not perpendicular to the normal names the face, and the sign of its dot product
// picks the end. With side3 (0,0,1) and the other sides flat, normal (0,0,-1) gives side3_neg.
std::optional<ParallelogramSide> sideOfNormal(Vector3 side1, Vector3 side2, Vector3 side3, Vector3 normal) {
    // A face normal is perpendicular to the two sides spanning the face.
    float da = Vector3DotProduct(normal, side1);
    float db = Vector3DotProduct(normal, side2);
    float dc = Vector3DotProduct(normal, side3);
    bool za = isNearZero(da);
    bool zb = isNearZero(db);
    bool zc = isNearZero(dc);
    if (za && zb) {
        // A zero normal ends here, as does a side3 too short to give a clear dot product.
        if (zc) return std::nullopt;
        return dc > 0.0f ? ParallelogramSide::side3_pos : ParallelogramSide::side3_neg;
    }
    if (zb && zc) return da > 0.0f ? ParallelogramSide::side1_pos : ParallelogramSide::side1_neg;
    if (za && zc) return db > 0.0f ? ParallelogramSide::side2_pos : ParallelogramSide::side2_neg;
    return std::nullopt;
}

Vector3 parallelogramCenter(Vector3 origin, Vector3 side1, Vector3 side2, Vector3 side3) {
    Vector3 c = vec3Add(origin, vec3Scale(side1, 0.5f));
    c = vec3Add(c, vec3Scale(side2, 0.5f));
    c = vec3Add(c, vec3Scale(side3, 0.5f));
    return c;
}

void deinitWall(Wall&) {}
void deinitPlatform(Platform&) {}
void deinitParallelogram(Parallelogram&) {}

void deinitLevelObject(LevelObject& object) {
    std::visit(
        [](auto& o) {
            using T = std::decay_t<decltype(o)>;
            if constexpr (std::is_same_v<T, Wall>) deinitWall(o);
            else if constexpr (std::is_same_v<T, Platform>) deinitPlatform(o);
            else deinitParallelogram(o);
        },
        object);
}

// The centre is that of the foot, so z is not shifted. The order y, x, z makes side2 × side1 point
// along side3, as in the other boxes built here from cells or points.
Box wallPostBox(Vector3 center, float thickness, float height) {
    float h = thickness / 2.0f;
    return Box{vec3Sub(center, Vector3{h, h, 0.0f}), Vector3{0.0f, thickness, 0.0f}, Vector3{thickness, 0.0f, 0.0f},
               Vector3{0.0f, 0.0f, height}};
}

Box wallBodyBox(Vector3 a, Vector3 b, float thickness, float height) {
    Vector3 d = vec3Sub(b, a);
    // A quarter turn of d: for d (2,0,0) and thickness 0.25, w is (0,-0.25,0). This needs a and b
    // apart but at equal z.
    Vector3 w = vec3Scale(vec3Normalize(Vector3{d.y, -d.x, d.z}), thickness);
    return Box{vec3Sub(a, vec3Scale(w, 0.5f)), d, w, Vector3{0.0f, 0.0f, height}};
}

Box platformBox(const Platform& platform) {
    Vector3 a = gridCellCenter(platform.corner_a, 0.0f);
    Vector3 b = gridCellCenter(platform.corner_b, 0.0f);
    float lo_x = std::min(a.x, b.x), hi_x = std::max(a.x, b.x);
    float lo_y = std::min(a.y, b.y), hi_y = std::max(a.y, b.y);
    // The slab reaches 0.125 past the outer cell centres and lies evenly about platform.z: z 1
    // with thickness 0.25 spans 0.875 to 1.125.
    Vector3 origin{lo_x - 0.125f, lo_y - 0.125f, platform.z - platform.thickness / 2.0f};
    return Box{origin, Vector3{0.0f, hi_y - lo_y + 0.25f, 0.0f}, Vector3{hi_x - lo_x + 0.25f, 0.0f, 0.0f},
               Vector3{0.0f, 0.0f, platform.thickness}};
}

Box parallelogramBox(const Parallelogram& parallelogram) {
    return Box{parallelogram.origin, parallelogram.side1, parallelogram.side2, parallelogram.side3};
}
