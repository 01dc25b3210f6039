// The check of a model file before raylib's OBJ loader sees it: what passes, what
// is refused with which line, and the limits at their edges.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/fixed_text.h"
#include "game/obj_check.h"

namespace {

// A triangle with a texture coordinate and a normal, the smallest file that passes.
const std::string triangle =
    "v 0 0 0\n"
    "v 1 0 0\n"
    "v 0 1 0\n"
    "vt 0 0\n"
    "vn 0 0 1\n"
    "f 1/1/1 2/1/1 3/1/1\n";

struct Case {
    const char* name;
    std::string text;
    ObjFault fault;
    uint32_t line = 0;
    int64_t index = 0;
    uint32_t count = 0;
};

// Joins n copies of s, or gives an empty string for n = 0, so that a row can reach a limit such as
// obj_max_groups without spelling out its lines.
std::string repeat(const std::string& s, size_t n) {
    std::string out;
    for (size_t i = 0; i < n; ++i) out += s;
    return out;
}

// Several rows sit exactly on a limit whose other side is in refused(). The longest line is a #
// and obj_max_line_bytes - 1 more bytes, so its line feed is not counted. The triangle has 6 line
// feeds, and obj_max_lines - 7 more make obj_max_lines - 1; one further is refused. The longest
// number has 10 digits before the point and 22 after it, and a 33rd digit is refused.
std::vector<Case> passing() {
    // With 3 vertices, -1 is the third and -3 the first. The parts after the vertex may be left
    // out, and one face may mix the forms, as -3/-1/-1 -2/-1 -1 does.
    return {
        {"Triangle", triangle, ObjFault::none},
        {"WindowsLineEnds", "v 0 0 0\r\nv 1 0 0\r\nv 0 1 0\r\n\r\nf 1 2 3\r\n", ObjFault::none},
        {"NoLastLineFeed", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3", ObjFault::none},
        {"QuadAndPentagon", triangle + "v 1 1 0\nv 2 2 0\nf 1 2 4 3\nf 1//1 2//1 5//1 4//1 3//1\n", ObjFault::none},
        // Counting back from the last one defined, down to the first.
        {"RelativeIndices", triangle + "f -3/-1/-1 -2/-1 -1\n", ObjFault::none},
        {"IndexIsTheCount", triangle + "f 3/1 2/1 1/1\n", ObjFault::none},
        {"TabsBlanksAndComments", "# a comment\n  \t\nv\t0 0 0\n v 1 0 0 \nv 0 1 0 \n\tf 1 2 3\n",
         ObjFault::none},
        // Statements the loader ignores, and an object or group keyword standing alone.
        {"IgnoredStatements", "o turret\ng\no\ns off\nusemtl steel\nl 1 2\nvp 0.5\n" + triangle, ObjFault::none},
        {"NumberForms", "v +1. -0.5E-3 2e5\nv 1.25e+1 0 0 1\nv 0 1 0 0.5 0.5 0.5\nvt 0.5\nvt 0.1 0.2 0.3\nf 1 2 3\n",
         ObjFault::none},
        {"LongestNumber", "v 1234567890.1234567890123456789012 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n", ObjFault::none},
        {"CoordinateAtTheLimit", "v 1e30 -1e30 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n", ObjFault::none},
        {"BytesAboveAscii", "# \xc3\xa9t\xc3\xa9\no \xe2\x9c\x93\n" + triangle, ObjFault::none},
        {"LongestLine", "#" + std::string(obj_max_line_bytes - 1, 'x') + "\n" + triangle, ObjFault::none},
        {"MostLines", triangle + std::string(obj_max_lines - 7, '\n'), ObjFault::none},
        {"MostGroups", triangle + repeat("g part\n", obj_max_groups), ObjFault::none},
    };
}

std::vector<Case> refused() {
    const std::string v3 = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
    return {
        {"Empty", "", ObjFault::no_faces},
        {"NoFaces", v3, ObjFault::no_faces},
        {"TooLarge", triangle + std::string(obj_max_file_bytes, '\n'), ObjFault::file_too_large},
        {"TooManyLines", triangle + std::string(obj_max_lines - 6, '\n'), ObjFault::too_many_lines},
        {"LineTooLong", triangle + "#" + std::string(obj_max_line_bytes, 'x') + "\n", ObjFault::line_too_long, 7},
        {"LastLineTooLong", triangle + "#" + std::string(obj_max_line_bytes, 'x'), ObjFault::line_too_long, 7},
        {"NulFirst", std::string(1, '\0') + triangle, ObjFault::nul_byte, 1},
        {"AllZeros", std::string(64, '\0'), ObjFault::nul_byte, 1},
        {"NulInALine", std::string("v 0 0 0\nv 1 0\0 0\n", 17), ObjFault::nul_byte, 2},
        {"ControlByte", "v 0 0 0\x01\n", ObjFault::control_byte, 1},
        {"LoneCarriageReturn", "v 0 0 0\rv 1 0 0\n", ObjFault::lone_carriage_return, 1},
        {"CarriageReturnLast", triangle + "\r", ObjFault::lone_carriage_return, 7},
        // The loader reads ".5" as 0, cannot read hex or commas, and overflows on long exponents.
        {"NoIntegerPart", "v .5 0 0\n", ObjFault::bad_number, 1},
        {"EmptyExponent", "v 1e 0 0\n", ObjFault::bad_number, 1},
        {"LongExponent", "v 1e100 0 0\n", ObjFault::bad_number, 1},
        {"TooManyDigits", "v 1234567890.12345678901234567890123 0 0\n", ObjFault::bad_number, 1},
        {"NotANumber", "v nan 0 0\n", ObjFault::bad_number, 1},
        {"Hex", "v 0x1 0 0\n", ObjFault::bad_number, 1},
        {"Comma", "v 1,5 0 0\n", ObjFault::bad_number, 1},
        {"CommentAfterCoordinates", "v 0 0 0 # origin\n", ObjFault::bad_number, 1},
        {"BeyondTheLimit", "v 1.1e30 0 0\n", ObjFault::coordinate_too_large, 1},
        {"TwoCoordinates", "v 1 2\n", ObjFault::coordinate_count, 1},
        {"EightCoordinates", "v 1 2 3 4 5 6 7 8\n", ObjFault::coordinate_count, 1},
        {"NormalOfFour", "vn 0 0 1 0\n", ObjFault::coordinate_count, 1},
        {"BareTexcoord", "vt\n", ObjFault::coordinate_count, 1},
        {"FaceOfTwo", triangle + "f 1 2\n", ObjFault::face_too_small, 7},
        {"BareFace", triangle + "f\n", ObjFault::face_too_small, 7},
        {"FaceOfSix", triangle + "f 1 2 3 1 2 3\n", ObjFault::face_too_large, 7},
        {"FaceOfEight", triangle + "f 1 2 3 1 2 3 1 2\n", ObjFault::face_too_large, 7},
        {"FaceOfSeventeen", triangle + "f" + repeat(" 1", 17) + "\n", ObjFault::face_too_large, 7},
        {"EmptyTexcoordPart", triangle + "f 1/ 2 3\n", ObjFault::bad_index, 7},
        {"EmptyVertexPart", triangle + "f /1 2 3\n", ObjFault::bad_index, 7},
        {"FourParts", triangle + "f 1/1/1/1 2 3\n", ObjFault::bad_index, 7},
        {"PlusSign", triangle + "f +1 2 3\n", ObjFault::bad_index, 7},
        {"FractionalIndex", triangle + "f 1.0 2 3\n", ObjFault::bad_index, 7},
        {"Letters", triangle + "f a 2 3\n", ObjFault::bad_index, 7},
        {"OnePastTheEnd", v3 + "f 1 2 4\n", ObjFault::vertex_index, 4, 4, 3},
        {"Zero", v3 + "f 0 1 2\n", ObjFault::vertex_index, 4, 0, 3},
        {"BackPastTheFirst", v3 + "f -4 1 2\n", ObjFault::vertex_index, 4, -4, 3},
        {"Huge", v3 + "f 1 2 99999999999\n", ObjFault::vertex_index, 4, 99999999999, 3},
        {"HugeNegative", v3 + "f 1 2 -2147483648\n", ObjFault::vertex_index, 4, -2147483648, 3},
        {"BeforeAnyVertex", "f 1 2 3\n" + v3, ObjFault::vertex_index, 1, 1, 0},
        {"VertexDefinedLater", "v 0 0 0\nv 1 0 0\nf 1 2 3\nv 0 1 0\n", ObjFault::vertex_index, 3, 3, 2},
        {"TexcoordPastTheEnd", triangle + "f 1/2 2/1 3/1\n", ObjFault::texcoord_index, 7, 2, 1},
        {"TexcoordWithoutAny", v3 + "f 1/1 2/1 3/1\n", ObjFault::texcoord_index, 4, 1, 0},
        {"NormalPastTheEnd", triangle + "f 1//1 2//2 3//1\n", ObjFault::normal_index, 7, 2, 1},
        {"NormalZero", triangle + "f 1/1/0 2/1/1 3/1/1\n", ObjFault::normal_index, 7, 0, 1},
        // The loader reads past a line that ends right after "o " or "g ".
        {"NamelessObject", "o \n" + triangle, ObjFault::nameless_group, 1},
        {"NamelessGroup", triangle + "g \t\r\n", ObjFault::nameless_group, 7},
        {"TooManyGroups", triangle + repeat("g part\n", obj_max_groups + 1), ObjFault::too_many_groups,
         7 + obj_max_groups},
        {"MaterialLibrary", "mtllib turret.mtl\n" + triangle, ObjFault::material_library, 1},
    };
}

// The comparisons do not end the test, so a failing row hides no later one. The trace puts the
// row's name on each failure, as all rows share these lines.
void expectCase(const Case& c) {
    SCOPED_TRACE(c.name);
    ObjCheck check = checkObjText(c.text);
    EXPECT_EQ(check.fault, c.fault);
    EXPECT_EQ(check.line, c.line);
    EXPECT_EQ(check.index, c.index);
    EXPECT_EQ(check.count, c.count);
}

TEST(ObjCheck, WellFormedFilesPass) {
    for (const Case& c : passing()) expectCase(c);
}

TEST(ObjCheck, DamagedFilesAreRefusedAtTheirLine) {
    for (const Case& c : refused()) expectCase(c);
}

// Renders a result's message in a buffer on the stack and copies it into a string before
// returning, because storage ends with this function.
std::string reason(const ObjCheck& check) {
    char storage[256];
    base::FixedText text{storage};
    appendObjFault(text, check);
    return std::string(base::textOf(text));
}

// Tests the wording alone, on results built by hand in the order fault, line, index, count. The
// limits are spelled out as digits, so changing a limit means changing its message here.
TEST(ObjCheck, ReasonsNameTheLineAndTheLimit) {
    EXPECT_EQ(reason(ObjCheck{ObjFault::line_too_long, 7}), "line 7 is longer than 4094 bytes");
    EXPECT_EQ(reason(ObjCheck{ObjFault::file_too_large}), "larger than 4194304 bytes");
    EXPECT_EQ(reason(ObjCheck{ObjFault::too_many_lines}), "more than 65536 lines");
    EXPECT_EQ(reason(ObjCheck{ObjFault::nul_byte, 1}), "line 1 holds a NUL byte");
    EXPECT_EQ(reason(ObjCheck{ObjFault::face_too_large, 12}), "line 12: face of more than 5 vertices");
    // A relative index is printed as the file wrote it, not turned into a position counted from
    // the start.
    EXPECT_EQ(reason(ObjCheck{ObjFault::vertex_index, 5, -4, 3}), "line 5: vertex index -4 with 3 vertices so far");
    EXPECT_EQ(reason(ObjCheck{ObjFault::texcoord_index, 9, 2, 1}),
              "line 9: texture coordinate index 2 with 1 texture coordinates so far");
    EXPECT_EQ(reason(ObjCheck{ObjFault::material_library, 1}), "line 1: material libraries (mtllib) are not loaded");
    EXPECT_EQ(reason(ObjCheck{ObjFault::no_faces}), "no faces");
}

}  // namespace
