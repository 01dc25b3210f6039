#include "game/obj_check.h"

#include <array>
#include <charconv>
#include <cmath>

namespace {

// What the lines so far have defined; face indices are checked against it.
struct ObjCounts {
    uint32_t vertices = 0;
    uint32_t texcoords = 0;
    uint32_t normals = 0;
    uint32_t faces = 0;
    uint32_t groups = 0;
};

// A line's words, split at spaces and tabs as the loader splits them.
struct Words {
    static constexpr size_t kept = 8;  // more than any statement may have
    std::array<std::string_view, kept> word{};
    size_t count = 0;              // all words, also those not kept
    bool text_after_first = false;  // anything at all, blanks too, after the first word
};

bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

Words splitWords(std::string_view line) {
    Words words;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && isBlank(line[i])) ++i;
        if (i == line.size()) break;
        size_t start = i;
        while (i < line.size() && !isBlank(line[i])) ++i;
        if (words.count < Words::kept) words.word[words.count] = line.substr(start, i - start);
        words.count += 1;
        if (words.count == 1) words.text_after_first = i < line.size();
    }
    return words;
}

ObjCheck fault(ObjFault f, uint32_t line) { return ObjCheck{f, line, 0, 0}; }

// Moves i past the digits from there and tells how many it passed.
size_t skipDigits(std::string_view s, size_t& i) {
    size_t from = i;
    while (i < s.size() && isDigit(s[i])) ++i;
    return i - from;
}

// [+-]digits[.digits][(e|E)[+-]digits], within the digit limits and the coordinate range.
ObjFault checkNumber(std::string_view s) {
    size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    size_t digits = skipDigits(s, i);
    if (digits == 0) return ObjFault::bad_number;  // the loader reads ".5" as 0
    if (i < s.size() && s[i] == '.') {
        ++i;
        digits += skipDigits(s, i);
    }
    if (digits > obj_max_number_digits) return ObjFault::bad_number;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        size_t exp_digits = skipDigits(s, i);
        if (exp_digits == 0 || exp_digits > obj_max_exponent_digits) return ObjFault::bad_number;
    }
    if (i != s.size()) return ObjFault::bad_number;
    size_t from = s[0] == '+' ? 1 : 0;  // from_chars takes no plus sign
    double value = 0.0;
    auto [end, ec] = std::from_chars(s.data() + from, s.data() + s.size(), value);
    if (ec != std::errc() || end != s.data() + s.size()) return ObjFault::coordinate_too_large;
    if (!(std::fabs(value) <= obj_max_coordinate)) return ObjFault::coordinate_too_large;
    return ObjFault::none;
}

// A v, vt or vn line: between min and max numbers after the keyword.
ObjCheck checkCoordinates(const Words& words, size_t min, size_t max, uint32_t line) {
    size_t numbers = words.count - 1;
    if (numbers < min || numbers > max) return fault(ObjFault::coordinate_count, line);
    for (size_t i = 1; i <= numbers; ++i) {
        ObjFault f = checkNumber(words.word[i]);
        if (f != ObjFault::none) return fault(f, line);
    }
    return {};
}

// An index: -?digits, read without overflow (saturating far past any count).
bool parseIndex(std::string_view s, int64_t& value) {
    size_t i = 0;
    bool negative = !s.empty() && s[0] == '-';
    if (negative) ++i;
    if (i == s.size()) return false;
    int64_t v = 0;
    for (; i < s.size(); ++i) {
        if (!isDigit(s[i])) return false;
        if (v < 1'000'000'000'000) v = v * 10 + (s[i] - '0');
    }
    value = negative ? -v : v;
    return true;
}

// 1 to count, or -count to -1 counting back from the last one defined (as the loader resolves it).
ObjCheck checkIndex(std::string_view s, uint32_t count, ObjFault out_of_range, uint32_t line) {
    int64_t k = 0;
    if (!parseIndex(s, k)) return fault(ObjFault::bad_index, line);
    int64_t magnitude = k < 0 ? -k : k;
    if (k == 0 || magnitude > static_cast<int64_t>(count)) return ObjCheck{out_of_range, line, k, count};
    return {};
}

