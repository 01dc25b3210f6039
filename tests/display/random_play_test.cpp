// Seeded random play of the real game in this process: keys, mouse motion, the
// three buttons and the wheel through raylib's automation events, across every
// mode and both views, with pauses and resumes. After each frame the player and
// every level object must be finite and every parallelogram must keep all three
// sides. The run is short by default; VORLANE_PLAY_FRAMES sets its length
// (scripts/stress.sh runs 100,000 frames), VORLANE_PLAY_SEED its seed, which is
// printed first so a failing run can be replayed.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "display/support/input_events.h"
#include "game/program.h"
#include "level/vec.h"

namespace {

uint64_t envNumber(const char* name, uint64_t fallback) {
    const char* text = std::getenv(name);
    if (text == nullptr || *text == '\0') return fallback;
    return std::strtoull(text, nullptr, 0);
}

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
const int tapped_keys[] = {KEY_ONE, KEY_TWO, KEY_THREE, KEY_FOUR, KEY_SPACE, KEY_TAB, KEY_ENTER, KEY_KP_ENTER,
                           KEY_H, KEY_T, KEY_G};
const int buttons[] = {MOUSE_BUTTON_LEFT, MOUSE_BUTTON_RIGHT, MOUSE_BUTTON_MIDDLE};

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
    std::optional<std::string> fault;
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

// Runs at full speed: the game steps per frame, not per second, so nothing else changes.
void prepareFrame(void*, Game& game) {
    if (game.frame_counter == 0) SetTargetFPS(0);
}

// One frame of random input. Modes and views are chosen now and then; the mode
// stays long enough for its keys to act.
void feedFrame(void* ctx, const Game&) {
    Play& p = *static_cast<Play*>(ctx);
    if (p.fault) {
        // A close request would be cleared by this frame's own input poll; quit through the pause screen.
        releaseEverything(p);
        pressKey(KEY_P);
        p.tapped.push_back(KEY_P);
        return;
    }
    for (int k : p.tapped) releaseKey(k);
    p.tapped.clear();
    Random& r = p.random;
    for (int k : held_keys) toggleNowAndThen(r, p.down_keys, k, 12, 60, pressKey, releaseKey);
    for (int k : tapped_keys) {
        uint32_t per_mille = (k == KEY_T || k == KEY_G || k == KEY_H) ? 2 : (k <= KEY_FOUR && k >= KEY_ONE ? 4 : 15);
        if (r.chance(per_mille) && !contains(p.down_keys, k)) {
            pressKey(k);
            p.tapped.push_back(k);
        }
    }
    for (int b : buttons) toggleNowAndThen(r, p.down_buttons, b, 25, 150, pressButton, releaseButton);
    if (r.chance(600)) {
        p.mouse_x += r.range(-40, 40);
        p.mouse_y += r.range(-25, 25);
        moveMouseTo(p.mouse_x, p.mouse_y);
    }
    if (r.chance(15)) turnWheel(r.chance(700) ? 1 : -1);
    // Now and then a view key with the left shift held, so both views get long stretches.
    if (r.chance(3)) {
        if (!contains(p.down_keys, KEY_LEFT_SHIFT)) {
            pressKey(KEY_LEFT_SHIFT);
            p.tapped.push_back(KEY_LEFT_SHIFT);
        }
        int key = r.chance(500) ? KEY_ONE : KEY_TWO;
        if (!contains(p.tapped, key)) {
            pressKey(key);
            p.tapped.push_back(key);
        }
    }
    // A pause now and then, from either key; the pause hook resumes it.
    if (r.chance(3)) {
        int key = r.chance(500) ? KEY_P : KEY_ESCAPE;
        pressKey(key);
        p.tapped.push_back(key);
    }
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
        pressKey(KEY_ESCAPE);
        p.tapped.push_back(KEY_ESCAPE);
    }
}

bool finite(float f) { return std::isfinite(f); }
bool finite(Vector3 v) { return finite(v.x) && finite(v.y) && finite(v.z); }

std::string show(Vector3 v) {
    std::ostringstream out;
    out << "(" << v.x << ", " << v.y << ", " << v.z << ")";
    return out.str();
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
    p.max_objects = std::max<uint64_t>(p.max_objects, game.walls.size() + game.platforms.size() +
                                                          game.parallelograms.size());
    if (p.fault) return;
    if (auto f = stateFault(game, frame))
        p.fault = "seed " + std::to_string(p.seed) + ", frame " + std::to_string(game.frame_counter) + ": " + *f;
}

TEST(RandomPlay, SeededInputKeepsEveryObjectAndThePlayerUsable) {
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
    options.hooks = FrameHooks{&play, prepareFrame, feedFrame, checkFrame, PauseHook{&play, feedPause}};
    testing::internal::CaptureStderr();
    base::Status result = runGame(options);
    std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(result.has_value()) << "seed " << seed << "\n" << err.substr(0, 4000);
    EXPECT_FALSE(play.fault.has_value()) << *play.fault;
    EXPECT_EQ(play.frames_checked, frames) << "seed " << seed << ": the run ended early";
    EXPECT_NE(err.find("[GAME] GPA memory leak check: base.LeakCheck.ok\n"), std::string::npos)
        << "seed " << seed << "\n" << err.substr(0, 4000);
    // The run must have reached every mode, both views and the pause screen.
    for (int m = 0; m < 4; ++m) EXPECT_GT(play.modes_seen[m], 0u) << "mode " << m << " never seen";
    EXPECT_GT(play.views_seen[0], 0u);
    EXPECT_GT(play.views_seen[1], 0u);
    EXPECT_GT(play.pauses, 0u);
    std::fprintf(stderr,
                 "random play: %llu frames checked, %llu pauses, modes %llu/%llu/%llu/%llu, views %llu/%llu, "
                 "up to %llu objects\n",
                 static_cast<unsigned long long>(play.frames_checked), static_cast<unsigned long long>(play.pauses),
                 static_cast<unsigned long long>(play.modes_seen[0]), static_cast<unsigned long long>(play.modes_seen[1]),
                 static_cast<unsigned long long>(play.modes_seen[2]), static_cast<unsigned long long>(play.modes_seen[3]),
                 static_cast<unsigned long long>(play.views_seen[0]), static_cast<unsigned long long>(play.views_seen[1]),
                 static_cast<unsigned long long>(play.max_objects));
}

}  // namespace
