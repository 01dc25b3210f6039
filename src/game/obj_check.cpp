#include "game/obj_check.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

#include "base/invariant.h"

namespace {

// What the lines so far have defined; face indices are checked against it.
struct ObjCounts {
    uint32_t vertices = 0;
    uint32_t texcoords = 0;
    uint32_t normals = 0;
    uint32_t faces = 0;
    uint32_t groups = 0;
};

bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A line's words, split at spaces and tabs as the loader splits them.
struct WordCursor {
    std::string_view line;
    size_t at = 0;

    // The next word, or false at the line's end.
    bool next(std::string_view& word) {
        while (at < line.size() && isBlank(line[at])) ++at;
        if (at == line.size()) return false;
        size_t start = at;
        while (at < line.size() && !isBlank(line[at])) ++at;
        word = line.substr(start, at - start);
        return true;
    }
    // The next word of a statement: a word that starts a comment ends it. (One
    // glued to a number is no comment to the loader, which reads the number and
    // goes on with the next word.)
    bool nextOfStatement(std::string_view& word) { return next(word) && word[0] != '#'; }
};

ObjCheck fault(ObjFault f, uint32_t line) { return ObjCheck{f, line}; }

// Appends to the loader's text; without storage it only counts.
void put(ObjOutput& out, std::string_view s) {
    if (out.data != nullptr) {
        base::invariant(out.size + s.size() <= out.capacity, "rewriteObjText: the text outgrew its measure");
        std::memcpy(out.data + out.size, s.data(), s.size());
    }
    out.size += s.size();
}

void putInt(ObjOutput& out, int64_t v) {
    char digits[24];
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, v);
    put(out, std::string_view(digits, static_cast<size_t>(end - digits)));
}

// Ends a line of the loader's text that began at size start; false when it is
// longer than the loader's line buffer takes.
bool endLine(ObjOutput& out, size_t start) {
    bool fits = out.size - start <= obj_max_line_bytes;
    put(out, "\n");
    out.lines += 1;
    return fits;
}

// 5 and 2 to the k-th power as the loader makes them, by k multiplications in turn.
constexpr std::array<double, obj_max_exponent + 1> loaderPowers(double base) {
    std::array<double, obj_max_exponent + 1> powers{};
    double p = 1.0;
    for (double& power : powers) {
        power = p;
        p = p * base;
    }
    return powers;
}
constexpr std::array<double, obj_max_exponent + 1> five_powers = loaderPowers(5.0);
constexpr std::array<double, obj_max_exponent + 1> two_powers = loaderPowers(2.0);

