// The game's narrow phase, hitbox bounds and picks against the plain ones kept
// in reference_narrow.h and reference_pick.h, bit for bit: special values, the
// built-in level, steps of the player over it, and seeded random cases.
// VORLANE_EQUALITY_CASES sets how many random cases each family runs (CI runs
// the default; scripts/stress.sh a million), VORLANE_EQUALITY_SEED the first
// seed; a failure names its seed, which with VORLANE_EQUALITY_CASES=1 replays it.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <random>
#include <vector>

#include "base/allocator.h"
#include "base/list.h"
#include "level/builtin_level.h"
#include "level/hitbox.h"
#include "level/objects.h"
#include "level/physics_fixtures.h"
#include "level/physics_step.h"
#include "level/pick.h"
#include "level/player.h"
#include "level/reference_narrow.h"
#include "level/reference_pick.h"
#include "level/reference_step.h"
#include "support/bit_equal.h"
#include "support/env_number.h"

namespace {

uint64_t caseCount() { return envNumber("VORLANE_EQUALITY_CASES", 20000); }
uint64_t firstSeed() { return envNumber("VORLANE_EQUALITY_SEED", 1); }

bool sameBounds(const BoundingBox& a, const BoundingBox& b) { return sameBits(a.min, b.min) && sameBits(a.max, b.max); }
bool sameCollision(const RayCollision& a, const RayCollision& b) {
    return a.hit == b.hit && sameBits(a.distance, b.distance) && sameBits(a.point, b.point) &&
           sameBits(a.normal, b.normal);
}

// A pick's record and target.
struct Pick {
    std::optional<RayCollision> best;
    std::optional<PickTarget> target;
};

bool samePick(const Pick& a, const Pick& b) {
    if (a.best.has_value() != b.best.has_value() || a.target.has_value() != b.target.has_value()) return false;
    if (a.best && !sameCollision(*a.best, *b.best)) return false;
    return !a.target || (a.target->tag == b.target->tag && a.target->index == b.target->index);
}

const float inf = std::numeric_limits<float>::infinity();
const float qnan = std::numeric_limits<float>::quiet_NaN();
const float snan = std::numeric_limits<float>::signaling_NaN();

// Seeded draws of the values that matter here: plain ones, values on the
// level's grid, zeros of both signs, tiny, huge and non-finite values.
struct Draw {
    std::mt19937_64 rng;
    explicit Draw(uint64_t seed) : rng(seed * 0x9E3779B97F4A7C15ull + 7) {}

    uint32_t below(uint32_t n) { return static_cast<uint32_t>(rng() % n); }
    bool chance(float p) { return std::uniform_real_distribution<float>(0.0f, 1.0f)(rng) < p; }
    float uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); }
    float sign() { return chance(0.5f) ? 1.0f : -1.0f; }

    // A value of about this size, now and then an awkward one.
    float value(float scale) {
        const uint32_t k = below(100);
        if (k < 70) return uniform(-scale, scale);
        if (k < 82) return static_cast<float>(static_cast<int>(below(64)) - 32) * 0.125f;
        if (k < 88) return sign() * 0.0f;
        if (k < 91) return sign() * (chance(0.5f) ? 1e-30f : 1e-40f);
        if (k < 94) return sign() * (chance(0.5f) ? 1e30f : 3e38f);
        if (k < 96) return sign() * inf;
        if (k < 98) return qnan;
        return snan;
    }
    // Mostly plain, seldom awkward: each component awkward with chance p.
    float mostlyPlain(float scale, float p) { return chance(p) ? value(scale) : uniform(-scale, scale); }
    Vector3 vec(float scale, float p) { return {mostlyPlain(scale, p), mostlyPlain(scale, p), mostlyPlain(scale, p)}; }
    // The value moved by up to three representable steps either way.
    float nudge(float v) {
        const int steps = static_cast<int>(below(7)) - 3;
        for (int i = 0; i < steps; ++i) v = std::nextafter(v, inf);
        for (int i = 0; i > steps; --i) v = std::nextafter(v, -inf);
        return v;
    }
    // A unit vector, now and then exactly along an axis with zeros of either sign.
    Vector3 direction() {
        if (chance(0.25f)) {
            Vector3 d{sign() * 0.0f, sign() * 0.0f, sign() * 0.0f};
            const float s = sign();
            switch (below(3)) {
                case 0: d.x = s; break;
                case 1: d.y = s; break;
                default: d.z = s; break;
            }
            return d;
        }
        return vec3Normalize(Vector3{uniform(-1, 1), uniform(-1, 1), uniform(-1, 1)});
    }
};

// ---------------------------------------------------------------------------
// Hitbox bounds and the narrow phase

