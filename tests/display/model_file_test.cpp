// Model files that are refused, real-world forms of another shape that load, and
// files of other kinds in the model's place: in the game's own process, where the
// mesh and the working directory can be looked at, and on the real binary, which
// must start, draw, load everything after the model and end cleanly.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <ostream>
#include <string>

#include "display/support/image_probe.h"
#include "display/support/model_fixtures.h"
#include "display/support/scripted_game.h"
#include "game/assets.h"
#include "game/screen.h"
#include "level/player.h"
#include "raylib.h"
#include "rlgl.h"

// From the support code; its header brings in Xlib, whose macros clash with raylib's names.
std::string lastLine(const std::string& text);

// Cases by name in test output.
void PrintTo(const ModelCase& c, std::ostream* os) { *os << c.name; }

namespace {

namespace fs = std::filesystem;

// Runs the test body in the fixture as working directory, with a window, and goes back after.
class InFixture {
public:
    explicit InFixture(const std::string& dir) : previous_(fs::current_path()), dir_(dir) {
        fs::current_path(dir);
        SetTraceLogLevel(LOG_WARNING);
        opened_ = initScreen("Vorlane game", FLAG_WINDOW_UNDECORATED);
    }
    ~InFixture() {
        if (opened_) deinitScreen();
        fs::current_path(previous_);
        fs::remove_all(dir_);
    }
    InFixture(const InFixture&) = delete;
    InFixture& operator=(const InFixture&) = delete;
    bool opened() const { return opened_; }

private:
    fs::path previous_;
    fs::path dir_;
    bool opened_ = false;
};

// Both loads of the turret file as the game makes them, then assets that come after it.
void expectLoads(const std::string& dir, const char* reason, int32_t mesh_count, int32_t vertex_count) {
    InFixture fixture(dir);
    ASSERT_TRUE(fixture.opened());
    const fs::path cwd = fs::current_path();
    testing::internal::CaptureStderr();
    Model first = loadModelFile(turret_model_path);
    const fs::path after_first = fs::current_path();
    Model second = loadModelFile(turret_model_path);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(after_first, cwd);
    EXPECT_EQ(fs::current_path(), cwd);
    // One line for each load of a file that is not loaded.
    EXPECT_EQ(err, reason != nullptr ? modelWarning(reason) + modelWarning(reason) : "");
    for (const Model* m : {&first, &second}) {
        ASSERT_EQ(m->meshCount, mesh_count);
        int32_t vertices = 0;
        for (int i = 0; i < m->meshCount; ++i) vertices += m->meshes[i].vertexCount;
        EXPECT_EQ(vertices, vertex_count);
        EXPECT_EQ(m->materialCount, 1);
    }
    // The files after the model are found where they were.
    Texture2D texture = LoadTexture(turret_texture_path);
    EXPECT_EQ(texture.width, 512);
    Shader shader = LoadShader(skybox_vs_path, skybox_fs_path);
    EXPECT_NE(shader.id, rlGetShaderIdDefault());
    UnloadShader(shader);
    UnloadTexture(texture);
    UnloadModel(second);
    UnloadModel(first);
}

class ModelFile : public testing::TestWithParam<ModelCase> {};

TEST_P(ModelFile, InTheGamesProcessTheLoaderGetsOnlyWhatItCanTake) {
    const ModelCase& c = GetParam();
    expectLoads(makeModelFixture(c.name, c.text), c.reason, c.mesh_count, c.vertex_count);
}

// Where a world point lands on the 1920 x 1080 screen at the start of a run.
Vector2 onStartingScreen(Vector3 p) {
    Camera3D camera = initPlayer(Vector3{10.0f, 10.0f, 1.61f}, 1.6f, 0.1f).camera;
    return GetWorldToScreenEx(p, camera, 1920, 1080);
}

Rgb shotAt(const std::string& shot, Vector3 p) {
    Vector2 s = onStartingScreen(p);
    return pixelAt(shot, static_cast<int>(s.x), static_cast<int>(s.y));
}

bool isSky(Rgb c) { return c.b > c.r + 40 && c.b >= c.g; }
bool isBrick(Rgb c) { return c.r > c.b + 50 && c.r > c.g + 30; }
// The steel grey of the turret's texture: neither the yellow-brown ground nor sky.
bool isSteel(Rgb c) { return c.b >= c.g - 5 && !isSky(c); }

TEST_P(ModelFile, TheGameStartsDrawsLoadsTheRestAndEndsCleanly) {
    const ModelCase& c = GetParam();
    const std::string dir = makeModelFixture(c.name, c.text);
    const std::string shot = (fs::temp_directory_path() / (std::string("vorlane-model-") + c.name + ".png")).string();
    ScriptedRun run = runScriptedGame(dir, {ScriptStep{ScriptStep::Kind::wait, "", 1.5},
                                            ScriptStep{ScriptStep::Kind::screenshot, shot, 0.0}});
    fs::remove_all(dir);
    ASSERT_TRUE(run.window_seen) << run.stderr_text;
    EXPECT_EQ(run.exit_status, std::optional<int>(0)) << run.stderr_text;
    EXPECT_EQ(occurrences(run.stderr_text, "Ending the game\n"), 1u) << run.stderr_text;
    EXPECT_EQ(lastLine(run.stderr_text), "[GAME] GPA memory leak check: base.LeakCheck.ok") << run.stderr_text;
    // One warning for each of the two loads of the file, and no other.
    EXPECT_EQ(occurrences(run.stderr_text, "[WARNING] "), c.reason != nullptr ? 2u : 0u) << run.stderr_text;
    if (c.reason != nullptr) {
        EXPECT_EQ(occurrences(run.stderr_text, modelWarning(c.reason)), 2u) << run.stderr_text;
    }
    // raylib's log: every file after the model was read and made into a texture or shader.
    for (const char* file : {turret_texture_path, brick_texture_path, skybox_image_path})
        EXPECT_EQ(occurrences(run.stdout_text, std::string("FILEIO: [") + file + "] File loaded successfully"), 1u)
            << file;
    for (const char* file : {skybox_vs_path, skybox_fs_path, lighting_vs_path, lighting_fs_path})
        EXPECT_EQ(occurrences(run.stdout_text, std::string("FILEIO: [") + file + "] Text file loaded successfully"), 1u)
            << file;
    EXPECT_EQ(occurrences(run.stdout_text, "Cubemap texture loaded successfully"), 1u);
    // raylib's default shader and the two of the game.
    EXPECT_EQ(occurrences(run.stdout_text, "Program shader loaded successfully"), 3u);
    // Drawn with them: the sky through the skybox shader, the brick box with its texture.
    Rgb sky = shotAt(shot, {10.0f, 10.0f - 1000.0f, 1.61f + 750.0f});
    EXPECT_TRUE(isSky(sky)) << sky.r << " " << sky.g << " " << sky.b;
    Rgb brick = shotAt(shot, {12.75f, 7.25f, 1.25f});
    EXPECT_TRUE(isBrick(brick)) << brick.r << " " << brick.g << " " << brick.b;
    // The pillar rises where the unit cube, 0.6 high, does not reach.
    Rgb column = shotAt(shot, {0.0f, 0.0f, 1.2f});
    EXPECT_EQ(isSteel(column), c.reason == nullptr) << column.r << " " << column.g << " " << column.b;
    fs::remove(shot);
}

INSTANTIATE_TEST_SUITE_P(Forms, ModelFile, testing::ValuesIn(modelCases()),
                         [](const testing::TestParamInfo<ModelCase>& info) { return std::string(info.param.name); });

// What stands in the model's place.
enum class Odd : uint8_t { missing, directory, fifo, socket, dangling_link, link_loop, device };

struct OddFileCase {
    const char* name;
    Odd odd;
    const char* reason;  // null: raylib's to report
};

void PrintTo(const OddFileCase& c, std::ostream* os) { *os << c.name; }

// Puts the odd file at path, which does not exist yet.
void makeOddFile(const fs::path& path, Odd odd) {
    switch (odd) {
        case Odd::missing: break;
        case Odd::directory: fs::create_directory(path); break;
        case Odd::fifo: ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); break;
        case Odd::socket: ASSERT_TRUE(makeSocketFile(path.string())); break;
        case Odd::dangling_link: fs::create_symlink("turret-gone.obj", path); break;
        case Odd::link_loop: fs::create_symlink(path.filename(), path); break;
        case Odd::device: fs::create_symlink("/dev/zero", path); break;
    }
}

