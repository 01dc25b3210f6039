// The world as the player sees it: the assets as loaded, the scene drawn into
// the render targets from known cameras, and the real game binary's screen.
// Pixel checks are made at screen points projected from the camera, not against
// a stored image.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/allocator.h"
#include "display/support/scripted_game.h"
#include "game/assets.h"
#include "game/colors.h"
#include "game/draw.h"
#include "game/game_state.h"
#include "game/render.h"
#include "game/screen.h"
#include "level/builtin_level.h"
#include "level/player.h"
#include "raylib.h"
#include "rlgl.h"

// From the support code; its header brings in Xlib, whose macros clash with raylib's names.
std::string lastLine(const std::string& text);

namespace {

// ---------------------------------------------------------------------------
// Pixel helpers

struct Rgb {
    int r, g, b;
};

Rgb rgbOf(Color c) { return Rgb{c.r, c.g, c.b}; }

std::string describe(Rgb c) {
    return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ")";
}

bool near(Rgb a, Rgb b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

// Sky: clearly blue.
bool isSky(Rgb c) { return c.b > c.r + 40 && c.b >= c.g; }
// Brick: clearly red-brown.
bool isBrick(Rgb c) { return c.r > c.b + 50 && c.r > c.g + 30; }

// An image of the screen or of a target, with pixels addressed from the top left.
struct Picture {
    Image image{};
    bool bottom_up = false;  // render targets are stored upside down
    Picture(Image i, bool b) : image(i), bottom_up(b) {}
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;
    ~Picture() { UnloadImage(image); }
    Rgb at(int x, int y) const {
        int row = bottom_up ? image.height - 1 - y : y;
        return rgbOf(GetImageColor(image, x, row));
    }
};

struct ScreenXY {
    int x, y;
};

// Where a world point lands on a 1920 x 1080 picture seen through the camera.
ScreenXY project(const Camera3D& camera, Vector3 p) {
    Vector2 s = GetWorldToScreenEx(p, camera, 1920, 1080);
    return ScreenXY{static_cast<int>(s.x), static_cast<int>(s.y)};
}

// The share of a 5 x 5 lattice (step 6 px) round a point that passes the test.
template <class F>
float shareAround(const Picture& pic, ScreenXY p, F&& test) {
    int pass = 0;
    for (int dy = -12; dy <= 12; dy += 6)
        for (int dx = -12; dx <= 12; dx += 6) pass += test(pic.at(p.x + dx, p.y + dy)) ? 1 : 0;
    return static_cast<float>(pass) / 25.0f;
}

// The built-in level in the game's lists, with the two models standing in for parallelograms.
void buildLevel(Game& game, base::Allocator a, const Assets& assets) {
    game.player = initPlayer(Vector3{10.0f, 10.0f, 1.61f}, 1.6f, 0.1f);
    game.walls = std::move(*initBuiltinWalls(a));
    game.platforms = std::move(*initBuiltinPlatforms(a));
    game.parallelograms = std::move(*initBuiltinParallelograms(a));
    game.models = base::List<ModelEntry>(a);
    ASSERT_TRUE(addPrismModel(game.models, game.parallelograms, assets.brick_texture));
    ASSERT_TRUE(addTurretModel(game.models, game.parallelograms, assets.turret_texture));
}

// The camera every run starts with.
Camera3D startingCamera() { return initPlayer(Vector3{10.0f, 10.0f, 1.61f}, 1.6f, 0.1f).camera; }

// What the starting view shows: sky, ground and grid, the showpieces and the in-world screen.
void expectStartingView(const Picture& pic, const Camera3D& cam) {

    // Sky high above the horizon, clear of clouds.
    ScreenXY high = project(cam, {10.0f, 10.0f - 1000.0f, 1.61f + 750.0f});
    Rgb sky = pic.at(high.x, high.y);
    EXPECT_TRUE(isSky(sky)) << describe(sky);
    // Ground in the middle of a cell, and a grid line (x = 10) under the view's centre.
    EXPECT_TRUE(near(pic.at(project(cam, {10.125f, 6.125f, 0.0f}).x, project(cam, {10.125f, 6.125f, 0.0f}).y),
                     rgbOf(BROWN), 2));
    ScreenXY line = project(cam, {10.0f, 7.0f, 0.0001f});
    EXPECT_TRUE(near(pic.at(line.x, line.y), rgbOf(GRAY), 2)) << describe(pic.at(line.x, line.y));
    // The brick box's near face, and the test triangle in its colour.
    EXPECT_GE(shareAround(pic, project(cam, {12.75f, 7.25f, 1.25f}), isBrick), 0.6f);
    ScreenXY tri = project(cam, {(-12.0f - 12.0f - 11.0f) / 3.0f, (-10.0f - 9.0f - 9.0f) / 3.0f, (0.2f + 1.5f + 3.7f) / 3.0f});
    EXPECT_TRUE(near(pic.at(tri.x, tri.y), rgbOf(RED), 0)) << describe(pic.at(tri.x, tri.y));
    // The in-world screen's lime frame on both sides, and inside it last frame's sky and ground.
    for (float x : {1.1f, -1.1f}) {
        ScreenXY f = project(cam, {x, -15.0f, 1.5f});
        EXPECT_TRUE(near(pic.at(f.x, f.y), rgbOf(LIME), 0)) << x << " " << describe(pic.at(f.x, f.y));
    }
    ScreenXY top = project(cam, {0.0f, -15.0f, 2.6f});
    EXPECT_TRUE(isSky(pic.at(top.x, top.y))) << describe(pic.at(top.x, top.y));
    // Upright and not mirrored: the brick box on the viewer's left (+X), open sky on the right.
    ScreenXY left = project(cam, {0.7f, -15.0f, 1.5f});
    EXPECT_TRUE(isBrick(pic.at(left.x, left.y))) << describe(pic.at(left.x, left.y));
    ScreenXY right = project(cam, {-0.7f, -15.0f, 2.4f});
    EXPECT_TRUE(isSky(pic.at(right.x, right.y))) << describe(pic.at(right.x, right.y));
    ScreenXY bottom = project(cam, {0.0f, -15.0f, 0.35f});
    EXPECT_GE(pic.at(bottom.x, bottom.y).r, pic.at(bottom.x, bottom.y).b) << describe(pic.at(bottom.x, bottom.y));
    // The turret's pivot column, tinted steel: neither the yellow-brown ground nor sky.
    ScreenXY column = project(cam, {0.0f, 0.0f, 0.6f * 1.1f});
    Rgb c = pic.at(column.x, column.y);
    EXPECT_TRUE(c.b >= c.g - 5 && !isSky(c)) << describe(c);
}

// How far c lies from bg towards SKYBLUE, read on the red channel; -1 when the three
// channels do not agree on one blend.
float skyblueBlend(Rgb bg, Rgb c) {
    if (bg.r - 102 < 30) return -1.0f;
    float k = static_cast<float>(bg.r - c.r) / static_cast<float>(bg.r - 102);
    float g = static_cast<float>(bg.g) + k * static_cast<float>(191 - bg.g);
    float b = static_cast<float>(bg.b) + k * static_cast<float>(255 - bg.b);
    if (std::abs(g - static_cast<float>(c.g)) > 4.0f || std::abs(b - static_cast<float>(c.b)) > 4.0f) return -1.0f;
    return k;
}

// The crosshair, SKYBLUE at alpha 150, blended over the scene at the screen centre. With
// multisampling a one-pixel line covers only part of a pixel, so the blend may be weaker.
void expectCrosshair(const Picture& screen, bool multisampled) {
    // The vertical stroke 10 px above the centre; beside it the bare scene of the same row.
    Rgb bg = screen.at(960 + 30, 530);
    float best = -1.0f;
    for (int x = 958; x <= 962; ++x) best = std::max(best, skyblueBlend(bg, screen.at(x, 530)));
    const float alpha = 150.0f / 255.0f;
    if (multisampled) {
        EXPECT_GT(best, 0.2f) << describe(bg) << " " << describe(screen.at(960, 530));
        EXPECT_LT(best, alpha + 0.03f);
    } else {
        EXPECT_NEAR(best, alpha, 0.03f) << describe(bg) << " " << describe(screen.at(960, 530));
    }
    // Nothing of it 25 px out.
    EXPECT_TRUE(near(screen.at(960, 540 - 25), screen.at(960 + 30, 540 - 25), 6));
}

// ---------------------------------------------------------------------------
// In-process scene: a window, the assets, the built-in level and its models.

class SceneTest : public testing::Test {
protected:
    void SetUp() override {
        SetTraceLogLevel(LOG_WARNING);
        base::initGpa(gpa);
        base::initArena(arena);
        ASSERT_TRUE(initScreen("Vorlane game", FLAG_WINDOW_UNDECORATED | FLAG_MSAA_4X_HINT | FLAG_WINDOW_MAXIMIZED));
        loadAssets(assets);
        buildLevel(game, base::gpaAllocator(gpa), assets);
    }

    void TearDown() override {
        for (const ModelEntry& entry : game.models) unloadModelEntry(entry);
        game = Game{};
        unloadAssets(assets);
        deinitScreen();
        base::deinitArena(arena);
        EXPECT_EQ(base::deinitGpa(gpa), base::LeakCheck::ok);
    }

    // Renders n frames as the game does, ending each the way the head-up display does.
    void renderFrames(int n) {
        for (int i = 0; i < n; ++i) {
            base::resetArena(arena);
            renderScene(game, frame, assets, base::arenaAllocator(arena));
            EndDrawing();
        }
    }

    // The last 3D scene, as scene_target holds it.
    Picture sceneImage() { return Picture{LoadImageFromTexture(scene_target.texture), true}; }

    void lookFrom(Vector3 eye, Vector3 target) {
        game.player.camera.position = eye;
        game.player.camera.target = target;
    }

    base::GeneralPurposeAllocator gpa;
    base::FrameArena arena;
    Assets assets;
    Game game;
    FrameState frame;
};

TEST_F(SceneTest, AssetsAreLoadedAndShared) {
    // The turret file: one mesh with texture coordinates and normals, its texture as diffuse map.
    ASSERT_EQ(assets.turret_model.meshCount, 1);
    EXPECT_EQ(assets.turret_model.meshes[0].vertexCount, 1500);
    EXPECT_NE(assets.turret_model.meshes[0].texcoords, nullptr);
    EXPECT_NE(assets.turret_model.meshes[0].normals, nullptr);
    EXPECT_EQ(assets.turret_texture.width, 512);
    EXPECT_EQ(assets.turret_model.materials[0].maps[MATERIAL_MAP_DIFFUSE].texture.id, assets.turret_texture.id);
    EXPECT_EQ(assets.triangle_model.materials[0].maps[MATERIAL_MAP_DIFFUSE].texture.id, assets.turret_texture.id);
    EXPECT_EQ(assets.brick_texture.width, 512);
    EXPECT_EQ(assets.box_model.materials[0].maps[MATERIAL_MAP_DIFFUSE].texture.id, assets.brick_texture.id);
    EXPECT_EQ(assets.triangle_model.meshes[0].vertexCount, 3);
    EXPECT_EQ(assets.plane_mesh.vertexCount, 4);

    // The sky: a 512-pixel cubemap through its own shader, which has the three uniforms.
    EXPECT_NE(assets.skybox_cubemap.id, 0u);
    EXPECT_EQ(assets.skybox_cubemap.width, 512);
    EXPECT_NE(assets.skybox_shader.id, rlGetShaderIdDefault());
    EXPECT_NE(GetShaderLocation(assets.skybox_shader, "environmentMap"), -1);
    EXPECT_NE(GetShaderLocation(assets.skybox_shader, "doGamma"), -1);
    EXPECT_NE(GetShaderLocation(assets.skybox_shader, "vflipped"), -1);
    const Material& sky = assets.skybox_model.materials[0];
    EXPECT_EQ(sky.maps[MATERIAL_MAP_CUBEMAP].texture.id, assets.skybox_cubemap.id);
    EXPECT_EQ(sky.shader.id, assets.skybox_shader.id);

    // The lighting shader keeps viewPos in the view-vector slot and has the light's fields.
    const Shader& light = assets.lighting_shader;
    EXPECT_NE(light.id, rlGetShaderIdDefault());
    EXPECT_NE(light.locs[SHADER_LOC_VECTOR_VIEW], -1);
    EXPECT_EQ(light.locs[SHADER_LOC_VECTOR_VIEW], GetShaderLocation(light, "viewPos"));
    for (const char* name : {"ambient", "inlight.type", "inlight.position", "inlight.color"})
        EXPECT_NE(GetShaderLocation(light, name), -1) << name;

    // The models list: the prism of parallelogram 6 and the second turret of parallelogram 8.
    ASSERT_EQ(game.models.size(), 2u);
    EXPECT_EQ(game.models[0].owner_index, 6u);
    EXPECT_EQ(game.models[1].owner_index, 8u);
    EXPECT_EQ(game.models[0].owner_kind, 2u);
    EXPECT_EQ(game.models[1].owner_kind, 2u);
    for (size_t i = 0; i < game.parallelograms.size(); ++i)
        EXPECT_EQ(game.parallelograms[i].model_index, i == 6 ? 0 : (i == 8 ? 1 : -1)) << i;
    const Mesh& prism = game.models[0].model.meshes[0];
    EXPECT_EQ(prism.vertexCount, 24);
    EXPECT_NE(prism.vaoId, 0u);  // uploaded
    EXPECT_EQ(game.models[0].model.materials[0].maps[MATERIAL_MAP_DIFFUSE].texture.id, assets.brick_texture.id);
    EXPECT_EQ(game.models[1].model.materials[0].maps[MATERIAL_MAP_DIFFUSE].texture.id, assets.turret_texture.id);
    // Tiled: one brick repeat per 1.75 units, so the top face of the prism reads |side1| / 1.75 along u.
    const Parallelogram& p6 = game.parallelograms[6];
    EXPECT_FLOAT_EQ(prism.texcoords[2], vec3Length(p6.side1) / 1.75f);
}

TEST_F(SceneTest, StartingViewShowsSkyGroundShowpiecesAndTheInWorldScreen) {
    renderFrames(3);
    expectStartingView(sceneImage(), game.player.camera);
}

TEST_F(SceneTest, CrosshairIsBlendedOverTheSceneAtTheScreenCentre) {
    renderFrames(2);
    base::resetArena(arena);
    renderScene(game, frame, assets, base::arenaAllocator(arena));
    rlDrawRenderBatchActive();  // the present is still in raylib's batch
    Picture screen{LoadImageFromScreen(), false};
    EndDrawing();
    expectCrosshair(screen, false);
}

TEST_F(SceneTest, LevelObjectsInTheirColours) {
    lookFrom({14.0f, -4.0f, 9.0f}, {22.0f, 6.0f, 8.0f});
    renderFrames(2);
    const Camera3D& cam = game.player.camera;
    Picture pic = sceneImage();
    // Wall 18 low down, platform 20's top and parallelogram 7, which has no model.
    ScreenXY wall = project(cam, {21.625f, 4.25f, 2.0f});
    EXPECT_TRUE(near(pic.at(wall.x, wall.y), rgbOf(DARKGRAY), 0)) << describe(pic.at(wall.x, wall.y));
    ScreenXY platform = project(cam, {21.0f, 0.5f, 6.525f});
    EXPECT_TRUE(near(pic.at(platform.x, platform.y), rgbOf(GRAY), 0)) << describe(pic.at(platform.x, platform.y));
    const Parallelogram& p7 = game.parallelograms[7];
    ScreenXY slab = project(cam, parallelogramCenter(p7.origin, p7.side1, p7.side2, p7.side3));
    EXPECT_TRUE(near(pic.at(slab.x, slab.y), rgbOf(parallelogram_color), 0)) << describe(pic.at(slab.x, slab.y));
}

TEST_F(SceneTest, BrickPrismStandsInForParallelogramSix) {
    // From above and behind, where nothing hides the prism's top face.
    lookFrom({27.0f, 10.0f, 12.0f}, {22.8f, 5.9f, 7.9f});
    renderFrames(2);
    Picture pic = sceneImage();
    const Parallelogram& p6 = game.parallelograms[6];
    ScreenXY mid = project(game.player.camera, parallelogramCenter(p6.origin, p6.side1, p6.side2, p6.side3));
    EXPECT_GE(shareAround(pic, mid, isBrick), 0.7f);
}

TEST_F(SceneTest, PickedAndEditedObjectsAreHighlighted) {
    lookFrom({14.0f, -4.0f, 9.0f}, {22.0f, 6.0f, 8.0f});
    const Camera3D& cam = game.player.camera;
    ScreenXY platform = project(cam, {21.0f, 0.5f, 6.525f});
    ScreenXY slab = project(cam, parallelogramCenter(game.parallelograms[7].origin, game.parallelograms[7].side1,
                                                     game.parallelograms[7].side2, game.parallelograms[7].side3));

    // Delete mode: the picked platform in red at alpha 200 over the sky and level behind it.
    game.mode = Mode::delete_;
    frame.pick_target = PickTarget{PickTarget::Tag::platform, 20};
    renderFrames(1);
    {
        Picture pic = sceneImage();
        Rgb c = pic.at(platform.x, platform.y);
        EXPECT_GT(c.r, c.g + 100) << describe(c);
    }
    // Edit mode picks yellow; a parallelogram is drawn by its faces.
    game.mode = Mode::edit;
    frame.pick_target = PickTarget{PickTarget::Tag::parallelo, 7};
    renderFrames(1);
    {
        Picture pic = sceneImage();
        Rgb c = pic.at(slab.x, slab.y);
        EXPECT_GT(c.r, 150) << describe(c);
        EXPECT_GT(c.g, 150) << describe(c);
        EXPECT_LT(c.b, 90) << describe(c);
        EXPECT_TRUE(near(pic.at(platform.x, platform.y), rgbOf(GRAY), 0));
    }
    // The edited object lives outside the lists: taken out of them, it is drawn in its kind's colour at 200.
    Platform held = game.platforms[20];
    game.platforms.swapRemove(20);
    game.editStruct = LevelObject{held};
    frame.pick_target.reset();
    renderFrames(1);
    {
        Picture pic = sceneImage();
        Rgb c = pic.at(platform.x, platform.y);
        EXPECT_TRUE(near(c, rgbOf(GRAY), 30)) << describe(c);
        EXPECT_FALSE(near(c, rgbOf(GRAY), 0)) << describe(c);  // blended, so not the opaque grey
    }
}

TEST_F(SceneTest, HitboxDisplayDrawsEdgesOnlyWhenShown) {
    // A one-cell wall post in front of the sky, and its hitbox edges in orange when shown.
    lookFrom({0.0f, 6.0f, 1.6f}, {0.0f, 0.0f, 1.6f});
    game.editStruct = LevelObject{Wall{{-1, -1}, {-1, -1}, 4.0f, 0.25f}};
    const Camera3D& cam = game.player.camera;
    // The post spans x, y -0.25..0; its hitbox 0.25 more on every side, so its edge x = -0.5 at y = 0.25.
    auto orangeNearEdge = [&](const Picture& pic) {
        ScreenXY e = project(cam, {-0.5f, 0.25f, 3.0f});
        for (int dx = -3; dx <= 3; ++dx) {
            Rgb c = pic.at(e.x + dx, e.y);
            if (c.r > 200 && c.g > 100 && c.g < 190 && c.b < 90) return true;
        }
        return false;
    };
    renderFrames(1);
    EXPECT_FALSE(orangeNearEdge(sceneImage()));
    game.show_hitboxes = true;
    renderFrames(1);
    EXPECT_TRUE(orangeNearEdge(sceneImage()));
}

TEST(MissingFiles, RaylibDefaultsStandInAndTheSceneStillDraws) {
    SetTraceLogLevel(LOG_NONE);
    std::filesystem::path old_dir = std::filesystem::current_path();
    std::filesystem::path empty = std::filesystem::temp_directory_path() / ("vorlane-empty-" + std::to_string(getpid()));
    std::filesystem::create_directories(empty);
    std::filesystem::current_path(empty);
    base::GeneralPurposeAllocator gpa;
    base::initGpa(gpa);
    base::FrameArena arena;
    base::initArena(arena);
    ASSERT_TRUE(initScreen("Vorlane game", FLAG_WINDOW_UNDECORATED));
    {
        Assets assets;
        loadAssets(assets);
        // The turret falls back to raylib's cube, still carrying its texture slot and turn.
        EXPECT_EQ(assets.turret_model.meshCount, 1);
        EXPECT_EQ(assets.turret_texture.id, 0u);
        EXPECT_EQ(assets.skybox_cubemap.id, 0u);
        EXPECT_EQ(assets.skybox_shader.id, rlGetShaderIdDefault());
        EXPECT_EQ(assets.lighting_shader.id, rlGetShaderIdDefault());
        Game game;
        buildLevel(game, base::gpaAllocator(gpa), assets);
        FrameState frame;
        for (int i = 0; i < 3; ++i) {
            renderScene(game, frame, assets, base::arenaAllocator(arena));
            EndDrawing();
        }
        // The level is drawn all the same: the ground under the view.
        Picture pic{LoadImageFromTexture(scene_target.texture), true};
        ScreenXY g = project(game.player.camera, {10.125f, 6.125f, 0.0f});
        EXPECT_TRUE(near(pic.at(g.x, g.y), rgbOf(BROWN), 2));
        for (const ModelEntry& entry : game.models) unloadModelEntry(entry);
        unloadAssets(assets);
    }
    deinitScreen();
    base::deinitArena(arena);
    EXPECT_EQ(base::deinitGpa(gpa), base::LeakCheck::ok);
    std::filesystem::current_path(old_dir);
    std::filesystem::remove_all(empty);
}

// ---------------------------------------------------------------------------
// The real game binary, started and driven as a user would.

std::string tempPath(const std::string& name) {
    return (std::filesystem::temp_directory_path() / ("vorlane-" + std::to_string(getpid()) + "-" + name)).string();
}

ScriptStep waitFor(double s) { return ScriptStep{ScriptStep::Kind::wait, "", s}; }
ScriptStep xdo(const std::string& args) { return ScriptStep{ScriptStep::Kind::xdotool, args, 0.0}; }
ScriptStep shoot(const std::string& path) { return ScriptStep{ScriptStep::Kind::screenshot, path, 0.0}; }

void expectCleanEnd(const ScriptedRun& run) {
    ASSERT_TRUE(run.window_seen) << run.stderr_text;
    EXPECT_EQ(run.exit_status, std::optional<int>(0)) << run.stderr_text;
    EXPECT_NE(run.stderr_text.find("Ending the game\n"), std::string::npos) << run.stderr_text;
    EXPECT_EQ(lastLine(run.stderr_text), "[GAME] GPA memory leak check: base.LeakCheck.ok") << run.stderr_text;
}

TEST(GameBinary, StartingViewAsTheUserSeesIt) {
    std::string shot = tempPath("start.png");
    ScriptedRun run = runScriptedGame(VORLANE_SOURCE_DIR, {waitFor(2.0), shoot(shot)});
    expectCleanEnd(run);
    Picture pic{LoadImage(shot.c_str()), false};
    ASSERT_EQ(pic.image.width, 1920);
    ASSERT_EQ(pic.image.height, 1080);
    expectStartingView(pic, startingCamera());
    expectCrosshair(pic, true);
    // The README's picture of the game is this screenshot.
    if (const char* keep = std::getenv("VORLANE_KEEP_SCREENSHOT"))
        std::filesystem::copy_file(shot, keep, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::remove(shot);
}

TEST(GameBinary, TeleportAndTurnShowTheTestCubeAWallAndAPlatform) {
    // T puts the eye at (12.5, 0); 1125 pixels of mouse to the left turn the view 90 degrees onto +X.
    std::vector<ScriptStep> steps = {waitFor(1.0), xdo("keydown t"), waitFor(0.4), xdo("keyup t"), waitFor(0.3)};
    for (int i = 0; i < 5; ++i) {
        steps.push_back(xdo("mousemove_relative -- -225 0"));
        steps.push_back(waitFor(0.15));
    }
    std::string shot = tempPath("turned.png");
    steps.push_back(waitFor(1.0));
    steps.push_back(shoot(shot));
    ScriptedRun run = runScriptedGame(VORLANE_SOURCE_DIR, steps);
    expectCleanEnd(run);
    Picture pic{LoadImage(shot.c_str()), false};
    ASSERT_EQ(pic.image.width, 1920);
    Camera3D cam = startingCamera();
    cam.position = Vector3{12.5f, 0.0f, 1.61f};
    cam.target = Vector3{13.5f, 0.0f, 1.61f};
    // The test cube's near face; wall 18 above it; platform 20's underside above that.
    ScreenXY cube = project(cam, {14.0f, 0.0f, 1.0f});
    EXPECT_TRUE(near(pic.at(cube.x, cube.y), rgbOf(RED), 0)) << describe(pic.at(cube.x, cube.y));
    ScreenXY wall = project(cam, {22.247f, 0.0f, 5.0f});
    EXPECT_TRUE(near(pic.at(wall.x, wall.y), rgbOf(DARKGRAY), 0)) << describe(pic.at(wall.x, wall.y));
    ScreenXY platform = project(cam, {21.5f, 0.0f, 6.275f});
    EXPECT_TRUE(near(pic.at(platform.x, platform.y), rgbOf(GRAY), 0)) << describe(pic.at(platform.x, platform.y));
    std::filesystem::remove(shot);
}

TEST(GameBinary, RunsAndEndsCleanlyWithoutTheAssetsFolder) {
    // A working directory with the shaders but no assets folder.
    std::filesystem::path dir = tempPath("no-assets");
    std::filesystem::create_directories(dir);
    std::filesystem::create_directory_symlink(std::filesystem::path(VORLANE_SOURCE_DIR) / "shaders", dir / "shaders");
    std::string shot = tempPath("no-assets.png");
    ScriptedRun run = runScriptedGame(dir.string(), {waitFor(1.5), shoot(shot)});
    expectCleanEnd(run);
    // The level and the ground are drawn all the same.
    Picture pic{LoadImage(shot.c_str()), false};
    ASSERT_EQ(pic.image.width, 1920);
    ScreenXY g = project(startingCamera(), {10.125f, 6.125f, 0.0f});
    EXPECT_TRUE(near(pic.at(g.x, g.y), rgbOf(BROWN), 2)) << describe(pic.at(g.x, g.y));
    std::filesystem::remove(shot);
    std::filesystem::remove_all(dir);
}

}  // namespace
