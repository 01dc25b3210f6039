#include "game/assets.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <optional>

#include "base/fixed_text.h"
#include "base/invariant.h"
#include "base/scope.h"
#include "game/file_read.h"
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

// Why a model file was not handed to raylib's loader.
struct ModelRefusal {
    enum class Kind : uint8_t { none, read, check, no_memory, no_directory, long_directory } kind = Kind::none;
    FileRead read{};
    ObjCheck check{};
};

// "[WARNING] Model <path> not loaded (<reason>), a unit cube stands in!"
static void printModelWarning(const char* path, const ModelRefusal& refusal) {
    printNotLoaded(
        "Model", path,
        [&](base::FixedText& line) {
            switch (refusal.kind) {
                case ModelRefusal::Kind::none: base::appendText(line, "no reason"); break;
                case ModelRefusal::Kind::read: appendFileProblem(line, refusal.read, obj_max_file_bytes); break;
                case ModelRefusal::Kind::check: appendObjFault(line, refusal.check); break;
                case ModelRefusal::Kind::no_memory: base::appendText(line, "no memory for the loader's text"); break;
                case ModelRefusal::Kind::no_directory:
                    base::appendText(line, "the working directory cannot be held");
                    break;
                case ModelRefusal::Kind::long_directory:
                    base::appendText(line, "the working directory's path is too long for the loader");
                    break;
            }
        },
        "a unit cube");
}

// raylib's loader copies the working directory's path out of a buffer of this
// many bytes, one kept for the NUL, and crashes when it is not filled.
static constexpr size_t loader_path_buffer = 4095;

static bool workingDirectoryFitsLoader() {
    char path[loader_path_buffer];
    return getcwd(path, sizeof path) != nullptr;
}

// raylib's LoadModel reading text instead of the file (null: as if it were missing),
// with the working directory put back after, whatever the loader did with it. Where
// the loader could not copy the working directory's path, it runs in the root
// directory with the file's bare name, which it uses for the extension and its log only.
static std::optional<Model> loadModelFromText(const char* path, char* text, ModelRefusal& refusal) {
    HeldDirectory held = holdWorkingDirectory();
    if (held.fd < 0) {
        if (text != nullptr) MemFree(text);
        refusal.kind = ModelRefusal::Kind::no_directory;
        return std::nullopt;
    }
    DEFER(returnToDirectory(held));
    const char* name = path;
    if (!workingDirectoryFitsLoader()) {
        if (chdir("/") != 0) {
            if (text != nullptr) MemFree(text);
            refusal.kind = ModelRefusal::Kind::long_directory;
            return std::nullopt;
        }
        if (const char* slash = std::strrchr(path, '/'); slash != nullptr) name = slash + 1;
    }
    bool installed_here = !fileReadersInstalled();
    if (installed_here) installFileReaders();
    passNextTextRead(text);
    Model model = LoadModel(name);
    dropPassedText();
    if (installed_here) removeFileReaders();
    return model;
}

// The loader's text for a checked file, in raylib's allocator (which frees it), or why there is none.
static char* prepareLoaderText(std::string_view file_text, ModelRefusal& refusal) {
    ObjOutput out;
    refusal.check = rewriteObjText(file_text, out);
    if (refusal.check.fault != ObjFault::none) {
        refusal.kind = ModelRefusal::Kind::check;
        return nullptr;
    }
    auto* text = static_cast<char*>(MemAlloc(static_cast<unsigned int>(out.size + 1)));  // zeroed: ends in NUL
    if (text == nullptr) {
        refusal.kind = ModelRefusal::Kind::no_memory;
        return nullptr;
    }
    ObjOutput written{text, out.size};
    ObjCheck again = rewriteObjText(file_text, written);
    base::invariant(again.fault == ObjFault::none && written.size == out.size,
                    "loadModelFile: the second pass over the model differs from the first");
    return text;
}

Model loadModelFile(const char* path) {
    ModelRefusal refusal;
    refusal.read = readWholeFile(path, obj_max_file_bytes);
    std::optional<Model> model;
    if (refusal.read.problem == FileProblem::missing) {
        // A missing file goes to raylib as before, which logs it and gives no mesh.
        model = loadModelFromText(path, nullptr, refusal);
    } else if (refusal.read.problem != FileProblem::none) {
        refusal.kind = ModelRefusal::Kind::read;
    } else {
        char* text = prepareLoaderText(std::string_view(refusal.read.data, refusal.read.size), refusal);
        MemFree(refusal.read.data);
        refusal.read.data = nullptr;
        if (text != nullptr) model = loadModelFromText(path, text, refusal);
    }
    if (!model) printModelWarning(path, refusal);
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