// One vertex of a face: v, v/t, v//n or v/t/n.
ObjCheck checkFaceVertex(std::string_view word, const ObjCounts& counts, uint32_t line) {
    std::array<std::string_view, 3> parts{};
    size_t slashes = 0, start = 0;
    for (size_t i = 0; i <= word.size(); ++i) {
        if (i < word.size() && word[i] != '/') continue;
        if (slashes > 2) return fault(ObjFault::bad_index, line);
        parts[slashes] = word.substr(start, i - start);
        if (i < word.size()) slashes += 1;
        start = i + 1;
    }
    ObjCheck c = checkIndex(parts[0], counts.vertices, ObjFault::vertex_index, line);
    if (c.fault != ObjFault::none) return c;
    // "v/t" and "v/t/n" name a texture coordinate; "v//n" leaves it out.
    if (slashes >= 1 && !(slashes == 2 && parts[1].empty())) {
        c = checkIndex(parts[1], counts.texcoords, ObjFault::texcoord_index, line);
        if (c.fault != ObjFault::none) return c;
    }
    if (slashes == 2) {
        c = checkIndex(parts[2], counts.normals, ObjFault::normal_index, line);
        if (c.fault != ObjFault::none) return c;
    }
    return {};
}

// One line without its line end. Statements the loader ignores are ignored here too.
ObjCheck checkStatement(std::string_view line, uint32_t line_no, ObjCounts& counts) {
    Words words = splitWords(line);
    if (words.count == 0 || words.word[0][0] == '#') return {};
    std::string_view keyword = words.word[0];
    if (keyword == "v") {
        ObjCheck c = checkCoordinates(words, 3, 7, line_no);  // x y z, then w or a colour
        counts.vertices += c.fault == ObjFault::none;
        return c;
    }
    if (keyword == "vt") {
        ObjCheck c = checkCoordinates(words, 1, 3, line_no);
        counts.texcoords += c.fault == ObjFault::none;
        return c;
    }
    if (keyword == "vn") {
        ObjCheck c = checkCoordinates(words, 3, 3, line_no);
        counts.normals += c.fault == ObjFault::none;
        return c;
    }
    if (keyword == "f") {
        size_t n = words.count - 1;
        if (n < obj_min_face_vertices) return fault(ObjFault::face_too_small, line_no);
        if (n > obj_max_face_vertices) return fault(ObjFault::face_too_large, line_no);
        for (size_t i = 1; i <= n; ++i) {
            ObjCheck c = checkFaceVertex(words.word[i], counts, line_no);
            if (c.fault != ObjFault::none) return c;
        }
        counts.faces += 1;
        return {};
    }
    if (keyword == "o" || keyword == "g") {
        // The loader takes "o" alone as no statement, but "o " as a name it reads past.
        if (!words.text_after_first) return {};
        if (words.count < 2) return fault(ObjFault::nameless_group, line_no);
        counts.groups += 1;
        if (counts.groups > obj_max_groups) return fault(ObjFault::too_many_groups, line_no);
        return {};
    }
    if (keyword == "mtllib") return fault(ObjFault::material_library, line_no);
    return {};  // usemtl (no library, so no material), s, l, and the like
}

}  // namespace