// One number as the loader reads it (tinyobj's tryParseDouble, step for step) against its value as written.
ObjFault checkNumber(std::string_view s) {
    size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    double mantissa = 0.0;
    size_t integer_digits = 0;
    for (; i < s.size() && isDigit(s[i]); ++i, ++integer_digits) {
        mantissa *= 10;
        mantissa += static_cast<int>(s[i] - '0');
    }
    if (integer_digits == 0) return ObjFault::bad_number;  // the loader reads ".5" as 0
    size_t fraction_digits = 0;
    if (i < s.size() && s[i] == '.') {
        ++i;
        // The loader's 0.1 to the k-th power: the same multiplications in the same order.
        double fraction_value = 1.0;
        for (; i < s.size() && isDigit(s[i]); ++i, ++fraction_digits) {
            fraction_value *= 0.1;
            mantissa += static_cast<int>(s[i] - '0') * fraction_value;
        }
    }
    bool exponent_negative = false;
    uint32_t exponent = 0;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) exponent_negative = s[i++] == '-';
        size_t exponent_digits = 0;
        for (; i < s.size() && isDigit(s[i]); ++i, ++exponent_digits) {
            if (exponent <= obj_max_exponent) exponent = exponent * 10 + static_cast<uint32_t>(s[i] - '0');
        }
        if (exponent_digits == 0) return ObjFault::bad_number;
    }
    if (i != s.size()) return ObjFault::bad_number;
    if (fraction_digits > obj_max_fraction_digits) return ObjFault::fraction_too_long;
    if (exponent > obj_max_exponent) return ObjFault::exponent_too_large;
    double a = five_powers[exponent];
    double b = two_powers[exponent];
    if (exponent_negative) {
        a = 1.0 / a;
        b = 1.0 / b;
    }
    const auto read = static_cast<float>((negative ? -1 : 1) * (mantissa * a * b));

    size_t from = s[0] == '+' ? 1 : 0;  // from_chars takes no plus sign
    double written = 0.0;
    auto [end, ec] = std::from_chars(s.data() + from, s.data() + s.size(), written);
    if (ec == std::errc::result_out_of_range) {
        // Too small for a double is 0 to a float; too large is beyond any coordinate.
        if (!(std::fabs(read) < 1.0f)) return ObjFault::coordinate_too_large;
        written = 0.0;
    } else if (ec != std::errc() || end != s.data() + s.size()) {
        return ObjFault::bad_number;
    }
    if (!(std::fabs(written) <= obj_max_coordinate)) return ObjFault::coordinate_too_large;
    // Within a few float roundings of the written value; what the loader overflows
    // (0 times infinity, say) or loses is not.
    const auto expected = static_cast<float>(written);
    if (!std::isfinite(read)) return ObjFault::misread_number;
    double off = std::fabs(static_cast<double>(read) - static_cast<double>(expected));
    if (off > 1e-6 * std::fabs(static_cast<double>(expected)) + 1e-37) return ObjFault::misread_number;
    return ObjFault::none;
}

