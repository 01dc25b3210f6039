// Generates the game's run-time art: the turret model and its texture, the
// brick texture and the skybox cubemap. Run from the repository root:
//   gen_assets [output folder, default "assets"]
// Every output is a pure function of this file, so a rerun reproduces them.

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "raylib.h"

namespace {

constexpr float pi = 3.14159265358979f;

// ---------------------------------------------------------------------------
// Noise

// A well-mixed 32-bit hash of three integers.
uint32_t hash3(int32_t x, int32_t y, int32_t z) {
    uint32_t h = static_cast<uint32_t>(x) * 0x8da6b343u ^ static_cast<uint32_t>(y) * 0xd8163841u ^
                 static_cast<uint32_t>(z) * 0xcb1ab31fu;
    h ^= h >> 16;
    h *= 0x7feb352du;
    h ^= h >> 15;
    h *= 0x846ca68bu;
    h ^= h >> 16;
    return h;
}

// The hash as a value in [0, 1).
float unitHash(int32_t x, int32_t y, int32_t z) { return static_cast<float>(hash3(x, y, z) >> 8) / 16777216.0f; }

// The smoothstep curve on [0, 1].
float smooth(float t) { return t * t * (3.0f - 2.0f * t); }
// a to b by t.
float lerp(float a, float b, float t) { return a + (b - a) * t; }

// Value noise on a lattice that repeats every `period` cells, so a texture built on it tiles.
float tiledNoise(float x, float y, int32_t period, int32_t seed) {
    int32_t x0 = static_cast<int32_t>(std::floor(x));
    int32_t y0 = static_cast<int32_t>(std::floor(y));
    float fx = smooth(x - static_cast<float>(x0));
    float fy = smooth(y - static_cast<float>(y0));
    auto at = [&](int32_t i, int32_t j) {
        return unitHash(((i % period) + period) % period, ((j % period) + period) % period, seed);
    };
    float a = lerp(at(x0, y0), at(x0 + 1, y0), fx);
    float b = lerp(at(x0, y0 + 1), at(x0 + 1, y0 + 1), fx);
    return lerp(a, b, fy);
}

// Three octaves of tiling noise over a square image of `size` pixels, base cell `cell` pixels.
float tiledFractal(float px, float py, int32_t size, int32_t cell, int32_t seed) {
    float sum = 0.0f, weight = 0.0f, amplitude = 1.0f;
    for (int32_t octave = 0; octave < 3; ++octave) {
        int32_t c = cell >> octave;
        if (c < 1) break;
        sum += amplitude * tiledNoise(px / static_cast<float>(c), py / static_cast<float>(c), size / c, seed + octave);
        weight += amplitude;
        amplitude *= 0.5f;
    }
    return sum / weight;
}

// Value noise in three dimensions, for the sky (a function of direction, so seamless across faces).
float noise3(float x, float y, float z, int32_t seed) {
    int32_t x0 = static_cast<int32_t>(std::floor(x)), y0 = static_cast<int32_t>(std::floor(y)),
            z0 = static_cast<int32_t>(std::floor(z));
    float fx = smooth(x - static_cast<float>(x0)), fy = smooth(y - static_cast<float>(y0)),
          fz = smooth(z - static_cast<float>(z0));
    auto at = [&](int32_t i, int32_t j, int32_t k) { return unitHash(i + seed * 7919, j, k); };
    float c00 = lerp(at(x0, y0, z0), at(x0 + 1, y0, z0), fx);
    float c10 = lerp(at(x0, y0 + 1, z0), at(x0 + 1, y0 + 1, z0), fx);
    float c01 = lerp(at(x0, y0, z0 + 1), at(x0 + 1, y0, z0 + 1), fx);
    float c11 = lerp(at(x0, y0 + 1, z0 + 1), at(x0 + 1, y0 + 1, z0 + 1), fx);
    return lerp(lerp(c00, c10, fy), lerp(c01, c11, fy), fz);
}

// ---------------------------------------------------------------------------
// Colour helpers

struct Rgb {
    float r, g, b;  // 0..255
};

// Blends a towards b by t.
Rgb mix(Rgb a, Rgb b, float t) { return Rgb{lerp(a.r, b.r, t), lerp(a.g, b.g, t), lerp(a.b, b.b, t)}; }
// Brightens or darkens by s.
Rgb scaled(Rgb c, float s) { return Rgb{c.r * s, c.g * s, c.b * s}; }

// A 0..255 value rounded and clamped into a channel.
unsigned char channel(float v) {
    if (!(v > 0.0f)) return 0;
    if (v >= 255.0f) return 255;
    return static_cast<unsigned char>(v + 0.5f);
}

// The opaque raylib colour.
Color toColor(Rgb c) { return Color{channel(c.r), channel(c.g), channel(c.b), 255}; }

// t held to [0, 1].
float clamp01(float t) { return t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t); }

