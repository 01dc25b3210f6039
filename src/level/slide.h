#pragma once
// Move and slide: a touched face takes away the part of the motion that runs
// into it, so the player slides along faces and stops in a three-face corner.

#include <optional>
#include <span>

#include "level/contact.h"
#include "level/types.h"

// v without its components along the given plane normals; second only with first,
// both non-zero and at right angles.
Vector3 rejectNormals(std::optional<Vector3> first, std::optional<Vector3> second, Vector3 v);

// The motion the points can make while touching faces of the hitboxes, visited
// in list order or, with reverse, backwards. motion.direction is unit or zero.
// A memo, when given, shares its casts with the other calls of the same move.
Motion moveAndSlide(std::span<const Vector3> points, Motion motion, std::span<const Hitbox> hitboxes, bool reverse,
                    CastMemo* memo = nullptr);
