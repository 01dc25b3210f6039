/*
 * Checks the prism mesh built from three side vectors, and the functions that write its texture
 * coordinates. The mesh has six face slots of four vertices, so slot k owns vertices 4k to 4k + 3,
 * floats 8k to 8k + 7 of the texture coordinates and indices 6k to 6k + 5; nearly all tests
 * address the arrays this way. The mesh tests build through generate(), whose result frees the
 * arrays, while the texture coordinate tests work on plain vectors of 48 floats and need no mesh.
 */
#include "game/prism_mesh.h"

#include <array>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "level/vec.h"

namespace {

// The example prism: 3.5 along Y, 1.75 along X, 0.875 high; left-handed.
const Vector3 s1{0.0f, 3.5f, 0.0f};
// s1 x s2 is (0, 0, -6.125), and its dot product with s3 is -5.359375; the negative sign is what
// makes the sides left-handed.
const Vector3 s2{1.75f, 0.0f, 0.0f};
// The lengths are exact in binary and divide by 1.75 to 2, 1 and 0.5, so the texture coordinate
// tests can compare with plain equality.
const Vector3 s3{0.0f, 0.0f, 0.875f};

// Owns a generated mesh's arrays for the length of a test.
struct MeshArrays {
    // The struct holds only pointers, so a copy of this owner would free the same arrays twice.
    // generate() returns it as a temporary, which is built directly in the caller's variable.
    Mesh mesh;
    // The mesh was never uploaded, so there are only these four arrays to free and no GPU buffers.
    ~MeshArrays() {
        MemFree(mesh.vertices);
        MemFree(mesh.texcoords);
        MemFree(mesh.normals);
        MemFree(mesh.indices);
    }
};

MeshArrays generate(Vector3 a, Vector3 b, Vector3 c) {
    auto mesh = genParallelogramMesh(a, b, c);
    EXPECT_TRUE(mesh.has_value());
    return MeshArrays{*mesh};
}

Vector3 vertex(const Mesh& m, int i) { return {m.vertices[3 * i], m.vertices[3 * i + 1], m.vertices[3 * i + 2]}; }
Vector3 normal(const Mesh& m, int i) { return {m.normals[3 * i], m.normals[3 * i + 1], m.normals[3 * i + 2]}; }

// Bitwise equality, so that 0 and -0 differ.
void expectSameBits(Vector3 got, Vector3 want, const char* what) {
    EXPECT_EQ(got.x, want.x) << what;
    EXPECT_EQ(got.y, want.y) << what;
    EXPECT_EQ(got.z, want.z) << what;
    // 0 and -0 compare equal, so the three checks above accept either zero; only the sign bit
    // tells them apart.
    EXPECT_EQ(std::signbit(got.x), std::signbit(want.x)) << what << " x sign";
    EXPECT_EQ(std::signbit(got.y), std::signbit(want.y)) << what << " y sign";
    EXPECT_EQ(std::signbit(got.z), std::signbit(want.z)) << what << " z sign";
}

using Face = std::array<float, 8>;
// Copies out one slot's four corners as u, v pairs; slot 5 is floats 40 to 47, the last of the 48.
Face face(std::span<const float> texcoords, int slot) {
    Face f;
    for (int i = 0; i < 8; ++i) f[i] = texcoords[8 * slot + i];
    return f;
}

// A corner of the prism is shared by three faces with different normals, so it is stored once per
// face: 6 x 4 = 24 vertices instead of 8, and 6 x 2 = 12 triangles.
TEST(PrismMesh, HasTheShapeOfItsArrays) {
    MeshArrays m = generate(s1, s2, s3);
    EXPECT_EQ(m.mesh.vertexCount, 24);
    EXPECT_EQ(m.mesh.triangleCount, 12);
    EXPECT_NE(m.mesh.vertices, nullptr);
    EXPECT_NE(m.mesh.texcoords, nullptr);
    EXPECT_NE(m.mesh.normals, nullptr);
    EXPECT_NE(m.mesh.indices, nullptr);
    EXPECT_EQ(m.mesh.texcoords2, nullptr);
    EXPECT_EQ(m.mesh.tangents, nullptr);
    EXPECT_EQ(m.mesh.colors, nullptr);
    EXPECT_EQ(m.mesh.vaoId, 0u);
    EXPECT_EQ(m.mesh.vboId, nullptr);
}

TEST(PrismMesh, LaysOutCornersAndSignedNormalsPerSlot) {
    MeshArrays m = generate(s1, s2, s3);
    struct Slot {
        std::array<Vector3, 4> corners;
        Vector3 normal;
    };
    // The slots run side3_pos, side3_neg, side2_pos, side2_neg, side1_pos, side1_neg. A negative
    // face takes its cross product as it is, s1 x s2 giving (0, 0, -1), and the positive face
    // opposite negates it to (-0, -0, 1). That is where the negative zeros come from.
    const Slot slots[6] = {
        {{{{0, 0, 0.875f}, {0, 3.5f, 0.875f}, {1.75f, 3.5f, 0.875f}, {1.75f, 0, 0.875f}}}, {-0.0f, -0.0f, 1}},
        {{{{0, 0, 0}, {1.75f, 0, 0}, {1.75f, 3.5f, 0}, {0, 3.5f, 0}}}, {0, 0, -1}},
        {{{{1.75f, 0, 0}, {1.75f, 0, 0.875f}, {1.75f, 3.5f, 0.875f}, {1.75f, 3.5f, 0}}}, {1, -0.0f, -0.0f}},
        {{{{0, 0, 0}, {0, 3.5f, 0}, {0, 3.5f, 0.875f}, {0, 0, 0.875f}}}, {-1, 0, 0}},
        {{{{0, 3.5f, 0}, {1.75f, 3.5f, 0}, {1.75f, 3.5f, 0.875f}, {0, 3.5f, 0.875f}}}, {-0.0f, 1, -0.0f}},
        {{{{0, 0, 0}, {0, 0, 0.875f}, {1.75f, 0, 0.875f}, {1.75f, 0, 0}}}, {0, -1, 0}},
    };
    for (int k = 0; k < 6; ++k) {
        for (int c = 0; c < 4; ++c) {
            Vector3 got = vertex(m.mesh, 4 * k + c);
            Vector3 want = slots[k].corners[c];
            EXPECT_TRUE(vec3Eql(got, want)) << "slot " << k << " corner " << c;
            expectSameBits(normal(m.mesh, 4 * k + c), slots[k].normal, "normal");
        }
    }
}

TEST(PrismMesh, TrianglesWindCounterClockwiseFromOutsideAlongTheNormal) {
    // A slanted prism too: every triangle's geometric normal points the way of its face normal.
    const Vector3 cases[][3] = {{s1, s2, s3},
                                {{2.5878043f, 7.964446f, 3.14186f}, {0, 0, -0.2616967f}, {2.139882f, -0.69529176f, 0}}};
    for (const auto& sides : cases) {
        MeshArrays m = generate(sides[0], sides[1], sides[2]);
        // The prism starts at the origin, so half the sum of its sides is its centre, and a
        // triangle's midpoint minus that centre points outward.
        Vector3 centre = vec3Scale(vec3Add(vec3Add(sides[0], sides[1]), sides[2]), 0.5f);
        for (int t = 0; t < 12; ++t) {
            Vector3 a = vertex(m.mesh, m.mesh.indices[3 * t]);
            Vector3 b = vertex(m.mesh, m.mesh.indices[3 * t + 1]);
            Vector3 c = vertex(m.mesh, m.mesh.indices[3 * t + 2]);
            Vector3 geometric = vec3Cross(vec3Sub(b, a), vec3Sub(c, a));
            Vector3 outward = vec3Sub(vec3Scale(vec3Add(vec3Add(a, b), c), 1.0f / 3.0f), centre);
            // This judges the winding without the stored normals. In slot 0 the first triangle
            // takes corners 0, 2, 1, whose cross product has z 6.125 and points up, as the top
            // face needs.
            EXPECT_GT(Vector3DotProduct(geometric, outward), 0.0f) << "triangle " << t;
            EXPECT_GT(Vector3DotProduct(geometric, normal(m.mesh, m.mesh.indices[3 * t])), 0.0f) << "triangle " << t;
        }
    }
}

// The corners of a slot run clockwise seen from outside, so each face joins them as 0, 2, 1 and 0,
// 3, 2 to wind the other way.
TEST(PrismMesh, IndexPatternRepeatsPerFace) {
    MeshArrays m = generate(s1, s2, s3);
    for (int k = 0; k < 6; ++k) {
        const unsigned short want[6] = {static_cast<unsigned short>(4 * k), static_cast<unsigned short>(4 * k + 2),
                                        static_cast<unsigned short>(4 * k + 1), static_cast<unsigned short>(4 * k),
                                        static_cast<unsigned short>(4 * k + 3), static_cast<unsigned short>(4 * k + 2)};
        for (int i = 0; i < 6; ++i) EXPECT_EQ(m.mesh.indices[6 * k + i], want[i]) << "face " << k;
    }
    EXPECT_EQ(m.mesh.indices[35], 22);
}

// A new mesh already has texture coordinates, and they are not those of the unit mode: slot 1
// starts at (1, 0) here and at (0, 0) there.
TEST(PrismMesh, StartsWithTheDefaultTexcoordTable) {
    MeshArrays m = generate(s1, s2, s3);
    const Face want[6] = {{0, 0, 1, 0, 1, 1, 0, 1}, {1, 0, 1, 1, 0, 1, 0, 0}, {0, 1, 0, 0, 1, 0, 1, 1},
                          {1, 1, 0, 1, 0, 0, 1, 0}, {1, 0, 1, 1, 0, 1, 0, 0}, {0, 0, 1, 0, 1, 1, 0, 1}};
    std::span<const float> tc(m.mesh.texcoords, 48);
    for (int k = 0; k < 6; ++k) EXPECT_EQ(face(tc, k), want[k]) << "slot " << k;
}

// A zero cross product has no direction, and the normal must then be zero; dividing by its length
// would give NaN, which fails these comparisons.
TEST(PrismMesh, ZeroSideGivesZeroNormalsOnItsFourFaces) {
    MeshArrays m = generate(s1, Vector3{0, 0, 0}, s3);
    // Faces whose cross product takes s2: side3 (N12) and side1 (N23) pairs.
    for (int k : {0, 1, 4, 5}) {
        Vector3 n = normal(m.mesh, 4 * k);
        EXPECT_EQ(n.x, 0.0f);
        EXPECT_EQ(n.y, 0.0f);
        EXPECT_EQ(n.z, 0.0f);
    }
    // The negated slots (side3_pos, side1_pos) carry negative zeros.
    EXPECT_TRUE(std::signbit(normal(m.mesh, 0).x));
    // Vertex 16 opens slot 4, side1_pos, and vertex 20 opens slot 5, its opposite.
    EXPECT_TRUE(std::signbit(normal(m.mesh, 16).z));
    EXPECT_FALSE(std::signbit(normal(m.mesh, 4).x));
    EXPECT_FALSE(std::signbit(normal(m.mesh, 20).z));
    // side2_pos keeps its normal: -(s3 x s1) normalised.
    expectSameBits(normal(m.mesh, 8), Vector3{1.0f, -0.0f, -0.0f}, "side2_pos");
}

// The mesh needs four arrays, so each of the four requests is made to fail in turn. A call count
// equal to fail_at shows that nothing more was requested after the failure.
TEST(PrismMesh, FailedAllocationReturnsOutOfMemoryAndStopsAllocating) {
    for (uint64_t fail_at = 1; fail_at <= 4; ++fail_at) {
        MeshAllocCounter counter{.calls = 0, .fail_at = fail_at};
        auto mesh = genParallelogramMesh(s1, s2, s3, &counter);
        ASSERT_FALSE(mesh.has_value()) << fail_at;
        EXPECT_EQ(mesh.error().code, base::ErrorCode::OutOfMemory);
        EXPECT_EQ(counter.calls, fail_at);
    }
    // A fifth request never comes, so this build succeeds after exactly four.
    MeshAllocCounter counter{.calls = 0, .fail_at = 5};
    MeshArrays m{*genParallelogramMesh(s1, s2, s3, &counter)};
    EXPECT_EQ(counter.calls, 4u);
}

void expectFaces(const std::vector<float>& tc, const Face (&want)[6]) {
    for (int k = 0; k < 6; ++k) EXPECT_EQ(face(tc, k), want[k]) << "slot " << k;
}

std::vector<float> texcoordsFor(TexcoordMode mode, Vector2 scale) {
    // No expected table contains -7, so a float the mode failed to write shows up as a mismatch.
    std::vector<float> tc(48, -7.0f);
    setParallelogramTexcoords(mode, s1, s2, s3, tc, scale);
    return tc;
}

TEST(PrismTexcoords, TiledTurnsEachFace) {
    std::vector<float> tc = texcoordsFor(TexcoordMode::tiled, Vector2{1.75f, 1.75f});
    const Face want[6] = {
        {0, 0, 2, 0, 2, 1, 0, 1},       {0, 1, 0, 0, 2, 0, 2, 1},       {0, 0.5f, 0, 0, 2, 0, 2, 0.5f},
        {2, 0.5f, 0, 0.5f, 0, 0, 2, 0}, {1, 0.5f, 0, 0.5f, 0, 0, 1, 0}, {0, 0.5f, 0, 0, 1, 0, 1, 0.5f},
    };
    expectFaces(tc, want);
}

// u follows the edge from corner 0 to 1 and v the edge from 1 to 2. Slot 1 starts along s2 and
// then s1, giving 1 by 2 where slot 0 gives 2 by 1.
TEST(PrismTexcoords, SizedStartsEveryFaceAtCornerZero) {
    std::vector<float> tc = texcoordsFor(TexcoordMode::sized, Vector2{1.75f, 1.75f});
    const Face want[6] = {
        {0, 0, 2, 0, 2, 1, 0, 1},       {0, 0, 1, 0, 1, 2, 0, 2}, {0, 0, 0.5f, 0, 0.5f, 2, 0, 2},
        {0, 0, 2, 0, 2, 0.5f, 0, 0.5f}, {0, 0, 1, 0, 1, 0.5f, 0, 0.5f}, {0, 0, 0.5f, 0, 0.5f, 1, 0, 1},
    };
    expectFaces(tc, want);
    // The scale's components divide u and v separately.
    std::vector<float> wide = texcoordsFor(TexcoordMode::sized, Vector2{0.5f, 2.0f});
    // 3.5 / 0.5 = 7 in u and 1.75 / 2 = 0.875 in v.
    EXPECT_EQ(face(wide, 0), (Face{0, 0, 7, 0, 7, 0.875f, 0, 0.875f}));
}

TEST(PrismTexcoords, UnitIgnoresSidesAndScale) {
    std::vector<float> tc = texcoordsFor(TexcoordMode::unit, Vector2{3.0f, 0.1f});
    for (int k = 0; k < 6; ++k) EXPECT_EQ(face(tc, k), (Face{0, 0, 1, 0, 1, 1, 0, 1})) << "slot " << k;
}

TEST(PrismTexcoords, FaceSlotsFollowTheSideTable) {
    std::vector<float> tc(48);
    // Each float holds its own index, so the first float of a returned slot tells where it begins:
    // 32 for side1_pos, slot 4.
    for (size_t i = 0; i < tc.size(); ++i) tc[i] = static_cast<float>(i);
    const std::pair<ParallelogramSide, int> table[] = {
        {ParallelogramSide::side1_pos, 4}, {ParallelogramSide::side1_neg, 5}, {ParallelogramSide::side2_pos, 2},
        {ParallelogramSide::side2_neg, 3}, {ParallelogramSide::side3_pos, 0}, {ParallelogramSide::side3_neg, 1}};
    for (auto [side, slot] : table) EXPECT_EQ(faceTexcoordSlot(tc, side)[0], static_cast<float>(8 * slot));
}

// n quarter turns put (0, 0) at corner n, and an odd number swaps the extents, 2 by 1 becoming 1
// by 2. A flip stays with its edge, not with the final axis: 0x4 negates u, but with a turn added,
// 0x5 negates v.
TEST(PrismTexcoords, FaceCornerRuleWithFlipsAndTurns) {
    struct Case {
        uint8_t orientation;
        Face want;
    } cases[] = {
        {0x0, {0, 0, 2, 0, 2, 1, 0, 1}},
        {0x4, {0, 0, -2, 0, -2, 1, 0, 1}},
        {0x8, {0, 0, 2, 0, 2, -1, 0, -1}},
        {0xC, {0, 0, -2, 0, -2, -1, 0, -1}},
        {0x5, {0, -2, 0, 0, 1, 0, 1, -2}},
        {0x1, {0, 2, 0, 0, 1, 0, 1, 2}},
        {0x2, {2, 1, 0, 1, 0, 0, 2, 0}},
        {0x3, {1, 0, 1, 2, 0, 2, 0, 0}},
    };
    for (const Case& c : cases) {
        Face f{};
        setFaceTexcoords(f, 2.0f, 1.0f, UvOrientation{c.orientation});
        EXPECT_EQ(f, c.want) << "orientation " << int(c.orientation);
    }
}

TEST(PrismTexcoords, OrientationBits) {
    // 0xD is binary 1101: the low two bits give 1 turn, 0x4 flips u and 0x8 flips v.
    UvOrientation o{0xD};
    EXPECT_EQ(uvQuarterTurns(o), 1);
    EXPECT_TRUE(uvFlipU(o));
    EXPECT_TRUE(uvFlipV(o));
    EXPECT_FALSE(uvFlipU(UvOrientation{0x3}));
}

TEST(PrismTexcoordsDeath, BrokenInputsStop) {
    // 40 floats hold slots 0 to 4 in full, so side1_neg, slot 5, would begin just past the end.
    std::vector<float> short_array(40);
    EXPECT_DEATH(faceTexcoordSlot(short_array, ParallelogramSide::side1_neg), "48");
    std::vector<float> full(48);
    EXPECT_DEATH(setParallelogramTexcoords(static_cast<TexcoordMode>(3), s1, s2, s3, full, Vector2{1, 1}), "mode");
    EXPECT_DEATH(setTiledTexcoords(s1, s2, s3, short_array, Vector2{1, 1}), "48");
    std::vector<float> tc(48);
    // The array has its full size here, so only the side can be the cause.
    EXPECT_DEATH(faceTexcoordSlot(tc, static_cast<ParallelogramSide>(3)), "names no face");
}

}  // namespace
