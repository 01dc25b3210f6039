#include "level/pick.h"

#include <cmath>
#include <variant>

#include "level/contact.h"
#include "level/objects.h"
#include "level/vec.h"

namespace {

// Rays this flat meet the build plane too far away to aim with.
constexpr float flattest_build_ray = 0.05f;

const Vector3 build_plane_normal{0.0f, 0.0f, 1.0f};

// Whether the candidate beats the record: hit, and strictly nearer than what there is.
bool isNearerHit(const RayCollision& c, const std::optional<RayCollision>& best) {
    return c.hit && (!best || best->distance > c.distance);
}

// Within one wall a later part takes a tie.
bool isNearerOrEqualHit(const RayCollision& c, const RayCollision& best) {
    return c.hit && (!best.hit || best.distance >= c.distance);
}

// The pick ray as the bounds pre-test takes it: the reciprocal of its
// direction, formed as raylib's box test and the point cast both form it.
struct RaySlab {
    Vector3 inverse;
    bool usable;  // whether a miss of the pre-test proves a miss of the ray tests
};

// Beyond this the pre-test is not used: the slabs' differences and products
// then stay finite.
constexpr float largest_bounded = 1e30f;

inline bool isBounded(float v) { return std::fabs(v) < largest_bounded; }

// Whether one axis is usable for the pre-test: bounded numbers, and a finite
// reciprocal wherever the component is not zero.
inline bool isUsableAxis(float p, float d, float inverse) {
    return isBounded(p) && isBounded(d) && (d == 0.0f || std::isfinite(inverse));
}

// The pre-test also needs a component of 0.5 or more (a unit direction has
// one), so that the box test's exit along that axis is finite: with a
// direction of zeros raylib's box test reports a box that the ray stays
// outside of.
RaySlab raySlab(Ray ray) {
    const Vector3 p = ray.position, d = ray.direction;
    RaySlab r{Vector3{1.0f / d.x, 1.0f / d.y, 1.0f / d.z}, false};
    const bool wide = std::fabs(d.x) >= 0.5f || std::fabs(d.y) >= 0.5f || std::fabs(d.z) >= 0.5f;
    r.usable = wide && isUsableAxis(p.x, d.x, r.inverse.x) && isUsableAxis(p.y, d.y, r.inverse.y) &&
               isUsableAxis(p.z, d.z, r.inverse.z);
    return r;
}

// Axis-aligned bounds within which an object's ray tests find all they can report.
struct PickBounds {
    Vector3 lo;
    Vector3 hi;
};

// Whether the ray surely misses the bounds. The point cast's own first test
// on bounds that hold the cast's: its results grow with the bounds under
// rounding, so a miss here is a miss there. The same holds against raylib's
// box test on an end post inside the bounds, which computes the same slab
// values; from a start inside a post this test never reports a miss. Beside
// that, raylib's test needs the exit along some axis to be finite, which the
// usable ray and the bounded numbers ensure.
bool missesBounds(Ray ray, const RaySlab& r, const PickBounds& b) {
    if (!(isBounded(b.lo.x) && isBounded(b.lo.y) && isBounded(b.lo.z) && isBounded(b.hi.x) && isBounded(b.hi.y) &&
          isBounded(b.hi.z))) {
        return false;
    }
    const Vector3 p = ray.position, d = ray.direction;
    float t_near = 0.0f;
    float t_far = INFINITY;
    return !slabMayMeet(p.x, d.x, r.inverse.x, b.lo.x, b.hi.x, t_near, t_far) ||
           !slabMayMeet(p.y, d.y, r.inverse.y, b.lo.y, b.hi.y, t_near, t_far) ||
           !slabMayMeet(p.z, d.z, r.inverse.z, b.lo.z, b.hi.z, t_near, t_far);
}

// The lesser and the greater of two values, NaN when either is NaN, so that
// bounds formed from a NaN are never trusted.
inline float lesser(float a, float b) { return a < b || std::isnan(a) ? a : b; }
inline float greater(float a, float b) { return a > b || std::isnan(a) ? a : b; }

// What the bounds below spare around an object: half a unit and a
// ten-thousandth of the size of its numbers, far beyond the rounding (a few
// steps of 2^-24 of that size) by which the boxes and bounds that its ray
// tests use can lie outside their exact extents, and beyond the point cast's
// own pad of a thousandth and a hundred-thousandth.
inline float spareAround(float size) { return 0.5f + 0.0001f * size; }

// The larger and the smaller of two values; a NaN as the first gives the
// second. Sizes that are NaN leave the other (the bounds carry the NaN); cell
// centres are never NaN.
inline float larger(float a, float b) { return a > b ? a : b; }
inline float smaller(float a, float b) { return a < b ? a : b; }
inline float largest(float a, float b, float c, float d) {
    return larger(larger(std::fabs(a), std::fabs(b)), larger(std::fabs(c), std::fabs(d)));
}

// Bounds that hold a wall's end posts, whose boxes raylib tests, and its body,
// whose bounds the point cast tests first. The posts' boxes lie within them
// however they round: each end of a post's box is its cell centre moved out
// by no more than the thickness, in one or two rounded steps, and rounding
// keeps the order of what it rounds. The body reaches half its thickness
// across the line between the centres.
PickBounds objectBounds(const Wall& wall) {
    const Vector3 a = gridCellCenter(wall.start, 0.0f);
    const Vector3 b = gridPointEql(wall.start, wall.end) ? a : gridCellCenter(wall.end, 0.0f);
    const float t = std::fabs(wall.thickness);
    const float spare = spareAround(larger(largest(a.x, a.y, b.x, b.y), larger(t, std::fabs(wall.height))));
    return PickBounds{{(smaller(a.x, b.x) - t) - spare, (smaller(a.y, b.y) - t) - spare, lesser(0.0f, wall.height) - spare},
                      {(larger(a.x, b.x) + t) + spare, (larger(a.y, b.y) + t) + spare, greater(0.0f, wall.height) + spare}};
}

// Bounds that hold the slab's bounds as the point cast tests them first: the
// cells from corner to corner, an eighth of a unit beyond their centres, and
// the thickness around the slab's height.
PickBounds objectBounds(const Platform& platform) {
    const Vector3 a = gridCellCenter(platform.corner_a, 0.0f);
    const Vector3 b = gridCellCenter(platform.corner_b, 0.0f);
    const float t = std::fabs(platform.thickness);
    const float spare = spareAround(larger(largest(a.x, a.y, b.x, b.y), std::fabs(platform.z) + t));
    const float beyond = 0.125f + spare;
    return PickBounds{{smaller(a.x, b.x) - beyond, smaller(a.y, b.y) - beyond, (platform.z - t) - spare},
                      {larger(a.x, b.x) + beyond, larger(a.y, b.y) + beyond, (platform.z + t) + spare}};
}

// One axis of bounds that hold a box's bounds as the point cast tests them
// first: the origin, as far either way as the sides reach together.
inline void boxAxis(float o, float a, float b, float c, float& lo, float& hi) {
    const float reach = (std::fabs(a) + std::fabs(b)) + std::fabs(c);
    const float spare = spareAround(std::fabs(o) + reach);
    lo = (o - reach) - spare;
    hi = (o + reach) + spare;
}

PickBounds objectBounds(const Parallelogram& p) {
    PickBounds bounds;
    boxAxis(p.origin.x, p.side1.x, p.side2.x, p.side3.x, bounds.lo.x, bounds.hi.x);
    boxAxis(p.origin.y, p.side1.y, p.side2.y, p.side3.y, bounds.lo.y, bounds.hi.y);
    boxAxis(p.origin.z, p.side1.z, p.side2.z, p.side3.z, bounds.lo.z, bounds.hi.z);
    return bounds;
}

PickBounds objectBounds(const LevelObject& object) {
    return std::visit([](const auto& o) { return objectBounds(o); }, object);
}

// One pick over a list: the ray test of each object, in list order, against
// the record. An object whose bounds the ray misses cannot be hit, and the
// far side of a large level is passed over at the price of its bounds.
template <typename T, typename RayTest>
void pickNearest(std::span<const T> objects, Ray ray, RayTest test, PickTarget::Tag tag,
                 std::optional<RayCollision>& best, std::optional<PickTarget>& target) {
    const RaySlab slab = raySlab(ray);
    for (size_t i = 0; i < objects.size(); ++i) {
        if (slab.usable && missesBounds(ray, slab, objectBounds(objects[i]))) continue;
        const RayCollision c = test(ray, objects[i]);
        if (!isNearerHit(c, best)) continue;
        best = c;
        target = PickTarget{tag, tag == PickTarget::Tag::editStruct ? 0u : static_cast<uint32_t>(i)};
    }
}

}  // namespace

