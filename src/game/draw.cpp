/*
 * Turns level shapes into corner lists and hands them to raylib as triangles, lines and models.
 * Pure functions compute the corners, and the draw functions pass them down a chain: walls and
 * platforms become boxes, a box becomes six quads, and a quad becomes two triangles. Corner order
 * matters on the way, since raylib culls back faces by default; flat shapes meant to be seen from
 * both sides are therefore drawn twice with opposite windings. Nothing is kept here between calls.
 */
#include "game/draw.h"

#include "base/invariant.h"
#include "base/list.h"
#include "base/message.h"
#include "level/hitbox.h"
#include "level/vec.h"
#include "raymath.h"

// Splits along the p0-p2 diagonal. Both halves keep the turn p0, p1, p2, p3, so they face the same
// way and are culled together.
std::array<Triangle3, 2> quadTriangles(Vector3 p0, Vector3 p1, Vector3 p2, Vector3 p3) {
    return {Triangle3{p0, p1, p2}, Triangle3{p0, p2, p3}};
}

std::array<Triangle3, 2> cornerQuadTriangles(Vector3 a, Vector3 b, Vector3 c) {
    // The fourth corner lies opposite b: for a = (0, 0, 0), b = (1, 0, 0) and c = (1, 1, 0), d is
    // (0, 1, 0).
    Vector3 d = vec3Sub(vec3Add(a, c), b);
    return {Triangle3{a, b, c}, Triangle3{c, d, a}};
}

// The missing corner, end - half_width, is the a + c - b that cornerQuadTriangles adds, so three
// corners describe the whole strip.
std::array<Vector3, 3> stripCorners(Strip s) {
    return {vec3Sub(s.start, s.half_width), vec3Add(s.start, s.half_width), vec3Add(s.end, s.half_width)};
}

// The eight corners of a box, named by the edges summed onto the origin.
struct BoxCorners {
    Vector3 o, a, b, c, ab, ac, bc, abc;
};
// Each corner is computed once and shared by the faces or edges that meet there, so rounding
// cannot open cracks between them.
static BoxCorners boxCorners(Vector3 o, Vector3 e1, Vector3 e2, Vector3 e3) {
    BoxCorners k;
    k.o = o;
    k.a = vec3Add(o, e1);
    k.b = vec3Add(o, e2);
    k.c = vec3Add(o, e3);
    k.ab = vec3Add(vec3Add(o, e1), e2);
    k.ac = vec3Add(vec3Add(o, e1), e3);
    k.bc = vec3Add(vec3Add(o, e2), e3);
    k.abc = vec3Add(vec3Add(vec3Add(o, e1), e2), e3);
    return k;
}

// The corners run counter-clockwise seen from outside when (e1 x e2) . e3 is negative, as for e1 =
// +Y, e2 = +X, e3 = +Z. With a positive product all six faces turn inward and are culled from
// outside, so callers must mind the order of the edges.
std::array<Quad, 6> boxFaceQuads(Vector3 o, Vector3 e1, Vector3 e2, Vector3 e3) {
    BoxCorners k = boxCorners(o, e1, e2, e3);
    return {{
        {k.bc, k.abc, k.ac, k.c},  // +e3
        {k.o, k.a, k.ab, k.b},     // -e3
        {k.ab, k.abc, k.bc, k.b},  // +e2
        {k.o, k.c, k.ac, k.a},     // -e2
        {k.ac, k.abc, k.ab, k.a},  // +e1
        {k.o, k.b, k.bc, k.c},     // -e1
    }};
}

std::array<Segment3, 12> boxEdgeSegments(Vector3 o, Vector3 e1, Vector3 e2, Vector3 e3) {
    BoxCorners k = boxCorners(o, e1, e2, e3);
    return {{
        {k.o, k.a}, {k.o, k.b}, {k.o, k.c}, {k.a, k.ab}, {k.a, k.ac}, {k.b, k.ab},
        {k.b, k.bc}, {k.c, k.ac}, {k.c, k.bc}, {k.ac, k.abc}, {k.ab, k.abc}, {k.bc, k.abc},
    }};
}

// The square column of one wall end, t by t round the cell centre, from the floor to h.
static Box wallPostDrawBox(GridPoint cell, float h, float t) { return wallPostBox(gridCellCenter(cell, 0.0f), t, h); }

// The slab between the two ends' cell centres.
static Box wallBodyDrawBox(GridPoint a, GridPoint b, float h, float t) {
    return wallBodyBox(gridCellCenter(a, 0.0f), gridCellCenter(b, 0.0f), t, h);
}

