// The check of a model file before raylib's OBJ loader sees it, and the text the
// loader reads in its place: what passes and what the loader then gets, what is
// refused with which line, and the limits at their edges.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/fixed_text.h"
#include "game/obj_check.h"

namespace {

// The loader's text as the game makes it: measured, then written into storage of that size.
struct Rewritten {
    ObjCheck check;
    std::string text;
};

Rewritten rewrite(const std::string& file) {
    ObjOutput measure;
    Rewritten r{rewriteObjText(file, measure), {}};
    if (r.check.fault != ObjFault::none) return r;
    r.text.assign(measure.size, '\0');
    ObjOutput out{r.text.data(), r.text.size()};
    ObjCheck again = rewriteObjText(file, out);
    EXPECT_EQ(again.fault, ObjFault::none);
    EXPECT_EQ(out.size, measure.size);
    EXPECT_EQ(out.lines, measure.lines);
    return r;
}

// Joins n copies of s, or gives an empty string for n = 0, so that a row can reach a limit such as
// obj_max_groups without spelling out its lines.
std::string repeat(const std::string& s, size_t n) {
    std::string out;
    for (size_t i = 0; i < n; ++i) out += s;
    return out;
}

// A triangle with a texture coordinate and a normal, the smallest file that passes.
const std::string triangle =
    "v 0 0 0\n"
    "v 1 0 0\n"
    "v 0 1 0\n"
    "vt 0 0\n"
    "vn 0 0 1\n"
    "f 1/1/1 2/1/1 3/1/1\n";
const std::string v3 = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";

// n vertices and the face "f 1 2 ... n".
std::string polygon(uint32_t n) {
    std::string text;
    for (uint32_t i = 0; i < n; ++i) text += "v " + std::to_string(i) + " 0 0\n";
    text += "f";
    for (uint32_t i = 1; i <= n; ++i) text += " " + std::to_string(i);
    return text + "\n";
}

struct Passing {
    const char* name;
    std::string file;
    std::string loader_text;  // what raylib's loader reads
};

// Real-world forms and what the loader gets of them.
std::vector<Passing> passing() {
    return {
        {"Triangle", triangle, triangle},
        {"WindowsLineEndsAndNoLastLineFeed", "v 0 0 0\r\nv 1 0 0\r\nv 0 1 0\r\n\r\nf 1 2 3", v3 + "f 1 2 3\n"},
        {"TabsBlanksAndComments", "# a comment\n  \t\nv\t0 0 0\n v 1 0 0 \nv 0 1 0 \n\tf 1 2 3\n", v3 + "f 1 2 3\n"},
        // The game gives the model its own texture; without a library no material is used.
        {"MaterialLibrary", "mtllib turret.mtl\nusemtl steel\n" + triangle, triangle},
        {"ByteOrderMark", "\xEF\xBB\xBF" + triangle, triangle},
        {"ByteOrderMarkBeforeAComment", "\xEF\xBB\xBF# Blender\n" + v3 + "f 1 2 3\n", v3 + "f 1 2 3\n"},
        // Statements the loader ignores, and an object or group keyword standing alone.
        {"IgnoredStatements", "g\no\ns off\nl 1 2\nvp 0.5\ncstype bspline\n" + triangle, triangle},
        {"GroupNames", "o  turret base \ng sides and top\n" + triangle, "o turret base\ng sides and top\n" + triangle},
        {"TrailingComments",
         "v -0.5 -0.5 0.5 # corner a\nv 1 0 0\nv 0 1 0\nvt 0.5 # u only\nvn 0 0 1 # up\nf 1/1/1 2/1/1 3/1/1 # one\n",
         "v -0.5 -0.5 0.5\nv 1 0 0\nv 0 1 0\nvt 0.5\nvn 0 0 1\nf 1/1/1 2/1/1 3/1/1\n"},
        // The loader reads x y z of a vertex and u v of a texture coordinate, nothing after.
        {"WordsAfterTheNumbers", "v 1 2 3 1.0 0.5 0.5 0.5\nv 0 0 0 w\nv 0 1 0\nvt 0.1 0.2 0.3\nvn 0 0 1 0\nf 1 2 3\n",
         "v 1 2 3\nv 0 0 0\nv 0 1 0\nvt 0.1 0.2\nvn 0 0 1\nf 1 2 3\n"},
        {"NumberForms", "v +1. -0.5E-3 2e5\nv 1.25e+1 0 0\nv 5.e1 0 1\nf 1 2 3\n",
         "v +1. -0.5E-3 2e5\nv 1.25e+1 0 0\nv 5.e1 0 1\nf 1 2 3\n"},
        // Older exporters write three exponent digits.
        {"ThreeDigitExponents", "v 8.23903e-006 1.0e+000 -2.5E+002\nv 1e-308 0e308 1e+029\nv 0 1 0\nf 1 2 3\n",
         "v 8.23903e-006 1.0e+000 -2.5E+002\nv 1e-308 0e308 1e+029\nv 0 1 0\nf 1 2 3\n"},
        // Digits before the point cost the loader nothing; only the value limits them.
        {"LongIntegerPart", "v " + std::string(300, '0') + "1 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n",
         "v " + std::string(300, '0') + "1 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n"},
        {"MostFractionDigits", "v 0." + std::string(obj_max_fraction_digits, '3') + " 0 0\n" + v3 + "f 1 2 3\n",
         "v 0." + std::string(obj_max_fraction_digits, '3') + " 0 0\n" + v3 + "f 1 2 3\n"},
        {"CoordinateAtTheLimit", "v 1e30 -1e30 0.000001e36\nv 1 0 0\nv 0 1 0\nf 1 2 3\n",
         "v 1e30 -1e30 0.000001e36\nv 1 0 0\nv 0 1 0\nf 1 2 3\n"},
        // Indices as plain numbers; counting back from the last one defined, down to the first.
        {"IndexForms", triangle + "f -3/-1/-1 -2/-1 -1//1\nf 003/1 2/1 0001/1\n",
         triangle + "f -3/-1/-1 -2/-1 -1//1\nf 3/1 2/1 1/1\n"},
        {"QuadAndPentagon", triangle + "v 1 1 0\nv 2 2 0\nf 1 2 4 3\nf 1//1 2//1 5//1 4//1 3//1\n",
         triangle + "v 1 1 0\nv 2 2 0\nf 1 2 4 3\nf 1//1 2//1 5//1 4//1 3//1\n"},
        // Longer faces as fans of faces of at most five vertices from the first one.
        {"Hexagon", polygon(6), polygon(6).substr(0, polygon(6).rfind('f')) + "f 1 2 3 4 5\nf 1 5 6\n"},
        {"Octagon", polygon(8), polygon(8).substr(0, polygon(8).rfind('f')) + "f 1 2 3 4 5\nf 1 5 6 7 8\n"},
        {"Nonagon", polygon(9), polygon(9).substr(0, polygon(9).rfind('f')) + "f 1 2 3 4 5\nf 1 5 6 7 8\nf 1 8 9\n"},
        {"HexagonOfFullVertices", triangle + "v 1 1 0\nv 2 2 0\nv 3 3 0\nf 1/1/1 2/1/1 3/1/1 4/1/1 -2/1/1 -1/1/1\n",
         triangle + "v 1 1 0\nv 2 2 0\nv 3 3 0\nf 1/1/1 2/1/1 3/1/1 4/1/1 -2/1/1\nf 1/1/1 -2/1/1 -1/1/1\n"},
        {"BytesAboveAscii", "# \xc3\xa9t\xc3\xa9\no \xe2\x9c\x93\n" + triangle, "o \xe2\x9c\x93\n" + triangle},
        // Comments and lines the loader never sees have no length limit.
        {"LongComment", "#" + std::string(2 * obj_max_line_bytes, 'x') + "\n" + triangle, triangle},
        {"LongestStatement", "g " + std::string(obj_max_line_bytes - 2, 'x') + "\n" + triangle,
         "g " + std::string(obj_max_line_bytes - 2, 'x') + "\n" + triangle},
        {"MostGroups", triangle + repeat("g part\n", obj_max_groups), triangle + repeat("g part\n", obj_max_groups)},
    };
}

TEST(ObjCheck, RealWorldFormsPassAndTheLoaderGetsWhatItCanTake) {
    for (const Passing& c : passing()) {
        SCOPED_TRACE(c.name);
        Rewritten r = rewrite(c.file);
        ASSERT_EQ(r.check.fault, ObjFault::none) << r.check.line;
        EXPECT_EQ(r.text, c.loader_text);
        // The loader's text passes the check itself and is its own rewrite.
        EXPECT_EQ(rewrite(r.text).text, r.text);
    }
}

// The triangles the loader makes of a text whose faces have at most five vertices:
// each face fanned from its first vertex, as vertex numbers counted from 1.
std::vector<std::array<std::string, 3>> loaderTriangles(const std::string& text) {
    std::vector<std::array<std::string, 3>> triangles;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        std::string line = text.substr(start, end - start);
        start = end + 1;
        if (line.rfind("f ", 0) != 0) continue;
        std::vector<std::string> words;
        for (size_t at = 2; at < line.size();) {
            size_t next = line.find(' ', at);
            if (next == std::string::npos) next = line.size();
            words.push_back(line.substr(at, next - at));
            at = next + 1;
        }
        EXPECT_GE(words.size(), obj_min_face_vertices) << line;
        EXPECT_LE(words.size(), obj_max_face_vertices) << line;
        for (size_t k = 2; k < words.size(); ++k) triangles.push_back({words[0], words[k - 1], words[k]});
    }
    return triangles;
}

