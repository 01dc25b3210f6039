#pragma once
// The built-in level's animation tracks as the frame schedules them, for the
// tests that play the level with its movers going.

#include <cstdint>
#include <optional>
#include <span>

#include "base/list.h"
#include "level/moving.h"
#include "level/types.h"
#include "level/vec.h"

// Where each track is and which way it is heading; the defaults are the level's start.
struct Tracks {
    std::optional<uint32_t> drifter = 0u;
    std::optional<uint32_t> bobbing = 0u;
    bool bobbing_up = true;
    std::optional<uint32_t> glider1 = 3u;
    bool glider1_forward = false;
    std::optional<uint32_t> glider2 = 2u;
    bool glider2_forward = false;
};

inline void appendMove(base::List<Move>& moves, Move move) {
    if (!moves.append(move)) printMoveAddError();
}

inline Move parallelogramStep(uint32_t index, Vector3 offset) {
    Move m{};
    m.index = index;
    m.kind = HitboxKind::parallelogram;
    m.delta.offset = offset;
    return m;
}

// One back-and-forth track along one coordinate of a parallelogram's origin.
inline void scheduleGlide(base::List<Move>& moves, std::span<Parallelogram> parallelograms,
                          std::optional<uint32_t> index, bool& forward, float Vector3::*coord, float low, float high,
                          float speed) {
    if (!index) return;
    Parallelogram& p = parallelograms[*index];
    p.stick_mode = StickMode::on_top;
    const float c = p.origin.*coord;
    if (!forward && c <= low) {
        forward = true;
    } else if (forward && c >= high) {
        forward = false;
    }
    Vector3 offset = vec3Zero();
    offset.*coord = forward ? speed : -speed;
    appendMove(moves, parallelogramStep(*index, offset));
}

// A frame's moves in the frame's order: the drifter now and then, then the bobbing box and the two gliders.
inline void scheduleTracks(Tracks& t, uint64_t frame_counter, base::List<Move>& moves,
                           std::span<Parallelogram> parallelograms) {
    if (t.drifter && frame_counter % 100 == 0) {
        Move m{};
        m.index = *t.drifter;
        m.kind = HitboxKind::platform;
        m.delta.step = {0, -1};
        appendMove(moves, m);
    }
    scheduleGlide(moves, parallelograms, t.bobbing, t.bobbing_up, &Vector3::z, 5.25f, 8.5f, 0.01f);
    scheduleGlide(moves, parallelograms, t.glider1, t.glider1_forward, &Vector3::y, 24.0f, 31.22f, 0.03f);
    scheduleGlide(moves, parallelograms, t.glider2, t.glider2_forward, &Vector3::y, 14.53f, 21.75f, 0.03f);
}
