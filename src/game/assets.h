#pragma once
// The run-time files and generated models that the game keeps for the whole
// run, and the models list of parallelograms drawn as models.

#include <cstdint>

#include "base/list.h"
#include "base/result.h"
#include "game/prism_mesh.h"
#include "level/types.h"
#include "raylib.h"

// A model drawn in place of a parallelogram's faces.
struct ModelEntry {
    Model model;           // owned by the entry
    uint32_t owner_index;  // index of the parallelogram in its list
    uint32_t owner_kind;   // LevelObject kind of the owner: always parallelogram (2)
};

// Everything loaded from assets/ and shaders/glsl330/ or generated at start-up.
struct Assets {
    Model turret_model{};      // free-standing turret, drawn at scale 0.6
    Texture2D turret_texture{};
    Model box_model{};         // brick-textured box
    Texture2D brick_texture{};
    Model triangle_model{};    // one-triangle showpiece
    Mesh plane_mesh{};         // surface of the in-world screen, held by no model
    Texture2D skybox_cubemap{};
    Shader skybox_shader{};
    Model skybox_model{};
    Shader lighting_shader{};  // fed every frame, used by no draw
};

// The file names the game reads, relative to the working directory.
inline constexpr const char* turret_model_path = "assets/turret.obj";
inline constexpr const char* turret_texture_path = "assets/turret_diffuse.png";
inline constexpr const char* brick_texture_path = "assets/brick-texture_512.png";
inline constexpr const char* skybox_image_path = "assets/skybox.png";
inline constexpr const char* skybox_vs_path = "shaders/glsl330/skybox.vs";
inline constexpr const char* skybox_fs_path = "shaders/glsl330/skybox.fs";
inline constexpr const char* lighting_vs_path = "shaders/glsl330/lighting.vs";
inline constexpr const char* lighting_fs_path = "shaders/glsl330/lighting.fs";

// Transforms added after those already in the model (raymath's A-then-B order).
void rotateModel(Model& model, Vector3 axis, float degrees);
void scaleModel(Model& model, Vector3 s);
void translateModel(Model& model, Vector3 d);
// Sets the diffuse map of the model's first material; a model without one is left as it is.
void setDiffuseTexture(Model& model, Texture2D texture);

// An uploaded upright triangle in the plane y = 0; uploaded even when an array could not be had.
Mesh genTriangleMesh();
// The cubemap of an image whose layout raylib detects.
Texture2D loadCubemap(const char* path);
// A unit cube around the camera textured with the cubemap through the skybox shader.
Model createSkybox(Texture2D cubemap, Shader shader);
void setEnvironmentMapUniform(Shader shader);
void setDoGammaUniform(Shader shader);
void setVflippedUniform(Shader shader);
// Points the shader's view-vector slot at "viewPos" and sets the ambient light once.
void initLightingShader(Shader& shader);
// Unloads the skybox's mesh and maps; its cubemap and shader have owners of their own.
void unloadSkybox(Model model);

// The working directory, held so that a loader that changes it can be undone.
struct HeldDirectory {
    int fd = -1;  // -1 when it could not be held
};
HeldDirectory holdWorkingDirectory();
// Goes back into the held directory and lets it go; nothing when none is held.
void returnToDirectory(HeldDirectory& held);

// The OBJ model in the file, read as every file is (game/file_read.h) and checked
// first (game/obj_check.h): raylib's loader gets only the text the check writes
// for it. A file not read or refused is not handed to the loader, and a line on
// standard error names the file and why; a missing file is raylib's to report, as
// before. Either way the game gets a 1 x 1 x 1 cube, and the working directory
// stays as it was.
Model loadModelFile(const char* path);

// Start-up steps 7 to 16 in order; a missing file gets raylib's default. Nothing here can fail.
void loadTurretModel(Assets& assets);
void loadTurretTexture(Assets& assets);
void loadBoxModel(Assets& assets);
void loadBrickTexture(Assets& assets);
void loadTriangleModel(Assets& assets);
void loadPlaneMesh(Assets& assets);
void loadSkyboxCubemap(Assets& assets);
void loadSkyboxShader(Assets& assets);
void loadSkyboxModel(Assets& assets);
void loadLightingShader(Assets& assets);
// All ten steps above, in order.
void loadAssets(Assets& assets);
// Releases the ten values in the reverse order of loading.
void unloadAssets(const Assets& assets);

// Models list entry 0: the brick prism of parallelogram 6, which gets model_index 0.
// OutOfMemory when the mesh or the append fails (the model is then unloaded here).
base::Status addPrismModel(base::List<ModelEntry>& models, base::List<Parallelogram>& parallelograms,
                           Texture2D brick_texture, MeshAllocCounter* counter = nullptr);
// Models list entry 1: the second turret standing in for parallelogram 8, which gets model_index 1.
// OutOfMemory when the append fails (the model is then unloaded here).
base::Status addTurretModel(base::List<ModelEntry>& models, base::List<Parallelogram>& parallelograms,
                            Texture2D turret_texture);
// The turret's turn onto +Z, 0.54 scale and the lift to the centre of the side1-side2 face.
void placeSecondTurret(Model& model, const Parallelogram& p);
// The translation that puts the second turret's own origin on the side1-side2 face centre.
Vector3 secondTurretOffset(const Parallelogram& p);
// Releases one entry's model.
void unloadModelEntry(const ModelEntry& entry);

inline constexpr uint32_t prism_owner_index = 6;
inline constexpr uint32_t turret_owner_index = 8;