TEST(ObjCheck, LongFacesMakeTheSameTrianglesInTheSameOrderAndWinding) {
    for (uint32_t n : {3u, 4u, 5u, 6u, 7u, 8u, 9u, 10u, 11u, 17u, 39u, 40u, 41u, 1000u}) {
        SCOPED_TRACE(n);
        Rewritten r = rewrite(polygon(n));
        ASSERT_EQ(r.check.fault, ObjFault::none);
        std::vector<std::array<std::string, 3>> expected;
        for (uint32_t k = 2; k < n; ++k) expected.push_back({"1", std::to_string(k), std::to_string(k + 1)});
        EXPECT_EQ(loaderTriangles(r.text), expected);
    }
}

TEST(ObjCheck, LinesAreLimitedByTheLoadersLineRecordsNotByTheFile) {
    // The loader counts one line more than its text ends.
    const size_t most = obj_max_loader_lines - 1;
    EXPECT_EQ(most, 182360u);
    const std::string base = v3 + repeat("f 1 2 3\n", most - 5);
    EXPECT_EQ(checkObjText(base + "f 1 2 3\nf 1 2 3\n").fault, ObjFault::none);
    EXPECT_EQ(checkObjText(base + "f 1 2 3\nf 1 2 3\nf 1 2 3\n").fault, ObjFault::too_many_lines);
    // A long face counts as the faces it is cut into.
    EXPECT_EQ(checkObjText(base + "f 1 2 3 1 2 3\n").fault, ObjFault::none);
    EXPECT_EQ(checkObjText(base + "f 1 2 3\nf 1 2 3 1 2 3\n").fault, ObjFault::too_many_lines);
    // Over 65,536 lines as a scanned model has them, and comments and blank lines that cost nothing.
    EXPECT_EQ(checkObjText(v3 + repeat("f 1 2 3\n# a\n\n", 70000)).fault, ObjFault::none);
}