// A hitbox of one of the shapes that matter: sides along separate axes, in the
// builders' order or any other, with zeros of either sign; slanted; two sides
// sharing an axis; flat or with no sides at all; each value now and then awkward.
Hitbox randomHitbox(Draw& d, float p) {
    Hitbox h{static_cast<int32_t>(d.below(50)) - 1, d.vec(10.0f, p), {}, {}, {}, HitboxKind::wall,
             HitboxStick::none};
    const uint32_t shape = d.below(9);
    if (shape <= 2) {
        float* axes[3][3] = {{&h.side1.x, &h.side1.y, &h.side1.z},
                             {&h.side2.x, &h.side2.y, &h.side2.z},
                             {&h.side3.x, &h.side3.y, &h.side3.z}};
        // Side i along axis order[i]; builders put side1 along y and side2 along x.
        uint32_t order[3] = {1, 0, 2};
        if (shape == 1) std::shuffle(order, order + 3, d.rng);
        for (int i = 0; i < 3; ++i) {
            for (int k = 0; k < 3; ++k) *axes[i][k] = d.sign() * 0.0f;
            *axes[i][order[i]] = shape == 2 && d.chance(0.3f) ? d.sign() * 0.0f : d.mostlyPlain(8.0f, p);
        }
        // The origin exactly cancelling a side makes a corner of +0.
        if (d.chance(0.1f)) h.origin.y = -h.side1.y;
    } else if (shape <= 6) {
        h.side1 = d.vec(6.0f, p), h.side2 = d.vec(6.0f, p), h.side3 = d.vec(6.0f, p);
    } else if (shape == 7) {
        h.side1 = {d.mostlyPlain(5, p), 0.0f, d.mostlyPlain(5, p)};
        h.side2 = {0.0f, d.mostlyPlain(5, p), 0.0f};
        h.side3 = {0.0f, 0.0f, d.mostlyPlain(5, p)};
    } else {
        h.side1 = d.chance(0.5f) ? vec3Zero() : d.vec(3.0f, p);
        h.side2 = vec3Zero();
        h.side3 = d.chance(0.5f) ? Vector3{-0.0f, 0.0f, -0.0f} : d.vec(3.0f, p);
    }
    return h;
}

TEST(HitboxBoundsEqualsPlain, SpecialValuesBitForBit) {
    struct Case {
        const char* what;
        Hitbox h;
    };
    const Vector3 z{0.0f, 0.0f, 0.0f};
    const Case cases[] = {
        {"builder order", axisHitbox({1, 2, 3}, {4, 5, 6})},
        {"negative sides", axisHitbox({1, 2, 3}, {-4, -5, -6})},
        {"origin of -0", axisHitbox({-0.0f, -0.0f, -0.0f}, {4, 5, 6})},
        {"origin of -0, negative sides", axisHitbox({-0.0f, -0.0f, -0.0f}, {-4, -5, -6})},
        {"corner sums to +0", axisHitbox({-4, -5, -6}, {4, 5, 6})},
        {"zeros of -0 in the sides", {-1, {1, 2, 3}, {-0.0f, 5, -0.0f}, {4, -0.0f, -0.0f}, {-0.0f, -0.0f, 6}, HitboxKind::wall, HitboxStick::none}},
        {"no sides", {-1, {1, -0.0f, 3}, z, {-0.0f, -0.0f, -0.0f}, z, HitboxKind::wall, HitboxStick::none}},
        {"side1 along x", {-1, {1, 2, 3}, {4, 0, 0}, {0, 0, 6}, {0, -5, 0}, HitboxKind::wall, HitboxStick::none}},
        {"infinite side", axisHitbox({1, 2, 3}, {inf, -inf, 6})},
        {"infinite origin", axisHitbox({inf, -inf, 3}, {-inf, 5, 6})},
        {"NaN origin", axisHitbox({qnan, 2, snan}, {4, 5, 6})},
        {"NaN side", axisHitbox({1, 2, 3}, {qnan, 5, snan})},
        {"tiny sides", axisHitbox({1e-40f, -1e-40f, 0}, {1e-45f, -1e-45f, 1e-38f})},
        {"huge", axisHitbox({3e38f, -3e38f, 1e30f}, {3e38f, -3e38f, -1e30f})},
        {"slanted", {-1, {0, 0, 0}, {1, -2, 0.5f}, {-3, 0.25f, 0}, {0, 1, -4}, HitboxKind::wall, HitboxStick::none}},
        {"two sides along x", {-1, {1, 2, 3}, {4, 0, 0}, {0.5f, 5, 0}, {0, 0, 6}, HitboxKind::wall, HitboxStick::none}},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(sameBounds(hitboxBounds(c.h), reference::hitboxBounds(c.h))) << c.what;
    }
}

// One coordinate of a vector by axis number.
float& component(Vector3& v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }
float component(const Vector3& v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }

// A coordinate c as near to bound - r (below) or bound + r as can be, such
// that the cube of half size r around it ends exactly on bound, if one does.
float cubeCentreOn(float bound, float r, bool below) {
    float c = below ? bound - r : bound + r;
    for (int i = 0; i < 16; ++i) {
        const float face = below ? c + r : c - r;
        if (face == bound) break;
        c = std::nextafter(c, face < bound ? inf : -inf);
    }
    return c;
}