// Writes the image and says so; false when raylib could not write it.
bool exportImage(const Image& image, const std::string& path) {
    bool ok = ExportImage(image, path.c_str());
    std::printf("%s %s (%dx%d)\n", ok ? "wrote" : "FAILED", path.c_str(), image.width, image.height);
    return ok;
}

// ---------------------------------------------------------------------------
// Brick texture: 8 courses of 4 bricks in running bond, 512 x 512, tiling on both axes.

constexpr int brick_size = 512;
constexpr int course_height = 64;
constexpr int brick_length = 128;
constexpr int mortar_half = 3;

// Distance in pixels from p to the nearest joint of period `period` starting at `offset`, wrapped.
int jointDistance(int p, int offset, int period) {
    int m = ((p - offset) % period + period) % period;
    return m < period - m ? m : period - m;
}

// Writes the running-bond brick texture.
bool generateBricks(const std::string& path) {
    Image image = GenImageColor(brick_size, brick_size, BLACK);
    const Rgb mortar{176, 168, 152};
    const Rgb brick_dark{120, 48, 34};
    const Rgb brick_light{172, 82, 56};
    for (int y = 0; y < brick_size; ++y) {
        int course = y / course_height;
        int offset = (course % 2) * (brick_length / 2);
        for (int x = 0; x < brick_size; ++x) {
            int dy = jointDistance(y, 0, course_height);
            int dx = jointDistance(x, offset, brick_length);
            int brick = (((x - offset) % brick_size + brick_size) % brick_size) / brick_length;
            float grit = tiledFractal(static_cast<float>(x), static_cast<float>(y), brick_size, 32, 11);
            float speck = unitHash(x, y, 3);
            Rgb c;
            if (dy < mortar_half || dx < mortar_half) {
                c = scaled(mortar, 0.82f + 0.22f * grit + 0.06f * (speck - 0.5f));
            } else {
                float tone = unitHash(course, brick, 5);
                Rgb base = mix(brick_dark, brick_light, 0.25f + 0.6f * tone);
                // Some bricks are burnt darker, a few are paler.
                if (unitHash(course, brick, 9) > 0.85f) base = scaled(base, 0.72f);
                float blotch = tiledFractal(static_cast<float>(x), static_cast<float>(y), brick_size, 16, 21);
                c = scaled(base, 0.78f + 0.34f * blotch + 0.10f * (speck - 0.5f));
                // A soft bevel: lit from the top left, shaded at the bottom right.
                int top = ((y % course_height) + course_height) % course_height - mortar_half;
                int left = (((x - offset) % brick_length) + brick_length) % brick_length - mortar_half;
                int bottom = course_height - 2 * mortar_half - top;
                int right = brick_length - 2 * mortar_half - left;
                if (top < 4) c = scaled(c, 1.0f + 0.05f * static_cast<float>(4 - top));
                if (left < 4) c = scaled(c, 1.0f + 0.03f * static_cast<float>(4 - left));
                if (bottom < 5) c = scaled(c, 1.0f - 0.06f * static_cast<float>(5 - bottom));
                if (right < 5) c = scaled(c, 1.0f - 0.04f * static_cast<float>(5 - right));
            }
            ImageDrawPixel(&image, x, y, toColor(c));
        }
    }
    bool ok = exportImage(image, path);
    UnloadImage(image);
    return ok;
}

// ---------------------------------------------------------------------------
// Turret texture: a 512 x 512 atlas in image pixels (y down).
//   base band    x 0..512,   y 0..128    hazard-striped plinth side
//   column band  x 0..512,   y 128..192  ribbed steel of the pivot column
//   barrel band  x 0..512,   y 192..256  gunmetal with bands
//   head panels  x 0..512,   y 256..384  olive armour plates with rivets
//   caps         x 0..256,   y 384..512  round top of the plinth (disc)
//   muzzle/dark  x 256..512, y 384..512  dark steel for ends and the sensor

