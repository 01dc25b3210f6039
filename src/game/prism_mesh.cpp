/*
 * Builds a prism spanned by three edge vectors as a raylib mesh in main memory, and rewrites its
 * texture coordinates later. The arrays share one layout: six face slots of four vertices, with
 * the corners of a slot in a fixed order round the face. The normals, the indices, the default
 * coordinates and the edge lengths used for texturing all depend on that order, so a change to the
 * corner table must be carried through to each of them. The texturing functions write straight
 * into the caller's array and allocate nothing.
 */
#include "game/prism_mesh.h"

#include <array>
#include <cstring>
#include <utility>

#include "base/invariant.h"
#include "base/scope.h"
#include "level/vec.h"

// Face slots k hold vertices 4k..4k+3; the default texture coordinates per slot.
static constexpr std::array<float, prism_texcoord_count> default_texcoords = {
    0, 0, 1, 0, 1, 1, 0, 1,  // side3_pos
    1, 0, 1, 1, 0, 1, 0, 0,  // side3_neg
    0, 1, 0, 0, 1, 0, 1, 1,  // side2_pos
    1, 1, 0, 1, 0, 0, 1, 0,  // side2_neg
    1, 0, 1, 1, 0, 1, 0, 0,  // side1_pos
    0, 0, 1, 0, 1, 1, 0, 1,  // side1_neg
};

// One more allocation asked of the counter; true when the test wants it to fail.
static bool allocationFails(MeshAllocCounter* counter) {
    if (counter == nullptr) return false;
    counter->calls += 1;
    // Calls are numbered from 1, and a fail_at of 0 never fails. With a counter starting at 0,
    // genParallelogramMesh asks for vertices (1), texture coordinates (2), normals (3) and indices
    // (4).
    return counter->fail_at != 0 && counter->calls == counter->fail_at;
}

base::Result<float*> allocMeshFloats(uint32_t n, MeshAllocCounter* counter) {
    if (allocationFails(counter)) return base::outOfMemory();
    void* p = MemAlloc(4u * n);
    if (p == nullptr) return base::outOfMemory();
    return static_cast<float*>(p);
}

base::Result<unsigned short*> allocMeshIndices(uint32_t n, MeshAllocCounter* counter) {
    if (allocationFails(counter)) return base::outOfMemory();
    void* p = MemAlloc(2u * n);
    if (p == nullptr) return base::outOfMemory();
    return static_cast<unsigned short*>(p);
}

static void putVec3(float* out, size_t vertex, Vector3 v) {
    out[3 * vertex + 0] = v.x;
    out[3 * vertex + 1] = v.y;
    out[3 * vertex + 2] = v.z;
}