TEST(NarrowPhaseEqualsPlain, TouchingAndJustApartBoundsOnEveryFace) {
    // Each face of the cubes exactly on a bound of the hitbox, and a step to either side.
    const Hitbox h = axisHitbox({-1.0f, -2.0f, -0.25f}, {3.0f, 2.5f, 0.5f});
    const BoundingBox b = reference::hitboxBounds(h);
    const Vector3 motion{0.0f, 0.0f, 0.08f};
    const float r = vec3Length(motion) + 0.005f;
    base::GeneralPurposeAllocator gpa;
    base::initGpa(gpa);
    {
        base::List<Hitbox> narrow(base::gpaAllocator(gpa));
        int touching = 0;
        for (int axis = 0; axis < 3; ++axis) {
            for (bool below : {true, false}) {
                const float bound = component(below ? b.min : b.max, axis);
                for (int steps = -1; steps <= 1; ++steps) {
                    float c = cubeCentreOn(bound, r, below);
                    if (steps != 0) c = std::nextafter(c, steps * inf);
                    Vector3 p{0.5f, -0.75f, 0.0f};
                    component(p, axis) = c;
                    const std::array<Vector3, 4> points{p, p, p, p};
                    const std::array<BoundingBox, 4> boxes = reference::sweepBoxes(points, motion, 0.005f);
                    const bool plain = reference::overlapsAnyBox(boxes, h);
                    touching += plain;
                    EXPECT_EQ(overlapsAnyBox(boxes, h), plain) << axis << " " << below << " " << steps;
                    narrow.clear();
                    ASSERT_TRUE(selectNarrowHitboxes(points, motion, std::span<const Hitbox>(&h, 1), narrow));
                    EXPECT_EQ(narrow.size(), plain ? 1u : 0u) << axis << " " << below << " " << steps;
                }
            }
        }
        // On each face: touching, and a step into the box; a step away is apart.
        EXPECT_EQ(touching, 12);
        narrow.release();
    }
    EXPECT_EQ(base::deinitGpa(gpa), base::LeakCheck::ok);
}

TEST(NarrowPhaseEqualsPlain, CubesOnTheCornerBoundsOfSlantedHitboxes) {
    // Where the corners' sums round differently from any other way of forming
    // the bounds: each face of the cubes on each bound of a slanted hitbox, and
    // a step to either side, over boxes of every size.
    base::GeneralPurposeAllocator gpa;
    base::initGpa(gpa);
    {
        base::List<Hitbox> narrow(base::gpaAllocator(gpa));
        uint64_t touching = 0;
        const uint64_t first = firstSeed(), cases = caseCount();
        for (uint64_t seed = first; seed < first + cases; ++seed) {
            Draw d(seed);
            const float scale = std::pow(10.0f, d.uniform(-3.0f, 6.0f));
            const Hitbox h{-1, d.vec(scale, 0.0f), d.vec(scale, 0.0f), d.vec(scale, 0.0f), d.vec(scale, 0.0f),
                           HitboxKind::wall, HitboxStick::none};
            const BoundingBox b = reference::hitboxBounds(h);
            const Vector3 motion = vec3Scale(d.direction(), d.uniform(0.0f, 0.2f));
            const float r = vec3Length(motion) + 0.005f;
            for (int axis = 0; axis < 3; ++axis) {
                for (bool below : {true, false}) {
                    Vector3 p{d.uniform(b.min.x, b.max.x), d.uniform(b.min.y, b.max.y), d.uniform(b.min.z, b.max.z)};
                    component(p, axis) = d.nudge(cubeCentreOn(component(below ? b.min : b.max, axis), r, below));
                    const std::array<Vector3, 4> points{p, p, p, p};
                    narrow.clear();
                    ASSERT_TRUE(selectNarrowHitboxes(points, motion, std::span<const Hitbox>(&h, 1), narrow));
                    const bool plain = reference::overlapsAnyBox(reference::sweepBoxes(points, motion, 0.005f), h);
                    ASSERT_EQ(narrow.size(), plain ? 1u : 0u) << "seed " << seed;
                    touching += plain;
                }
            }
        }
        EXPECT_GT(touching, caseCount());
        narrow.release();
    }
    EXPECT_EQ(base::deinitGpa(gpa), base::LeakCheck::ok);
}