constexpr int turret_tex = 512;

struct Region {
    int x, y, w, h;
};
constexpr Region base_region{0, 0, 512, 128};
constexpr Region column_region{0, 128, 512, 64};
constexpr Region barrel_region{0, 192, 512, 64};
constexpr Region head_region{0, 256, 512, 128};
constexpr Region cap_region{0, 384, 256, 128};
constexpr Region dark_region{256, 384, 256, 128};

// Whether the pixel lies in the region.
bool inside(const Region& r, int x, int y) { return x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h; }

// The base colour of one atlas pixel, by the region it lies in.
Rgb turretPixel(int x, int y) {
    float grit = tiledFractal(static_cast<float>(x), static_cast<float>(y), turret_tex, 32, 41);
    float speck = unitHash(x, y, 43) - 0.5f;
    float wear = 0.85f + 0.25f * grit + 0.06f * speck;
    if (inside(base_region, x, y)) {
        // Dark steel with a band of yellow and black hazard stripes in the middle.
        int ly = y - base_region.y;
        if (ly >= 40 && ly < 88) {
            bool yellow = ((x + ly) / 32) % 2 == 0;
            return scaled(yellow ? Rgb{222, 176, 30} : Rgb{30, 30, 28}, wear);
        }
        return scaled(Rgb{78, 84, 80}, wear);
    }
    if (inside(column_region, x, y)) {
        // Vertical ribs: brighter ridges every 32 pixels round the column.
        float rib = 0.5f + 0.5f * std::cos(static_cast<float>(x % 32) / 32.0f * 2.0f * pi);
        return scaled(Rgb{104, 108, 112}, wear * (0.75f + 0.35f * rib));
    }
    if (inside(barrel_region, x, y)) {
        // Along the barrel (x): gunmetal with two lighter bands and a dark cooling section.
        Rgb c{64, 66, 70};
        if ((x >= 96 && x < 120) || (x >= 300 && x < 316)) c = Rgb{128, 130, 134};
        if (x >= 150 && x < 270 && (x / 10) % 2 == 0) c = Rgb{44, 45, 48};
        return scaled(c, wear);
    }
    if (inside(head_region, x, y)) {
        return scaled(Rgb{88, 104, 58}, wear);
    }
    if (inside(cap_region, x, y)) {
        float cx = static_cast<float>(cap_region.x) + 64.0f, cy = static_cast<float>(cap_region.y) + 64.0f;
        float r = std::hypot(static_cast<float>(x) + 0.5f - cx, static_cast<float>(y) + 0.5f - cy) / 64.0f;
        Rgb c = mix(Rgb{96, 102, 98}, Rgb{70, 74, 72}, clamp01(r));
        if (std::fabs(r - 0.82f) < 0.03f) c = Rgb{50, 52, 50};  // the seam of the turntable
        return scaled(c, wear);
    }
    return scaled(Rgb{40, 42, 46}, wear);
}

// Panel lines and rivets on the head's plates.
void drawHeadDetails(Image& image) {
    const Color seam{52, 62, 34, 255};
    const Color rivet{150, 160, 120, 255};
    const Color rivet_shadow{40, 48, 26, 255};
    for (int px = 0; px < 512; px += 128) {
        ImageDrawRectangle(&image, px, head_region.y, 3, head_region.h, seam);
        for (int ry = head_region.y + 12; ry < head_region.y + head_region.h; ry += 26) {
            ImageDrawCircle(&image, px + 14, ry + 1, 4, rivet_shadow);
            ImageDrawCircle(&image, px + 14, ry, 3, rivet);
            ImageDrawCircle(&image, px + 114, ry + 1, 4, rivet_shadow);
            ImageDrawCircle(&image, px + 114, ry, 3, rivet);
        }
    }
    ImageDrawRectangle(&image, 0, head_region.y + 62, 512, 3, seam);
    // A red marking on each side plate.
    ImageDrawRectangle(&image, 40, head_region.y + 80, 48, 14, Color{170, 40, 36, 255});
    ImageDrawRectangle(&image, 296, head_region.y + 80, 48, 14, Color{170, 40, 36, 255});
    // The sensor's lens, in the dark region.
    ImageDrawCircle(&image, dark_region.x + 192, dark_region.y + 64, 40, Color{20, 24, 30, 255});
    ImageDrawCircle(&image, dark_region.x + 192, dark_region.y + 64, 26, Color{60, 150, 200, 255});
    ImageDrawCircle(&image, dark_region.x + 184, dark_region.y + 56, 8, Color{200, 235, 255, 255});
}

