#include "display/support/model_fixtures.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "game/assets.h"

namespace {

std::string readTurret() {
    std::ifstream in(std::string(VORLANE_SOURCE_DIR) + "/assets/turret.obj", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A pillar 0.8 wide and 3 high on y = 0, in the turret's +Y-up axes: six faces, the
// bottom one a pentagon, with Windows line ends, relative indices, a tab, groups,
// exponents, a material name without a library and an ignored smoothing statement.
// Its one texture coordinate sits in the steel-grey top band of the turret's texture.
std::string pillar() {
    const char* const lines[] = {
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
    std::string text;
    for (const char* line : lines) text += std::string(line) + "\r\n";
    return text;
}

}  // namespace

std::vector<ModelCase> modelCases() {
    const std::string turret = readTurret();  // 1,500 vertices, texture coordinates and normals
    return {
        {"LineOfFiveThousandBytes", "# " + std::string(5000, 'x') + "\n" + turret,
         "line 1 is longer than 4094 bytes", 1, cube_vertex_count},
        {"HugeFaceIndex", turret + "f 1 2 99999999999\n",
         "line 5004: vertex index 99999999999 with 1500 vertices so far", 1, cube_vertex_count},
        {"NegativeFaceIndex", turret + "f 1 2 -2147483647\n",
         "line 5004: vertex index -2147483647 with 1500 vertices so far", 1, cube_vertex_count},
        {"IndexOnePastTheEnd", turret + "f 1 2 1501\n", "line 5004: vertex index 1501 with 1500 vertices so far",
         1, cube_vertex_count},
        {"FaceOfEightVertices", turret + "f 1 2 3 4 5 6 7 8\n", "line 5004: face of more than 5 vertices",
         1, cube_vertex_count},
        {"NulFirst", std::string(1, '\0') + turret, "line 1 holds a NUL byte", 1, cube_vertex_count},
        {"AllZeros", std::string(256, '\0'), "line 1 holds a NUL byte", 1, cube_vertex_count},
        // Two groups, so two meshes; thirteen triangles: two on each side and the top, three
        // in the pentagon.
        {"PillarOfAnotherShape", pillar(), nullptr, 2, 39},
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
