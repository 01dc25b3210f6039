/*
 * Replaces single channels of 8-bit colours, and blends two colours by going through [0, 1] float
 * vectors and back.
 */
#include "game/colors.h"

#include "level/vec.h"

Color colorWith(Color base, ColorOverride overrides) {
    if (overrides.r) base.r = *overrides.r;
    if (overrides.g) base.g = *overrides.g;
    if (overrides.b) base.b = *overrides.b;
    if (overrides.a) base.a = *overrides.a;
    return base;
}

Vector4 colorToVec4(Color color) {
    return Vector4{static_cast<float>(color.r) / 255.0f, static_cast<float>(color.g) / 255.0f,
                   static_cast<float>(color.b) / 255.0f, static_cast<float>(color.a) / 255.0f};
}

// One [0, 1] component to a channel; written so that NaN falls to 0.
static uint8_t unitToChannel(float x) {
    float s = x * 255.0f;
    // The range tests come before the cast because converting a float outside uint8_t's range is
    // undefined; an x of 0.5 gives 127.5, which truncates to 127.
    if (!(s > 0.0f)) return 0;
    if (s >= 255.0f) return 255;
    return static_cast<uint8_t>(s);
}

Color vec4ToColor(Vector4 v) {
    return Color{unitToChannel(v.x), unitToChannel(v.y), unitToChannel(v.z), unitToChannel(v.w)};
}

Color lerpColor(Color a, Color b, float t) { return vec4ToColor(vec4Lerp(colorToVec4(a), colorToVec4(b), t)); }
