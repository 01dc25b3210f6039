#include "level/moving.h"

#include <array>

#include "base/message.h"
#include "level/contact.h"
#include "level/player.h"
#include "level/vec.h"

SweepResult sweepMovingObject(const Hitbox& hitbox, Vector3 delta, std::span<const Hitbox> hitboxes,
                              const Player& player) {
    const float l = vec3Length(delta);
    if (isNearZero(l)) return SweepResult{vec3Zero(), vec3Zero()};
    const Vector3 d = vec3Scale(delta, 1.0f / l);
    const PlayerShape points = playerShape(player);
    float free = l;
    float push = 0.0f;
    // The player's points moving against the object show where it first touches them.
    const std::array<Hitbox, 1> own{hitbox};
    const RayCollision c = findNearestContact(points, vec3Negate(d), l, own);
    if (c.hit) {
        free = c.distance;
        push = l - c.distance;
    }
    if (isNearZero(push)) return SweepResult{delta, vec3Zero()};
    // The level only decides how far the player yields, never the object by itself.
    const RayCollision c2 = findNearestContact(points, d, push, hitboxes);
    if (c2.hit) push = c2.distance;
    return SweepResult{vec3Scale(d, free + push), vec3Scale(d, push)};
}

Vector3 carryPlayer(const Player& player, Vector3 delta, std::span<const Hitbox> hitboxes) {
    const float l = vec3Length(delta);
    if (isNearZero(l)) return vec3Zero();
    const Vector3 d = vec3Scale(delta, 1.0f / l);
    float length = l;
    const RayCollision c = findNearestContact(playerShape(player), d, l, hitboxes);
    if (c.hit) length = c.distance;
    return vec3Scale(d, length);
}

bool containsIndex(std::span<const uint32_t> indices, uint32_t index) {
    for (uint32_t i : indices) {
        if (i == index) return true;
    }
    return false;
}

std::optional<uint32_t> fixIndexAfterRemove(base::List<Move>& moves, uint32_t removed,
                                            std::optional<uint32_t> tracked, uint64_t count) {
    std::optional<uint32_t> next;
    if (!tracked || *tracked == removed) {
        next = std::nullopt;
    } else if (uint64_t(*tracked) + 1 == count) {
        next = removed;
    } else {
        next = tracked;
    }
    // The removed object's steps go first, so that a step renumbered into the
    // freed slot below is not mistaken for one of them. Moves of another kind can
    // share the index; they are dropped too, which is harmless because the editor
    // removes objects only after the frame's moves have been applied.
    for (size_t i = 0; i < moves.size();) {
        if (moves[i].index == removed) {
            moves.swapRemove(i);
        } else {
            ++i;
        }
    }
    if (tracked) {
        for (Move& move : moves) {
            if (move.index == *tracked) move.index = *next;
        }
    }
    return next;
}

void printMoveAddError() { base::printLine("[ERROR] Couldn't add move into object_moves list!\n"); }