RayCollision rayBuildPlane(Ray ray, float h) {
    const float dz = ray.position.z - h;
    if (isNearZeroPlane(dz)) return RayCollision{true, 0.0f, ray.position, build_plane_normal};
    if (dz * ray.direction.z >= 0.0f) return noRayCollision();
    if (std::fabs(ray.direction.z) <= flattest_build_ray) return noRayCollision();
    base::invariant(isNearOne(vec3LengthSqr(ray.direction)), "rayBuildPlane: the ray's direction is not a unit vector");
    const float t = dz / -ray.direction.z;
    const Vector3 point = vec3Add(ray.position, vec3Scale(ray.direction, t));
    return RayCollision{true, t, point, build_plane_normal};
}

void pickWalls(std::span<const Wall> walls, Ray ray, std::optional<RayCollision>& best,
               std::optional<PickTarget>& target) {
    pickNearest(walls, ray, rayVsWall, PickTarget::Tag::wall, best, target);
}

void pickPlatforms(std::span<const Platform> platforms, Ray ray, std::optional<RayCollision>& best,
                   std::optional<PickTarget>& target) {
    pickNearest(platforms, ray, rayVsPlatform, PickTarget::Tag::platform, best, target);
}

void pickParallelograms(std::span<const Parallelogram> parallelograms, Ray ray, std::optional<RayCollision>& best,
                        std::optional<PickTarget>& target) {
    pickNearest(parallelograms, ray, rayVsParallelogram, PickTarget::Tag::parallelo, best, target);
}

