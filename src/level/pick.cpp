#include "level/pick.h"

#include <cmath>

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

// One pick over a list: the ray test of each object, in list order, against the record.
template <typename T, typename RayTest>
void pickNearest(std::span<const T> objects, Ray ray, RayTest test, PickTarget::Tag tag,
                 std::optional<RayCollision>& best, std::optional<PickTarget>& target) {
    for (size_t i = 0; i < objects.size(); ++i) {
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
