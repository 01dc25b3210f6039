#pragma once
// Immediate-mode drawing of quads, strips, boxes, the level objects, hitboxes,
// the build grid, the in-world screen and the crosshair. The corner lists are
// pure functions so that their orders can be checked without a window.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "base/allocator.h"
#include "game/assets.h"
#include "level/objects.h"
#include "level/types.h"
#include "raylib.h"

struct Triangle3 {
    Vector3 a, b, c;
};
struct Segment3 {
    Vector3 start, end;
};
// A thick line from start to end, half_width to either side.
struct Strip {
    Vector3 start, end, half_width;
};
using Quad = std::array<Vector3, 4>;

// ---------------------------------------------------------------------------
// Corner lists

// (p0, p1, p2) and (p0, p2, p3).
std::array<Triangle3, 2> quadTriangles(Vector3 p0, Vector3 p1, Vector3 p2, Vector3 p3);
// The parallelogram through a, b, c and a + c - b: (a, b, c) and (c, d, a).
std::array<Triangle3, 2> cornerQuadTriangles(Vector3 a, Vector3 b, Vector3 c);
// The three corners a, b, c of a strip's double-sided quad: p - w, p + w, q + w.
std::array<Vector3, 3> stripCorners(Strip strip);
// The six faces in drawing order: +e3, -e3, +e2, -e2, +e1, -e1.
std::array<Quad, 6> boxFaceQuads(Vector3 o, Vector3 e1, Vector3 e2, Vector3 e3);
// The twelve edges in drawing order.
std::array<Segment3, 12> boxEdgeSegments(Vector3 o, Vector3 e1, Vector3 e2, Vector3 e3);
// The boxes a wall is drawn with: post at start, then post at end and body when the ends differ.
size_t wallDrawBoxes(const Wall& wall, std::array<Box, 3>& out);
// The four frame strips of the in-world screen.
std::array<Strip, 4> worldScreenStrips(Vector3 c, Vector3 u, Vector3 v, float b);
// Corners a, b, c of the grid marker's double-sided quad.
std::array<Vector3, 3> gridMarkerCorners(GridPoint g, float z);
// Corners a, b, c of the build grid's ground quad.
std::array<Vector3, 3> buildGridGround(Vector3 c, uint32_t nx, uint32_t ny, float step);
// Calls f(strip) for each grid line: nx + 1 along Y, then ny + 1 along X.
template <class F>
void forEachBuildGridStrip(Vector3 c, uint32_t nx, uint32_t ny, float z, float step, F&& f);

// ---------------------------------------------------------------------------
// Drawing (between BeginMode3D and EndMode3D unless said otherwise)

void drawQuad(Vector3 p0, Vector3 p1, Vector3 p2, Vector3 p3, Color color);
void drawCornerQuad(Vector3 a, Vector3 b, Vector3 c, Color color);
void drawDoubleSidedQuad(Vector3 a, Vector3 b, Vector3 c, Color color);
// A double-sided quad of centre c and half edges u and v.
void drawCenteredQuad(Vector3 c, Vector3 u, Vector3 v, Color color);
void drawStrip(Vector3 p, Vector3 q, Vector3 w, Color color);

void drawBoxFaces(Vector3 o, Vector3 e1, Vector3 e2, Vector3 e3, Color color);
void drawBoxEdges(Vector3 o, Vector3 e1, Vector3 e2, Vector3 e3, Color color);

void drawWallPost(GridPoint cell, float h, float t, Color color);
void drawWallBody(GridPoint a, GridPoint b, float h, float t, Color color);
void drawWall(const Wall& wall, Color color);
void drawPlatform(const Platform& platform, Color color);
void drawParallelogramFaces(const Parallelogram& parallelogram, Color color);
// As its model when it has one (in WHITE, the colour ignored), otherwise by its faces.
void drawParallelogram(std::span<const ModelEntry> models, const Parallelogram& parallelogram, Color color);

void drawHitboxEdges(const Hitbox& hitbox, Color color);
void drawHitboxes(std::span<const Hitbox> hitboxes, Color color);
void drawPlatformHitbox(const Platform& platform, float margin, Color color);
void drawParallelogramHitbox(const Parallelogram& parallelogram, float margin, Color color);
// Builds the wall's hitboxes in a temporary list on allocator; prints and draws none when it cannot grow.
void drawWallHitboxes(const Wall& wall, float base_z, float margin, Color color, base::Allocator allocator);
// "Couldn't draw hitbox from wall as adding into ArrayList failed!\n"
void printWallHitboxDrawError();

// A BROWN ground quad at c's height and GRAY lines 0.0001 above z.
void drawBuildGrid(Vector3 c, uint32_t nx, uint32_t ny, float z, float step);
void drawGridMarker(GridPoint g, float z, Color color);
// A frame of four strips round c +- u +- v, and the textured mesh at c.
void drawWorldScreen(Vector3 c, Vector3 u, Vector3 v, float b, Color color, Mesh mesh, Texture2D texture);
// The mesh moved to position with texture as its diffuse map; frees the borrowed material's maps.
void drawTexturedMesh(Vector3 position, Mesh mesh, Texture2D texture);
// Two 40-pixel 2D lines crossing at (cx, cy); between BeginDrawing and EndDrawing.
void drawCrosshair(int32_t cx, int32_t cy, Color color);

// ---------------------------------------------------------------------------

inline constexpr float grid_line_half_width = 0.01f;
inline constexpr float grid_line_lift = 0.0001f;

template <class F>
void forEachBuildGridStrip(Vector3 c, uint32_t nx, uint32_t ny, float z, float step, F&& f) {
    float hx = static_cast<float>(nx) * step / 2.0f;
    float hy = static_cast<float>(ny) * step / 2.0f;
    float zl = z + grid_line_lift;
    float s = 0.0f;
    for (uint32_t i = 0; i <= nx; ++i) {
        f(Strip{vec3Add(c, Vector3{-hx + s, -hy, zl}), vec3Add(c, Vector3{-hx + s, hy, zl}),
                Vector3{grid_line_half_width, 0.0f, 0.0f}});
        s += step;
    }
    s = 0.0f;
    for (uint32_t j = 0; j <= ny; ++j) {
        f(Strip{vec3Add(c, Vector3{-hx, -hy + s, zl}), vec3Add(c, Vector3{hx, -hy + s, zl}),
                Vector3{0.0f, grid_line_half_width, 0.0f}});
        s += step;
    }
}
