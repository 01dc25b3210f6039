// raylib's own OBJ parser, compiled from the sources that the bootstrap keeps,
// run on the text that the model check writes for it: from thousands of small
// files mutated at random from well-formed ones, and from real-world forms. Each
// must parse, give triangles only and name only vertices, texture coordinates
// and normals that exist, which is what raylib's LoadOBJ reads without checking;
// where the loader could have read the file itself, it must get the same model
// from the check's text. Under the sanitizers any read or write outside the
// parser's buffers stops the test.

#include <gtest/gtest.h>

#include <chrono>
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

// The loader's text for a file, as the game writes it; empty when the check refuses the file.
std::string loaderText(const std::string& file, ObjCheck& check) {
    ObjOutput measure;
    check = rewriteObjText(file, measure);
    if (check.fault != ObjFault::none) return "";
    std::string text(measure.size, '\0');
    ObjOutput out{text.data(), text.size()};
    rewriteObjText(file, out);
    return text;
}

// One parse by the loader's parser, released on the way out.
struct Parse {
    tinyobj_attrib_t attrib{};
    tinyobj_shape_t* shapes = nullptr;
    unsigned int shape_count = 0;
    tinyobj_material_t* materials = nullptr;
    unsigned int material_count = 0;
    int ret = TINYOBJ_ERROR_EMPTY;

    explicit Parse(const std::string& text) {
        std::vector<char> buffer(text.begin(), text.end());
        buffer.push_back('\0');
        ret = tinyobj_parse_obj(&attrib, &shapes, &shape_count, &materials, &material_count, buffer.data(),
                                static_cast<unsigned int>(std::strlen(buffer.data())), TINYOBJ_FLAG_TRIANGULATE);
    }
    ~Parse() {
        if (ret != TINYOBJ_SUCCESS) return;
        tinyobj_attrib_free(&attrib);
        tinyobj_shapes_free(shapes, shape_count);
        tinyobj_materials_free(materials, material_count);
    }
    Parse(const Parse&) = delete;
    Parse& operator=(const Parse&) = delete;
};

// Why the parse is not what LoadOBJ can take; empty when it is.
std::string loaderFault(const Parse& p) {
    // raylib leaves its working directory changed and the text unfreed when the parse fails.
    if (p.ret != TINYOBJ_SUCCESS) return "the parse failed";
    const tinyobj_attrib_t& attrib = p.attrib;
    if (attrib.num_faces == 0) return "no faces";
    unsigned int corner = 0;
    for (unsigned int f = 0; f < attrib.num_faces; ++f) {
        if (attrib.face_num_verts[f] != 3) return "a face that is no triangle";
        for (int k = 0; k < attrib.face_num_verts[f]; ++k, ++corner) {
            tinyobj_vertex_index_t vi = attrib.faces[corner];
            // A vertex is always read; a texture coordinate or normal when its index is not negative.
            if (vi.v_idx < 0 || static_cast<unsigned int>(vi.v_idx) >= attrib.num_vertices) return "vertex index";
            if (vi.vt_idx >= 0 && static_cast<unsigned int>(vi.vt_idx) >= attrib.num_texcoords) return "texcoord index";
            if (vi.vn_idx >= 0 && static_cast<unsigned int>(vi.vn_idx) >= attrib.num_normals) return "normal index";
        }
    }
    for (unsigned int i = 0; i < 3 * attrib.num_vertices; ++i)
        if (!std::isfinite(attrib.vertices[i])) return "a coordinate that is not finite";
    if (p.material_count != 0) return "materials";
    return "";
}

// Whether the loader could have read the file itself, and read it right: no
// material library, no byte-order mark, lines that fit its buffer, and faces of
// at most five vertices without a comment after them (which it reads as an index).
bool loaderTakesAsItIs(const std::string& file) {
    if (file.find("mtllib") != std::string::npos || file.starts_with("\xEF\xBB\xBF")) return false;
    std::istringstream lines(file);
    for (std::string line; std::getline(lines, line);) {
        if (line.size() >= obj_max_line_bytes) return false;
        std::istringstream words(line);
        std::string word;
        if (!(words >> word) || word != "f") continue;
        if (line.find('#') != std::string::npos) return false;
        size_t n = 0;
        while (words >> word) ++n;
        if (n > obj_max_face_vertices) return false;
    }
    return true;
}