// One corner of the prism sits at the origin and the opposite one at s1 + s2 + s3. The normals
// point outward when (s1 x s2) . s3 is negative: s1 = (1,0,0), s2 = (0,0,1), s3 = (0,1,0) gives
// n12 = (0,-1,0), so side3_pos gets (0,1,0), which is along s3. With the opposite handedness both
// normals and winding turn inward.
base::Result<Mesh> genParallelogramMesh(Vector3 s1, Vector3 s2, Vector3 s3, MeshAllocCounter* counter) {
    Vector3 zero = vec3Zero();
    Vector3 s13 = vec3Add(s1, s3);
    Vector3 s12 = vec3Add(s1, s2);
    Vector3 s23 = vec3Add(s2, s3);
    Vector3 s123 = vec3Add(s12, s3);
    Vector3 n23 = vec3Normalize(vec3Cross(s2, s3));
    Vector3 n31 = vec3Normalize(vec3Cross(s3, s1));
    Vector3 n12 = vec3Normalize(vec3Cross(s1, s2));

    const std::array<std::array<Vector3, 4>, 6> corners = {{
        {s3, s13, s123, s23},     // side3_pos
        {zero, s2, s12, s1},      // side3_neg
        {s2, s23, s123, s12},     // side2_pos
        {zero, s1, s13, s3},      // side2_neg
        {s1, s12, s123, s13},     // side1_pos
        {zero, s3, s23, s2},      // side1_neg
    }};
    // Same slot order as corners. Each entry agrees with the winding of its face: in slot 0, (s1 +
    // s2) x s1 is s2 x s1, the direction of -n12.
    const std::array<Vector3, 6> normals = {vec3Negate(n12), n12, vec3Negate(n31), n31, vec3Negate(n23), n23};

    // Arrays already obtained go back to raylib when a later one fails.
    Mesh mesh{};
    // Stays false on every early return out of TRY_ASSIGN. The index array is not in the list
    // below because it is obtained last and nothing after it can fail.
    bool done = false;
    DEFER(if (!done) {
        MemFree(mesh.vertices);
        MemFree(mesh.texcoords);
        MemFree(mesh.normals);
    });

    TRY_ASSIGN(mesh.vertices, allocMeshFloats(3 * prism_vertex_count, counter));
    for (size_t k = 0; k < 6; ++k)
        for (size_t c = 0; c < 4; ++c) putVec3(mesh.vertices, 4 * k + c, corners[k][c]);
    TRY_ASSIGN(mesh.texcoords, allocMeshFloats(2 * prism_vertex_count, counter));
    std::memcpy(mesh.texcoords, default_texcoords.data(), sizeof default_texcoords);
    TRY_ASSIGN(mesh.normals, allocMeshFloats(3 * prism_vertex_count, counter));
    // The four corners of a face repeat one normal, which gives flat shading; this is why the
    // faces cannot share vertices.
    for (size_t k = 0; k < 6; ++k)
        for (size_t c = 0; c < 4; ++c) putVec3(mesh.normals, 4 * k + c, normals[k]);

    mesh.vertexCount = prism_vertex_count;
    mesh.triangleCount = prism_triangle_count;
    const uint32_t index_count = 3 * prism_triangle_count;
    TRY_ASSIGN(mesh.indices, allocMeshIndices(index_count, counter));
    // Each face is (corner 0, 2, 1) and (corner 0, 3, 2): counter-clockwise seen from outside.
    uint16_t k = 0;
    for (uint16_t i = 0; i < index_count; i = static_cast<uint16_t>(i + 6), k = static_cast<uint16_t>(k + 1)) {
        // Slot 1 starts at vertex 4 and gets the triangles 4, 6, 5 and 4, 7, 6.
        auto base_index = static_cast<unsigned short>(4 * k);
        mesh.indices[i + 0] = base_index;
        mesh.indices[i + 1] = static_cast<unsigned short>(base_index + 2);
        mesh.indices[i + 2] = static_cast<unsigned short>(base_index + 1);
        mesh.indices[i + 3] = base_index;
        mesh.indices[i + 4] = static_cast<unsigned short>(base_index + 3);
        mesh.indices[i + 5] = static_cast<unsigned short>(base_index + 2);
    }
    done = true;
    return mesh;
}

// Slot of each face in the mesh's arrays.
static size_t slotOfSide(ParallelogramSide side) {
    switch (side) {
        case ParallelogramSide::side1_pos: return 4;
        case ParallelogramSide::side1_neg: return 5;
        case ParallelogramSide::side2_pos: return 2;
        case ParallelogramSide::side2_neg: return 3;
        case ParallelogramSide::side3_pos: return 0;
        case ParallelogramSide::side3_neg: return 1;
    }
    base::invariantFailed("faceTexcoordSlot: a side value that names no face", std::source_location::current());
}

// Returns a view into the given array, not a copy, so writes through it change the mesh data.
// side1_neg is slot 5 and covers floats 40 to 47.
std::span<float, 8> faceTexcoordSlot(std::span<float> texcoords, ParallelogramSide side) {
    base::invariant(texcoords.size() >= prism_texcoord_count, "faceTexcoordSlot: fewer than 48 texture coordinates");
    return texcoords.subspan(8 * slotOfSide(side)).first<8>();
}

static std::span<float, 2> corner(std::span<float, 8> face, size_t i) { return face.subspan(2 * i).first<2>(); }

void setUnitQuadUv(std::span<float, 2> c0, std::span<float, 2> c1, std::span<float, 2> c2, std::span<float, 2> c3) {
    setQuadUv(c0, c1, c2, c3, 1.0f, 1.0f);
}

void setQuadUv(std::span<float, 2> c0, std::span<float, 2> c1, std::span<float, 2> c2, std::span<float, 2> c3,
               float w, float h) {
    // The corners go round the texture rectangle from (0, 0), so c0 to c1 spans w and c1 to c2
    // spans h. Negative values run the texture backwards.
    c0[0] = 0.0f, c0[1] = 0.0f;
    c1[0] = w, c1[1] = 0.0f;
    c2[0] = w, c2[1] = h;
    c3[0] = 0.0f, c3[1] = h;
}

// Corner 0 gets (0, 0) in whichever slot this is, unlike the default table, where slot 1 starts at
// (1, 0). Unit mode therefore does not restore the coordinates a new mesh has.
void setUnitFaceTexcoords(std::span<float, 8> face) {
    setUnitQuadUv(corner(face, 0), corner(face, 1), corner(face, 2), corner(face, 3));
}

