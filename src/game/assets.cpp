#include "game/assets.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "base/fixed_text.h"
#include "base/invariant.h"
#include "base/message.h"
#include "base/scope.h"
#include "game/obj_check.h"
#include "level/vec.h"
#include "raymath.h"

// Degrees to radians as the game has always converted them (raylib's f32 value).
static constexpr float deg_to_rad = 0.017453292f;

void rotateModel(Model& model, Vector3 axis, float degrees) {
    model.transform = MatrixMultiply(model.transform, MatrixRotate(axis, degrees * deg_to_rad));
}

void scaleModel(Model& model, Vector3 s) { model.transform = MatrixMultiply(model.transform, MatrixScale(s.x, s.y, s.z)); }

void translateModel(Model& model, Vector3 d) {
    model.transform = MatrixMultiply(model.transform, MatrixTranslate(d.x, d.y, d.z));
}

void setDiffuseTexture(Model& model, Texture2D texture) {
    if (model.materials == nullptr || model.materialCount < 1 || model.materials[0].maps == nullptr) return;
    model.materials[0].maps[MATERIAL_MAP_DIFFUSE].texture = texture;
}

// The model files stand +Y up; the world stands +Z up.
static void turnUpright(Model& model) { rotateModel(model, Vector3{-1.0f, 0.0f, 0.0f}, 270.0f); }

Mesh genTriangleMesh() {
    Mesh mesh{};
    mesh.triangleCount = 1;
    mesh.vertexCount = 3 * mesh.triangleCount;
    auto count = static_cast<unsigned int>(mesh.vertexCount);
    mesh.vertices = static_cast<float*>(MemAlloc(3 * count * sizeof(float)));
    mesh.texcoords = static_cast<float*>(MemAlloc(2 * count * sizeof(float)));
    mesh.normals = static_cast<float*>(MemAlloc(3 * count * sizeof(float)));
    if (mesh.vertices != nullptr && mesh.texcoords != nullptr && mesh.normals != nullptr) {
        const float vertices[9] = {0, 0, 0, 1, 0, 2, 2, 0, 0};
        const float texcoords[6] = {0, 0, 0.5f, 1, 1, 0};
        for (int i = 0; i < 9; ++i) mesh.vertices[i] = vertices[i];
        for (int i = 0; i < 6; ++i) mesh.texcoords[i] = texcoords[i];
        for (int v = 0; v < 3; ++v) {
            mesh.normals[3 * v + 0] = 0.0f;
            mesh.normals[3 * v + 1] = 1.0f;
            mesh.normals[3 * v + 2] = 0.0f;
        }
    }
    UploadMesh(&mesh, false);
    return mesh;
}

Texture2D loadCubemap(const char* path) {
    Image image = LoadImage(path);
    Texture2D cubemap = LoadTextureCubemap(image, CUBEMAP_LAYOUT_AUTO_DETECT);
    UnloadImage(image);
    return cubemap;
}

// Sets one int uniform, looking its location up now.
static void setIntUniform(Shader shader, const char* name, int value) {
    SetShaderValue(shader, GetShaderLocation(shader, name), &value, SHADER_UNIFORM_INT);
}

void setEnvironmentMapUniform(Shader shader) { setIntUniform(shader, "environmentMap", MATERIAL_MAP_CUBEMAP); }
void setDoGammaUniform(Shader shader) { setIntUniform(shader, "doGamma", 0); }
void setVflippedUniform(Shader shader) { setIntUniform(shader, "vflipped", 0); }

Model createSkybox(Texture2D cubemap, Shader shader) {
    Model model = LoadModelFromMesh(GenMeshCube(1.0f, 1.0f, 1.0f));
    turnUpright(model);
    base::invariant(model.materials != nullptr && model.materialCount >= 1 && model.materials[0].maps != nullptr,
                    "createSkybox: the cube model has no material maps");
    model.materials[0].maps[MATERIAL_MAP_CUBEMAP].texture = cubemap;
    setEnvironmentMapUniform(shader);
    setDoGammaUniform(shader);
    setVflippedUniform(shader);
    model.materials[0].shader = shader;
    return model;
}

void initLightingShader(Shader& shader) {
    base::invariant(shader.locs != nullptr, "initLightingShader: the shader has no location table");
    shader.locs[SHADER_LOC_VECTOR_VIEW] = GetShaderLocation(shader, "viewPos");
    const float ambient[4] = {0.1f, 0.1f, 0.1f, 1.0f};
    SetShaderValue(shader, GetShaderLocation(shader, "ambient"), ambient, SHADER_UNIFORM_VEC4);
}

void unloadSkybox(Model model) { UnloadModel(model); }

HeldDirectory holdWorkingDirectory() {
    // O_PATH needs no read permission on the directory.
    return HeldDirectory{open(".", O_PATH | O_DIRECTORY | O_CLOEXEC)};
}

void returnToDirectory(HeldDirectory& held) {
    if (held.fd < 0) return;
    base::invariant(fchdir(held.fd) == 0, "returnToDirectory: the held working directory cannot be entered");
    close(held.fd);
    held.fd = -1;
}

