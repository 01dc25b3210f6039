#include "display/support/model_fixtures.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "game/assets.h"

namespace {

std::string readTurretFile() {
    std::ifstream in(std::string(VORLANE_SOURCE_DIR) + "/assets/turret.obj", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A pillar 0.8 wide and 3 high on y = 0, in the turret's +Y-up axes: six faces, the
// bottom one a pentagon, with Windows line ends, relative indices, a tab, groups,
// exponents, a material name without a library and an ignored smoothing statement.
// Its one texture coordinate sits in the steel-grey top band of the turret's texture.
std::vector<std::string> pillarLines() {
    return {
        "# A pillar standing in for the turret",
        "o pillar",
        "v -0.4 0 -0.4",
        "v 0.4 0 -0.4",
        "v 0.4 0 0.4",
        "v -0.4 0 0.4",
        "v -0.4 3 -0.4",
        "v +0.4 3e0 -0.4",
        "v 0.4 3.0 0.4",
        "v\t-4E-1 3 0.4",
        "v 0 0 -0.4",
        "vt 0.25 0.97 0",
        "vn 1 0 0",
        "vn -1 0 0",
        "vn 0 0 1",
        "vn 0 0 -1",
        "vn 0 1 0",
        "vn 0 -1 0",
        "s off",
        "usemtl steel",
        "g sides",
        "f 2/1/1 6/1/1 7/1/1 3/1/1",
        "f 1/1/2 4/1/2 8/1/2 5/1/2",
        "f 4//3 3//3 7//3 8//3",
        "f -9/-1/-3 -5/-1/-3 -4/-1/-3 -8/-1/-3",
        "g ends",
        "f 5/1/5 8/1/5 7/1/5 6/1/5",
        "f 1/1/6 9/1/6 2/1/6 3/1/6 4/1/6",
    };
}

std::string joined(const std::vector<std::string>& lines, const char* line_end) {
    std::string text;
    for (const std::string& line : lines) text += line + line_end;
    return text;
}

std::string pillar() { return joined(pillarLines(), "\r\n"); }

// The pillar with every vertex line changed as an exporter would write it.
std::string pillarWithVertices(std::string (*change)(const std::string& line)) {
    std::vector<std::string> lines = pillarLines();
    for (std::string& line : lines)
        if (line.rfind("v ", 0) == 0 || line.rfind("v\t", 0) == 0) line = change(line);
    return joined(lines, "\n");
}

// Numbers of three exponent digits, as older exporters write them: "0.4" as "4.000000e-001".
std::string withThreeDigitExponents(const std::string& line) {
    std::string out = "v";
    std::string rest = line.substr(2);
    for (size_t at = 0; at < rest.size();) {
        size_t end = rest.find(' ', at);
        if (end == std::string::npos) end = rest.size();
        char number[32];
        std::snprintf(number, sizeof number, " %.6e", std::strtod(rest.substr(at, end - at).c_str(), nullptr));
        std::string n = number;
        out += n.insert(n.size() - 2, "0");  // e-01 -> e-001
        at = end + 1;
    }
    return out;
}

std::string withComment(const std::string& line) { return line + " # a corner"; }

// A round pillar of n sides, 0.4 across, 3 high: its two ends are n-gons.
std::string roundPillar(int n) {
    std::string text = "mtllib pillar.mtl\no round pillar\nvt 0.25 0.97\n";
    for (int y : {0, 3}) {
        for (int i = 0; i < n; ++i) {
            double a = 6.283185307179586 * i / n;
            char line[96];
            std::snprintf(line, sizeof line, "v %.6f %d %.6f\n", 0.4 * std::cos(a), y, 0.4 * std::sin(a));
            text += line;
        }
    }
    auto corner = [](int v) { return " " + std::to_string(v) + "/1"; };
    for (int i = 0; i < n; ++i) {
        int j = (i + 1) % n;
        text += "f" + corner(i + 1) + corner(i + 1 + n) + corner(j + 1 + n) + corner(j + 1) + "\n";
    }
    // Counter-clockwise seen from outside: the foot's corners in turn, the top's backwards.
    text += "f";
    for (int i = 1; i <= n; ++i) text += corner(i);
    text += "\nf";
    for (int i = n; i >= 1; --i) text += corner(i + n);
    return text + "\n";
}

// Degenerate quads at the pillar's foot, enough for a file of over 65,536 lines.
std::string pillarOfManyLines(int side) {
    std::string text = pillar();
    for (int i = 0; i < side * side; ++i) text += "v 0 0 0\n";
    for (int y = 0; y + 1 < side; ++y)
        for (int x = 0; x + 1 < side; ++x) {
            int i = 10 + y * side + x;
            text += "f " + std::to_string(i) + " " + std::to_string(i + 1) + " " + std::to_string(i + 1 + side) + " " +
                    std::to_string(i + side) + "\n";
        }
    return text;
}

}  // namespace

std::vector<ModelCase> modelCases() {
    const std::string turret = turretText();  // 1,500 vertices, texture coordinates and normals
    // Two groups, so two meshes; thirteen triangles: two on each side and the top, three in the pentagon.
    const int32_t pillar_vertices = 39;
    return {
        {"LineOfFiveThousandBytes", "g " + std::string(5000, 'x') + "\n" + turret,
         "line 1 is longer than 4094 bytes", 1, cube_vertex_count},
        {"HugeFaceIndex", turret + "f 1 2 99999999999\n",
         "line 5004: vertex index 99999999999 with 1500 vertices so far", 1, cube_vertex_count},
        {"TwentyDigitFaceIndex", turret + "f 1 2 12345678901234567890\n",
         "line 5004: vertex index 12345678901234567890 with 1500 vertices so far", 1, cube_vertex_count},
        {"NegativeFaceIndex", turret + "f 1 2 -2147483647\n",
         "line 5004: vertex index -2147483647 with 1500 vertices so far", 1, cube_vertex_count},
        {"IndexOnePastTheEnd", turret + "f 1 2 1501\n", "line 5004: vertex index 1501 with 1500 vertices so far",
         1, cube_vertex_count},
        {"NulFirst", std::string(1, '\0') + turret, "line 1 holds a NUL byte", 1, cube_vertex_count},
        {"AllZeros", std::string(256, '\0'), "line 1 holds a NUL byte", 1, cube_vertex_count},
        {"LeadingDotNumber", turret + "v .5 0 0\n", "line 5004: malformed number", 1, cube_vertex_count},
        {"PillarOfAnotherShape", pillar(), nullptr, 2, pillar_vertices},
        // Real-world forms, each of which raylib's loader cannot take as it is written.
        {"MaterialLibrary", "mtllib pillar.mtl\n" + pillar(), nullptr, 2, pillar_vertices},
        {"ByteOrderMark", "\xEF\xBB\xBF" + pillar(), nullptr, 2, pillar_vertices},
        {"ThreeDigitExponents", pillarWithVertices(withThreeDigitExponents), nullptr, 2, pillar_vertices},
        {"CommentsAfterTheNumbers", pillarWithVertices(withComment), nullptr, 2, pillar_vertices},
        // Six sides: hexagons at both ends; forty: 40-gons. Two triangles a side, n - 2 an end.
        {"HexagonalPillar", roundPillar(6), nullptr, 1, 3 * (2 * 6 + 2 * 4)},
        {"FortySidedPillar", roundPillar(40), nullptr, 1, 3 * (2 * 40 + 2 * 38)},
        // 36,100 vertices and 35,721 quads besides the pillar's: 71,849 lines.
        {"OverSixtyFiveThousandLines", pillarOfManyLines(190), nullptr, 2, pillar_vertices + 6 * 189 * 189},
    };
}

std::string makeModelFixture(const std::string& name, const std::string& turret_text) {
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("vorlane-model-" + std::to_string(getpid()) + "-" + name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path source(VORLANE_SOURCE_DIR);
    fs::copy(source / "assets", dir / "assets", fs::copy_options::recursive);
    fs::copy(source / "shaders", dir / "shaders", fs::copy_options::recursive);
    std::ofstream out(dir / turret_model_path, std::ios::binary | std::ios::trunc);
    out.write(turret_text.data(), static_cast<std::streamsize>(turret_text.size()));
    return dir.string();
}

std::string modelWarning(const char* reason) {
    return std::string("[WARNING] Model assets/turret.obj not loaded (") + reason + "), a unit cube stands in!\n";
}

std::string turretText() { return readTurretFile(); }

bool makeSocketFile(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return false;
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    bool bound = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return bound;
}

size_t occurrences(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}