// Here u belongs to the edge from corner 0 to corner 1 and v to the edge from corner 1 to corner
// 2, whatever the turn. The turn only moves the corner that gets (0, 0).
void setFaceTexcoords(std::span<float, 8> face, float u, float v, UvOrientation orientation) {
    uint8_t t = uvQuarterTurns(orientation);
    float w = uvFlipU(orientation) ? -u : u;
    float h = uvFlipV(orientation) ? -v : v;
    // An odd turn puts the u edge on the texture's second axis. With u = 2, v = 3 and one turn,
    // corners 1, 2, 3, 0 get (0,0), (3,0), (3,2), (0,2), so the edge from corner 0 to 1 still
    // spans 2. The flip signs were applied before the swap and travel with their lengths.
    if (t % 2 == 1) std::swap(w, h);
    setQuadUv(corner(face, t % 4), corner(face, (t + 1) % 4), corner(face, (t + 2) % 4), corner(face, (t + 3) % 4), w,
              h);
}

// The three side lengths, which every sized face divides by the scale.
struct SideLengths {
    float l1, l2, l3;
};
static SideLengths sideLengths(Vector3 s1, Vector3 s2, Vector3 s3) {
    return SideLengths{vec3Length(s1), vec3Length(s2), vec3Length(s3)};
}

void setParallelogramTexcoords(TexcoordMode mode, Vector3 s1, Vector3 s2, Vector3 s3, std::span<float> texcoords,
                               Vector2 scale) {
    // Tiled mode leaves before the mode check, which therefore accepts just the other two.
    if (mode == TexcoordMode::tiled) {
        setTiledTexcoords(s1, s2, s3, texcoords, scale);
        return;
    }
    base::invariant(mode == TexcoordMode::unit || mode == TexcoordMode::sized,
                    "setParallelogramTexcoords: not a texture coordinate mode");
    base::invariant(texcoords.size() == prism_texcoord_count, "setParallelogramTexcoords: not 48 texture coordinates");
    SideLengths l = sideLengths(s1, s2, s3);
    // First and second edge length of each slot.
    const std::array<std::pair<float, float>, 6> sizes = {{
        {l.l1, l.l2}, {l.l2, l.l1}, {l.l3, l.l1}, {l.l1, l.l3}, {l.l2, l.l3}, {l.l3, l.l2}}};
    // Unit mode uses neither the lengths nor the scale. In sized mode an edge of length 6 with a
    // scale of 2 spans 3 texture widths; both scale parts must be non-zero.
    for (size_t k = 0; k < 6; ++k) {
        std::span<float, 8> face = texcoords.subspan(8 * k).first<8>();
        if (mode == TexcoordMode::unit) {
            setUnitFaceTexcoords(face);
        } else {
            setFaceTexcoords(face, sizes[k].first / scale.x, sizes[k].second / scale.y, UvOrientation{0});
        }
    }
}

void setTiledTexcoords(Vector3 s1, Vector3 s2, Vector3 s3, std::span<float> texcoords, Vector2 scale) {
    base::invariant(texcoords.size() == prism_texcoord_count, "setTiledTexcoords: not 48 texture coordinates");
    SideLengths l = sideLengths(s1, s2, s3);
    struct TiledFace {
        ParallelogramSide side;
        float u_length, v_length;
        uint8_t quarter_turns;
    };
    // The lengths follow the corner order of each slot, as in sized mode; the turns line the faces
    // up with each other. On the four side1 and side2 faces the second coordinate is 0 at the s3
    // end and grows towards the base, and on both side3 faces the first coordinate grows along s1.
    // Changing a corner order means working out its turn again.
    const TiledFace faces[6] = {
        {ParallelogramSide::side1_pos, l.l2, l.l3, 2}, {ParallelogramSide::side1_neg, l.l3, l.l2, 1},
        {ParallelogramSide::side2_pos, l.l3, l.l1, 1}, {ParallelogramSide::side2_neg, l.l1, l.l3, 2},
        {ParallelogramSide::side3_pos, l.l1, l.l2, 0}, {ParallelogramSide::side3_neg, l.l2, l.l1, 1},
    };
    for (const TiledFace& f : faces)
        setFaceTexcoords(faceTexcoordSlot(texcoords, f.side), f.u_length / scale.x, f.v_length / scale.y,
                         UvOrientation{f.quarter_turns});
}