// The player's four points at a random place, or four points anywhere, or
// the points across one of the hitboxes' bounds, now and then with the cubes'
// faces put on one of its bounds, give or take a step.
std::array<Vector3, 4> randomPoints(Draw& d, std::span<const Hitbox> hitboxes, Vector3 motion) {
    Vector3 base = d.vec(12.0f, 0.02f);
    std::array<Vector3, 4> points;
    if (d.chance(0.15f)) {
        for (Vector3& p : points) p = d.vec(12.0f, 0.02f);
        return points;
    }
    if (!hitboxes.empty() && d.chance(0.7f)) {
        const BoundingBox b = reference::hitboxBounds(hitboxes[d.below(static_cast<uint32_t>(hitboxes.size()))]);
        for (int axis = 0; axis < 3; ++axis) {
            const float lo = component(b.min, axis), hi = component(b.max, axis);
            if (std::isfinite(lo) && std::isfinite(hi) && hi - lo < 100.0f) {
                component(base, axis) = d.uniform(lo - 1.0f, hi + 1.0f);
            }
        }
        if (d.chance(0.5f)) {
            const float r = vec3Length(motion) + 0.005f;
            const int axis = static_cast<int>(d.below(3));
            const bool below = d.chance(0.5f);
            const float bound = component(below ? b.min : b.max, axis);
            component(base, axis) = d.nudge(cubeCentreOn(bound, r, below));
        }
    }
    for (int i = 0; i < 4; ++i) points[i] = vec3Add(base, Vector3{0.0f, 0.0f, 0.4f * static_cast<float>(i)});
    return points;
}

Vector3 randomMotion(Draw& d) {
    if (d.chance(0.1f)) return vec3Zero();
    if (d.chance(0.03f)) return d.vec(1.0f, 0.5f);
    return vec3Scale(d.direction(), d.uniform(0.0f, 0.3f));
}

TEST(NarrowPhaseEqualsPlain, SeededRandomCasesBitForBit) {
    base::GeneralPurposeAllocator gpa;
    base::initGpa(gpa);
    {
        base::List<Hitbox> narrow(base::gpaAllocator(gpa));
        std::vector<Hitbox> hitboxes;
        uint64_t kept = 0;
        const uint64_t first = firstSeed(), cases = caseCount();
        for (uint64_t seed = first; seed < first + cases; ++seed) {
            Draw d(seed);
            const float awkward = d.chance(0.2f) ? 0.05f : 0.0f;
            hitboxes.clear();
            for (uint32_t i = 0, n = 1 + d.below(8); i < n; ++i) hitboxes.push_back(randomHitbox(d, awkward));
            const Vector3 motion = randomMotion(d);
            const std::array<Vector3, 4> points = randomPoints(d, hitboxes, motion);
            const std::array<BoundingBox, 4> boxes = reference::sweepBoxes(points, motion, 0.005f);
            for (const Hitbox& h : hitboxes) {
                ASSERT_TRUE(sameBounds(hitboxBounds(h), reference::hitboxBounds(h))) << "seed " << seed;
                ASSERT_EQ(overlapsAnyBox(boxes, h), reference::overlapsAnyBox(boxes, h)) << "seed " << seed;
            }
            narrow.clear();
            ASSERT_TRUE(selectNarrowHitboxes(points, motion, hitboxes, narrow));
            const std::vector<Hitbox> plain = reference::selectNarrowHitboxes(points, motion, hitboxes);
            ASSERT_TRUE(allSameBits(narrow, plain)) << "seed " << seed;
            kept += plain.size();
        }
        // The cases reach both ways.
        EXPECT_GT(kept, caseCount() / 4);
        EXPECT_LT(kept, caseCount() * 4);
        narrow.release();
    }
    EXPECT_EQ(base::deinitGpa(gpa), base::LeakCheck::ok);
}

// ---------------------------------------------------------------------------
// Picks

// The four picks in the frame's order, from the given record.
Pick pickAll(std::span<const Wall> walls, std::span<const Platform> platforms,
             std::span<const Parallelogram> parallelograms, std::span<const LevelObject> held, Ray ray, Pick start) {
    pickWalls(walls, ray, start.best, start.target);
    pickPlatforms(platforms, ray, start.best, start.target);
    pickParallelograms(parallelograms, ray, start.best, start.target);
    if (!held.empty()) pickEditStruct(held, ray, start.best, start.target);
    return start;
}

Pick pickAllPlainly(std::span<const Wall> walls, std::span<const Platform> platforms,
                    std::span<const Parallelogram> parallelograms, std::span<const LevelObject> held, Ray ray,
                    Pick start) {
    reference::pick(walls, ray, PickTarget::Tag::wall, start.best, start.target);
    reference::pick(platforms, ray, PickTarget::Tag::platform, start.best, start.target);
    reference::pick(parallelograms, ray, PickTarget::Tag::parallelo, start.best, start.target);
    if (!held.empty()) reference::pick(held, ray, PickTarget::Tag::editStruct, start.best, start.target);
    return start;
}