class OddModelFile : public testing::TestWithParam<OddFileCase> {};

// raylib's own reader would wait for ever on a FIFO and read /dev/zero without end.
TEST_P(OddModelFile, IsAMissingModelWithItsReasonAndTheDirectoryStaysWhereItWas) {
    const OddFileCase& c = GetParam();
    std::string dir = makeModelFixture(c.name, "");
    const fs::path turret = fs::path(dir) / turret_model_path;
    fs::remove(turret);
    makeOddFile(turret, c.odd);
    expectLoads(dir, c.reason, 1, cube_vertex_count);
}

INSTANTIATE_TEST_SUITE_P(
    InTheModelsPlace, OddModelFile,
    testing::Values(OddFileCase{"Missing", Odd::missing, nullptr},
                    OddFileCase{"Directory", Odd::directory, "a directory"},
                    OddFileCase{"Fifo", Odd::fifo, "a FIFO"},
                    OddFileCase{"Socket", Odd::socket, "a socket"},
                    OddFileCase{"DanglingLink", Odd::dangling_link, "a dangling symbolic link"},
                    OddFileCase{"LinkLoop", Odd::link_loop, "a loop of symbolic links"},
                    OddFileCase{"Device", Odd::device, "a device"}),
    [](const testing::TestParamInfo<OddFileCase>& info) { return std::string(info.param.name); });

}  // namespace