template <class T>
std::vector<T> arrayOf(const T* data, size_t n) {
    return n == 0 ? std::vector<T>{} : std::vector<T>(data, data + n);
}

// The model the loader makes of the file itself and of the check's text: the same, bit for bit.
void expectSameModel(const Parse& file, const Parse& text) {
    ASSERT_EQ(file.ret, TINYOBJ_SUCCESS);
    const tinyobj_attrib_t& a = file.attrib;
    const tinyobj_attrib_t& b = text.attrib;
    ASSERT_EQ(a.num_vertices, b.num_vertices);
    ASSERT_EQ(a.num_texcoords, b.num_texcoords);
    ASSERT_EQ(a.num_normals, b.num_normals);
    ASSERT_EQ(a.num_faces, b.num_faces);
    ASSERT_EQ(a.num_face_num_verts, b.num_face_num_verts);
    EXPECT_EQ(std::memcmp(a.vertices, b.vertices, 3 * sizeof(float) * a.num_vertices), 0);
    EXPECT_EQ(std::memcmp(a.texcoords, b.texcoords, 2 * sizeof(float) * a.num_texcoords), 0);
    EXPECT_EQ(std::memcmp(a.normals, b.normals, 3 * sizeof(float) * a.num_normals), 0);
    for (unsigned int i = 0; i < a.num_face_num_verts; ++i) {
        EXPECT_EQ(a.faces[i].v_idx, b.faces[i].v_idx);
        EXPECT_EQ(a.faces[i].vt_idx, b.faces[i].vt_idx);
        EXPECT_EQ(a.faces[i].vn_idx, b.faces[i].vn_idx);
    }
    EXPECT_EQ(arrayOf(a.face_num_verts, a.num_faces), arrayOf(b.face_num_verts, b.num_faces));
    // raylib makes a mesh of each shape.
    ASSERT_EQ(file.shape_count, text.shape_count);
    for (unsigned int s = 0; s < file.shape_count; ++s) {
        EXPECT_EQ(file.shapes[s].face_offset, text.shapes[s].face_offset);
        EXPECT_EQ(file.shapes[s].length, text.shapes[s].length);
    }
}

// Pieces of OBJ text and of damage: keywords, index forms, blanks, line ends, numbers, comments.
const char* const pieces[] = {"f ", "v ", "vt ", "vn ", "/", "//", "-", "0", "1", "2", "3", "9", "10", " ", "\t",
                              "\r", "\n", "\r\n", "o ", "g ", "o", "g", "#", "1e9", "1e99", ".", "e", "-1", "-3",
                              "usemtl ", "mtllib ", "s 1", "x", "99999999999", "2147483648", "-2147483648", "+",
                              "4294967297", " 1", " 2", " 3", " -1", " 1/1", " 1//1", " 1/1/1", "e-006", "e+000",
                              "1e-999", "0e500", " # c", "#c", "\xEF\xBB\xBF", " 4 5 6 1 2", "0.000000000000000001"};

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
    // A Blender export's head, exponents of three digits, comments after the numbers, a long face.
    "\xEF\xBB\xBF# Blender 4.4\nmtllib cube.mtl\no Cube\nv 1.0e+000 -8.23903e-006 0.5 # a\nv 1 0 0\nv 0 1 0\n"
    "v 1 1 0\nv 2 1 0\nv 2 2 0\nv 1 2 0\nvn 0 0 1\nvt 0.5 0.5\nusemtl Material\nf 1/1/1 2/1/1 3/1/1 4/1/1 5/1/1 "
    "6/1/1 7/1/1\n",
};