// Where a pick ray may start: near the object, on one of its solid's face
// planes (exactly, for the axis-aligned ones, give or take a step) or inside it.
Vector3 startNear(Draw& d, const Box& box) {
    const Vector3 center = parallelogramCenter(box.origin, box.side1, box.side2, box.side3);
    const uint32_t k = d.below(4);
    if (k == 0) return vec3Add(center, d.vec(12.0f, 0.0f));
    if (k == 1) return vec3Add(center, d.vec(0.3f, 0.0f));
    // A point on the face through the origin spanned by two sides, or on the opposite one.
    const Vector3 sides[3] = {box.side1, box.side2, box.side3};
    const uint32_t across = d.below(3);
    Vector3 p = d.chance(0.5f) ? box.origin : vec3Add(box.origin, sides[across]);
    for (uint32_t i = 0; i < 3; ++i) {
        if (i != across) p = vec3Add(p, vec3Scale(sides[i], d.uniform(-0.1f, 1.1f)));
    }
    if (k == 3) p = Vector3{d.nudge(p.x), d.nudge(p.y), d.nudge(p.z)};
    return p;
}

// A wall, platform or parallelogram near the origin, each value now and then awkward.
Wall randomWall(Draw& d, float p) {
    auto cell = [&] { return GridPoint{static_cast<int32_t>(d.below(80)) - 40, static_cast<int32_t>(d.below(80)) - 40}; };
    const GridPoint start = cell();
    const GridPoint end = d.chance(0.15f) ? start : d.chance(0.4f) ? GridPoint{start.x, cell().y} : cell();
    Wall w = newWall(start, end, d.chance(0.7f) ? 2.0f : d.mostlyPlain(4.0f, p));
    if (d.chance(0.3f)) w.thickness = d.mostlyPlain(0.5f, p);
    return w;
}

Platform randomPlatform(Draw& d, float p) {
    auto cell = [&] { return GridPoint{static_cast<int32_t>(d.below(80)) - 40, static_cast<int32_t>(d.below(80)) - 40}; };
    Platform pl = newPlatform(cell(), cell(), d.mostlyPlain(5.0f, p));
    if (d.chance(0.3f)) pl.thickness = d.mostlyPlain(0.5f, p);
    return pl;
}

Parallelogram randomParallelogram(Draw& d, float p) {
    const Hitbox h = randomHitbox(d, p);
    return newParallelogram(h.origin, h.side1, h.side2, h.side3);
}

// The solid a pick ray is aimed at or started from.
Box solidOf(const LevelObject& object) {
    if (const Wall* w = std::get_if<Wall>(&object)) {
        if (gridPointEql(w->start, w->end)) return wallPostBox(gridCellCenter(w->start, 0.0f), w->thickness, w->height);
        return wallBodyBox(gridCellCenter(w->start, 0.0f), gridCellCenter(w->end, 0.0f), w->thickness, w->height);
    }
    if (const Platform* pl = std::get_if<Platform>(&object)) return platformBox(*pl);
    return parallelogramBox(std::get<Parallelogram>(object));
}

// A pick ray near the objects: unit directions, exact axes, aimed at a
// corner, grazing a face; now and then not of unit length, zero or awkward.
Ray randomRay(Draw& d, std::span<const LevelObject> objects) {
    const Box box = solidOf(objects[d.below(static_cast<uint32_t>(objects.size()))]);
    Ray ray{startNear(d, box), d.direction()};
    const uint32_t k = d.below(20);
    if (k < 4) {
        const Vector3 corner = vec3Add(box.origin, vec3Add(vec3Scale(box.side1, float(d.below(2))),
                                                           vec3Scale(box.side2, float(d.below(2)))));
        ray.direction = vec3Normalize(vec3Sub(vec3Add(corner, vec3Scale(box.side3, 0.5f * float(d.below(3)))),
                                              ray.position));
    } else if (k < 6) {
        const Vector3 n = vec3Normalize(vec3Cross(box.side1, box.side2));
        ray.direction = vec3Normalize(vec3Add(vec3Normalize(box.side1), vec3Scale(n, d.uniform(-1e-4f, 1e-4f))));
    } else if (k == 6) {
        ray.direction = vec3Scale(ray.direction, d.chance(0.5f) ? 0.3f : 7.0f);
    } else if (k == 7) {
        ray.direction = d.chance(0.5f) ? vec3Zero() : Vector3{1e-30f, d.sign() * 0.0f, 1e-40f};
    } else if (k == 8) {
        ray.position = d.vec(10.0f, 0.3f);
        ray.direction = d.vec(1.0f, 0.3f);
    }
    return ray;
}

