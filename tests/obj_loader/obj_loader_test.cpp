// raylib's own OBJ parser, compiled from the sources that the bootstrap keeps,
// run on every text that the model check lets through: thousands of small files
// mutated at random from well-formed ones. Each must parse, give triangles only
// and name only vertices, texture coordinates and normals that exist, which is
// what raylib's LoadOBJ reads without checking. Under the sanitizers any read or
// write outside the parser's buffers stops the test.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "game/obj_check.h"

extern "C" {
#define TINYOBJ_LOADER_C_IMPLEMENTATION
#include "tinyobj_loader_c.h"
}

namespace {

// Why the parse of a text that passed the check is not what LoadOBJ can take; empty when it is.
std::string loaderFault(const std::string& text) {
    tinyobj_attrib_t attrib;
    tinyobj_shape_t* shapes = nullptr;
    unsigned int shape_count = 0;
    tinyobj_material_t* materials = nullptr;
    unsigned int material_count = 0;
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back('\0');
    int ret = tinyobj_parse_obj(&attrib, &shapes, &shape_count, &materials, &material_count, buffer.data(),
                                static_cast<unsigned int>(std::strlen(buffer.data())), TINYOBJ_FLAG_TRIANGULATE);
    // raylib leaves its working directory changed and the text unfreed when the parse fails.
    if (ret != TINYOBJ_SUCCESS) return "the parse failed";
    std::string fault;
    if (attrib.num_faces == 0) fault = "no faces";
    unsigned int corner = 0;
    for (unsigned int f = 0; f < attrib.num_faces && fault.empty(); ++f) {
        if (attrib.face_num_verts[f] != 3) fault = "a face that is no triangle";
        for (int k = 0; k < attrib.face_num_verts[f] && fault.empty(); ++k, ++corner) {
            tinyobj_vertex_index_t vi = attrib.faces[corner];
            // A vertex is always read; a texture coordinate or normal when its index is not negative.
            if (vi.v_idx < 0 || static_cast<unsigned int>(vi.v_idx) >= attrib.num_vertices) fault = "vertex index";
            if (vi.vt_idx >= 0 && static_cast<unsigned int>(vi.vt_idx) >= attrib.num_texcoords) fault = "texcoord index";
            if (vi.vn_idx >= 0 && static_cast<unsigned int>(vi.vn_idx) >= attrib.num_normals) fault = "normal index";
        }
    }
    for (unsigned int i = 0; i < 3 * attrib.num_vertices && fault.empty(); ++i)
        if (!std::isfinite(attrib.vertices[i])) fault = "a coordinate that is not finite";
    if (material_count != 0) fault = "materials";
    tinyobj_attrib_free(&attrib);
    tinyobj_shapes_free(shapes, shape_count);
    tinyobj_materials_free(materials, material_count);
    return fault;
}

// Pieces of OBJ text and of damage: keywords, index forms, blanks, line ends, long numbers.
const char* const pieces[] = {"f ", "v ", "vt ", "vn ", "/", "//", "-", "0", "1", "2", "3", "9", "10", " ", "\t",
                              "\r", "\n", "\r\n", "o ", "g ", "o", "g", "#", "1e9", "1e99", ".", "e", "-1", "-3",
                              "usemtl ", "mtllib ", "s 1", "x", "99999999999", "2147483648", "-2147483648", "+",
                              "4294967297", " 1", " 2", " 3", " -1", " 1/1", " 1//1", " 1/1/1"};

// A well-formed file mutated by one to six random insertions, deletions and replacements.
std::string mutate(std::string text, std::mt19937_64& rng) {
    const size_t piece_count = sizeof pieces / sizeof pieces[0];
    int edits = 1 + static_cast<int>(rng() % 6);
    for (int e = 0; e < edits; ++e) {
        size_t pos = rng() % (text.size() + 1);
        switch (rng() % 3) {
            case 0: text.insert(pos, pieces[rng() % piece_count]); break;
            case 1:
                if (pos < text.size()) text.erase(pos, 1 + rng() % 3);
                break;
            default:
                if (pos < text.size()) text[pos] = pieces[rng() % piece_count][0];
                break;
        }
    }
    return text;
}

const char* const seeds[] = {
    "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvn 0 0 1\nf 1/1/1 2/1/1 3/1/1\n",
    "o a\nv 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\nvt 0 0\nvt 1 1\nvn 0 0 1\ng x\nf 1/1/1 2/2/1 4/1/1 3/2/1\n"
    "g y\nf -4//-1 -3//-1 -2//-1\n",
    "v 0 0 0\r\nv 1 0 0\r\nv 0 1 0\r\nv 1 1 0\r\nv 2 2 0\r\nusemtl m\r\ns off\r\nf 1 2 5 4 3\r\n",
};

TEST(ObjLoader, EveryTextThatPassesTheCheckIsSafeForTheLoader) {
    uint64_t passed = 0;
    for (uint64_t seed = 1; seed <= 4; ++seed) {
        std::mt19937_64 rng(seed);
        for (int i = 0; i < 50000; ++i) {
            std::string text = mutate(seeds[rng() % (sizeof seeds / sizeof seeds[0])], rng);
            if (checkObjText(text).fault != ObjFault::none) continue;
            passed += 1;
            std::string fault = loaderFault(text);
            ASSERT_EQ(fault, "") << "seed " << seed << ", text:\n" << text;
        }
    }
    // Enough of the mutations pass for the run to mean something.
    EXPECT_GT(passed, 10000u);
}

TEST(ObjLoader, TheGamesTurretPassesAndIsSafe) {
    std::ifstream in(std::string(VORLANE_SOURCE_DIR) + "/assets/turret.obj", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    ASSERT_EQ(checkObjText(text.str()).fault, ObjFault::none);
    EXPECT_EQ(loaderFault(text.str()), "");
}

}  // namespace
