// Allocation-failure sweep over a scripted run of the real game: start-up, then
// walking, a jump, building a wall (its hitboxes shown while it is held), a
// platform and a parallelogram, editing, deleting, committing, the hitbox
// display, a ride on a glider, a pause and the free view. The run is repeated
// with the k-th allocation failing, for every k that the run reaches: of the
// general-purpose allocator, of the frame arena (its page requests, and each of
// its allocations), and of the sticky list. Each run happens in a child process,
// so raylib's state is fresh, on a small window of a virtual display of its own,
// and must end in one of the two ways the game allows: the error end (leak check
// ok, the error line with its call path, exit status 1, no "Ending the game") or
// the failure's own line and the normal end.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/allocator.h"
#include "display/support/input_events.h"
#include "display/support/virtual_display.h"
#include "game/program.h"
#include "game/screen.h"
#include "level/objects.h"
#include "level/player.h"

namespace {

constexpr uint64_t script_frames = 150;
// Runs at once, each on a display of its own: a second window on one display would
// take the focus from the first, which then pauses.
constexpr size_t sweep_workers = 4;

// gpa, arena, sticky, arena_alloc: the k-th allocation fails (arena: the k-th page
// request). arena_starved: from frame k on every page request fails, for each frame
// on which the run asks for pages.
enum class Family { gpa, arena, sticky, arena_starved, arena_alloc };

// Fails the k-th allocation of the list it is given to, passing everything else on.
struct FailingAllocator {
    base::Allocator inner;
    uint64_t allocations = 0;
    uint64_t fail_at = 0;  // 0 never
};

base::Allocator failingAllocator(FailingAllocator& f) {
    return base::Allocator{
        &f,
        [](void* ctx, size_t size, size_t align) -> void* {
            auto& self = *static_cast<FailingAllocator*>(ctx);
            self.allocations += 1;
            if (self.allocations == self.fail_at) return nullptr;
            return base::allocBytes(self.inner, size, align);
        },
        [](void* ctx, void* ptr, size_t old_size, size_t new_size) {
            return base::resizeBytes(static_cast<FailingAllocator*>(ctx)->inner, ptr, old_size, new_size);
        },
        [](void* ctx, void* ptr, size_t size) { base::freeBytes(static_cast<FailingAllocator*>(ctx)->inner, ptr, size); },
    };
}

// What the child saw, written to a file for the parent.
struct Stats {
    uint64_t frames = 0;
    uint64_t gpa_allocations = 0;
    uint64_t arena_page_requests = 0;
    uint64_t sticky_allocations = 0;
    uint64_t arena_allocations = 0;
    std::vector<uint64_t> page_frames;  // frames that asked the arena for pages
};

struct Run {
    FailingAllocator sticky;
    uint64_t starve_from = UINT64_MAX;  // frame from which every page request fails
    base::FrameArena* arena = nullptr;  // seen through the frame's lists
    Stats stats;
};

// The camera of the player, kept where it is, looking along dir.
void look(Game& game, Vector3 dir) { game.player.camera.target = vec3Add(game.player.camera.position, dir); }

void lookAt(Game& game, Vector3 point) { look(game, vec3Sub(point, game.player.camera.position)); }

// Aims and places the player for the scripted steps; the actions themselves are input.
void prepare(void* ctx, Game& game) {
    Run& run = *static_cast<Run*>(ctx);
    const uint64_t f = game.frame_counter;
    if (f == 0) {
        SetTargetFPS(0);  // the game steps per frame, so full speed changes nothing else
        run.sticky.inner = game.sticky.allocator;
        game.sticky.allocator = failingAllocator(run.sticky);
    }
    if (f == run.starve_from && run.arena != nullptr) run.arena->fail_all_page_requests = true;
    // Build mode: down at the floor ahead, swinging sideways while the button is held.
    if (f >= 22 && f < 32) look(game, Vector3{-0.6f + 0.08f * float(f - 22), -1.0f, -0.5f});
    if (f >= 34 && f < 43) look(game, Vector3{0.0f + 0.08f * float(f - 34), -1.0f, -0.5f});
    if (f >= 45 && f < 54) look(game, Vector3{0.5f + 0.08f * float(f - 45), -1.0f, -0.5f});
    // Edit mode: at the parallelogram just built; delete mode: at the wall just built.
    if (f >= 55 && f < 59 && !game.parallelograms.empty()) {
        const Parallelogram& p = game.parallelograms.last();
        lookAt(game, parallelogramCenter(p.origin, p.side1, p.side2, p.side3));
    }
    if (f >= 72 && f < 76 && !game.walls.empty()) {
        const Wall& w = game.walls.last();
        lookAt(game, gridCellCenter(w.start, w.height / 2.0f));
    }
    // Onto glider 1's top face, where it carries the player.
    if (f == 80 && game.parallelograms.size() > 3) {
        const Parallelogram& p = game.parallelograms[3];
        Vector3 top = parallelogramCenter(p.origin, p.side1, p.side2, p.side3);
        top.z = p.origin.z + p.side3.z + 0.25f + 0.002f;
        setPlayerPosition(game.player, vec3Sub(top, game.player.feet_offset));
        look(game, Vector3{0.0f, 1.0f, 0.0f});
    }
}

struct KeyStep {
    uint64_t frame;
    int key;
    bool down;
};

// Key and button steps by frame; buttons are marked by a negative code.
constexpr int button(int b) { return -1 - b; }
const KeyStep steps[] = {
    {0, KEY_W, true},       {6, KEY_SPACE, true},   {7, KEY_SPACE, false},  {20, KEY_W, false},
    // Build a wall: press, drag, release, commit; its hitboxes are shown while it is held.
    {21, KEY_TWO, true},    {22, KEY_TWO, false},   {23, KEY_H, true},      {24, KEY_H, false},
    {24, button(MOUSE_BUTTON_LEFT), true},          {30, button(MOUSE_BUTTON_LEFT), false},
    {31, KEY_ENTER, true},  {32, KEY_ENTER, false}, {32, KEY_H, true},      {33, KEY_H, false},
    // A platform.
    {33, KEY_TAB, true},    {34, KEY_TAB, false},   {36, button(MOUSE_BUTTON_LEFT), true},
    {41, button(MOUSE_BUTTON_LEFT), false},         {42, KEY_ENTER, true},  {43, KEY_ENTER, false},
    // A parallelogram.
    {44, KEY_TAB, true},    {45, KEY_TAB, false},   {46, button(MOUSE_BUTTON_LEFT), true},
    {51, button(MOUSE_BUTTON_LEFT), false},         {52, KEY_ENTER, true},  {53, KEY_ENTER, false},
    // Edit it: take it, move, grow, turn, thin, then commit with the right button.
    {55, KEY_FOUR, true},   {56, KEY_FOUR, false},  {58, button(MOUSE_BUTTON_LEFT), true},
    {59, button(MOUSE_BUTTON_LEFT), false},         {60, KEY_UP, true},     {62, KEY_UP, false},
    {63, KEY_KP_ADD, true}, {64, KEY_KP_ADD, false}, {65, KEY_Q, true},     {66, KEY_Q, false},
    {67, KEY_COMMA, true},  {68, KEY_COMMA, false}, {70, button(MOUSE_BUTTON_RIGHT), true},
    {71, button(MOUSE_BUTTON_RIGHT), false},
    // Delete the wall, show the hitboxes.
    {72, KEY_THREE, true},  {73, KEY_THREE, false}, {75, button(MOUSE_BUTTON_LEFT), true},
    {76, button(MOUSE_BUTTON_LEFT), false},         {78, KEY_H, true},      {79, KEY_H, false},
    // Ride glider 1 (placed at frame 80), pause on it and resume.
    {100, KEY_P, true},
    // The free view and back.
    {125, KEY_LEFT_SHIFT, true}, {125, KEY_TWO, true}, {126, KEY_TWO, false}, {127, KEY_W, true},
    {135, KEY_W, false},    {136, KEY_ONE, true},   {137, KEY_ONE, false},  {137, KEY_LEFT_SHIFT, false},
    {140, KEY_H, true},     {141, KEY_H, false},
};

void feed(void*, const Game& game) {
    for (const KeyStep& s : steps) {
        if (s.frame != game.frame_counter) continue;
        if (s.key < 0) {
            if (s.down) pressButton(-1 - s.key);
            else releaseButton(-1 - s.key);
        } else if (s.down) {
            pressKey(s.key);
        } else {
            releaseKey(s.key);
        }
    }
}

// The pause opened at frame 100: let go of P, resume with escape two passes later.
void feedPause(void*, uint64_t pass) {
    if (pass == 0) releaseKey(KEY_P);
    if (pass == 2) pressKey(KEY_ESCAPE);
}

void observe(void* ctx, const Game& game, const FrameState& frame) {
    Run& run = *static_cast<Run*>(ctx);
    run.stats.frames = game.frame_counter + 1;
    run.stats.gpa_allocations = static_cast<base::GeneralPurposeAllocator*>(game.walls.allocator.ctx)->allocations;
    run.arena = static_cast<base::FrameArena*>(frame.narrow_hitboxes.allocator.ctx);
    if (run.arena->page_requests > run.stats.arena_page_requests) run.stats.page_frames.push_back(game.frame_counter);
    run.stats.arena_page_requests = run.arena->page_requests;
    run.stats.arena_allocations = run.arena->allocations;
    run.stats.sticky_allocations = run.sticky.allocations;
    if (game.frame_counter == 101) releaseKey(KEY_ESCAPE);
}

struct Outcome {
    bool exited = false;
    int status = -1;
    std::string err;
    Stats stats;
};

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// One run of the script in a child process.
struct Child {
    pid_t pid = -1;
    std::string err_path;
    std::string stats_path;
};

// Starts the script in a child process on the given display with one failure point set.
Child startChild(Family family, uint64_t k, const std::string& display) {
    char err_path[] = "/tmp/vorlane-sweep-err-XXXXXX";
    char stats_path[] = "/tmp/vorlane-sweep-stats-XXXXXX";
    int err_fd = mkstemp(err_path);
    int stats_fd = mkstemp(stats_path);
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(err_fd, STDERR_FILENO);
        int null_fd = open("/dev/null", O_WRONLY);
        dup2(null_fd, STDOUT_FILENO);
        setenv("DISPLAY", display.c_str(), 1);
        SetTraceLogLevel(LOG_WARNING);
        // A software renderer's cost grows with the pixels; the sweep looks at allocations.
        // The centre ray and so every aim of the script stay the same at the same aspect.
        screen_size = {320, 180};
        screen_center = {160, 90};
        Run run;
        GameOptions options;
        options.max_frames = script_frames;
        if (family == Family::gpa) options.gpa_fail_at = k;
        if (family == Family::arena) options.arena_fail_page_at = k;
        if (family == Family::arena_alloc) options.arena_fail_alloc_at = k;
        if (family == Family::arena_starved) {
            // k is one more than the frame, so that 0 can stay "never".
            options.arena_fail_all_pages = k == 1;
            run.starve_from = k == 0 ? UINT64_MAX : k - 1;
        }
        if (family == Family::sticky) run.sticky.fail_at = k;
        options.hooks = FrameHooks{&run, prepare, feed, observe, PauseHook{&run, feedPause}};
        int status = runProcess(options);
        dprintf(stats_fd, "%llu %llu %llu %llu %llu", static_cast<unsigned long long>(run.stats.frames),
                static_cast<unsigned long long>(run.stats.gpa_allocations),
                static_cast<unsigned long long>(run.stats.arena_page_requests),
                static_cast<unsigned long long>(run.stats.sticky_allocations),
                static_cast<unsigned long long>(run.stats.arena_allocations));
        for (uint64_t f : run.stats.page_frames) dprintf(stats_fd, " %llu", static_cast<unsigned long long>(f));
        dprintf(stats_fd, "\n");
        _exit(status);
    }
    close(err_fd);
    close(stats_fd);
    return Child{pid, err_path, stats_path};
}

