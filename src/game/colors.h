#pragma once
// Colour operations of the scene: replacing single channels and blending.

#include <cstdint>
#include <optional>

#include "raylib.h"

// Channels that replace those of a colour; an absent channel keeps the colour's own.
struct ColorOverride {
    std::optional<uint8_t> r = std::nullopt;
    std::optional<uint8_t> g = std::nullopt;
    std::optional<uint8_t> b = std::nullopt;
    std::optional<uint8_t> a = std::nullopt;
};

// The base colour with every present override written over its channel.
Color colorWith(Color base, ColorOverride overrides);
// Each channel divided by 255 (f32), r g b a to x y z w.
Vector4 colorToVec4(Color color);
// Each component times 255, clamped to [0, 255] and truncated; NaN gives 0.
Color vec4ToColor(Vector4 v);
// a blended towards b by t, in f32 through the [0, 1] vectors.
Color lerpColor(Color a, Color b, float t);

// The few colours the scene names that raylib has no name for.
inline constexpr Color parallelogram_color = {20, 20, 20, 255};
inline constexpr Color grid_marker_color = {100, 100, 175, 255};