// Returns how many entries of out were written; the others keep their old contents and must not be
// drawn. A wall whose ends share a cell has no gap for a body to fill, so it is one post.
size_t wallDrawBoxes(const Wall& wall, std::array<Box, 3>& out) {
    out[0] = wallPostDrawBox(wall.start, wall.height, wall.thickness);
    if (gridPointEql(wall.start, wall.end)) return 1;
    out[1] = wallPostDrawBox(wall.end, wall.height, wall.thickness);
    out[2] = wallBodyDrawBox(wall.start, wall.end, wall.height, wall.thickness);
    return 3;
}

// Strips 1 and 3 run b past the corners, while strips 0 and 2 stop b short of them, so for
// perpendicular u and v the frame closes without overlap. With c = 0, u = (2, 0, 0), v = (0, 1, 0)
// and b = 0.1, strip 0 ends at y = -0.9, just where strip 1, centred on y = -1, has its upper
// edge.
std::array<Strip, 4> worldScreenStrips(Vector3 c, Vector3 u, Vector3 v, float b) {
    const std::array<Vector3, 4> k = {vec3Add(vec3Add(c, u), v), vec3Sub(vec3Add(c, u), v),
                                      vec3Sub(vec3Sub(c, u), v), vec3Add(vec3Sub(c, u), v)};
    Vector3 o0 = vec3Scale(vec3Normalize(u), b);
    Vector3 o1 = vec3Scale(vec3Normalize(v), b);
    const std::array<Vector3, 4> o = {o0, o1, vec3Negate(o0), vec3Negate(o1)};
    std::array<Strip, 4> strips;
    for (size_t i = 0; i < 4; ++i) {
        size_t j = (i + 1) % 4;
        strips[i] = Strip{vec3Sub(k[i], o[j]), vec3Add(k[j], o[j]), o[i]};
    }
    return strips;
}

std::array<Vector3, 3> gridMarkerCorners(GridPoint g, float z) {
    // The lift is twice grid_line_lift, so at equal height the marker lies over the grid lines
    // instead of flickering against them.
    Vector3 p0 = vec3Add(gridToWorld(g, z), Vector3{0.0f, 0.0f, 0.0002f});
    return {p0, vec3Add(p0, Vector3{0.25f, 0.0f, 0.0f}), vec3Add(p0, Vector3{0.25f, 0.25f, 0.0f})};
}

std::array<Vector3, 3> buildGridGround(Vector3 c, uint32_t nx, uint32_t ny, float step) {
    // Half the extent: 4 cells with a step of 0.25 give 0.5, so the ground reaches 0.5 to either
    // side of c.
    float hx = static_cast<float>(nx) * step / 2.0f;
    float hy = static_cast<float>(ny) * step / 2.0f;
    return {vec3Add(c, Vector3{-hx, -hy, 0.0f}), vec3Add(c, Vector3{hx, -hy, 0.0f}),
            vec3Add(c, Vector3{hx, hy, 0.0f})};
}

static void drawTriangles(const std::array<Triangle3, 2>& triangles, Color color) {
    for (const Triangle3& t : triangles) DrawTriangle3D(t.a, t.b, t.c, color);
}

void drawQuad(Vector3 p0, Vector3 p1, Vector3 p2, Vector3 p3, Color color) {
    drawTriangles(quadTriangles(p0, p1, p2, p3), color);
}

void drawCornerQuad(Vector3 a, Vector3 b, Vector3 c, Color color) { drawTriangles(cornerQuadTriangles(a, b, c), color); }

void drawDoubleSidedQuad(Vector3 a, Vector3 b, Vector3 c, Color color) {
    drawCornerQuad(a, b, c, color);
    // The reversed corners give the same fourth corner but the opposite winding, so culling
    // removes one copy and keeps the other.
    drawCornerQuad(c, b, a, color);
}

void drawCenteredQuad(Vector3 c, Vector3 u, Vector3 v, Color color) {
    Vector3 k0 = vec3Sub(vec3Sub(c, u), v);
    Vector3 k1 = vec3Sub(vec3Add(c, u), v);
    Vector3 k2 = vec3Add(vec3Add(c, u), v);
    drawCornerQuad(k0, k1, k2, color);
    drawCornerQuad(k2, k1, k0, color);
}

void drawStrip(Vector3 p, Vector3 q, Vector3 w, Color color) {
    std::array<Vector3, 3> k = stripCorners(Strip{p, q, w});
    drawDoubleSidedQuad(k[0], k[1], k[2], color);
}

void drawBoxFaces(Vector3 o, Vector3 e1, Vector3 e2, Vector3 e3, Color color) {
    for (const Quad& q : boxFaceQuads(o, e1, e2, e3)) drawQuad(q[0], q[1], q[2], q[3], color);
}