// Writes the turret atlas.
bool generateTurretTexture(const std::string& path) {
    Image image = GenImageColor(turret_tex, turret_tex, BLACK);
    for (int y = 0; y < turret_tex; ++y)
        for (int x = 0; x < turret_tex; ++x) ImageDrawPixel(&image, x, y, toColor(turretPixel(x, y)));
    drawHeadDetails(image);
    bool ok = exportImage(image, path);
    UnloadImage(image);
    return ok;
}

// ---------------------------------------------------------------------------
// Turret model: +Y up, base on y = 0, barrel pointing along -Z; about 3 units tall.

struct V3 {
    float x, y, z;
};
struct V2 {
    float u, v;
};

// Plain vector arithmetic for building the mesh.
V3 add(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 sub(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
V3 normalized(V3 v) {
    float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return l > 0.0f ? V3{v.x / l, v.y / l, v.z / l} : v;
}

// Texture coordinates of an atlas pixel, in the OBJ convention (v up from the image bottom).
V2 atlas(float px, float py) {
    return {px / static_cast<float>(turret_tex), 1.0f - py / static_cast<float>(turret_tex)};
}
// A point of a region, fractions fx to the right and fy down.
V2 inRegion(const Region& r, float fx, float fy) {
    return atlas(static_cast<float>(r.x) + fx * static_cast<float>(r.w),
                 static_cast<float>(r.y) + fy * static_cast<float>(r.h));
}

struct ObjCorner {
    V3 position;
    V2 uv;
    V3 normal;
};

// The model as a list of triangles, each corner carrying its own attributes.
struct ObjMesh {
    std::vector<std::array<ObjCorner, 3>> triangles;

    // A triangle counter-clockwise seen from outside.
    void triangle(ObjCorner a, ObjCorner b, ObjCorner c) { triangles.push_back({a, b, c}); }

    // A flat quad a b c d with uv per corner, wound counter-clockwise as seen from
    // outside the convex solid that holds the point `inside`.
    void quad(V3 inside, V3 a, V3 b, V3 c, V3 d, V2 ua, V2 ub, V2 uc, V2 ud) {
        V3 n = normalized(cross(sub(b, a), sub(c, a)));
        V3 out = sub(a, inside);
        if (n.x * out.x + n.y * out.y + n.z * out.z < 0.0f) {
            n = V3{-n.x, -n.y, -n.z};
            triangle({a, ua, n}, {c, uc, n}, {b, ub, n});
            triangle({a, ua, n}, {d, ud, n}, {c, uc, n});
            return;
        }
        triangle({a, ua, n}, {b, ub, n}, {c, uc, n});
        triangle({a, ua, n}, {c, uc, n}, {d, ud, n});
    }
};

// An upright ring between two heights and radii (a cylinder or a cone frustum), smooth-shaded,
// its side mapped across region (u round the axis, v down from the top).
void addRing(ObjMesh& m, V3 centre, float y0, float y1, float r0, float r1, int segments, const Region& region,
             float turns) {
    float slope = (r0 - r1) / (y1 - y0);
    for (int i = 0; i < segments; ++i) {
        float a0 = 2.0f * pi * static_cast<float>(i) / static_cast<float>(segments);
        float a1 = 2.0f * pi * static_cast<float>(i + 1) / static_cast<float>(segments);
        auto at = [&](float a, float y, float r) {
            return add(centre, V3{r * std::cos(a), y, -r * std::sin(a)});
        };
        auto normalAt = [&](float a) { return normalized(V3{std::cos(a), slope, -std::sin(a)}); };
        // u runs on past 1 within a segment; the band spans the atlas's width, so it wraps.
        float u0 = turns * static_cast<float>(i) / static_cast<float>(segments);
        u0 -= std::floor(u0);
        float u1 = u0 + turns / static_cast<float>(segments);
        ObjCorner b0{at(a0, y0, r0), inRegion(region, u0, 1.0f), normalAt(a0)};
        ObjCorner b1{at(a1, y0, r0), inRegion(region, u1, 1.0f), normalAt(a1)};
        ObjCorner t0{at(a0, y1, r1), inRegion(region, u0, 0.0f), normalAt(a0)};
        ObjCorner t1{at(a1, y1, r1), inRegion(region, u1, 0.0f), normalAt(a1)};
        m.triangle(b0, b1, t1);
        m.triangle(b0, t1, t0);
    }
}

// A flat disc facing up (or down) at height y, mapped onto a circle of the atlas.
void addDisc(ObjMesh& m, V3 centre, float y, float r, int segments, bool up, const Region& region) {
    V3 n{0.0f, up ? 1.0f : -1.0f, 0.0f};
    V3 mid = add(centre, V3{0.0f, y, 0.0f});
    V2 uv_mid = inRegion(region, 0.25f, 0.5f);
    for (int i = 0; i < segments; ++i) {
        float a0 = 2.0f * pi * static_cast<float>(i) / static_cast<float>(segments);
        float a1 = 2.0f * pi * static_cast<float>(i + 1) / static_cast<float>(segments);
        V3 p0 = add(mid, V3{r * std::cos(a0), 0.0f, -r * std::sin(a0)});
        V3 p1 = add(mid, V3{r * std::cos(a1), 0.0f, -r * std::sin(a1)});
        V2 q0 = inRegion(region, 0.25f + 0.25f * std::cos(a0), 0.5f - 0.5f * std::sin(a0));
        V2 q1 = inRegion(region, 0.25f + 0.25f * std::cos(a1), 0.5f - 0.5f * std::sin(a1));
        if (up) {
            m.triangle({mid, uv_mid, n}, {p0, q0, n}, {p1, q1, n});
        } else {
            m.triangle({mid, uv_mid, n}, {p1, q1, n}, {p0, q0, n});
        }
    }
}

// A tube along -Z from z0 to z1 (z1 < z0) at height y, its side mapped along region's x.
void addBarrelTube(ObjMesh& m, float y, float z0, float z1, float r, int segments, const Region& region, float u0,
                   float u1) {
    for (int i = 0; i < segments; ++i) {
        float a0 = 2.0f * pi * static_cast<float>(i) / static_cast<float>(segments);
        float a1 = 2.0f * pi * static_cast<float>(i + 1) / static_cast<float>(segments);
        auto at = [&](float a, float z) { return V3{r * std::cos(a), y + r * std::sin(a), z}; };
        auto normalAt = [&](float a) { return V3{std::cos(a), std::sin(a), 0.0f}; };
        float v0 = static_cast<float>(i) / static_cast<float>(segments);
        float v1 = static_cast<float>(i + 1) / static_cast<float>(segments);
        ObjCorner n0{at(a0, z0), inRegion(region, u0, v0), normalAt(a0)};
        ObjCorner n1{at(a1, z0), inRegion(region, u0, v1), normalAt(a1)};
        ObjCorner f0{at(a0, z1), inRegion(region, u1, v0), normalAt(a0)};
        ObjCorner f1{at(a1, z1), inRegion(region, u1, v1), normalAt(a1)};
        // Seen from outside, going round by +angle and along -Z.
        m.triangle(n0, f0, f1);
        m.triangle(n0, f1, n1);
    }
}

// The flat end of a tube at z, facing -Z (front) or +Z (back).
void addTubeEnd(ObjMesh& m, float y, float z, float r, int segments, bool front, const Region& region) {
    V3 n{0.0f, 0.0f, front ? -1.0f : 1.0f};
    V3 mid{0.0f, y, z};
    V2 uv_mid = inRegion(region, 0.3f, 0.5f);
    for (int i = 0; i < segments; ++i) {
        float a0 = 2.0f * pi * static_cast<float>(i) / static_cast<float>(segments);
        float a1 = 2.0f * pi * static_cast<float>(i + 1) / static_cast<float>(segments);
        V3 p0{r * std::cos(a0), y + r * std::sin(a0), z};
        V3 p1{r * std::cos(a1), y + r * std::sin(a1), z};
        V2 q0 = inRegion(region, 0.3f + 0.2f * std::cos(a0), 0.5f - 0.4f * std::sin(a0));
        V2 q1 = inRegion(region, 0.3f + 0.2f * std::cos(a1), 0.5f - 0.4f * std::sin(a1));
        if (front) {
            m.triangle({mid, uv_mid, n}, {p1, q1, n}, {p0, q0, n});
        } else {
            m.triangle({mid, uv_mid, n}, {p0, q0, n}, {p1, q1, n});
        }
    }
}

// The head: an armoured housing with a sloped front, its faces on the olive plates.
void addHead(ObjMesh& m) {
    const float y0 = 1.85f, y1 = 2.75f;  // bottom and top
    const float xw = 0.8f;               // half width
    const float zb = 0.95f;              // back
    const float zf_low = -0.85f;         // front at the bottom
    const float zf_high = -0.45f;        // front at the top (the slope)
    V3 lbb{-xw, y0, zb}, rbb{xw, y0, zb}, ltb{-xw, y1, zb}, rtb{xw, y1, zb};
    V3 lbf{-xw, y0, zf_low}, rbf{xw, y0, zf_low}, ltf{-xw, y1, zf_high}, rtf{xw, y1, zf_high};
    const Region& h = head_region;
    auto uv = [&](float fx, float fy) { return inRegion(h, fx, fy); };
    const V3 in{0.0f, 0.5f * (y0 + y1), 0.0f};
    // Right side (+X) and left side (-X): one plate each.
    m.quad(in, rbf, rbb, rtb, rtf, uv(0.02f, 0.98f), uv(0.23f, 0.98f), uv(0.23f, 0.52f), uv(0.07f, 0.52f));
    m.quad(in, lbb, lbf, ltf, ltb, uv(0.52f, 0.98f), uv(0.73f, 0.98f), uv(0.68f, 0.52f), uv(0.52f, 0.52f));
    // Top, back, sloped front, bottom.
    m.quad(in, ltf, rtf, rtb, ltb, uv(0.25f, 0.48f), uv(0.48f, 0.48f), uv(0.48f, 0.02f), uv(0.25f, 0.02f));
    m.quad(in, rbb, lbb, ltb, rtb, uv(0.75f, 0.98f), uv(0.98f, 0.98f), uv(0.98f, 0.52f), uv(0.75f, 0.52f));
    m.quad(in, lbf, rbf, rtf, ltf, uv(0.25f, 0.98f), uv(0.48f, 0.98f), uv(0.48f, 0.52f), uv(0.25f, 0.52f));
    m.quad(in, lbb, rbb, rbf, lbf, uv(0.75f, 0.48f), uv(0.98f, 0.48f), uv(0.98f, 0.02f), uv(0.75f, 0.02f));
}

// An axis-aligned box, each face mapped onto the whole of one region.
void addBox(ObjMesh& m, V3 lo, V3 hi, const Region& region) {
    V2 a = inRegion(region, 0.05f, 0.95f), b = inRegion(region, 0.95f, 0.95f), c = inRegion(region, 0.95f, 0.05f),
       d = inRegion(region, 0.05f, 0.05f);
    const V3 mid{0.5f * (lo.x + hi.x), 0.5f * (lo.y + hi.y), 0.5f * (lo.z + hi.z)};
    V3 p000{lo.x, lo.y, lo.z}, p100{hi.x, lo.y, lo.z}, p010{lo.x, hi.y, lo.z}, p110{hi.x, hi.y, lo.z};
    V3 p001{lo.x, lo.y, hi.z}, p101{hi.x, lo.y, hi.z}, p011{lo.x, hi.y, hi.z}, p111{hi.x, hi.y, hi.z};
    m.quad(mid, p001, p101, p111, p011, a, b, c, d);  // +Z
    m.quad(mid, p100, p000, p010, p110, a, b, c, d);  // -Z
    m.quad(mid, p101, p100, p110, p111, a, b, c, d);  // +X
    m.quad(mid, p000, p001, p011, p010, a, b, c, d);  // -X
    m.quad(mid, p011, p111, p110, p010, a, b, c, d);  // +Y
    m.quad(mid, p000, p100, p101, p001, a, b, c, d);  // -Y
}

// The whole turret, bottom to top.
ObjMesh buildTurret() {
    ObjMesh m;
    const V3 axis{0.0f, 0.0f, 0.0f};
    const int round = 32;
    // Plinth: a low drum with a bevelled top and the turntable disc.
    addRing(m, axis, 0.0f, 0.45f, 1.3f, 1.3f, round, base_region, 3.0f);
    addRing(m, axis, 0.45f, 0.6f, 1.3f, 1.1f, round, column_region, 4.0f);
    addDisc(m, axis, 0.6f, 1.1f, round, true, cap_region);
    addDisc(m, axis, 0.0f, 1.3f, round, false, cap_region);
    // Pivot column and the turning ring under the head.
    addRing(m, axis, 0.6f, 1.6f, 0.45f, 0.45f, 24, column_region, 2.0f);
    addRing(m, axis, 1.6f, 1.85f, 0.85f, 0.85f, round, column_region, 4.0f);
    addDisc(m, axis, 1.85f, 0.85f, round, true, cap_region);
    addDisc(m, axis, 1.6f, 0.85f, round, false, cap_region);
    // Head, with a sensor box on top and a mantlet block at the barrel root.
    addHead(m);
    addBox(m, V3{0.35f, 2.75f, 0.1f}, V3{0.65f, 2.98f, 0.55f}, dark_region);
    addBox(m, V3{-0.32f, 2.0f, -0.98f}, V3{0.32f, 2.5f, -0.7f}, column_region);
    // Barrel and muzzle brake along -Z.
    const float barrel_y = 2.25f;
    addBarrelTube(m, barrel_y, -0.98f, -2.7f, 0.13f, 16, barrel_region, 0.0f, 0.85f);
    addBarrelTube(m, barrel_y, -2.7f, -3.05f, 0.2f, 16, barrel_region, 0.88f, 1.0f);
    addTubeEnd(m, barrel_y, -2.7f, 0.2f, 16, false, dark_region);
    addTubeEnd(m, barrel_y, -3.05f, 0.2f, 16, true, dark_region);
    return m;
}

// Writes positions, texture coordinates and normals once per corner and the faces as triangles.
bool writeObj(const ObjMesh& m, const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (f == nullptr) {
        std::printf("FAILED %s\n", path.c_str());
        return false;
    }
    std::fprintf(f, "# Turret: plinth, pivot column, turning head with sensor, barrel with muzzle brake.\n");
    std::fprintf(f, "# +Y up, base on y = 0, barrel along -Z. Generated by tools/gen_assets.cpp.\n");
    std::fprintf(f, "o turret\n");
    for (const auto& t : m.triangles)
        for (const ObjCorner& c : t) std::fprintf(f, "v %.5f %.5f %.5f\n", c.position.x, c.position.y, c.position.z);
    for (const auto& t : m.triangles)
        for (const ObjCorner& c : t) std::fprintf(f, "vt %.5f %.5f\n", c.uv.u, c.uv.v);
    for (const auto& t : m.triangles)
        for (const ObjCorner& c : t) std::fprintf(f, "vn %.5f %.5f %.5f\n", c.normal.x, c.normal.y, c.normal.z);
    size_t n = 1;
    for (size_t i = 0; i < m.triangles.size(); ++i, n += 3)
        std::fprintf(f, "f %zu/%zu/%zu %zu/%zu/%zu %zu/%zu/%zu\n", n, n, n, n + 1, n + 1, n + 1, n + 2, n + 2, n + 2);
    bool ok = std::fclose(f) == 0;
    std::printf("%s %s (%zu triangles)\n", ok ? "wrote" : "FAILED", path.c_str(), m.triangles.size());
    return ok;
}

// ---------------------------------------------------------------------------
// Skybox: a 4 x 3 cross of 512-pixel faces in the cube-map order +X, -X, +Y, -Y, +Z, -Z.
// The game turns the sky cube's +Y onto the world's +Z, so a cube direction (x, y, z)
// looks along the world direction (x, -z, y).

constexpr int sky_face = 512;

// The cube direction through the centre of pixel (s, t) of a face, by the cube-map convention.
V3 faceDirection(int face, float s, float t) {
    float a = 2.0f * s - 1.0f, b = 2.0f * t - 1.0f;
    switch (face) {
        case 0: return {1.0f, -b, -a};
        case 1: return {-1.0f, -b, a};
        case 2: return {a, 1.0f, b};
        case 3: return {a, -1.0f, -b};
        case 4: return {a, -b, 1.0f};
        default: return {-a, -b, -1.0f};
    }
}

// The sun stands ahead and a little to the left of the starting view (which looks along -Y).
const V3 sun_direction = normalized(V3{-0.42f, -1.0f, 0.5f});

// The sky seen along a world direction: gradient, clouds, the plain below the horizon and the sun.
Rgb skyColor(V3 world) {
    V3 d = normalized(world);
    float elevation = d.z;
    const Rgb zenith{38, 86, 168};
    const Rgb high{78, 138, 212};
    const Rgb horizon{196, 214, 230};
    const Rgb ground_near{128, 120, 104};
    const Rgb ground_far{96, 88, 76};
    Rgb c;
    if (elevation >= 0.0f) {
        float t = std::pow(clamp01(elevation), 0.45f);
        c = t < 0.5f ? mix(horizon, high, t * 2.0f) : mix(high, zenith, (t - 0.5f) * 2.0f);
        // Soft clouds in the lower sky, thinning out towards the zenith.
        float n = 0.6f * noise3(d.x * 4.0f, d.y * 4.0f, d.z * 9.0f, 1) +
                  0.3f * noise3(d.x * 9.0f, d.y * 9.0f, d.z * 18.0f, 2) +
                  0.1f * noise3(d.x * 20.0f, d.y * 20.0f, d.z * 40.0f, 3);
        float band = clamp01(1.0f - elevation / 0.45f) * clamp01(elevation / 0.04f);
        float cloud = clamp01((n - 0.55f) / 0.25f) * band;
        c = mix(c, Rgb{236, 238, 242}, 0.8f * cloud);
    } else {
        // Below the horizon: a hazy plain, darker further down.
        float t = clamp01(-elevation / 0.35f);
        c = mix(mix(horizon, ground_near, clamp01(-elevation / 0.02f)), ground_far, t);
    }
    // The sun: a bright disc in a warm glow.
    float cos_angle = d.x * sun_direction.x + d.y * sun_direction.y + d.z * sun_direction.z;
    float angle = std::acos(cos_angle > 1.0f ? 1.0f : (cos_angle < -1.0f ? -1.0f : cos_angle));
    float glow = std::exp(-angle / 0.12f) * 0.75f + std::exp(-angle / 0.5f) * 0.18f;
    c = mix(c, Rgb{255, 236, 190}, clamp01(glow));
    if (angle < 0.045f) c = Rgb{255, 252, 236};
    return c;
}

// Writes the six faces into the cross image.
bool generateSkybox(const std::string& path) {
    Image image = GenImageColor(4 * sky_face, 3 * sky_face, BLACK);
    // Where raylib's 4 x 3 cross layout takes each face from, in face units.
    const int cell[6][2] = {{2, 1}, {0, 1}, {1, 0}, {1, 2}, {1, 1}, {3, 1}};
    for (int face = 0; face < 6; ++face) {
        for (int row = 0; row < sky_face; ++row) {
            for (int col = 0; col < sky_face; ++col) {
                float s = (static_cast<float>(col) + 0.5f) / static_cast<float>(sky_face);
                float t = (static_cast<float>(row) + 0.5f) / static_cast<float>(sky_face);
                V3 cube = faceDirection(face, s, t);
                V3 world{cube.x, -cube.z, cube.y};
                ImageDrawPixel(&image, cell[face][0] * sky_face + col, cell[face][1] * sky_face + row,
                               toColor(skyColor(world)));
            }
        }
    }
    bool ok = exportImage(image, path);
    UnloadImage(image);
    return ok;
}

}  // namespace

// Writes the four files into the folder given (default "assets").
int main(int argc, char** argv) {
    std::string dir = argc > 1 ? argv[1] : "assets";
    SetTraceLogLevel(LOG_WARNING);
    bool ok = true;
    ok = writeObj(buildTurret(), dir + "/turret.obj") && ok;
    ok = generateTurretTexture(dir + "/turret_diffuse.png") && ok;
    ok = generateBricks(dir + "/brick-texture_512.png") && ok;
    ok = generateSkybox(dir + "/skybox.png") && ok;
    return ok ? 0 : 1;
}