// A v, vt or vn statement: the first `needed` words are numbers, then up to `more`
// optional ones that the loader reads too; it reads nothing after those. Written
// out with the numbers it reads only.
ObjCheck passCoordinates(std::string_view keyword, WordCursor words, size_t needed, size_t more, uint32_t line,
                         ObjOutput& out) {
    size_t start = out.size;
    put(out, keyword);
    std::string_view word;
    for (size_t k = 0; k < needed + more; ++k) {
        if (!words.nextOfStatement(word)) {
            if (k < needed) return fault(ObjFault::coordinate_count, line);
            break;
        }
        ObjFault f = checkNumber(word);
        if (f != ObjFault::none) return fault(f, line);
        put(out, " ");
        put(out, word);
    }
    if (!endLine(out, start)) return fault(ObjFault::line_too_long, line);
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

ObjCheck indexFault(ObjFault f, uint32_t line, std::string_view written, uint32_t count) {
    ObjCheck c{f, line, count};
    size_t n = written.size() < c.index.size() ? written.size() : c.index.size();
    std::memcpy(c.index.data(), written.data(), n);
    c.index_size = static_cast<uint8_t>(n);
    c.index_cut = n < written.size();
    return c;
}

// 1 to count, or -count to -1 counting back from the last one defined (as the loader resolves it).
ObjCheck checkIndex(std::string_view s, uint32_t count, ObjFault out_of_range, uint32_t line, int64_t& value) {
    if (!parseIndex(s, value)) return fault(ObjFault::bad_index, line);
    int64_t magnitude = value < 0 ? -value : value;
    if (value == 0 || magnitude > static_cast<int64_t>(count)) return indexFault(out_of_range, line, s, count);
    return {};
}

// One vertex of a face: its indices as read, and which of them it names.
struct FaceVertex {
    int64_t v = 0, t = 0, n = 0;
    bool has_t = false, has_n = false;
};

// v, v/t, v//n or v/t/n, each index naming an element defined before the line.
ObjCheck checkFaceVertex(std::string_view word, const ObjCounts& counts, uint32_t line, FaceVertex& fv) {
    std::string_view parts[3];
    size_t slashes = 0, start = 0;
    for (size_t i = 0; i <= word.size(); ++i) {
        if (i < word.size() && word[i] != '/') continue;
        if (slashes > 2) return fault(ObjFault::bad_index, line);
        parts[slashes] = word.substr(start, i - start);
        if (i < word.size()) slashes += 1;
        start = i + 1;
    }
    ObjCheck c = checkIndex(parts[0], counts.vertices, ObjFault::vertex_index, line, fv.v);
    if (c.fault != ObjFault::none) return c;
    // "v/t" and "v/t/n" name a texture coordinate; "v//n" leaves it out.
    fv.has_t = slashes >= 1 && !(slashes == 2 && parts[1].empty());
    if (fv.has_t) {
        c = checkIndex(parts[1], counts.texcoords, ObjFault::texcoord_index, line, fv.t);
        if (c.fault != ObjFault::none) return c;
    }
    fv.has_n = slashes == 2;
    if (fv.has_n) {
        c = checkIndex(parts[2], counts.normals, ObjFault::normal_index, line, fv.n);
        if (c.fault != ObjFault::none) return c;
    }
    return {};
}

void putFaceVertex(ObjOutput& out, const FaceVertex& fv) {
    put(out, " ");
    putInt(out, fv.v);
    if (fv.has_t || fv.has_n) put(out, "/");
    if (fv.has_t) putInt(out, fv.t);
    if (fv.has_n) {
        put(out, "/");
        putInt(out, fv.n);
    }
}

// A face, written as faces of at most five vertices: the first takes vertices 0
// to 4, each further one vertex 0, the last vertex written and up to three new
// ones. The loader fans each from its first vertex, so together they make the
// whole face's fan, triangle for triangle, in its order and winding. Indices are
// written as plain numbers, so no written face outgrows the loader's line.
ObjCheck passFace(WordCursor words, uint32_t line, ObjCounts& counts, ObjOutput& out) {
    std::string_view word;
    FaceVertex fv, first, last;
    size_t start = out.size;
    uint32_t n = 0;
    for (; words.nextOfStatement(word); ++n) {
        ObjCheck c = checkFaceVertex(word, counts, line, fv);
        if (c.fault != ObjFault::none) return c;  // what was written is dropped with the text
        if (n == 0 || (n >= obj_max_face_vertices && (n - obj_max_face_vertices) % 3 == 0)) {
            if (n != 0) endLine(out, start);
            start = out.size;
            put(out, "f");
            if (n != 0) {
                putFaceVertex(out, first);
                putFaceVertex(out, last);
            }
        }
        putFaceVertex(out, fv);
        if (n == 0) first = fv;
        last = fv;
    }
    if (n < obj_min_face_vertices) return fault(ObjFault::face_too_small, line);
    endLine(out, start);
    counts.faces += 1;
    return {};
}

// An object or group, with what follows its keyword on the line: the loader takes
// "o" alone as no statement, but "o " as a name that it reads past the line for.
ObjCheck passGroup(std::string_view keyword, std::string_view rest, uint32_t line, ObjCounts& counts,
                   ObjOutput& out) {
    if (rest.empty()) return {};
    size_t first = 0;
    while (first < rest.size() && isBlank(rest[first])) ++first;
    size_t last = rest.size();
    while (last > first && isBlank(rest[last - 1])) --last;
    if (last == first) return fault(ObjFault::nameless_group, line);
    counts.groups += 1;
    if (counts.groups > obj_max_groups) return fault(ObjFault::too_many_groups, line);
    size_t start = out.size;
    put(out, keyword);
    put(out, " ");
    put(out, rest.substr(first, last - first));
    if (!endLine(out, start)) return fault(ObjFault::line_too_long, line);
    return {};
}

// One line without its line end. What the loader does not use is left out.
ObjCheck passStatement(std::string_view line, uint32_t line_no, ObjCounts& counts, ObjOutput& out) {
    WordCursor words{line};
    std::string_view keyword;
    if (!words.next(keyword) || keyword[0] == '#') return {};
    if (keyword == "v") {
        ObjCheck c = passCoordinates(keyword, words, 3, 0, line_no, out);
        counts.vertices += c.fault == ObjFault::none;
        return c;
    }
    if (keyword == "vt") {
        ObjCheck c = passCoordinates(keyword, words, 1, 1, line_no, out);
        counts.texcoords += c.fault == ObjFault::none;
        return c;
    }
    if (keyword == "vn") {
        ObjCheck c = passCoordinates(keyword, words, 3, 0, line_no, out);
        counts.normals += c.fault == ObjFault::none;
        return c;
    }
    if (keyword == "f") return passFace(words, line_no, counts, out);
    if (keyword == "o" || keyword == "g") return passGroup(keyword, line.substr(words.at), line_no, counts, out);
    // mtllib (the game gives the model its own texture), usemtl (no library, so no
    // material), s, l and the like.
    return {};
}

}  // namespace