// What a child that has ended left behind.
Outcome finishChild(const Child& child, int wstatus) {
    Outcome out;
    out.exited = WIFEXITED(wstatus);
    out.status = out.exited ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    out.err = readFile(child.err_path);
    std::istringstream stats(readFile(child.stats_path));
    stats >> out.stats.frames >> out.stats.gpa_allocations >> out.stats.arena_page_requests >>
        out.stats.sticky_allocations >> out.stats.arena_allocations;
    for (uint64_t f; stats >> f;) out.stats.page_frames.push_back(f);
    unlink(child.err_path.c_str());
    unlink(child.stats_path.c_str());
    return out;
}

// The virtual displays of the workers, stopped when the test ends.
struct Displays {
    std::vector<VirtualDisplay> list;
    ~Displays() {
        for (VirtualDisplay& d : list) stopVirtualDisplay(d);
    }
};

// Runs the script once for each k, up to sweep_workers at a time; the outcomes in the order of ks.
std::vector<Outcome> runAll(Family family, const std::vector<uint64_t>& ks, const Displays& displays) {
    std::vector<Outcome> outcomes(ks.size());
    std::vector<Child> running(displays.list.size());
    std::vector<size_t> index_of(displays.list.size());
    size_t next = 0, busy = 0;
    while (next < ks.size() || busy > 0) {
        for (size_t w = 0; w < running.size() && next < ks.size(); ++w) {
            if (running[w].pid > 0) continue;
            running[w] = startChild(family, ks[next], displays.list[w].name);
            index_of[w] = next++;
            busy += 1;
        }
        int wstatus = 0;
        pid_t pid = waitpid(-1, &wstatus, 0);
        if (pid < 0) break;
        for (size_t w = 0; w < running.size(); ++w) {
            if (running[w].pid != pid) continue;
            outcomes[index_of[w]] = finishChild(running[w], wstatus);
            running[w].pid = -1;
            busy -= 1;
        }
    }
    return outcomes;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) result.push_back(line);
    return result;
}