TEST(PickEqualsPlain, SeededRandomCasesBitForBit) {
    uint64_t hits = 0;
    const uint64_t first = firstSeed(), cases = caseCount();
    std::vector<Wall> walls;
    std::vector<Platform> platforms;
    std::vector<Parallelogram> parallelograms;
    std::vector<LevelObject> all;
    for (uint64_t seed = first; seed < first + cases; ++seed) {
        Draw d(seed);
        const float awkward = d.chance(0.2f) ? 0.05f : 0.0f;
        walls.clear(), platforms.clear(), parallelograms.clear(), all.clear();
        for (uint32_t i = 0, n = d.below(4); i < n; ++i) walls.push_back(randomWall(d, awkward));
        for (uint32_t i = 0, n = d.below(4); i < n; ++i) platforms.push_back(randomPlatform(d, awkward));
        for (uint32_t i = 0, n = d.below(4); i < n; ++i) parallelograms.push_back(randomParallelogram(d, awkward));
        // Equal objects at equal distances: the earlier one keeps the record.
        if (!walls.empty() && d.chance(0.1f)) walls.push_back(walls[0]);
        if (!platforms.empty() && d.chance(0.1f)) platforms.push_back(platforms[0]);
        for (const Wall& w : walls) all.emplace_back(w);
        for (const Platform& p : platforms) all.emplace_back(p);
        for (const Parallelogram& p : parallelograms) all.emplace_back(p);
        if (all.empty()) all.emplace_back(randomWall(d, awkward));
        std::vector<LevelObject> held;
        if (d.chance(0.3f)) held.push_back(all[d.below(static_cast<uint32_t>(all.size()))]);
        const Ray ray = randomRay(d, all);
        Pick start;
        if (d.chance(0.2f)) {
            start.best = RayCollision{true, d.uniform(0.0f, 20.0f), {}, {}};
            start.target = PickTarget{PickTarget::Tag::wall, 99};
        }
        const Pick fast = pickAll(walls, platforms, parallelograms, held, ray, start);
        const Pick plain = pickAllPlainly(walls, platforms, parallelograms, held, ray, start);
        ASSERT_TRUE(samePick(fast, plain)) << "seed " << seed;
        hits += plain.best.has_value() && !start.best;
    }
    EXPECT_GT(hits, caseCount() / 10);
}

TEST(PickEqualsPlain, BuiltinLevelFromEyesAllOverIt) {
    Draw d(firstSeed());
    int hits = 0;
    for (int i = 0; i < 20000; ++i) {
        // Eyes over the level's extent, looking every way, some straight along an axis.
        const Vector3 eye{d.uniform(-20.0f, 35.0f), d.uniform(-110.0f, 40.0f), d.uniform(0.5f, 14.0f)};
        Ray ray{eye, d.direction()};
        if (d.chance(0.5f)) {
            const uint32_t k = d.below(builtin_wall_count + builtin_platform_count + builtin_parallelogram_count);
            const LevelObject object = k < builtin_wall_count ? LevelObject(builtin_walls[k])
                                       : k < builtin_wall_count + builtin_platform_count
                                           ? LevelObject(builtin_platforms[k - builtin_wall_count])
                                           : LevelObject(builtin_parallelograms[k - builtin_wall_count - builtin_platform_count]);
            const Box box = solidOf(object);
            const Vector3 at = vec3Add(box.origin, vec3Add(vec3Add(vec3Scale(box.side1, d.uniform(0, 1)),
                                                                   vec3Scale(box.side2, d.uniform(0, 1))),
                                                           vec3Scale(box.side3, d.uniform(0, 1))));
            ray.direction = vec3Normalize(vec3Sub(at, eye));
        }
        const Pick fast = pickAll(builtin_walls, builtin_platforms, builtin_parallelograms, {}, ray, {});
        const Pick plain = pickAllPlainly(builtin_walls, builtin_platforms, builtin_parallelograms, {}, ray, {});
        ASSERT_TRUE(samePick(fast, plain)) << "ray " << i;
        hits += plain.best.has_value();
    }
    EXPECT_GT(hits, 6000);
}

// ---------------------------------------------------------------------------
// The player's step on the built-in level

// Everything a step leaves behind.
struct StepResult {
    Player player;
    bool grounded;
    std::vector<uint32_t> sticky;
    std::vector<Hitbox> hitboxes;
    std::vector<Hitbox> narrow;
};

bool sameStep(const StepResult& a, const StepResult& b) {
    return sameBits(a.player.camera, b.player.camera) && sameBits(a.player.velocity, b.player.velocity) &&
           a.grounded == b.grounded && a.sticky == b.sticky && allSameBits(a.hitboxes, b.hitboxes) &&
           allSameBits(a.narrow, b.narrow);
}

// The built-in level in lists, twice: one copy stepped by the game with the
// hitbox list it keeps from frame to frame, one by the plain step, which builds
// the list afresh every frame; each with its own arena and sticky list.
struct TwinLevels {
    base::GeneralPurposeAllocator gpa;
    struct Side {
        bool plain = false;
        base::List<Wall> walls;
        base::List<Platform> platforms;
        base::List<Parallelogram> parallelograms;
        base::List<uint32_t> sticky;
        KeptHitboxList kept;
        base::FrameArena arena;