void drawBoxEdges(Vector3 o, Vector3 e1, Vector3 e2, Vector3 e3, Color color) {
    for (const Segment3& s : boxEdgeSegments(o, e1, e2, e3)) DrawLine3D(s.start, s.end, color);
}

static void drawBox(const Box& box, Color color) { drawBoxFaces(box.origin, box.side1, box.side2, box.side3, color); }

void drawWallPost(GridPoint cell, float h, float t, Color color) { drawBox(wallPostDrawBox(cell, h, t), color); }

void drawWallBody(GridPoint a, GridPoint b, float h, float t, Color color) {
    drawBox(wallBodyDrawBox(a, b, h, t), color);
}

void drawWall(const Wall& wall, Color color) {
    std::array<Box, 3> boxes;
    size_t n = wallDrawBoxes(wall, boxes);
    for (size_t i = 0; i < n; ++i) drawBox(boxes[i], color);
}

void drawPlatform(const Platform& platform, Color color) { drawBox(platformBox(platform), color); }

void drawParallelogramFaces(const Parallelogram& p, Color color) {
    drawBoxFaces(p.origin, p.side1, p.side2, p.side3, color);
}

void drawParallelogram(std::span<const ModelEntry> models, const Parallelogram& p, Color color) {
    if (p.model_index < 0) {
        drawParallelogramFaces(p, color);
        return;
    }
    // A negative index means no model and has returned above; cast to size_t it would become a
    // huge position.
    auto index = static_cast<size_t>(p.model_index);
    base::invariant(index < models.size(), "drawParallelogram: model index outside the models list");
    // Only the origin places the model. The sides play no part, so its turn and scale must already
    // be in the model's own transform.
    DrawModel(models[index].model, p.origin, 1.0f, WHITE);
}

void drawHitboxEdges(const Hitbox& h, Color color) { drawBoxEdges(h.origin, h.side1, h.side2, h.side3, color); }

void drawHitboxes(std::span<const Hitbox> hitboxes, Color color) {
    for (const Hitbox& h : hitboxes) drawHitboxEdges(h, color);
}

void drawPlatformHitbox(const Platform& platform, float margin, Color color) {
    drawHitboxEdges(platformHitbox(platform, margin), color);
}

void drawParallelogramHitbox(const Parallelogram& parallelogram, float margin, Color color) {
    drawHitboxEdges(parallelogramHitbox(parallelogram, margin), color);
}

void printWallHitboxDrawError() { base::printLine("Couldn't draw hitbox from wall as adding into ArrayList failed!\n"); }

void drawWallHitboxes(const Wall& wall, float base_z, float margin, Color color, base::Allocator allocator) {
    base::List<Hitbox> list(allocator);
    if (!appendWallHitboxes(list, wall, 0, base_z, margin)) {
        printWallHitboxDrawError();
        return;
    }
    drawHitboxes(list.span(), color);
}

void drawBuildGrid(Vector3 c, uint32_t nx, uint32_t ny, float z, float step) {
    base::invariant(nx >= 1 && ny >= 1, "drawBuildGrid: fewer than one cell");
    std::array<Vector3, 3> ground = buildGridGround(c, nx, ny, step);
    // Drawn once and counter-clockwise seen from +Z, so the ground is culled from below, while the
    // two-sided lines stay visible.
    drawCornerQuad(ground[0], ground[1], ground[2], BROWN);
    forEachBuildGridStrip(c, nx, ny, z, step, [](const Strip& s) { drawStrip(s.start, s.end, s.half_width, GRAY); });
}

void drawGridMarker(GridPoint g, float z, Color color) {
    std::array<Vector3, 3> k = gridMarkerCorners(g, z);
    drawDoubleSidedQuad(k[0], k[1], k[2], color);
}

void drawWorldScreen(Vector3 c, Vector3 u, Vector3 v, float b, Color color, Mesh mesh, Texture2D texture) {
    for (const Strip& s : worldScreenStrips(c, u, v, b)) drawStrip(s.start, s.end, s.half_width, color);
    drawTexturedMesh(c, mesh, texture);
}

void drawTexturedMesh(Vector3 position, Mesh mesh, Texture2D texture) {
    Matrix transform = MatrixTranslate(position.x, position.y, position.z);
    // Each call allocates a new map array, so without the MemFree below every draw would leak one.
    Material material = LoadMaterialDefault();
    if (material.maps != nullptr) material.maps[MATERIAL_MAP_DIFFUSE].texture = texture;
    DrawMesh(mesh, material, transform);
    // The default shader and the texture stay loaded: only the map array is ours.
    MemFree(material.maps);
}

void drawCrosshair(int32_t cx, int32_t cy, Color color) {
    DrawLine(cx - 20, cy, cx + 20, cy, color);
    DrawLine(cx, cy - 20, cx, cy + 20, color);
}
