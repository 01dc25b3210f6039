#pragma once
// Working directories for runs of the game with a model file of a test's own:
// a fresh copy of the repository's assets/ and shaders/ in a temporary folder,
// with assets/turret.obj replaced. Free of raylib's and Xlib's names.

#include <cstdint>
#include <string>
#include <vector>

// One model file and what the game must make of it.
struct ModelCase {
    const char* name;
    std::string text;      // the whole file
    const char* reason;    // the reason in the game's warning line; null when the file loads
    int32_t mesh_count;    // of the model the game ends up with
    int32_t vertex_count;  // of all its meshes together
};

// The damaged forms of the turret file that are refused, and the real-world forms
// of a pillar of another shape that load although the loader could not take them
// as they are written (built from the repository's turret file and the pillar).
std::vector<ModelCase> modelCases();
// The vertices of raylib's 1 x 1 x 1 cube that stands in for a model not loaded.
inline constexpr int32_t cube_vertex_count = 24;
// A fresh working directory holding copies of assets/ and shaders/ with the given turret file.
std::string makeModelFixture(const std::string& name, const std::string& turret_text);
// The warning line the game prints for a refused model file.
std::string modelWarning(const char* reason);
// The repository's turret model file.
std::string turretText();
// A UNIX socket bound at path (which must not exist), left behind when its descriptor is closed.
bool makeSocketFile(const std::string& path);
// How often what stands in text.
size_t occurrences(const std::string& text, const std::string& what);
