#pragma once
// Grid conversion, the level objects' constructors, moves and face queries, and
// the solids that walls, platforms and parallelograms stand for.

#include <cstdint>
#include <string_view>

#include "level/types.h"
#include "level/vec.h"

// A parallelepiped as an origin and three left-handed edges.
struct Box {
    Vector3 origin;
    Vector3 side1;
    Vector3 side2;
    Vector3 side3;
};

// Lower corner of a cell at height z.
inline Vector3 gridToWorld(GridPoint point, float z) {
    Vector3 flat = vec3Scale(vec2ToVec3(vec2FromInts(point.x, point.y)), grid_step);
    return vec3WithOverrides(flat, std::nullopt, std::nullopt, z);
}
// Centre of a cell at height z.
inline Vector3 gridCellCenter(GridPoint point, float z) {
    return vec3Add(gridToWorld(point, z), Vector3{0.125f, 0.125f, 0.0f});
}
// The cell that holds the point (z ignored); points on a cell line belong to the cell above.
GridPoint snapToGrid(Vector3 point);
inline bool gridPointEql(GridPoint a, GridPoint b) { return a.x == b.x && a.y == b.y; }

Wall newWall(GridPoint start, GridPoint end, float height);
Platform newPlatform(GridPoint corner_a, GridPoint corner_b, float z);
// Sides must come in left-handed order; they are copied unchanged.
Parallelogram newParallelogram(Vector3 origin, Vector3 side1, Vector3 side2, Vector3 side3);

void moveWall(Wall& wall, GridPoint delta);
void movePlatform(Platform& platform, GridPoint delta);
void moveParallelogram(Parallelogram& parallelogram, Vector3 delta);

inline bool hasSide(const Parallelogram& parallelogram, ParallelogramSide side) {
    return (parallelogram.sides & static_cast<uint8_t>(side)) != 0;
}
void setSide(Parallelogram& parallelogram, ParallelogramSide side, bool on);
std::string_view sideName(ParallelogramSide side);
// The face whose outward normal `normal` is; nullopt when it is the normal of no face.
std::optional<ParallelogramSide> sideOfNormal(Vector3 side1, Vector3 side2, Vector3 side3, Vector3 normal);
Vector3 parallelogramCenter(Vector3 origin, Vector3 side1, Vector3 side2, Vector3 side3);

// Teardown of an object held by the editor; no object owns a resource.
void deinitWall(Wall& wall);
void deinitPlatform(Platform& platform);
void deinitParallelogram(Parallelogram& parallelogram);
void deinitLevelObject(LevelObject& object);

// The solids: a wall's post at a cell centre, its body between two post centres,
// a platform's slab and a parallelogram's own box.
Box wallPostBox(Vector3 center, float thickness, float height);
Box wallBodyBox(Vector3 a, Vector3 b, float thickness, float height);
Box platformBox(const Platform& platform);
Box parallelogramBox(const Parallelogram& parallelogram);