// How reading a model file ended.
enum class ModelRead : uint8_t { ok, missing, not_regular, too_large, unreadable, no_memory };

// The whole file into raylib's allocator, NUL-terminated, as raylib's own reader would give it.
static ModelRead readModelFile(const char* path, char*& text, size_t& size) {
    // Non-blocking, so that a pipe in the file's place cannot hold the start-up.
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return ModelRead::missing;
    DEFER(close(fd));
    struct stat st{};
    if (fstat(fd, &st) != 0) return ModelRead::unreadable;
    if (!S_ISREG(st.st_mode)) return ModelRead::not_regular;
    if (st.st_size < 0 || static_cast<uint64_t>(st.st_size) > obj_max_file_bytes) return ModelRead::too_large;
    auto capacity = static_cast<size_t>(st.st_size);
    auto* buffer = static_cast<char*>(MemAlloc(static_cast<unsigned int>(capacity + 1)));  // zeroed: ends in NUL
    if (buffer == nullptr) return ModelRead::no_memory;
    size_t got = 0;
    while (got < capacity) {
        ssize_t n = read(fd, buffer + got, capacity - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    char more = 0;
    if (got < capacity || read(fd, &more, 1) != 0) {
        // Shorter or longer than it said, or an error: it changed while being read.
        MemFree(buffer);
        return ModelRead::unreadable;
    }
    text = buffer;
    size = got;
    return ModelRead::ok;
}

// Why a file that was read in part or not at all is not loaded.
static void appendReadProblem(base::FixedText& out, ModelRead read) {
    switch (read) {
        case ModelRead::ok:
        case ModelRead::missing: break;
        case ModelRead::not_regular: base::appendText(out, "not a regular file"); break;
        case ModelRead::too_large: appendObjFault(out, ObjCheck{ObjFault::file_too_large}); break;
        case ModelRead::unreadable: base::appendText(out, "it could not be read whole"); break;
        case ModelRead::no_memory: base::appendText(out, "no memory to read it"); break;
    }
}

// "[WARNING] Model <path> not loaded (<reason>), a unit cube stands in!": the reason is the
// check's fault, else the read's problem, else that the working directory could not be held.
static void printModelWarning(const char* path, ModelRead read, const ObjCheck& check) {
    char storage[512];
    base::FixedText line{storage};
    base::appendText(line, "[WARNING] Model ");
    base::appendText(line, path);
    base::appendText(line, " not loaded (");
    if (check.fault != ObjFault::none) appendObjFault(line, check);
    else if (read != ModelRead::ok && read != ModelRead::missing) appendReadProblem(line, read);
    else base::appendText(line, "the working directory cannot be held");
    base::appendText(line, "), a unit cube stands in!\n");
    if (line.truncated) storage[sizeof storage - 1] = '\n';
    base::printLine(base::textOf(line));
}

// The checked text that raylib's OBJ loader reads in place of the file; set only
// for the one LoadModel call, since raylib's callback takes no context.
static char* checked_model_text = nullptr;

// raylib's LoadFileText while a checked model loads: the text once (raylib frees it), then nothing.
static char* takeCheckedModelText(const char*) {
    char* text = checked_model_text;
    checked_model_text = nullptr;
    return text;
}

// raylib's LoadModel reading text instead of the file (null: as if it were missing),
// with the working directory put back after, whatever the loader did with it;
// nothing when the working directory cannot be held.
static std::optional<Model> loadModelFromText(const char* path, char* text) {
    HeldDirectory held = holdWorkingDirectory();
    if (held.fd < 0) {
        if (text != nullptr) MemFree(text);
        return std::nullopt;
    }
    DEFER(returnToDirectory(held));
    checked_model_text = text;
    SetLoadFileTextCallback(takeCheckedModelText);
    Model model = LoadModel(path);
    SetLoadFileTextCallback(nullptr);
    if (checked_model_text != nullptr) MemFree(checked_model_text);
    checked_model_text = nullptr;
    return model;
}

Model loadModelFile(const char* path) {
    char* text = nullptr;
    size_t size = 0;
    ModelRead read = readModelFile(path, text, size);
    ObjCheck check;
    if (read == ModelRead::ok) {
        check = checkObjText(std::string_view(text, size));
        if (check.fault != ObjFault::none) MemFree(text);
    }
    std::optional<Model> model;
    if (read == ModelRead::missing || (read == ModelRead::ok && check.fault == ObjFault::none)) {
        // A missing file goes to raylib as before, which logs it and gives no mesh.
        model = loadModelFromText(path, read == ModelRead::ok ? text : nullptr);
    }
    if (!model) printModelWarning(path, read, check);
    if (model && model->meshCount > 0) return *model;
    if (model) UnloadModel(*model);
    // raylib 6 no longer substitutes a cube for a model it could not load.
    return LoadModelFromMesh(GenMeshCube(1.0f, 1.0f, 1.0f));
}

void loadTurretModel(Assets& assets) {
    assets.turret_model = loadModelFile(turret_model_path);
    turnUpright(assets.turret_model);
}

void loadTurretTexture(Assets& assets) {
    assets.turret_texture = LoadTexture(turret_texture_path);
    setDiffuseTexture(assets.turret_model, assets.turret_texture);
}

void loadBoxModel(Assets& assets) { assets.box_model = LoadModelFromMesh(GenMeshCube(6.0f, 4.5f, 12.0f)); }

void loadBrickTexture(Assets& assets) {
    assets.brick_texture = LoadTexture(brick_texture_path);
    SetTextureWrap(assets.brick_texture, TEXTURE_WRAP_REPEAT);
    setDiffuseTexture(assets.box_model, assets.brick_texture);
}

void loadTriangleModel(Assets& assets) {
    assets.triangle_model = LoadModelFromMesh(genTriangleMesh());
    setDiffuseTexture(assets.triangle_model, assets.turret_texture);
}

void loadPlaneMesh(Assets& assets) { assets.plane_mesh = GenMeshPlane(2.0f, 2.6f, 1, 1); }

void loadSkyboxCubemap(Assets& assets) { assets.skybox_cubemap = loadCubemap(skybox_image_path); }

void loadSkyboxShader(Assets& assets) { assets.skybox_shader = LoadShader(skybox_vs_path, skybox_fs_path); }

void loadSkyboxModel(Assets& assets) {
    assets.skybox_model = createSkybox(assets.skybox_cubemap, assets.skybox_shader);
}

void loadLightingShader(Assets& assets) {
    assets.lighting_shader = LoadShader(lighting_vs_path, lighting_fs_path);
    initLightingShader(assets.lighting_shader);
}

void loadAssets(Assets& assets) {
    loadTurretModel(assets);
    loadTurretTexture(assets);
    loadBoxModel(assets);
    loadBrickTexture(assets);
    loadTriangleModel(assets);
    loadPlaneMesh(assets);
    loadSkyboxCubemap(assets);
    loadSkyboxShader(assets);
    loadSkyboxModel(assets);
    loadLightingShader(assets);
}

void unloadAssets(const Assets& assets) {
    UnloadShader(assets.lighting_shader);
    unloadSkybox(assets.skybox_model);
    UnloadShader(assets.skybox_shader);
    UnloadTexture(assets.skybox_cubemap);
    UnloadMesh(assets.plane_mesh);
    UnloadModel(assets.triangle_model);
    UnloadTexture(assets.brick_texture);
    UnloadModel(assets.box_model);
    UnloadTexture(assets.turret_texture);
    UnloadModel(assets.turret_model);
}

// Adds the entry; a failed append unloads the model, which nothing else owns yet.
static base::Status appendModelEntry(base::List<ModelEntry>& models, Model model, uint32_t owner_index,
                                     base::List<Parallelogram>& parallelograms) {
    ModelEntry entry{model, owner_index, static_cast<uint32_t>(level_object_parallelogram)};
    if (auto appended = models.append(entry); !appended) {
        UnloadModel(model);
        TRY(appended);
    }
    parallelograms[owner_index].model_index = static_cast<int32_t>(models.size() - 1);
    return {};
}

base::Status addPrismModel(base::List<ModelEntry>& models, base::List<Parallelogram>& parallelograms,
                           Texture2D brick_texture, MeshAllocCounter* counter) {
    base::invariant(parallelograms.size() > prism_owner_index, "addPrismModel: no parallelogram 6");
    Parallelogram p = parallelograms[prism_owner_index];
    TRY_ASSIGN(Mesh mesh, genParallelogramMesh(p.side1, p.side2, p.side3, counter));
    setParallelogramTexcoords(TexcoordMode::tiled, p.side1, p.side2, p.side3,
                              std::span<float>(mesh.texcoords, 2 * static_cast<size_t>(mesh.vertexCount)),
                              Vector2{1.75f, 1.75f});
    UploadMesh(&mesh, false);
    Model model = LoadModelFromMesh(mesh);
    setDiffuseTexture(model, brick_texture);
    TRY(appendModelEntry(models, model, prism_owner_index, parallelograms));
    return {};
}

Vector3 secondTurretOffset(const Parallelogram& p) { return vec3Scale(vec3Add(p.side1, p.side2), 0.5f); }

void placeSecondTurret(Model& model, const Parallelogram& p) {
    turnUpright(model);
    scaleModel(model, vec3Scale(vec3One(), 0.54f));
    translateModel(model, secondTurretOffset(p));
}

base::Status addTurretModel(base::List<ModelEntry>& models, base::List<Parallelogram>& parallelograms,
                            Texture2D turret_texture) {
    base::invariant(parallelograms.size() > turret_owner_index, "addTurretModel: no parallelogram 8");
    Parallelogram p = parallelograms[turret_owner_index];
    Model model = loadModelFile(turret_model_path);
    setDiffuseTexture(model, turret_texture);
    placeSecondTurret(model, p);
    TRY(appendModelEntry(models, model, turret_owner_index, parallelograms));
    return {};
}

void unloadModelEntry(const ModelEntry& entry) { UnloadModel(entry.model); }