struct Refused {
    const char* name;
    std::string file;
    ObjFault fault;
    uint32_t line = 0;
    std::string index = "";
    uint32_t count = 0;
};

std::vector<Refused> refused() {
    return {
        {"Empty", "", ObjFault::no_faces},
        {"NoFaces", v3, ObjFault::no_faces},
        {"OnlyAByteOrderMark", "\xEF\xBB\xBF", ObjFault::no_faces},
        {"TooLarge", triangle + std::string(obj_max_file_bytes, '\n'), ObjFault::file_too_large},
        {"StatementTooLong", triangle + "g " + std::string(obj_max_line_bytes - 1, 'x') + "\n", ObjFault::line_too_long,
         7},
        {"VertexTooLong", "v 1 2 " + std::string(obj_max_line_bytes, '0') + "\n", ObjFault::line_too_long, 1},
        {"NulFirst", std::string(1, '\0') + triangle, ObjFault::nul_byte, 1},
        {"AllZeros", std::string(64, '\0'), ObjFault::nul_byte, 1},
        {"NulInALine", std::string("v 0 0 0\nv 1 0\0 0\n", 17), ObjFault::nul_byte, 2},
        {"NulInAComment", std::string("# a\0b\n", 6) + triangle, ObjFault::nul_byte, 1},
        {"ControlByte", "v 0 0 0\x01\n", ObjFault::control_byte, 1},
        {"Delete", triangle + "# \x7f\n", ObjFault::control_byte, 7},
        {"LoneCarriageReturn", "v 0 0 0\rv 1 0 0\n", ObjFault::lone_carriage_return, 1},
        {"CarriageReturnLast", triangle + "\r", ObjFault::lone_carriage_return, 7},
        // The loader reads ".5" as 0, and cannot read hex, commas or names.
        {"NoIntegerPart", "v .5 0 0\n", ObjFault::bad_number, 1},
        {"SignedNoIntegerPart", "v 0 -.5 0\n", ObjFault::bad_number, 1},
        {"EmptyExponent", "v 1e 0 0\n", ObjFault::bad_number, 1},
        {"SignOnly", "v 0 0 -\n", ObjFault::bad_number, 1},
        {"NotANumber", "v nan 0 0\n", ObjFault::bad_number, 1},
        {"Hex", "v 0x1 0 0\n", ObjFault::bad_number, 1},
        {"Comma", "v 1,5 0 0\n", ObjFault::bad_number, 1},
        {"TexcoordOfAWord", "vt 0.5 top\n", ObjFault::bad_number, 1},
        // The loader reads "1#c" as 1 and goes on to the next word: no comment to it.
        {"CommentGluedToANumber", "vt 1#c 1\n", ObjFault::bad_number, 1},
        {"CommentGluedToAnIndex", triangle + "f 1 2 3#c\n", ObjFault::bad_index, 7},
        {"TooManyFractionDigits", "v 0." + std::string(obj_max_fraction_digits + 1, '3') + " 0 0\n",
         ObjFault::fraction_too_long, 1},
        {"ExponentBeyondADoubles", "v 1e-309 0 0\n", ObjFault::exponent_too_large, 1},
        // Zero times 5 to the 500th, which the loader makes infinite, is not a number to it.
        {"ZeroWithAHugeExponent", "v 0e500 0 0\n", ObjFault::exponent_too_large, 1},
        {"ExponentPastAnInt", "v 0 0 1e99999999999\n", ObjFault::exponent_too_large, 1},
        {"BeyondTheLimit", "v 1.1e30 0 0\n", ObjFault::coordinate_too_large, 1},
        {"BeyondADouble", "v 9e308 0 0\n", ObjFault::coordinate_too_large, 1},
        {"LongIntegerBeyondTheLimit", "v 1" + std::string(31, '0') + " 0 0\n", ObjFault::coordinate_too_large, 1},
        // 10^320 overflows the loader's mantissa before the exponent brings it back to 10^20.
        {"MantissaOverflow", "v 1" + std::string(320, '0') + "e-300 0 0\n", ObjFault::misread_number, 1},
        {"TwoCoordinates", "v 1 2\n", ObjFault::coordinate_count, 1},
        {"CommentInsteadOfACoordinate", "v 1 2 # z\n", ObjFault::coordinate_count, 1},
        {"BareVertex", "v\n", ObjFault::coordinate_count, 1},
        {"BareTexcoord", "vt\n", ObjFault::coordinate_count, 1},
        {"FaceOfTwo", triangle + "f 1 2\n", ObjFault::face_too_small, 7},
        {"FaceOfTwoAndAComment", triangle + "f 1 2 # 3\n", ObjFault::face_too_small, 7},
        {"BareFace", triangle + "f\n", ObjFault::face_too_small, 7},
        {"EmptyTexcoordPart", triangle + "f 1/ 2 3\n", ObjFault::bad_index, 7},
        {"EmptyVertexPart", triangle + "f /1 2 3\n", ObjFault::bad_index, 7},
        {"FourParts", triangle + "f 1/1/1/1 2 3\n", ObjFault::bad_index, 7},
        {"PlusSign", triangle + "f +1 2 3\n", ObjFault::bad_index, 7},
        {"FractionalIndex", triangle + "f 1.0 2 3\n", ObjFault::bad_index, 7},
        {"Letters", triangle + "f a 2 3\n", ObjFault::bad_index, 7},
        {"OnePastTheEnd", v3 + "f 1 2 4\n", ObjFault::vertex_index, 4, "4", 3},
        {"Zero", v3 + "f 0 1 2\n", ObjFault::vertex_index, 4, "0", 3},
        {"BackPastTheFirst", v3 + "f -4 1 2\n", ObjFault::vertex_index, 4, "-4", 3},
        {"Huge", v3 + "f 1 2 99999999999\n", ObjFault::vertex_index, 4, "99999999999", 3},
        {"TwentyDigits", v3 + "f 1 2 12345678901234567890\n", ObjFault::vertex_index, 4, "12345678901234567890", 3},
        {"HugeNegative", v3 + "f 1 2 -2147483648\n", ObjFault::vertex_index, 4, "-2147483648", 3},
        {"LeadingZerosKept", v3 + "f 1 2 0004\n", ObjFault::vertex_index, 4, "0004", 3},
        {"InALongFace", polygon(8) + "f 1 2 3 4 5 6 7 9\n", ObjFault::vertex_index, 10, "9", 8},
        {"BeforeAnyVertex", "f 1 2 3\n" + v3, ObjFault::vertex_index, 1, "1", 0},
        {"VertexDefinedLater", "v 0 0 0\nv 1 0 0\nf 1 2 3\nv 0 1 0\n", ObjFault::vertex_index, 3, "3", 2},
        {"TexcoordPastTheEnd", triangle + "f 1/2 2/1 3/1\n", ObjFault::texcoord_index, 7, "2", 1},
        {"TexcoordWithoutAny", v3 + "f 1/1 2/1 3/1\n", ObjFault::texcoord_index, 4, "1", 0},
        {"NormalPastTheEnd", triangle + "f 1//1 2//2 3//1\n", ObjFault::normal_index, 7, "2", 1},
        {"NormalZero", triangle + "f 1/1/0 2/1/1 3/1/1\n", ObjFault::normal_index, 7, "0", 1},
        // The loader reads past a line that ends right after "o " or "g ".
        {"NamelessObject", "o \n" + triangle, ObjFault::nameless_group, 1},
        {"NamelessGroup", triangle + "g \t\r\n", ObjFault::nameless_group, 7},
        {"TooManyGroups", triangle + repeat("g part\n", obj_max_groups + 1), ObjFault::too_many_groups,
         7 + obj_max_groups},
    };
}

