#pragma once
// Moving objects and the player: a platform or parallelogram moving into the
// player pushes it, a carrying parallelogram takes it along, and the animation
// tracks' indices follow the editor's swap-removals.

#include <cstdint>
#include <optional>
#include <span>

#include "base/list.h"
#include "level/types.h"

// How far the object with this hitbox may move by delta, and how far it pushes the
// player ahead of it as far as the level lets the player go. Changes nothing.
SweepResult sweepMovingObject(const Hitbox& hitbox, Vector3 delta, std::span<const Hitbox> hitboxes,
                              const Player& player);

// The player's share of a carrier's step, shortened where the level is in the way;
// hitboxes must already hold the carrier at its new place.
Vector3 carryPlayer(const Player& player, Vector3 delta, std::span<const Hitbox> hitboxes);

bool containsIndex(std::span<const uint32_t> indices, uint32_t index);

// Brings one track's index and object_moves in line with swap-removing object
// `removed` from a list of `count` objects; call before the removal. Returns the
// track's new index. Every Move carrying the removed index is dropped.
std::optional<uint32_t> fixIndexAfterRemove(base::List<Move>& moves, uint32_t removed,
                                            std::optional<uint32_t> tracked, uint64_t count);

// "[ERROR] Couldn't add move into object_moves list!\n"
void printMoveAddError();
