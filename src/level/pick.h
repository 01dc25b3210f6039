#pragma once
// Ray picking for the editor: where the pick ray meets the build plane, and
// which level object it hits first. Casts go at the objects' solids without a
// margin; only faces met from outside or at a grazing angle count. Nothing here
// fails or allocates.

#include <optional>
#include <span>

#include "level/types.h"
#include "raylib.h"

// The ray's hit on the horizontal plane z = h; the normal is always (0, 0, 1).
RayCollision rayBuildPlane(Ray ray, float h);

// Each pick replaces best and target together when one of its objects is hit
// strictly nearer than best; on equal distances the earlier object stays.
void pickWalls(std::span<const Wall> walls, Ray ray, std::optional<RayCollision>& best,
               std::optional<PickTarget>& target);
void pickPlatforms(std::span<const Platform> platforms, Ray ray, std::optional<RayCollision>& best,
                   std::optional<PickTarget>& target);
void pickParallelograms(std::span<const Parallelogram> parallelograms, Ray ray, std::optional<RayCollision>& best,
                        std::optional<PickTarget>& target);
// The objects are the one being built or edited; a hit records the editStruct target.
void pickEditStruct(std::span<const LevelObject> objects, Ray ray, std::optional<RayCollision>& best,
                    std::optional<PickTarget>& target);

// Nearest hit on a wall's posts and body; within one wall a later part wins a tie.
RayCollision rayVsWall(Ray ray, const Wall& wall);
RayCollision rayVsPlatform(Ray ray, const Platform& platform);
// All six faces count, enabled or not.
RayCollision rayVsParallelogram(Ray ray, const Parallelogram& parallelogram);
RayCollision rayVsLevelObject(const LevelObject& object, Ray ray);
// One end post standing on base_z, as an axis-aligned box.
RayCollision rayVsWallPost(Ray ray, GridPoint cell, float height, float thickness, float base_z);
// The body between the posts; start and end must differ.
RayCollision rayVsWallBody(Ray ray, const Wall& wall);
// Nearest front-face hit on the box of an origin and three left-handed edges.
RayCollision rayVsBox(Ray ray, Vector3 origin, Vector3 side1, Vector3 side2, Vector3 side3);