        // One frame of this side's step on its own copy.
        StepResult step(Player player, std::span<const Move> moves, const PhysicsInput& input) {
            (void)base::resetArena(arena);
            const base::Allocator fa = base::arenaAllocator(arena);
            base::List<Hitbox> hitboxes, narrow;
            const base::Result<bool> r =
                plain ? reference::stepPhysics(fa, walls.span(), platforms.span(), parallelograms.span(), moves, player,
                                               input, sticky, hitboxes, narrow)
                      : stepPhysics(fa, walls.span(), platforms.span(), parallelograms.span(), moves, player, input,
                                    sticky, kept, narrow);
            EXPECT_TRUE(r.has_value());
            const base::List<Hitbox>& all = plain ? hitboxes : kept.list;
            return {player, r.value_or(false), {sticky.begin(), sticky.end()}, {all.begin(), all.end()},
                    {narrow.begin(), narrow.end()}};
        }
    };
    Side fast, plain;

    TwinLevels() {
        base::initGpa(gpa);
        plain.plain = true;
        for (Side* s : {&fast, &plain}) {
            const base::Allocator a = base::gpaAllocator(gpa);
            s->walls = std::move(*initBuiltinWalls(a));
            s->platforms = std::move(*initBuiltinPlatforms(a));
            s->parallelograms = std::move(*initBuiltinParallelograms(a));
            s->sticky = base::List<uint32_t>(a);
            s->kept = KeptHitboxList(a);
            base::initArena(s->arena);
        }
    }
    ~TwinLevels() {
        for (Side* s : {&fast, &plain}) {
            s->walls.release();
            s->platforms.release();
            s->parallelograms.release();
            s->sticky.release();
            s->kept.release();
            base::deinitArena(s->arena);
        }
        EXPECT_EQ(base::deinitGpa(gpa), base::LeakCheck::ok);
    }
    TwinLevels(const TwinLevels&) = delete;
    TwinLevels& operator=(const TwinLevels&) = delete;

    // Puts both sides' sticky lists to the given indices.
    void setSticky(std::span<const uint32_t> indices) {
        for (Side* s : {&fast, &plain}) {
            s->sticky.clear();
            for (uint32_t i : indices) ASSERT_TRUE(s->sticky.append(i));
        }
    }
};

// The nine ways the movement keys can be held, normalised as the frame does.
Vector3 randomKeys(Draw& d) {
    const float x = static_cast<float>(static_cast<int>(d.below(3)) - 1);
    const float y = static_cast<float>(static_cast<int>(d.below(3)) - 1);
    return vec3Normalize(Vector3{x, y, 0.0f});
}

// Turns the view to a heading in the floor's plane, eye kept.
void face(Player& player, float degrees) {
    const float a = degrees * DEG2RAD;
    player.camera.target = vec3Add(player.camera.position, Vector3{std::cos(a), std::sin(a), 0.0f});
}

// The moves of the frame's tracks, simplified: the bobbing box and the two
// gliders to and fro, and the drifter a cell now and then.
std::vector<Move> movesOfFrame(int frame) {
    std::vector<Move> moves;
    auto box = [&](uint32_t index, Vector3 offset) {
        Move m{};
        m.index = index;
        m.kind = HitboxKind::parallelogram;
        m.delta.offset = offset;
        moves.push_back(m);
    };
    const float bob = (frame / 150) % 2 == 0 ? 0.01f : -0.01f;
    const float glide = (frame / 75) % 2 == 0 ? 0.03f : -0.03f;
    box(0, {0.0f, 0.0f, bob});
    box(3, {0.0f, glide, 0.0f});
    box(2, {0.0f, -glide, 0.0f});
    if (frame % 100 == 0) {
        Move m{};
        m.index = 0;
        m.kind = HitboxKind::platform;
        m.delta.step = GridPoint{0, -1};
        moves.push_back(m);
    }
    return moves;
}

TEST(StepEqualsPlain, WalksFromEveryObjectOfTheBuiltinLevel) {
    // From on top of each level hitbox (the feet just touching it) and from
    // beside it, random keys, jumps and headings for a while, with the moving
    // objects moving: the two steps agree on every frame.
    std::vector<Hitbox> level;
    {
        base::GeneralPurposeAllocator gpa;
        base::initGpa(gpa);
        base::List<Hitbox> list(base::gpaAllocator(gpa));
        ASSERT_TRUE(buildLevelHitboxes(list, builtin_walls, builtin_platforms, builtin_parallelograms, 0.0f,
                                       hitbox_margin));
        level.assign(list.begin(), list.end());
        list.release();
        ASSERT_EQ(base::deinitGpa(gpa), base::LeakCheck::ok);
    }
    Draw d(firstSeed());
    int grounded_frames = 0, frames = 0;
    for (size_t i = 0; i < level.size(); ++i) {
        for (bool beside : {false, true}) {
            TwinLevels twins;
            const BoundingBox b = reference::hitboxBounds(level[i]);
            Vector3 feet{(b.min.x + b.max.x) * 0.5f, (b.min.y + b.max.y) * 0.5f, b.max.z + 0.002f};
            if (beside) feet = Vector3{b.max.x + 0.01f, feet.y, 0.26f};
            Player player = initPlayer(vec3Sub(feet, Vector3{0.0f, 0.0f, 0.25f - 1.6f}), 1.6f, 0.1f);
            face(player, d.uniform(0.0f, 360.0f));
            bool grounded = false;
            Vector3 keys = randomKeys(d);
            int jump = -1;
            for (int frame = 0; frame < 90; ++frame) {
                if (frame % 12 == 0) keys = randomKeys(d), face(player, d.uniform(0.0f, 360.0f));
                if (jump < 0 && grounded && d.chance(0.05f)) jump = 0;
                const Vector3 impulse = jump >= 0 ? jumpImpulse(Jump{30, uint32_t(jump)}) : vec3Zero();
                if (jump >= 0 && ++jump >= 30) jump = -1;
                const std::vector<Move> moves = movesOfFrame(frame);
                const PhysicsInput input{View::game, keys, impulse, grounded};
                const StepResult fast = twins.fast.step(player, moves, input);
                const StepResult plain = twins.plain.step(player, moves, input);
                ASSERT_TRUE(sameStep(fast, plain)) << "hitbox " << i << (beside ? " beside" : " on top") << ", frame "
                                                   << frame;
                player = fast.player;
                grounded = fast.grounded;
                grounded_frames += grounded;
                frames += 1;
            }
        }
    }
    EXPECT_GT(grounded_frames, frames / 4);
}