void pickEditStruct(std::span<const LevelObject> objects, Ray ray, std::optional<RayCollision>& best,
                    std::optional<PickTarget>& target) {
    auto test = [](Ray r, const LevelObject& object) { return rayVsLevelObject(object, r); };
    pickNearest(objects, ray, test, PickTarget::Tag::editStruct, best, target);
}

RayCollision rayVsWall(Ray ray, const Wall& wall) {
    RayCollision best = rayVsWallPost(ray, wall.start, wall.height, wall.thickness, 0.0f);
    if (gridPointEql(wall.start, wall.end)) return best;
    const RayCollision body = rayVsWallBody(ray, wall);
    if (isNearerOrEqualHit(body, best)) best = body;
    const RayCollision end_post = rayVsWallPost(ray, wall.end, wall.height, wall.thickness, 0.0f);
    if (isNearerOrEqualHit(end_post, best)) best = end_post;
    return best;
}

RayCollision rayVsPlatform(Ray ray, const Platform& platform) {
    const Box box = platformBox(platform);
    return rayVsBox(ray, box.origin, box.side1, box.side2, box.side3);
}

RayCollision rayVsParallelogram(Ray ray, const Parallelogram& parallelogram) {
    const Box box = parallelogramBox(parallelogram);
    return rayVsBox(ray, box.origin, box.side1, box.side2, box.side3);
}

RayCollision rayVsLevelObject(const LevelObject& object, Ray ray) {
    if (const Wall* w = std::get_if<Wall>(&object)) return rayVsWall(ray, *w);
    if (const Platform* p = std::get_if<Platform>(&object)) return rayVsPlatform(ray, *p);
    return rayVsParallelogram(ray, std::get<Parallelogram>(object));
}

RayCollision rayVsWallPost(Ray ray, GridPoint cell, float height, float thickness, float base_z) {
    const Vector3 min = wallPostBox(gridCellCenter(cell, base_z), thickness, height).origin;
    const Vector3 max = vec3Add(min, Vector3{thickness, thickness, height});
    return GetRayCollisionBox(ray, BoundingBox{min, max});
}

RayCollision rayVsWallBody(Ray ray, const Wall& wall) {
    base::invariant(!gridPointEql(wall.start, wall.end), "rayVsWallBody: a single post has no body");
    const Box box = wallBodyBox(gridCellCenter(wall.start, 0.0f), gridCellCenter(wall.end, 0.0f), wall.thickness,
                                wall.height);
    return rayVsBox(ray, box.origin, box.side1, box.side2, box.side3);
}

RayCollision rayVsBox(Ray ray, Vector3 origin, Vector3 side1, Vector3 side2, Vector3 side3) {
    // One point cast along the ray is the ray itself: the same faces, order and tie rule.
    return castPointsAtBox(std::span<const Vector3>(&ray.position, 1), ray.direction, origin, side1, side2, side3);
}