bool has(const std::vector<std::string>& ls, const std::string& line) {
    for (const std::string& l : ls)
        if (l == line) return true;
    return false;
}

const char* const leak_ok = "[GAME] GPA memory leak check: base.LeakCheck.ok";
// The lines of the failures that cost only part of a frame.
const char* const swallowed[] = {
    "[WARNING] Frame arena failed to retain capacity!",
    "[ERROR] Couldn't add move into object_moves list!",
    "[ERROR] Couldn't fill the hitbox list!",
    "[ERROR] Failed to add hitbox into narrow hitbox ArrayList!",
    "Failed to add index into sticky list!",
    "Couldn't draw hitbox from wall as adding into ArrayList failed!",
    "Failed to write into string_builder!",
    "Failed to write sentinel into string_builder!",
};

enum class Ending { error_end, swallowed, untouched };

// How the run ended, or a message saying why that is no way the game may end.
std::string judge(const Outcome& out, Ending& ending) {
    std::vector<std::string> ls = lines(out.err);
    if (out.err.find("Sanitizer") != std::string::npos || out.err.find("runtime error") != std::string::npos)
        return "a sanitizer report";
    if (!out.exited) return "killed by signal " + std::to_string(out.status - 128);
    size_t leak_lines = 0, leak_at = 0;
    for (size_t i = 0; i < ls.size(); ++i)
        if (ls[i].rfind("[GAME] GPA memory leak check:", 0) == 0) {
            leak_lines += 1;
            leak_at = i;
        }
    if (leak_lines != 1) return "the leak-check line appears " + std::to_string(leak_lines) + " times";
    if (ls[leak_at] != leak_ok) return "leak check: " + ls[leak_at];
    size_t failure_lines = 0;
    for (const std::string& l : ls)
        for (const char* s : swallowed) failure_lines += l == s;
    if (out.status == 1) {
        if (has(ls, "Ending the game")) return "\"Ending the game\" on an error end";
        if (leak_at + 1 >= ls.size() || ls[leak_at + 1] != "error: OutOfMemory")
            return "no error line right after the leak check";
        for (size_t i = leak_at + 2; i < ls.size(); ++i)
            if (ls[i].rfind("  at ", 0) != 0) return "unexpected line after the error line: " + ls[i];
        if (leak_at + 2 == ls.size()) return "the error line has no call path";
        ending = Ending::error_end;
        return "";
    }
    if (out.status != 0) return "exit status " + std::to_string(out.status);
    if (!has(ls, "Starting the game") || !has(ls, "Ending the game")) return "a normal end without its lines";
    if (leak_at + 1 != ls.size()) return "lines after the leak check on a normal end";
    if (out.stats.frames != script_frames) return "the run ended after " + std::to_string(out.stats.frames) + " frames";
    ending = failure_lines > 0 ? Ending::swallowed : Ending::untouched;
    return "";
}