TEST(StepEqualsPlain, SeededStartsOnAndNearFacePlanes) {
    // One of the player's points on the plane of a face of a level hitbox, or
    // a step, a skin or a hair to either side of it, anywhere across the face
    // and a little beyond, with a random velocity, keys, jump and heading.
    TwinLevels twins;
    std::vector<Hitbox> level;
    {
        base::List<Hitbox> list(base::gpaAllocator(twins.gpa));
        ASSERT_TRUE(rebuildHitboxList(list, builtin_walls, builtin_platforms, builtin_parallelograms,
                                      Vector3{10.0f, 10.0f, 0.26f}));
        level.assign(list.begin(), list.end());
        list.release();
    }
    const float offsets[] = {0.0f, 0.0f, 0.005f, -0.005f, 0.0051f, 0.00001f, -0.00001f, 0.25f};
    uint64_t grounded = 0;
    const uint64_t first = firstSeed(), cases = caseCount();
    for (uint64_t seed = first; seed < first + cases; ++seed) {
        Draw d(seed);
        const Hitbox& h = level[d.below(static_cast<uint32_t>(level.size()))];
        const Vector3 sides[3] = {h.side1, h.side2, h.side3};
        // Half the starts stand on the top face, the rest anywhere.
        const bool on_top = d.chance(0.5f);
        const uint32_t across = on_top ? 2 : d.below(3);
        const bool far_face = on_top || d.chance(0.5f);
        Vector3 on = far_face ? vec3Add(h.origin, sides[across]) : h.origin;
        for (uint32_t k = 0; k < 3; ++k) {
            if (k != across) on = vec3Add(on, vec3Scale(sides[k], d.uniform(-0.05f, 1.05f)));
        }
        // Out along the face's normal, which points away from the box.
        Vector3 out = vec3Normalize(vec3Cross(sides[(across + 1) % 3], sides[(across + 2) % 3]));
        if (Vector3DotProduct(out, sides[across]) > 0.0f) out = vec3Negate(out);
        if (far_face) out = vec3Negate(out);
        Vector3 point = vec3Add(on, vec3Scale(out, offsets[d.below(8)] + (d.chance(0.2f) ? d.uniform(-0.02f, 0.02f) : 0.0f)));
        point = Vector3{d.nudge(point.x), d.nudge(point.y), d.nudge(point.z)};
        // Which of the four points lies there.
        const float up = on_top ? 0.0f : 0.4f * static_cast<float>(d.below(4));
        Player player = initPlayer(vec3Sub(point, Vector3{0.0f, 0.0f, up + 0.25f - 1.6f}), 1.6f, 0.1f);
        face(player, d.chance(0.2f) ? 90.0f * static_cast<float>(d.below(4)) : d.uniform(0.0f, 360.0f));
        player.velocity = Vector3{d.uniform(-0.1f, 0.1f), d.uniform(-0.1f, 0.1f), 0.0f};
        const Vector3 impulse = d.chance(0.2f) ? Vector3{0, 0, d.uniform(0.0f, 0.2f)} : vec3Zero();
        const PhysicsInput input{View::game, randomKeys(d), impulse, d.chance(0.5f)};
        const uint32_t sticky[1] = {d.below(9)};
        twins.setSticky(d.chance(0.3f) ? std::span<const uint32_t>(sticky) : std::span<const uint32_t>());
        const StepResult fast = twins.fast.step(player, {}, input);
        const StepResult plain = twins.plain.step(player, {}, input);
        ASSERT_TRUE(sameStep(fast, plain)) << "seed " << seed;
        grounded += plain.grounded;
    }
    EXPECT_GT(grounded, caseCount() / 5);
}

}  // namespace