ObjCheck checkObjText(std::string_view text) {
    if (text.size() > obj_max_file_bytes) return fault(ObjFault::file_too_large, 0);
    ObjCounts counts;
    size_t start = 0;
    for (uint32_t line_no = 1;; ++line_no) {
        // The loader counts one line more than there are line feeds, as this loop does.
        if (line_no > obj_max_lines) return fault(ObjFault::too_many_lines, 0);
        size_t end = text.find('\n', start);
        bool last = end == std::string_view::npos;
        if (last) end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (line.size() > obj_max_line_bytes) return fault(ObjFault::line_too_long, line_no);
        for (size_t i = 0; i < line.size(); ++i) {
            auto c = static_cast<unsigned char>(line[i]);
            if (c == 0) return fault(ObjFault::nul_byte, line_no);
            if (c == '\r') {
                if (last || i + 1 != line.size()) return fault(ObjFault::lone_carriage_return, line_no);
            } else if ((c < 0x20 && c != '\t') || c == 0x7f) {
                return fault(ObjFault::control_byte, line_no);
            }
        }
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        ObjCheck c = checkStatement(line, line_no, counts);
        if (c.fault != ObjFault::none) return c;
        if (last) break;
        start = end + 1;
    }
    if (counts.faces == 0) return fault(ObjFault::no_faces, 0);
    return {};
}

// ": vertex index -9 with 8 vertices so far".
static void appendIndexFault(base::FixedText& out, const ObjCheck& c, std::string_view kind, std::string_view plural) {
    base::appendText(out, ": ");
    base::appendText(out, kind);
    base::appendText(out, " index ");
    if (c.index < 0) base::appendText(out, "-");
    base::appendUnsigned(out, static_cast<uint64_t>(c.index < 0 ? -c.index : c.index));
    base::appendText(out, " with ");
    base::appendUnsigned(out, c.count);
    base::appendText(out, " ");
    base::appendText(out, plural);
    base::appendText(out, " so far");
}

// "<before><limit><after>", the words round one of the limits.
static void appendLimit(base::FixedText& out, std::string_view before, uint64_t limit, std::string_view after) {
    base::appendText(out, before);
    base::appendUnsigned(out, limit);
    base::appendText(out, after);
}

void appendObjFault(base::FixedText& out, const ObjCheck& c) {
    // The faults of one line start with its number.
    if (c.line != 0) appendLimit(out, "line ", c.line, "");
    switch (c.fault) {
        case ObjFault::none: base::appendText(out, "no fault"); return;
        case ObjFault::file_too_large: appendLimit(out, "larger than ", obj_max_file_bytes, " bytes"); return;
        case ObjFault::too_many_lines: appendLimit(out, "more than ", obj_max_lines, " lines"); return;
        case ObjFault::line_too_long: appendLimit(out, " is longer than ", obj_max_line_bytes, " bytes"); return;
        case ObjFault::nul_byte: base::appendText(out, " holds a NUL byte"); return;
        case ObjFault::control_byte: base::appendText(out, " holds a control character"); return;
        case ObjFault::lone_carriage_return: base::appendText(out, " has a carriage return without a line feed"); return;
        case ObjFault::bad_number: base::appendText(out, ": malformed number"); return;
        case ObjFault::coordinate_too_large: base::appendText(out, ": coordinate beyond 1e30"); return;
        case ObjFault::coordinate_count: base::appendText(out, ": wrong number of coordinates"); return;
        case ObjFault::face_too_small: appendLimit(out, ": face of fewer than ", obj_min_face_vertices, " vertices"); return;
        case ObjFault::face_too_large: appendLimit(out, ": face of more than ", obj_max_face_vertices, " vertices"); return;
        case ObjFault::bad_index: base::appendText(out, ": malformed face index"); return;
        case ObjFault::vertex_index: appendIndexFault(out, c, "vertex", "vertices"); return;
        case ObjFault::texcoord_index: appendIndexFault(out, c, "texture coordinate", "texture coordinates"); return;
        case ObjFault::normal_index: appendIndexFault(out, c, "normal", "normals"); return;
        case ObjFault::nameless_group: base::appendText(out, ": object or group without a name"); return;
        case ObjFault::too_many_groups: appendLimit(out, ": more than ", obj_max_groups, " objects and groups"); return;
        case ObjFault::material_library: base::appendText(out, ": material libraries (mtllib) are not loaded"); return;
        case ObjFault::no_faces: base::appendText(out, "no faces"); return;
    }
}
