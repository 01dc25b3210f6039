#pragma once
// The check that a model file passes before raylib's OBJ loader sees it, and the
// text the loader then reads in its place. The loader (raylib's LoadOBJ over the
// tinyobj_loader_c parser it bundles) trusts its input: it copies each line into
// a fixed stack buffer, fills fixed face arrays without a bound, reads vertex
// arrays at any index a face names, allocates a record for every line without
// checking that it got it, and on an empty parse leaves its working directory
// changed. So the file is checked line by line, and the loader gets a text of its
// own: only the statements it uses, each as it can take it. Material libraries
// are left out (the game gives the model its own texture), faces of more than
// five vertices are cut into fans of at most five that make the same triangles in
// the same order, a byte-order mark is dropped, and so are comments, blank lines
// and what the loader ignores.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/fixed_text.h"

// The file is read whole, and the decimal parser's cost grows with it (below).
inline constexpr size_t obj_max_file_bytes = 4 * 1024 * 1024;
// The loader allocates, at once and unchecked, a 360-byte command and an 8-byte
// line record for every line of its text (and counts one line more than the text
// ends). Its text may cost at most 64 MiB of them: 182,361 lines.
inline constexpr size_t obj_loader_bytes_per_line = 368;
inline constexpr size_t obj_max_line_record_bytes = 64 * 1024 * 1024;
inline constexpr uint32_t obj_max_loader_lines =
    static_cast<uint32_t>(obj_max_line_record_bytes / obj_loader_bytes_per_line);
// Each line is copied into a 4,096-byte stack buffer; the loader asserts fewer than 4,095 bytes.
inline constexpr size_t obj_max_line_bytes = 4094;
// A face's fan of 3 x (n - 2) indices goes into a 16-entry array; the loader asserts 3 x n < 16.
inline constexpr uint32_t obj_max_face_vertices = 5;
// Fewer vertices make no triangle, and the fan then reads entries it never wrote.
inline constexpr uint32_t obj_min_face_vertices = 3;
// Each object or group after faces becomes a mesh with GPU buffers of its own.
inline constexpr uint32_t obj_max_groups = 256;
// The loader works out 0.1 to the k-th power afresh for the k-th digit after the
// point: n such digits cost n(n+1)/2 multiplications. At most 64 of them keeps a
// number under 2,080, and a whole 4 MiB file under 140 million.
inline constexpr size_t obj_max_fraction_digits = 64;
// The loader multiplies twice per unit of the exponent, after reading it into an
// int that must not overflow. A double's exponents reach 308: a file of those
// costs it 340 million multiplications at the most (0.3 s where 999 took 0.9).
inline constexpr uint32_t obj_max_exponent = 308;
// Far inside f32, so that the loader's own rounding cannot make a coordinate infinite.
inline constexpr double obj_max_coordinate = 1e30;

enum class ObjFault : uint8_t {
    none,
    file_too_large,
    too_many_lines,        // more lines for the loader than its line records may cost
    line_too_long,         // a statement passed on to the loader as it is written
    nul_byte,              // the loader stops reading at it; at the start it gives up
    control_byte,
    lone_carriage_return,  // the loader's line splitting differs from ours there
    bad_number,            // not the loader's grammar, such as ".5", which it reads as 0
    fraction_too_long,
    exponent_too_large,
    coordinate_too_large,
    misread_number,        // the loader's arithmetic gives another value than the one written
    coordinate_count,
    face_too_small,
    bad_index,       // not one of v, v/t, v//n, v/t/n with whole numbers
    vertex_index,    // outside the vertices defined so far (1-based, or negative counting back)
    texcoord_index,  // the same for texture coordinates
    normal_index,    // the same for normals
    nameless_group,  // "o" or "g" with blanks only: the loader reads past its line
    too_many_groups,
    no_faces,
};

struct ObjCheck {
    ObjFault fault = ObjFault::none;
    uint32_t line = 0;   // 1-based line of the fault; 0 when it is the whole file's
    uint32_t count = 0;  // for the three index faults: elements of the index's kind defined before its line
    // The index as written, for the three index faults; cut after its first 24 bytes.
    std::array<char, 24> index{};
    uint8_t index_size = 0;
    bool index_cut = false;

    std::string_view indexText() const { return std::string_view(index.data(), index_size); }
};

// Where the loader's text goes. With no storage it is only measured, so that the
// storage can be had at its size and the text written by a second pass.
struct ObjOutput {
    char* data = nullptr;
    size_t capacity = 0;
    size_t size = 0;     // bytes of the whole text, also past the capacity
    uint32_t lines = 0;  // lines of it, each ending in a line feed
};

// Checks the text of a model file and writes the loader's text; fault none when it passes.
ObjCheck rewriteObjText(std::string_view text, ObjOutput& out);
// The check alone.
ObjCheck checkObjText(std::string_view text);
// The fault in a few words, such as "line 7: face of fewer than 3 vertices".
void appendObjFault(base::FixedText& out, const ObjCheck& check);