// The failure points of one family that the run reaches, as the values of k.
std::vector<uint64_t> failurePoints(const Stats& s, Family family) {
    uint64_t n = 0;
    switch (family) {
        case Family::gpa: n = s.gpa_allocations; break;
        case Family::arena: n = s.arena_page_requests; break;
        case Family::sticky: n = s.sticky_allocations; break;
        case Family::arena_alloc: n = s.arena_allocations; break;
        case Family::arena_starved: {
            std::vector<uint64_t> ks;
            for (uint64_t f : s.page_frames) ks.push_back(f + 1);
            return ks;
        }
    }
    std::vector<uint64_t> ks;
    for (uint64_t k = 1; k <= n; ++k) ks.push_back(k);
    return ks;
}

const char* familyName(Family family) {
    switch (family) {
        case Family::gpa: return "general-purpose allocation";
        case Family::arena: return "frame-arena page request";
        case Family::sticky: return "sticky-list allocation";
        case Family::arena_starved: return "frame arena starved from frame";
        case Family::arena_alloc: return "frame-arena allocation";
    }
    return "";
}

class AllocationSweep : public testing::TestWithParam<Family> {};

TEST_P(AllocationSweep, EveryFailurePointEndsTheRunCleanlyOrIsPrintedAndSwallowed) {
    const Family family = GetParam();
    Displays displays;
    for (size_t w = 0; w < sweep_workers; ++w) {
        std::optional<VirtualDisplay> d = startVirtualDisplay();
        ASSERT_TRUE(d.has_value()) << "Xvfb did not start";
        displays.list.push_back(*d);
    }
    Outcome baseline = runAll(family, {0}, displays)[0];
    Ending ending = Ending::untouched;
    std::string fault = judge(baseline, ending);
    ASSERT_EQ(fault, "") << "the run without failures: " << baseline.err;
    ASSERT_EQ(ending, Ending::untouched) << baseline.err;
    std::vector<uint64_t> ks = failurePoints(baseline.stats, family);
    const uint64_t points = ks.size();
    ASSERT_GT(points, 0u) << "the script reaches no " << familyName(family);
    // One past the last point, where nothing may fail (not for the starved arena: it has no end).
    if (family != Family::arena_starved) ks.push_back(points + 1);

    uint64_t error_ends = 0, swallowed_count = 0;
    std::vector<std::string> seen;  // the distinct failure lines, in the order first seen
    std::vector<Outcome> outcomes = runAll(family, ks, displays);
    for (size_t i = 0; i < ks.size(); ++i) {
        const uint64_t k = ks[i];
        const Outcome& out = outcomes[i];
        Ending e = Ending::untouched;
        std::string why = judge(out, e);
        const uint64_t label = family == Family::arena_starved ? k - 1 : k;
        EXPECT_EQ(why, "") << familyName(family) << " " << label << " (point " << k << " of " << points
                           << ") failing:\n" << out.err.substr(0, 6000);
        if (!why.empty()) continue;
        if (family != Family::arena_starved && k > points) {
            EXPECT_EQ(e, Ending::untouched) << "past the last failure point nothing should fail:\n" << out.err;
        } else {
            EXPECT_NE(e, Ending::untouched) << familyName(family) << " " << label
                                            << " failed without a word and the run went on:\n" << out.err;
        }
        error_ends += e == Ending::error_end;
        swallowed_count += e == Ending::swallowed;
        for (const std::string& l : lines(out.err)) {
            bool failure_line = l == "error: OutOfMemory";
            for (const char* w : swallowed) failure_line = failure_line || l == w;
            bool known = false;
            for (const std::string& x : seen) known = known || x == l;
            if (failure_line && !known) seen.push_back(l);
        }
    }
    // Only failing single allocations reaches the narrow phase's list and the hitbox display.
    if (family == Family::arena_alloc) {
        for (const char* l : {"[ERROR] Failed to add hitbox into narrow hitbox ArrayList!",
                              "Couldn't draw hitbox from wall as adding into ArrayList failed!"})
            EXPECT_NE(std::find(seen.begin(), seen.end(), l), seen.end()) << "never seen: " << l;
    }
    std::printf("sweep of the %s: %llu failure points reached, %llu end the run, %llu printed and swallowed\n",
                familyName(family), static_cast<unsigned long long>(points),
                static_cast<unsigned long long>(error_ends), static_cast<unsigned long long>(swallowed_count));
    for (const std::string& l : seen) std::printf("  seen: %s\n", l.c_str());
}

INSTANTIATE_TEST_SUITE_P(Families, AllocationSweep,
                         testing::Values(Family::gpa, Family::arena, Family::sticky, Family::arena_starved,
                                         Family::arena_alloc),
                         [](const testing::TestParamInfo<Family>& info) {
                             switch (info.param) {
                                 case Family::gpa: return std::string("GeneralPurpose");
                                 case Family::arena: return std::string("FrameArenaPages");
                                 case Family::sticky: return std::string("StickyList");
                                 case Family::arena_starved: return std::string("FrameArenaStarved");
                                 case Family::arena_alloc: return std::string("FrameArenaAllocations");
                             }
                             return std::string();
                         });

}  // namespace