TEST(ObjLoader, TheTextOfEveryFileThatPassesTheCheckIsSafeForTheLoaderAndTheSameModel) {
    uint64_t passed = 0, compared = 0;
    for (uint64_t seed = 1; seed <= 4; ++seed) {
        std::mt19937_64 rng(seed);
        for (int i = 0; i < 50000; ++i) {
            std::string file = mutate(seeds[rng() % (sizeof seeds / sizeof seeds[0])], rng);
            ObjCheck check;
            std::string text = loaderText(file, check);
            if (check.fault != ObjFault::none) continue;
            passed += 1;
            Parse parse(text);
            ASSERT_EQ(loaderFault(parse), "") << "seed " << seed << ", file:\n" << file << "\ntext:\n" << text;
            // The loader's text is one that the check passes unchanged.
            ObjCheck again;
            ASSERT_EQ(loaderText(text, again), text) << file;
            if (!loaderTakesAsItIs(file)) continue;
            compared += 1;
            Parse as_it_is(file);
            SCOPED_TRACE(file);
            expectSameModel(as_it_is, parse);
            if (testing::Test::HasFailure()) return;
        }
    }
    // Enough of the mutations pass, and can be compared, for the run to mean something.
    EXPECT_GT(passed, 10000u);
    EXPECT_GT(compared, 5000u);
}

TEST(ObjLoader, TheGamesTurretPassesAndIsTheSameModel) {
    std::ifstream in(std::string(VORLANE_SOURCE_DIR) + "/assets/turret.obj", std::ios::binary);
    std::stringstream file;
    file << in.rdbuf();
    ObjCheck check;
    std::string text = loaderText(file.str(), check);
    ASSERT_EQ(check.fault, ObjFault::none);
    Parse parse(text);
    EXPECT_EQ(loaderFault(parse), "");
    expectSameModel(Parse(file.str()), parse);
}

// n vertices round a circle, n-gon faces of all four index forms, and comments after them.
std::string ring(uint32_t n) {
    std::string text = "mtllib ring.mtl\nvt 0.5 0.5\nvn 0 0 1\n";
    for (uint32_t i = 0; i < n; ++i) {
        double a = 6.283185307179586 * i / n;
        text += "v " + std::to_string(std::cos(a)) + " " + std::to_string(std::sin(a)) + " 0 # corner\n";
    }
    const char* forms[] = {"", "/1", "//1", "/1/1"};
    for (const char* form : forms) {
        text += "f";
        for (uint32_t i = 1; i <= n; ++i) text += " " + std::to_string(i) + form;
        text += " # the whole ring\n";
    }
    return text;
}

TEST(ObjLoader, LongFacesComeAsTheirWholeFanInOrder) {
    for (uint32_t n : {6u, 7u, 12u, 40u, 200u}) {
        SCOPED_TRACE(n);
        ObjCheck check;
        std::string text = loaderText(ring(n), check);
        ASSERT_EQ(check.fault, ObjFault::none);
        Parse parse(text);
        ASSERT_EQ(loaderFault(parse), "");
        ASSERT_EQ(parse.attrib.num_faces, 4 * (n - 2));
        for (unsigned int face = 0; face < parse.attrib.num_faces; ++face) {
            unsigned int k = face % (n - 2);  // the fan's k-th triangle: 0, k + 1, k + 2
            const tinyobj_vertex_index_t* t = &parse.attrib.faces[3 * face];
            EXPECT_EQ(t[0].v_idx, 0);
            EXPECT_EQ(t[1].v_idx, static_cast<int>(k + 1));
            EXPECT_EQ(t[2].v_idx, static_cast<int>(k + 2));
        }
    }
}

// A number of the forms exporters write, and of those that trouble the loader's
// arithmetic: integer parts of hundreds of digits, long fractions, exponents past
// what a double holds, zeros with large exponents.
std::string randomNumber(std::mt19937_64& rng) {
    const char* signs[] = {"", "", "-", "+"};
    std::string n = signs[rng() % 4];
    auto digits = [&](size_t count, bool lead_nonzero) {
        for (size_t i = 0; i < count; ++i)
            n += static_cast<char>('0' + (i == 0 && lead_nonzero ? 1 + rng() % 9 : rng() % 10));
    };
    switch (rng() % 8) {
        case 0: n += "0"; break;
        case 1: digits(300 + rng() % 40, rng() % 2 == 0); break;
        case 2: {
            // Hundreds of digits brought back to a coordinate by the exponent.
            size_t count = 290 + rng() % 40;
            digits(count, true);
            return n + "e-" + std::to_string(count - 5 - rng() % 20);
        }
        default: digits(1 + rng() % 6, false); break;
    }
    if (rng() % 2 == 0) {
        n += ".";
        digits(rng() % 3 == 0 ? rng() % (obj_max_fraction_digits + 8) : rng() % 8, false);
    }
    if (rng() % 2 == 0) {
        n += rng() % 2 == 0 ? "e" : "E";
        n += signs[rng() % 4];
        n += std::string(rng() % 3, '0');
        n += std::to_string(rng() % 3 == 0 ? rng() % 1100 : rng() % 40);
    }
    return n;
}