TEST(ObjCheck, DamagedFilesAreRefusedAtTheirLine) {
    for (const Refused& c : refused()) {
        SCOPED_TRACE(c.name);
        ObjCheck check = checkObjText(c.file);
        EXPECT_EQ(check.fault, c.fault);
        EXPECT_EQ(check.line, c.line);
        EXPECT_EQ(check.indexText(), c.index);
        EXPECT_EQ(check.count, c.count);
    }
}

// Renders a result's message in a buffer on the stack and copies it into a string before
// returning, because storage ends with this function.
std::string reason(const ObjCheck& check) {
    char storage[256];
    base::FixedText text{storage};
    appendObjFault(text, check);
    return std::string(base::textOf(text));
}

std::string reasonOf(const std::string& file) { return reason(checkObjText(file)); }

TEST(ObjCheck, ReasonsNameTheLineTheLimitAndTheIndexAsWritten) {
    EXPECT_EQ(reasonOf(triangle + "g " + std::string(5000, 'x') + "\n"), "line 7 is longer than 4094 bytes");
    EXPECT_EQ(reasonOf(triangle + std::string(obj_max_file_bytes, '\n')), "larger than 4194304 bytes");
    EXPECT_EQ(reasonOf(v3 + repeat("f 1 2 3\n", obj_max_loader_lines)),
              "more than 182361 lines for the loader (64 MiB of its line records)");
    EXPECT_EQ(reasonOf(std::string(1, '\0')), "line 1 holds a NUL byte");
    EXPECT_EQ(reasonOf("v 0." + std::string(70, '1') + " 0 0\n"), "line 1: number of more than 64 digits after the point");
    EXPECT_EQ(reasonOf("v 1e1000 0 0\n"), "line 1: exponent beyond 308");
    EXPECT_EQ(reasonOf("v 1" + std::string(320, '0') + "e-300 0 0\n"), "line 1: a number the loader would misread");
    EXPECT_EQ(reasonOf("v 1 2\n"), "line 1: too few coordinates");
    EXPECT_EQ(reasonOf(v3 + "f -4 1 2\n"), "line 4: vertex index -4 with 3 vertices so far");
    EXPECT_EQ(reasonOf(triangle + "f 1/2 2/1 3/1\n"),
              "line 7: texture coordinate index 2 with 1 texture coordinates so far");
    EXPECT_EQ(reasonOf(v3 + "f 1 2 12345678901234567890\n"),
              "line 4: vertex index 12345678901234567890 with 3 vertices so far");
    EXPECT_EQ(reasonOf(v3 + "f 1 2 " + std::string(40, '7') + "\n"),
              "line 4: vertex index " + std::string(24, '7') + "... with 3 vertices so far");
    EXPECT_EQ(reasonOf(v3), "no faces");
}

}  // namespace