ObjCheck rewriteObjText(std::string_view text, ObjOutput& out) {
    if (text.size() > obj_max_file_bytes) return fault(ObjFault::file_too_large, 0);
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    ObjCounts counts;
    size_t start = 0;
    for (uint32_t line_no = 1;; ++line_no) {
        size_t end = text.find('\n', start);
        bool last = end == std::string_view::npos;
        if (last) end = text.size();
        std::string_view line = text.substr(start, end - start);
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
        ObjCheck c = passStatement(line, line_no, counts, out);
        if (c.fault != ObjFault::none) return c;
        // The loader counts a line more than its text ends.
        if (out.lines + 1 > obj_max_loader_lines) return fault(ObjFault::too_many_lines, 0);
        if (last) break;
        start = end + 1;
    }
    if (counts.faces == 0) return fault(ObjFault::no_faces, 0);
    return {};
}

ObjCheck checkObjText(std::string_view text) {
    ObjOutput measure;
    return rewriteObjText(text, measure);
}

// ": vertex index -9 with 8 vertices so far".
static void appendIndexFault(base::FixedText& out, const ObjCheck& c, std::string_view kind, std::string_view plural) {
    base::appendText(out, ": ");
    base::appendText(out, kind);
    base::appendText(out, " index ");
    base::appendText(out, c.indexText());
    if (c.index_cut) base::appendText(out, "...");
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
        case ObjFault::too_many_lines:
            appendLimit(out, "more than ", obj_max_loader_lines, " lines for the loader (");
            appendLimit(out, "", obj_max_line_record_bytes / (1024 * 1024), " MiB of its line records)");
            return;
        case ObjFault::line_too_long: appendLimit(out, " is longer than ", obj_max_line_bytes, " bytes"); return;
        case ObjFault::nul_byte: base::appendText(out, " holds a NUL byte"); return;
        case ObjFault::control_byte: base::appendText(out, " holds a control character"); return;
        case ObjFault::lone_carriage_return: base::appendText(out, " has a carriage return without a line feed"); return;
        case ObjFault::bad_number: base::appendText(out, ": malformed number"); return;
        case ObjFault::fraction_too_long:
            appendLimit(out, ": number of more than ", obj_max_fraction_digits, " digits after the point");
            return;
        case ObjFault::exponent_too_large: appendLimit(out, ": exponent beyond ", obj_max_exponent, ""); return;
        case ObjFault::coordinate_too_large: base::appendText(out, ": coordinate beyond 1e30"); return;
        case ObjFault::misread_number: base::appendText(out, ": a number the loader would misread"); return;
        case ObjFault::coordinate_count: base::appendText(out, ": too few coordinates"); return;
        case ObjFault::face_too_small: appendLimit(out, ": face of fewer than ", obj_min_face_vertices, " vertices"); return;
        case ObjFault::bad_index: base::appendText(out, ": malformed face index"); return;
        case ObjFault::vertex_index: appendIndexFault(out, c, "vertex", "vertices"); return;
        case ObjFault::texcoord_index: appendIndexFault(out, c, "texture coordinate", "texture coordinates"); return;
        case ObjFault::normal_index: appendIndexFault(out, c, "normal", "normals"); return;
        case ObjFault::nameless_group: base::appendText(out, ": object or group without a name"); return;
        case ObjFault::too_many_groups: appendLimit(out, ": more than ", obj_max_groups, " objects and groups"); return;
        case ObjFault::no_faces: base::appendText(out, "no faces"); return;
    }
}
