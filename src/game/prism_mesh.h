#pragma once
// The textured stand-in of a parallelogram: a 24-vertex box mesh with one flat
// normal per face, and the ways to lay texture coordinates over its faces.

#include <cstdint>
#include <span>

#include "base/result.h"
#include "level/types.h"
#include "raylib.h"

// How a face's texture coordinates are scaled.
enum class TexcoordMode : uint8_t {
    unit = 0,   // one texture per face
    sized = 1,  // repeats by the face's edge lengths
    tiled = 2,  // sized, with a per-face quarter turn so the texture runs the same way round the solid
};

// A face's texture orientation: bits 0-1 quarter turns, bit 2 flip u, bit 3 flip v.
struct UvOrientation {
    uint8_t bits = 0;
};

inline constexpr uint32_t prism_vertex_count = 24;
inline constexpr uint32_t prism_triangle_count = 12;
// Texture coordinate values of a whole prism mesh: six faces of four (u, v) corners.
inline constexpr size_t prism_texcoord_count = 48;

// Tests only: counts the mesh array allocations and makes the fail_at-th (1-based) fail.
struct MeshAllocCounter {
    uint64_t calls = 0;
    uint64_t fail_at = 0;  // 0: never
};

// n zero-filled f32 from raylib's allocator, which frees them with the mesh.
base::Result<float*> allocMeshFloats(uint32_t n, MeshAllocCounter* counter = nullptr);
// n zero-filled u16 indices from raylib's allocator.
base::Result<unsigned short*> allocMeshIndices(uint32_t n, MeshAllocCounter* counter = nullptr);

// The prism spanned by three left-handed sides from (0, 0, 0), with the default
// texture coordinates; not uploaded.
base::Result<Mesh> genParallelogramMesh(Vector3 s1, Vector3 s2, Vector3 s3, MeshAllocCounter* counter = nullptr);

// Fills the 48 texture coordinates of a prism mesh in the given mode.
void setParallelogramTexcoords(TexcoordMode mode, Vector3 s1, Vector3 s2, Vector3 s3, std::span<float> texcoords,
                               Vector2 scale);
// The tiled mode: sized faces, each turned so the texture wraps round the solid.
void setTiledTexcoords(Vector3 s1, Vector3 s2, Vector3 s3, std::span<float> texcoords, Vector2 scale);
// The eight values of one face of the 48.
std::span<float, 8> faceTexcoordSlot(std::span<float> texcoords, ParallelogramSide side);
// Corners (0, 0), (1, 0), (1, 1), (0, 1).
void setUnitFaceTexcoords(std::span<float, 8> face);
// u along the first edge and v along the second, turned and flipped by orientation.
void setFaceTexcoords(std::span<float, 8> face, float u, float v, UvOrientation orientation);
void setUnitQuadUv(std::span<float, 2> c0, std::span<float, 2> c1, std::span<float, 2> c2, std::span<float, 2> c3);
void setQuadUv(std::span<float, 2> c0, std::span<float, 2> c1, std::span<float, 2> c2, std::span<float, 2> c3,
               float w, float h);

inline uint8_t uvQuarterTurns(UvOrientation o) { return o.bits & 0x3; }
inline bool uvFlipU(UvOrientation o) { return (o.bits & 0x4) != 0; }
inline bool uvFlipV(UvOrientation o) { return (o.bits & 0x8) != 0; }