// The check from the loader's side: every number it passes, tinyobj's own parser
// reads as written, and every number it calls misread, that parser reads wrong.
TEST(ObjLoader, NumbersThatPassAreReadAsWrittenAndThoseCalledMisreadAreNot) {
    std::mt19937_64 rng(7);
    uint64_t passed = 0, misread = 0;
    for (int i = 0; i < 200000; ++i) {
        const std::string n = randomNumber(rng);
        const ObjFault fault = checkObjText("v " + n + " 0 0\nv 0 0 0\nv 0 0 0\nf 1 2 3\n").fault;
        if (fault != ObjFault::none && fault != ObjFault::misread_number) continue;
        double read = 0.0;
        ASSERT_TRUE(tryParseDouble(n.data(), n.data() + n.size(), &read)) << n;
        const auto loaded = static_cast<float>(read);
        const double written = std::strtod(n.c_str(), nullptr);
        const double off = std::fabs(static_cast<double>(loaded) - written);
        if (fault == ObjFault::none) {
            passed += 1;
            ASSERT_TRUE(std::isfinite(loaded)) << n;
            ASSERT_LE(off, 1e-5 * std::fabs(written) + 1e-36) << n << " read as " << loaded;
        } else {
            misread += 1;
            ASSERT_FALSE(std::isfinite(loaded) && off <= 1e-7 * std::fabs(written) + 1e-38) << n << " read as " << loaded;
        }
    }
    EXPECT_GT(passed, 50000u);
    EXPECT_GT(misread, 1000u);
}

// A scanned model's size: a grid of vertices with a quad in each cell.
std::string grid(uint32_t side) {
    std::string text = "# a grid\n";
    for (uint32_t y = 0; y < side; ++y)
        for (uint32_t x = 0; x < side; ++x) text += "v " + std::to_string(x) + " " + std::to_string(y) + " 0.125\n";
    for (uint32_t y = 0; y + 1 < side; ++y)
        for (uint32_t x = 0; x + 1 < side; ++x) {
            uint32_t i = y * side + x + 1;
            text += "f " + std::to_string(i) + " " + std::to_string(i + 1) + " " + std::to_string(i + side + 1) + " " +
                    std::to_string(i + side) + "\n";
        }
    return text;
}

TEST(ObjLoader, AModelOfOverSixtyFiveThousandLinesIsTakenWhole) {
    const std::string file = grid(200);  // 40,000 vertices and 39,601 quads
    ObjCheck check;
    std::string text = loaderText(file, check);
    ASSERT_EQ(check.fault, ObjFault::none);
    Parse parse(text);
    ASSERT_EQ(loaderFault(parse), "");
    EXPECT_EQ(parse.attrib.num_vertices, 40000u);
    EXPECT_EQ(parse.attrib.num_faces, 2u * 39601u);
}

TEST(ObjLoader, ALineCostsTheLoaderTheBytesTheCheckCounts) {
    EXPECT_EQ(sizeof(Command) + sizeof(LineInfo), obj_loader_bytes_per_line);
}

// The loader's decimal parser, whose cost is quadratic in a fraction's digits, on
// a whole file of the longest fractions the check passes; the time is printed.
TEST(ObjLoader, AFileOfTheLongestFractionsParses) {
    const std::string number = "0." + std::string(obj_max_fraction_digits, '7');
    std::string file;
    while (file.size() + 3 * number.size() + 8 < obj_max_file_bytes - 16)
        file += "v " + number + " " + number + " " + number + "\n";
    file += "f 1 2 3\n";
    ObjCheck check;
    std::string text = loaderText(file, check);
    ASSERT_EQ(check.fault, ObjFault::none);
    auto started = std::chrono::steady_clock::now();
    Parse parse(text);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_EQ(loaderFault(parse), "");
    std::printf("%zu bytes of %zu-digit fractions parsed in %.3f s\n", file.size(), obj_max_fraction_digits, seconds);
}

}  // namespace
