// Seeded random play of the real game in this process: keys, mouse motion, the
// three buttons and the wheel through raylib's automation events, across every
// mode and both views, with pauses and resumes. A fixed schedule mixed into the
// random input reaches every mode, both views and the pause screen whatever the
// seed. After each frame the player and every level object must be finite and
// every parallelogram must keep all three sides, and no collision point of the
// player that was outside every hitbox at the frame's start may be inside one,
// decided exactly. The run is short by default; VORLANE_PLAY_FRAMES sets its
// length (scripts/stress.sh runs 100,000 frames), VORLANE_PLAY_SEED its seed,
// which is printed first so a failing run can be replayed.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "display/support/input_events.h"
#include "game/program.h"
#include "level/objects.h"
#include "level/player.h"
#include "level/vec.h"
#include "support/env_number.h"
#include "support/hitbox_depth.h"
#include "support/physics_frame.h"

namespace {

using physics_frame::MovedInside;
using physics_frame::PhysicsFrame;

// splitmix64: small, fast and the same everywhere.
struct Random {
    uint64_t state;
    uint64_t next() {
        state += 0x9e3779b97f4a7c15ull;
        uint64_t z = state;
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }
    // True with probability per_mille / 1000.
    bool chance(uint32_t per_mille) { return next() % 1000 < per_mille; }
    int range(int lo, int hi) { return lo + static_cast<int>(next() % static_cast<uint64_t>(hi - lo + 1)); }
};

// Keys held for a while (their repeats matter) and keys pressed for one frame.
const int held_keys[] = {KEY_W, KEY_A, KEY_S, KEY_D, KEY_UP, KEY_DOWN, KEY_LEFT, KEY_RIGHT, KEY_KP_ADD,
                         KEY_PAGE_UP, KEY_KP_SUBTRACT, KEY_PAGE_DOWN, KEY_Q, KEY_E, KEY_Z, KEY_X, KEY_C, KEY_V,
                         KEY_COMMA, KEY_PERIOD, KEY_B, KEY_LEFT_SHIFT, KEY_RIGHT_SHIFT, KEY_LEFT_CONTROL,
                         KEY_RIGHT_ALT};
const int modifier_keys[] = {KEY_LEFT_SHIFT, KEY_RIGHT_SHIFT, KEY_LEFT_CONTROL, KEY_RIGHT_ALT};
const int tapped_keys[] = {KEY_ONE, KEY_TWO, KEY_THREE, KEY_FOUR, KEY_SPACE, KEY_TAB, KEY_ENTER, KEY_KP_ENTER,
                           KEY_H, KEY_T, KEY_G};
const int buttons[] = {MOUSE_BUTTON_LEFT, MOUSE_BUTTON_RIGHT, MOUSE_BUTTON_MIDDLE};

bool isModifier(int key) {
    for (int m : modifier_keys)
        if (m == key) return true;
    return false;
}
bool isModeKey(int key) { return key >= KEY_ONE && key <= KEY_FOUR; }

// The schedule: each goal is asked for until the game shows it, then the random
// mode, view and pause keys rest for a while so that the goal's mode or view
// gets a stretch of its own, and the next goal comes `then` frames later. The
// free view's stretch is short: the collision check does not run in it.
struct Goal {
    enum class Kind { mode, view, pause } kind;
    int value;      // Mode or View
    uint64_t then;  // frames from reaching it to asking for the next
};
const Goal goals[] = {
    {Goal::Kind::mode, int(Mode::build), 150},   {Goal::Kind::mode, int(Mode::delete_), 150},
    {Goal::Kind::view, int(View::free), 60},     {Goal::Kind::view, int(View::game), 150},
    {Goal::Kind::pause, 0, 150},                 {Goal::Kind::mode, int(Mode::edit), 150},
    {Goal::Kind::mode, int(Mode::ray), 150},
};
constexpr uint64_t first_goal_frame = 60;
constexpr uint64_t calm_frames = 40;

struct Schedule {
    enum class Phase { idle, clearing, pressing, verifying } phase = Phase::idle;
    size_t next = 0;
    uint64_t due = first_goal_frame;
    uint64_t calm_until = 0;
    uint64_t pauses_before = 0;
    uint64_t reached = 0;
};

// The frame as it stood when it began, for the collision check.
struct FrameStart {
    PhysicsFrame frame;                 // the level, moves (filled after the physics), player and input
    PlayerShape points{};
    std::array<bool, 4> outside{};      // outside every hitbox at the start
    Vector3 feet{};                     // the ground plate of the whole frame lies under these
    std::vector<Hitbox> hitboxes;       // the level and the plate
    std::optional<Jump> jump;
};

// What the physics left, before teleports and edits.
struct AfterPhysics {
    PlayerShape points{};
    std::vector<Hitbox> hitboxes;
    bool faulted = false;
};

// Frames and points the check let pass, by why.
struct Exemptions {
    uint64_t free_view_frames = 0;      // no collision by design
    uint64_t teleport_frames = 0;       // T or G pressed: the end is not checked
    uint64_t teleported_inside = 0;     // ... and left a point inside a hitbox
    uint64_t editor_frames = 0;         // an object committed or changed this frame holds a point
    uint64_t points_inside_at_start = 0;  // points, summed over frames: not checked in their frame
    uint64_t within_rounding = 0;       // frames that left a point inside a hitbox by no more than its rounding
};

struct Play {
    Random random;
    uint64_t seed = 0;
    std::vector<int> down_keys;     // held through automation events
    std::vector<int> down_buttons;
    std::vector<int> tapped;        // pressed this frame, released on the next
    int mouse_x = 960, mouse_y = 540;
    uint64_t pauses = 0;
    uint64_t resume_at_pass = 0;
    uint64_t frames_checked = 0;
    uint64_t modes_seen[4] = {};
    uint64_t views_seen[2] = {};
    uint64_t max_objects = 0;
    Schedule schedule;
    FrameStart start;
    AfterPhysics after;
    Exemptions exempt;
    uint64_t placements = 0;     // times the player was put beside a hitbox
    uint64_t flight = 0;         // frames in the free view since the game view
    bool teleport_keys = false;  // T or G pressed this frame
    uint64_t collision_faults = 0;
    std::vector<std::string> collision_reports;  // the first few in full
    std::vector<std::string> rounding_reports;   // the first few points left inside within their rounding
    std::optional<std::string> fault;            // ends the run
};

bool contains(const std::vector<int>& v, int x) {
    for (int y : v)
        if (y == x) return true;
    return false;
}
void erase(std::vector<int>& v, int x) {
    for (size_t i = 0; i < v.size(); ++i)
        if (v[i] == x) {
            v[i] = v.back();
            v.pop_back();
            return;
        }
}

void releaseEverything(Play& p) {
    for (int k : p.down_keys) releaseKey(k);
    for (int k : p.tapped) releaseKey(k);
    for (int b : p.down_buttons) releaseButton(b);
    p.down_keys.clear();
    p.tapped.clear();
    p.down_buttons.clear();
}

void tap(Play& p, int key) {
    pressKey(key);
    p.tapped.push_back(key);
}

// Puts a key or button down, or lets it go, with the chance for its present state.
void toggleNowAndThen(Random& r, std::vector<int>& down, int code, uint32_t down_per_mille, uint32_t up_per_mille,
                      void (*press)(int), void (*release)(int)) {
    bool is_down = contains(down, code);
    if (!r.chance(is_down ? up_per_mille : down_per_mille)) return;
    if (is_down) {
        release(code);
        erase(down, code);
    } else {
        press(code);
        down.push_back(code);
    }
}

// A spot beside a face of the hitbox, touching it or a small gap away, with
// the face's outward normal.
struct FaceSpot {
    Vector3 spot;
    Vector3 normal;
};

FaceSpot spotBesideAFace(Random& r, const Hitbox& h) {
    const Vector3 sides[3] = {h.side1, h.side2, h.side3};
    const int axis = r.range(0, 2);
    const bool far_face = r.chance(500);
    Vector3 spot = h.origin;
    for (int k = 0; k < 3; ++k) {
        const float t = k == axis ? (far_face ? 1.0f : 0.0f) : float(r.range(0, 1000)) / 1000.0f;
        spot = vec3Add(spot, vec3Scale(sides[k], t));
    }
    Vector3 n = vec3Normalize(vec3Cross(sides[(axis + 1) % 3], sides[(axis + 2) % 3]));
    if (Vector3DotProduct(n, vec3Sub(spot, parallelogramCenter(h.origin, h.side1, h.side2, h.side3))) < 0.0f)
        n = vec3Negate(n);
    const float gaps[] = {0.0f, 0.0f, 0.001f, 0.005f, 0.0051f, 0.01f, 0.05f, 0.2f, 0.5f};
    return FaceSpot{vec3Add(spot, vec3Scale(n, gaps[r.next() % std::size(gaps)])), n};
}

// Puts the player beside a face of a random hitbox of the level, facing it,
// with W held, as a flight in the free view could leave it: a walk from the
// start point meets little but the floor. Only where every point is outside
// every hitbox, since a point inside one is not checked.
void placeBesideAHitbox(Play& p, Game& game) {
    Random& r = p.random;
    std::vector<Hitbox> boxes = physics_frame::levelHitboxes(game.walls.span(), game.platforms.span(),
                                                             game.parallelograms.span(), playerFeet(game.player));
    boxes.pop_back();  // the ground plate
    if (boxes.empty()) return;
    const PlayerShape offsets = playerShape(initPlayer(vec3Zero(), game.player.height, game.player.head_offset));
    for (int attempt = 0; attempt < 8; ++attempt) {
        const FaceSpot f = spotBesideAFace(r, boxes[r.next() % boxes.size()]);
        // On a top face the feet stand on it, under a bottom face the head is there, else any point.
        const size_t point = f.normal.z > 0.5f ? 0 : f.normal.z < -0.5f ? 3 : size_t(r.range(0, 3));
        Player placed = game.player;
        setPlayerPosition(placed, vec3Sub(f.spot, offsets[point]));
        std::vector<Hitbox> around = boxes;
        around.push_back(groundHitbox(0.0f, playerFeet(placed), ground_half_size, hitbox_margin));
        const std::array<bool, 4> outside = physics_frame::pointsOutside(playerShape(placed), around);
        if (!(outside[0] && outside[1] && outside[2] && outside[3])) continue;
        Vector3 look{-f.normal.x, -f.normal.y, 0.0f};
        if (vec3Length(look) < 0.3f) {
            const float yaw = float(r.range(0, 628)) / 100.0f;
            look = Vector3{std::cos(yaw), std::sin(yaw), 0.0f};
        }
        look = vec3Normalize(vec3Add(look, Vector3{0.0f, 0.0f, float(r.range(-50, 50)) / 100.0f}));
        placed.camera.target = vec3Add(placed.camera.position, look);
        game.player = placed;
        if (!contains(p.down_keys, KEY_W)) {
            pressKey(KEY_W);
            p.down_keys.push_back(KEY_W);
        }
        p.placements += 1;
        return;
    }
}

// Runs at full speed: the game steps per frame, not per second, so nothing else changes.
void prepareFrame(void* ctx, Game& game) {
    Play& p = *static_cast<Play*>(ctx);
    if (game.frame_counter == 0) SetTargetFPS(0);
    if (!p.fault && game.view == View::game && p.random.chance(15)) placeBesideAHitbox(p, game);
}

// The random input of one frame. While the schedule asks for a goal no modifier
// goes down, and while it asks or rests no random mode, view or pause key.
constexpr uint64_t max_flight = 120;

void feedRandomInput(Play& p, uint64_t frame, View view) {
    Random& r = p.random;
    const bool asking = p.schedule.phase != Schedule::Phase::idle;
    const bool quiet = asking || frame < p.schedule.calm_until;
    for (int k : held_keys) {
        if (asking && isModifier(k) && !contains(p.down_keys, k)) {
            (void)r.next();
            continue;
        }
        toggleNowAndThen(r, p.down_keys, k, 12, 60, pressKey, releaseKey);
    }
    for (int k : tapped_keys) {
        uint32_t per_mille = (k == KEY_T || k == KEY_G || k == KEY_H) ? 2 : (isModeKey(k) ? 4 : 15);
        if (r.chance(per_mille) && !contains(p.down_keys, k) && !(quiet && isModeKey(k))) tap(p, k);
    }
    for (int b : buttons) toggleNowAndThen(r, p.down_buttons, b, 25, 150, pressButton, releaseButton);
    if (r.chance(600)) {
        p.mouse_x += r.range(-40, 40);
        p.mouse_y += r.range(-25, 25);
        moveMouseTo(p.mouse_x, p.mouse_y);
    }
    if (r.chance(15)) turnWheel(r.chance(700) ? 1 : -1);
    // Now and then a view key with the left shift held: the game view, where the
    // collision check runs, gets long stretches, the free view flights of at most
    // max_flight frames.
    const bool switch_view = view == View::game ? r.chance(2) : r.chance(10) || p.flight >= max_flight;
    if (switch_view && !quiet) {
        if (!contains(p.down_keys, KEY_LEFT_SHIFT)) tap(p, KEY_LEFT_SHIFT);
        int key = view == View::game ? KEY_TWO : KEY_ONE;
        if (!contains(p.tapped, key)) tap(p, key);
    }
    // A pause now and then, from either key; the pause hook resumes it.
    if (r.chance(3) && !quiet) tap(p, r.chance(500) ? KEY_P : KEY_ESCAPE);
}

// The schedule's part of the frame's input: one frame to let go of the
// modifiers and the number keys (a key down on the last frame gives no press
// now), the next to press the goal's keys.
void feedSchedule(Play& p) {
    Schedule& s = p.schedule;
    if (s.phase == Schedule::Phase::clearing) {
        for (int k : modifier_keys)
            if (contains(p.down_keys, k)) {
                releaseKey(k);
                erase(p.down_keys, k);
            }
        for (int k : {KEY_ONE, KEY_TWO, KEY_THREE, KEY_FOUR, KEY_LEFT_SHIFT, KEY_P})
            if (contains(p.tapped, k)) {
                releaseKey(k);
                erase(p.tapped, k);
            }
        s.phase = Schedule::Phase::pressing;
    } else if (s.phase == Schedule::Phase::pressing) {
        const Goal& goal = goals[s.next];
        switch (goal.kind) {
            case Goal::Kind::mode: tap(p, KEY_ONE + goal.value); break;
            case Goal::Kind::view:
                tap(p, KEY_LEFT_SHIFT);
                tap(p, goal.value == int(View::game) ? KEY_ONE : KEY_TWO);
                break;
            case Goal::Kind::pause: tap(p, KEY_P); break;
        }
        s.pauses_before = p.pauses;
        s.phase = Schedule::Phase::verifying;
    }
}

// After the frame: a goal that the game shows is done, one that it does not is asked for again.
void verifySchedule(Play& p, const Game& game) {
    Schedule& s = p.schedule;
    if (s.phase != Schedule::Phase::verifying) return;
    const Goal& goal = goals[s.next];
    bool reached = false;
    switch (goal.kind) {
        case Goal::Kind::mode: reached = int(game.mode) == goal.value; break;
        case Goal::Kind::view: reached = int(game.view) == goal.value; break;
        case Goal::Kind::pause: reached = p.pauses > s.pauses_before; break;
    }
    if (!reached) {
        s.phase = Schedule::Phase::clearing;
        return;
    }
    s.reached += 1;
    s.next = (s.next + 1) % std::size(goals);
    s.due = game.frame_counter + goal.then;
    s.calm_until = game.frame_counter + calm_frames;
    s.phase = Schedule::Phase::idle;
}

// The level, the player and the points as the frame begins.
void recordStart(Play& p, const Game& game) {
    FrameStart& s = p.start;
    s.frame.walls.assign(game.walls.span().begin(), game.walls.span().end());
    s.frame.platforms.assign(game.platforms.span().begin(), game.platforms.span().end());
    s.frame.parallelograms.assign(game.parallelograms.span().begin(), game.parallelograms.span().end());
    s.frame.moves.clear();
    s.frame.sticky.assign(game.sticky.span().begin(), game.sticky.span().end());
    s.frame.eye = game.player.camera.position;
    s.frame.target = game.player.camera.target;
    s.frame.velocity = game.player.velocity;
    s.frame.input = PhysicsInput{game.view, vec3Zero(), vec3Zero(), game.grounded};
    s.jump = game.jump;
    s.points = playerShape(game.player);
    s.feet = playerFeet(game.player);
    s.hitboxes = physics_frame::levelHitboxes(s.frame.walls, s.frame.platforms, s.frame.parallelograms, s.feet);
    s.outside = physics_frame::pointsOutside(s.points, s.hitboxes);
}

// One frame of input, and the record of how the frame begins.
void feedFrame(void* ctx, const Game& game) {
    Play& p = *static_cast<Play*>(ctx);
    if (p.fault) {
        // A close request would be cleared by this frame's own input poll; quit through the pause screen.
        releaseEverything(p);
        tap(p, KEY_P);
        return;
    }
    // A key tapped on the last frame is still down in its state, so a tap now gives no press.
    const bool t_down = contains(p.tapped, KEY_T), g_down = contains(p.tapped, KEY_G);
    for (int k : p.tapped) releaseKey(k);
    p.tapped.clear();
    if (p.schedule.phase == Schedule::Phase::idle && game.frame_counter >= p.schedule.due)
        p.schedule.phase = Schedule::Phase::clearing;
    feedRandomInput(p, game.frame_counter, game.view);
    feedSchedule(p);
    p.teleport_keys = (!t_down && contains(p.tapped, KEY_T)) || (!g_down && contains(p.tapped, KEY_G));
    recordStart(p, game);
}

// Inside the pause screen: let go of everything, wait a few passes, resume with escape.
void feedPause(void* ctx, uint64_t pass) {
    Play& p = *static_cast<Play*>(ctx);
    if (p.fault) {
        if (pass == 1) pressKey(KEY_Q);
        return;
    }
    if (pass == 0) {
        releaseEverything(p);
        p.pauses += 1;
        p.resume_at_pass = 1 + static_cast<uint64_t>(p.random.range(0, 4));
    } else if (pass == p.resume_at_pass) {
        tap(p, KEY_ESCAPE);
    }
}

bool finite(float f) { return std::isfinite(f); }
bool finite(Vector3 v) { return finite(v.x) && finite(v.y) && finite(v.z); }

std::string show(Vector3 v) { return physics_frame::src(v); }

std::string show(const Hitbox& h) {
    return "{owner " + std::to_string(h.owner) + ", kind " + std::to_string(int(h.kind)) + ", origin " +
           show(h.origin) + ", sides " + show(h.side1) + " " + show(h.side2) + " " + show(h.side3) + "}";
}

bool sameBox(const Hitbox& a, const Hitbox& b) {
    return vec3Eql(a.origin, b.origin) && vec3Eql(a.side1, b.side1) && vec3Eql(a.side2, b.side2) &&
           vec3Eql(a.side3, b.side3);
}

bool containsBox(const std::vector<Hitbox>& boxes, const Hitbox& h) {
    for (const Hitbox& b : boxes)
        if (sameBox(b, h)) return true;
    return false;
}

// The smallest distance between the hitbox's bounds and the point, 0 inside them.
float boundsDistance(const Hitbox& h, Vector3 p) {
    BoundingBox b = hitboxBounds(h);
    float dx = std::fmax(std::fmax(b.min.x - p.x, p.x - b.max.x), 0.0f);
    float dy = std::fmax(std::fmax(b.min.y - p.y, p.y - b.max.y), 0.0f);
    float dz = std::fmax(std::fmax(b.min.z - p.z, p.z - b.max.z), 0.0f);
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Whether the object's hitboxes come within reach of any of the points.
bool comesNear(std::span<const Hitbox> boxes, const PlayerShape& a, const PlayerShape& b, float reach) {
    for (const Hitbox& h : boxes)
        for (const PlayerShape* shape : {&a, &b})
            for (Vector3 point : *shape)
                if (boundsDistance(h, point) <= reach) return true;
    return false;
}

// The frame cut down to the objects near the player; the moves and carriers of
// the others are dropped and the rest renumbered.
PhysicsFrame reduced(const PhysicsFrame& full, const PlayerShape& before, const PlayerShape& after, float reach) {
    PhysicsFrame f = full;
    f.walls.clear();
    f.platforms.clear();
    f.parallelograms.clear();
    f.moves.clear();
    f.sticky.clear();
    std::vector<int64_t> wall_at(full.walls.size(), -1), platform_at(full.platforms.size(), -1),
        parallelogram_at(full.parallelograms.size(), -1);
    base::List<Hitbox> boxes(hitbox_depth::mallocAllocator());
    // Keeps the objects whose hitboxes (put into boxes by hitboxes_of) come near, noting where each went.
    auto keepNear = [&](const auto& from, auto& to, std::vector<int64_t>& at, auto hitboxes_of) {
        for (size_t i = 0; i < from.size(); ++i) {
            boxes.clear();
            hitboxes_of(from[i], uint32_t(i));
            if (!comesNear(boxes.span(), before, after, reach)) continue;
            at[i] = int64_t(to.size());
            to.push_back(from[i]);
        }
    };
    keepNear(full.walls, f.walls, wall_at,
             [&](const Wall& w, uint32_t i) { (void)appendWallHitboxes(boxes, w, i, 0.0f, hitbox_margin); });
    keepNear(full.platforms, f.platforms, platform_at,
             [&](const Platform& pl, uint32_t) { (void)boxes.append(platformHitbox(pl, hitbox_margin)); });
    keepNear(full.parallelograms, f.parallelograms, parallelogram_at,
             [&](const Parallelogram& pa, uint32_t) { (void)boxes.append(parallelogramHitbox(pa, hitbox_margin)); });
    for (Move m : full.moves) {
        const std::vector<int64_t>* at = m.kind == HitboxKind::wall         ? &wall_at
                                         : m.kind == HitboxKind::platform   ? &platform_at
                                         : m.kind == HitboxKind::parallelogram ? &parallelogram_at
                                                                            : nullptr;
        if (at == nullptr || (*at)[m.index] < 0) continue;
        m.index = uint32_t((*at)[m.index]);
        f.moves.push_back(m);
    }
    for (uint32_t i : full.sticky)
        if (i < parallelogram_at.size() && parallelogram_at[i] >= 0) f.sticky.push_back(uint32_t(parallelogram_at[i]));
    return f;
}

const char* point_names[4] = {"feet", "one third up", "two thirds up", "top"};

// Everything needed to see the fault again: the player and its input, the
// moves, the hitboxes near the player, and the frame replayed through
// stepPhysics, whole and cut down to the objects near the player, as fixture source.
std::string describeCollisionFault(const Play& p, const Game& game, const std::vector<MovedInside>& inside) {
    const FrameStart& s = p.start;
    std::ostringstream out;
    out << "seed " << p.seed << ", frame " << game.frame_counter << ":";
    for (const MovedInside& m : inside)
        out << "\n  point " << m.point << " (" << point_names[m.point] << ") moved from " << show(m.from) << " to "
            << show(m.to) << ", " << m.depth << " inside " << show(m.hitbox);
    out << "\n  at the start: eye " << show(s.frame.eye) << ", target " << show(s.frame.target) << ", velocity "
        << show(s.frame.velocity) << ", grounded " << (s.frame.input.grounded ? "yes" : "no") << ", jump ";
    if (s.jump) out << "frame " << s.jump->frame << " of " << s.jump->duration;
    else out << "none";
    out << "\n  impulse " << show(s.frame.input.impulse) << ", move input " << show(s.frame.input.move_input)
        << ", view " << (s.frame.input.view == View::game ? "game" : "free");
    out << "\n  after the physics: eye " << show(game.player.camera.position) << ", velocity "
        << show(game.player.velocity) << ", grounded " << (game.grounded ? "yes" : "no");
    out << "\n  moves:";
    for (const Move& m : s.frame.moves) {
        out << " [" << m.index << " kind " << int(m.kind) << " ";
        out << (m.kind == HitboxKind::parallelogram ? show(m.delta.offset) : physics_frame::src(m.delta.step)) << "]";
    }
    out << "\n  sticky:";
    for (uint32_t i : s.frame.sticky) out << " " << i;
    for (size_t k = 0; k < 4; ++k)
        if (!s.outside[k]) out << "\n  point " << k << " was inside a hitbox at the start";
    out << "\n  hitboxes within 1 unit of the player at the start (depth of each point):";
    for (size_t i = 0; i < s.hitboxes.size(); ++i) {
        const Hitbox& h = s.hitboxes[i];
        float d = INFINITY;
        for (Vector3 point : s.points) d = std::fmin(d, boundsDistance(h, point));
        if (d > 1.0f) continue;
        out << "\n    [" << i << "] " << show(h) << " depths";
        for (Vector3 point : s.points) out << " " << hitbox_depth::depthInside(point, h);
    }
    const physics_frame::Replay whole = physics_frame::replay(s.frame);
    const bool same = vec3Eql(whole.player.camera.position, game.player.camera.position);
    out << "\n  replayed through stepPhysics: eye " << show(whole.player.camera.position)
        << (same ? ", as in the game" : ", NOT as in the game") << ", " << whole.inside.size() << " point(s) inside";
    const PhysicsFrame small = reduced(s.frame, s.points, p.after.points, 1.5f);
    const physics_frame::Replay cut = physics_frame::replay(small);
    const bool cut_same = vec3Eql(cut.player.camera.position, game.player.camera.position);
    out << "\n  cut down to " << small.walls.size() + small.platforms.size() + small.parallelograms.size()
        << " objects: " << (cut_same ? "the same step" : "a different step, so the whole level follows")
        << "\n  fixture:\n" << physics_frame::frameSource(cut_same ? small : s.frame);
    return out.str();
}

void recordCollisionFault(Play& p, std::string report) {
    p.collision_faults += 1;
    if (p.collision_reports.size() < 6) p.collision_reports.push_back(std::move(report));
}

// Right after the physics (game view): no point that was outside every hitbox
// may be inside one of the level as the moves left it, with the plate where the
// frame built it. Compared against every hitbox: the numbering is not stable.
void checkAfterPhysics(void* ctx, const Game& game, const FrameState& frame) {
    Play& p = *static_cast<Play*>(ctx);
    if (p.fault) return;
    FrameStart& s = p.start;
    s.frame.moves.assign(frame.object_moves.span().begin(), frame.object_moves.span().end());
    s.frame.input = PhysicsInput{game.view, frame.move_input, frame.impulse, s.frame.input.grounded};
    // The tracks set their objects' stick mode before the moves.
    for (size_t i = 0; i < s.frame.parallelograms.size(); ++i)
        s.frame.parallelograms[i].stick_mode = game.parallelograms[i].stick_mode;
    p.after.points = playerShape(game.player);
    p.after.hitboxes = physics_frame::levelHitboxes(game.walls.span(), game.platforms.span(),
                                                    game.parallelograms.span(), s.feet);
    p.after.faulted = false;
    if (game.view == View::free) {
        p.exempt.free_view_frames += 1;
        return;
    }
    for (bool out : s.outside) p.exempt.points_inside_at_start += out ? 0 : 1;
    // The physics hands its own list to the drawing; it must be the level as it now stands.
    bool list_matches = frame.hitboxes.size() == p.after.hitboxes.size();
    for (size_t i = 0; list_matches && i < frame.hitboxes.size(); ++i)
        list_matches = sameBox(frame.hitboxes[i], p.after.hitboxes[i]) && frame.hitboxes[i].owner == p.after.hitboxes[i].owner;
    if (!list_matches)
        recordCollisionFault(p, "seed " + std::to_string(p.seed) + ", frame " + std::to_string(game.frame_counter) +
                                    ": the frame's hitbox list is not the level as the moves left it");
    std::vector<MovedInside> shallow;
    std::vector<MovedInside> inside =
        physics_frame::movedInside(s.points, s.outside, p.after.points, p.after.hitboxes, &shallow);
    if (inside.empty()) {
        if (shallow.empty()) return;
        p.exempt.within_rounding += 1;
        if (p.rounding_reports.size() < 3) p.rounding_reports.push_back(describeCollisionFault(p, game, shallow));
        return;
    }
    p.after.faulted = true;
    recordCollisionFault(p, describeCollisionFault(p, game, inside));
}

// At the frame's end the same against the level as it then stands. After the
// physics the player moves by the teleports and by the mouse look, whose camera
// update rounds the eye anew; a teleport is exempt, the mouse look is not. What
// put a hitbox around a point since the physics is the editor: a hitbox that the
// level after the physics did not have is an object committed or changed this frame.
void checkFrameEnd(Play& p, const Game& game) {
    if (game.view == View::free || p.after.faulted) return;
    const PlayerShape end = playerShape(game.player);
    const bool teleported = p.teleport_keys;
    p.exempt.teleport_frames += teleported ? 1 : 0;
    const std::vector<Hitbox> now = physics_frame::levelHitboxes(game.walls.span(), game.platforms.span(),
                                                                 game.parallelograms.span(), p.start.feet);
    bool teleported_inside = false, editor_inside = false;
    for (const MovedInside& m : physics_frame::movedInside(p.start.points, p.start.outside, end, now)) {
        if (teleported) {
            teleported_inside = true;
        } else if (!containsBox(p.after.hitboxes, m.hitbox)) {
            editor_inside = true;
        } else {
            recordCollisionFault(p, "seed " + std::to_string(p.seed) + ", frame " + std::to_string(game.frame_counter) +
                                        ": point " + std::to_string(m.point) + " is inside " + show(m.hitbox) +
                                        " at the frame's end though not after the physics: moved from " +
                                        show(p.after.points[m.point]) + " to " + show(m.to));
        }
    }
    p.exempt.teleported_inside += teleported_inside ? 1 : 0;
    p.exempt.editor_frames += editor_inside ? 1 : 0;
}

std::optional<std::string> parallelogramFault(const Parallelogram& q, const std::string& name) {
    if (!finite(q.origin) || !finite(q.side1) || !finite(q.side2) || !finite(q.side3))
        return name + " is not finite: origin " + show(q.origin) + " sides " + show(q.side1) + " " + show(q.side2) +
               " " + show(q.side3);
    for (Vector3 side : {q.side1, q.side2, q.side3})
        if (isNearZero(vec3Length(side)))
            return name + " has a side without length: " + show(q.side1) + " " + show(q.side2) + " " + show(q.side3);
    return std::nullopt;
}

std::optional<std::string> objectFault(const LevelObject& object, const std::string& name) {
    if (const Wall* w = std::get_if<Wall>(&object)) {
        if (!finite(w->height) || !finite(w->thickness)) return name + " has a non-finite size";
    } else if (const Platform* p = std::get_if<Platform>(&object)) {
        if (!finite(p->z) || !finite(p->thickness)) return name + " has a non-finite height or thickness";
    } else {
        return parallelogramFault(std::get<Parallelogram>(object), name);
    }
    return std::nullopt;
}

// Everything the frame left behind must be a usable number.
std::optional<std::string> stateFault(const Game& game, const FrameState& frame) {
    const Player& player = game.player;
    if (!finite(player.camera.position) || !finite(player.camera.target) || !finite(player.velocity))
        return "player not finite: eye " + show(player.camera.position) + " target " + show(player.camera.target) +
               " velocity " + show(player.velocity);
    for (size_t i = 0; i < game.walls.size(); ++i)
        if (auto f = objectFault(game.walls[i], "wall " + std::to_string(i))) return f;
    for (size_t i = 0; i < game.platforms.size(); ++i)
        if (auto f = objectFault(game.platforms[i], "platform " + std::to_string(i))) return f;
    for (size_t i = 0; i < game.parallelograms.size(); ++i)
        if (auto f = parallelogramFault(game.parallelograms[i], "parallelogram " + std::to_string(i))) return f;
    if (game.editStruct)
        if (auto f = objectFault(*game.editStruct, "the held object")) return f;
    if (!finite(game.wall_height) || !finite(game.platform_z) || !finite(game.parallelogram_z))
        return std::string("a build size is not finite");
    for (const Hitbox& h : frame.hitboxes)
        if (!finite(h.origin) || !finite(h.side1) || !finite(h.side2) || !finite(h.side3))
            return "a hitbox is not finite: origin " + show(h.origin);
    if (game.trail.points)
        for (Vector3 point : *game.trail.points)
            if (!finite(point)) return std::string("a jump trail point is not finite");
    return std::nullopt;
}

void checkFrame(void* ctx, const Game& game, const FrameState& frame) {
    Play& p = *static_cast<Play*>(ctx);
    p.frames_checked += 1;
    p.modes_seen[static_cast<int>(game.mode)] += 1;
    p.views_seen[static_cast<int>(game.view)] += 1;
    p.flight = game.view == View::free ? p.flight + 1 : 0;
    p.max_objects = std::max<uint64_t>(p.max_objects, game.walls.size() + game.platforms.size() +
                                                          game.parallelograms.size());
    verifySchedule(p, game);
    if (p.fault) return;
    if (auto f = stateFault(game, frame)) {
        p.fault = "seed " + std::to_string(p.seed) + ", frame " + std::to_string(game.frame_counter) + ": " + *f;
        return;
    }
    checkFrameEnd(p, game);
}

std::string joined(const std::vector<std::string>& reports) {
    std::string text;
    for (const std::string& r : reports) text += r + "\n";
    return text;
}

TEST(RandomPlay, SeededInputKeepsThePlayerOutOfEveryHitboxAndEverythingUsable) {
    const uint64_t seed = envNumber("VORLANE_PLAY_SEED", 20240607);
    const uint64_t frames = envNumber("VORLANE_PLAY_FRAMES", 1500);
    std::fprintf(stderr, "random play: seed %llu, %llu frames\n", static_cast<unsigned long long>(seed),
                 static_cast<unsigned long long>(frames));
    SetTraceLogLevel(LOG_WARNING);
    Play play;
    play.seed = seed;
    play.random.state = seed;
    GameOptions options;
    options.max_frames = frames;
    options.hooks = FrameHooks{&play, prepareFrame, feedFrame, checkFrame, PauseHook{&play, feedPause}, checkAfterPhysics};
    testing::internal::CaptureStderr();
    base::Status result = runGame(options);
    std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(result.has_value()) << "seed " << seed << "\n" << err.substr(0, 4000);
    EXPECT_FALSE(play.fault.has_value()) << *play.fault;
    EXPECT_EQ(play.collision_faults, 0u) << play.collision_faults << " collision fault(s); the first ones:\n"
                                         << joined(play.collision_reports);
    EXPECT_EQ(play.frames_checked, frames) << "seed " << seed << ": the run ended early";
    EXPECT_NE(err.find("[GAME] GPA memory leak check: base.LeakCheck.ok\n"), std::string::npos)
        << "seed " << seed << "\n" << err.substr(0, 4000);
    // The run must have reached every mode, both views and the pause screen.
    for (int m = 0; m < 4; ++m) EXPECT_GT(play.modes_seen[m], 0u) << "seed " << seed << ": mode " << m << " never seen";
    EXPECT_GT(play.views_seen[0], 0u) << "seed " << seed;
    EXPECT_GT(play.views_seen[1], 0u) << "seed " << seed;
    EXPECT_GT(play.pauses, 0u) << "seed " << seed;
    const Exemptions& e = play.exempt;
    std::fprintf(stderr,
                 "random play: %llu frames checked, %llu pauses, modes %llu/%llu/%llu/%llu, views %llu/%llu, "
                 "up to %llu objects, %llu scheduled goals reached, %llu placements beside a hitbox\n"
                 "random play: not checked: %llu free-view frames, %llu points inside a hitbox at their frame's "
                 "start; at the frame's end: %llu teleport frames (%llu left a point inside), %llu frames where "
                 "the editor put an object around the player; %llu frames left a point inside by no more than its "
                 "rounding; %llu collision faults\n",
                 static_cast<unsigned long long>(play.frames_checked), static_cast<unsigned long long>(play.pauses),
                 static_cast<unsigned long long>(play.modes_seen[0]), static_cast<unsigned long long>(play.modes_seen[1]),
                 static_cast<unsigned long long>(play.modes_seen[2]), static_cast<unsigned long long>(play.modes_seen[3]),
                 static_cast<unsigned long long>(play.views_seen[0]), static_cast<unsigned long long>(play.views_seen[1]),
                 static_cast<unsigned long long>(play.max_objects),
                 static_cast<unsigned long long>(play.schedule.reached),
                 static_cast<unsigned long long>(play.placements),
                 static_cast<unsigned long long>(e.free_view_frames),
                 static_cast<unsigned long long>(e.points_inside_at_start),
                 static_cast<unsigned long long>(e.teleport_frames), static_cast<unsigned long long>(e.teleported_inside),
                 static_cast<unsigned long long>(e.editor_frames),
                 static_cast<unsigned long long>(e.within_rounding),
                 static_cast<unsigned long long>(play.collision_faults));
    if (!play.rounding_reports.empty())
        std::fprintf(stderr, "random play: the first points left inside within their rounding:\n%s",
                     joined(play.rounding_reports).c_str());
}

}  // namespace
