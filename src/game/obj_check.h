#pragma once
// The check that a model file passes before raylib's OBJ loader sees it. The
// loader (raylib's LoadOBJ over the tinyobj_loader_c parser it bundles) trusts
// its input: it copies each line into a fixed stack buffer, fills fixed face
// arrays without a bound, reads vertex arrays at any index a face names, and on
// an empty parse leaves its working directory changed. A file passes only when
// every line is one the loader handles safely, within the limits below.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/fixed_text.h"

// The loader reads the file whole, and keeps about 360 bytes per line besides.
inline constexpr size_t obj_max_file_bytes = 4 * 1024 * 1024;
// The loader allocates its per-line records at once and never checks that it got them.
inline constexpr uint32_t obj_max_lines = 65536;
// Each line is copied into a 4,096-byte stack buffer; the loader asserts fewer than 4,095 bytes.
inline constexpr size_t obj_max_line_bytes = 4094;
// A face's fan of 3 x (n - 2) indices goes into a 16-entry array; the loader asserts 3 x n < 16.
inline constexpr uint32_t obj_max_face_vertices = 5;
// Fewer vertices make no triangle, and the fan then reads entries it never wrote.
inline constexpr uint32_t obj_min_face_vertices = 3;
// Each object or group after faces becomes a mesh with GPU buffers of its own.
inline constexpr uint32_t obj_max_groups = 256;
// The loader's decimal parser costs the square of the fraction's digits and overflows on long exponents.
inline constexpr size_t obj_max_number_digits = 32;
inline constexpr size_t obj_max_exponent_digits = 2;
// Far inside f32, so the loader's own rounding cannot make a coordinate infinite.
inline constexpr double obj_max_coordinate = 1e30;

enum class ObjFault : uint8_t {
    none,
    file_too_large,
    too_many_lines,
    line_too_long,
    nul_byte,              // the loader stops reading at it; at the start it gives up
    control_byte,
    lone_carriage_return,  // the loader's line splitting differs from ours there
    bad_number,
    coordinate_too_large,
    coordinate_count,
    face_too_small,
    face_too_large,
    bad_index,       // not one of v, v/t, v//n, v/t/n with whole numbers
    vertex_index,    // outside the vertices defined so far (1-based, or negative counting back)
    texcoord_index,  // the same for texture coordinates
    normal_index,    // the same for normals
    nameless_group,  // "o" or "g" with blanks only: the loader reads past its line
    too_many_groups,
    material_library,  // its textures would be loaded by the model and never released
    no_faces,
};

struct ObjCheck {
    ObjFault fault = ObjFault::none;
    uint32_t line = 0;   // 1-based line of the fault; 0 when it is the whole file's
    int64_t index = 0;   // the index as written, for the three index faults
    uint32_t count = 0;  // elements of the index's kind defined before its line
};

// Checks the text of a model file against the loader's limits; fault none when it passes.
ObjCheck checkObjText(std::string_view text);
// The fault in a few words, such as "line 7 is longer than 4094 bytes".
void appendObjFault(base::FixedText& out, const ObjCheck& check);
