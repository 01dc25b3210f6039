// The real game binary started as users start it in odd ways: a FIFO, socket,
// broken link or unreadable file in an asset's place, standard streams closed or a
// pipe whose reader goes away, a working directory whose path is longer than
// raylib's buffers. Each run opens the window, ends on the close request with exit
// status 0 and, where standard error is open, says why each odd file was not
// loaded and prints the leak check last.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "display/support/game_process.h"
#include "display/support/model_fixtures.h"

namespace {

namespace fs = std::filesystem;

// What replaces a file of the working directory.
enum class Odd : uint8_t { fifo, socket, dangling_link, link_loop, unreadable };

struct OddFile {
    const char* path;  // relative to the working directory
    Odd odd;
};

void makeOdd(const fs::path& dir, const OddFile& f) {
    const fs::path path = dir / f.path;
    if (f.odd != Odd::unreadable) fs::remove(path);
    switch (f.odd) {
        case Odd::fifo: ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); break;
        case Odd::socket: ASSERT_TRUE(makeSocketFile(path.string())); break;
        case Odd::dangling_link: fs::create_symlink("gone", path); break;
        case Odd::link_loop: fs::create_symlink(path.filename(), path); break;
        case Odd::unreadable: fs::permissions(path, fs::perms::none); break;
    }
}

struct OddStart {
    const char* name;
    std::vector<OddFile> files;
    GameLaunch launch;
    std::vector<std::string> lines;  // on standard error, each once, where it is open
};

void PrintTo(const OddStart& c, std::ostream* os) { *os << c.name; }

GameLaunch withStreams(GameLaunch::Stream out, GameLaunch::Stream err) {
    GameLaunch launch;
    launch.out = out;
    launch.err = err;
    return launch;
}

GameLaunch unprivileged() {
    GameLaunch launch;
    launch.unprivileged = true;
    return launch;
}

const std::string file_warning = "[WARNING] File ";
std::string fileLine(const char* path, const char* reason) {
    return file_warning + path + " not loaded (" + reason + "), raylib's default stands in!\n";
}

using S = GameLaunch::Stream;

std::vector<OddStart> oddStarts() {
    return {
        // raylib's own reader blocks in open() on a FIFO without a writer.
        {"FifoForTheSkybox", {{"assets/skybox.png", Odd::fifo}}, {}, {fileLine("assets/skybox.png", "a FIFO")}},
        {"FifoForTheBrickTexture",
         {{"assets/brick-texture_512.png", Odd::fifo}},
         {},
         {fileLine("assets/brick-texture_512.png", "a FIFO")}},
        {"FifoForTheLightingShader",
         {{"shaders/glsl330/lighting.fs", Odd::fifo}},
         {},
         {fileLine("shaders/glsl330/lighting.fs", "a FIFO")}},
        {"SocketAndBrokenLinks",
         {{"assets/turret_diffuse.png", Odd::socket},
          {"shaders/glsl330/skybox.vs", Odd::dangling_link},
          {"shaders/glsl330/skybox.fs", Odd::link_loop},
          {"assets/turret.obj", Odd::socket}},
         {},
         {fileLine("assets/turret_diffuse.png", "a socket"),
          fileLine("shaders/glsl330/skybox.vs", "a dangling symbolic link"),
          fileLine("shaders/glsl330/skybox.fs", "a loop of symbolic links")}},
        // As a user who may not read them (the test itself may run as root, who may).
        {"UnreadableFiles",
         {{"assets/turret.obj", Odd::unreadable}, {"shaders/glsl330/lighting.vs", Odd::unreadable}},
         unprivileged(),
         {fileLine("shaders/glsl330/lighting.vs", "permission denied")}},
        // The X connection would otherwise take the closed descriptor, and the log go into it.
        {"StandardOutputClosed", {}, withStreams(S::closed, S::file), {}},
        {"StandardErrorClosed", {}, withStreams(S::file, S::closed), {}},
        // As "vorlane | head -n 2": the log's writes fail once the reader has gone.
        {"StandardOutputToAReaderThatStops", {}, withStreams(S::pipe, S::file), {}},
    };
}

// The two warnings of the two loads of the turret file, when it is in the list.
std::vector<std::string> expectedLines(const OddStart& c) {
    std::vector<std::string> lines = c.lines;
    for (const OddFile& f : c.files) {
        if (std::string(f.path) != "assets/turret.obj") continue;
        const char* reason = f.odd == Odd::socket ? "a socket" : "permission denied";
        lines.push_back(modelWarning(reason));
    }
    return lines;
}

struct ClosedRun {
    bool window_seen = false;
    std::optional<int> exit_status;
    std::string err;
    std::string out;  // raylib's log, when it went to a file
};

// Starts the game in dir, lets it run a moment, sends the close request and waits for the end.
ClosedRun runUntilClosed(const std::string& dir, GameLaunch launch, bool stderr_open) {
    GameProcess game = startGameWith(dir, launch);
    if (launch.out == S::pipe) readLinesThenClose(game, 2);
    ClosedRun run;
    auto window = waitForGameWindow(30.0);
    run.window_seen = window.has_value();
    if (run.window_seen) {
        if (stderr_open) run.window_seen = waitForStderr(game, "Starting the game\n", 20.0);
        else sleepSeconds(1.5);
        sleepSeconds(0.5);
        sendCloseRequest(window->id);
    }
    run.exit_status = waitForExit(game, 30.0);
    run.err = readStderr(game);
    run.out = readStdout(game);
    fs::remove(game.stderr_path);
    fs::remove(game.stdout_path);
    return run;
}

class OddStartTest : public testing::TestWithParam<OddStart> {};

TEST_P(OddStartTest, OpensTheWindowSaysWhyAndEndsCleanly) {
    const OddStart& c = GetParam();
    const std::string dir = makeModelFixture(std::string("odd-") + c.name, turretText());
    for (const OddFile& f : c.files) makeOdd(dir, f);
    const bool stderr_open = c.launch.err != S::closed;
    ClosedRun run = runUntilClosed(dir, c.launch, stderr_open);
    fs::remove_all(dir);
    ASSERT_TRUE(run.window_seen) << run.err;
    EXPECT_EQ(run.exit_status, std::optional<int>(0)) << run.err;
    if (!stderr_open) return;
    std::vector<std::string> lines = expectedLines(c);
    // Each file read says why once; the turret file is loaded twice, and says it each time.
    size_t warnings = 0;
    for (const std::string& line : lines) {
        size_t times = line.starts_with("[WARNING] Model") ? 2 : 1;
        EXPECT_EQ(occurrences(run.err, line), times) << line << run.err;
        warnings += times;
    }
    EXPECT_EQ(occurrences(run.err, "[WARNING] "), warnings) << run.err;
    EXPECT_EQ(occurrences(run.err, "Ending the game\n"), 1u) << run.err;
    EXPECT_EQ(lastLine(run.err), "[GAME] GPA memory leak check: base.LeakCheck.ok") << run.err;
}

INSTANTIATE_TEST_SUITE_P(GameBinary, OddStartTest, testing::ValuesIn(oddStarts()),
                         [](const testing::TestParamInfo<OddStart>& info) { return std::string(info.param.name); });

// raylib's loader copies the working directory's path into a 4,096-byte buffer,
// from a call that fails for a path of 4,095 bytes or more; it then crashed.
TEST(GameBinary, LoadsTheModelInAWorkingDirectoryWhosePathIsTooLongForRaylib) {
    const fs::path root = fs::temp_directory_path() / ("vorlane-long-" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::create_directories(root);
    // Directory by directory, since the whole path is too long for one call.
    int fd = open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    size_t length = root.string().size();
    const std::string part(200, 'd');
    while (length < 4200) {
        ASSERT_EQ(mkdirat(fd, part.c_str(), 0755), 0);
        int next = openat(fd, part.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        close(fd);
        ASSERT_GE(next, 0);
        fd = next;
        length += 1 + part.size();
    }
    const fs::path source(VORLANE_SOURCE_DIR);
    ASSERT_EQ(symlinkat((source / "assets").c_str(), fd, "assets"), 0);
    ASSERT_EQ(symlinkat((source / "shaders").c_str(), fd, "shaders"), 0);
    GameLaunch launch;
    launch.working_dir_fd = fd;
    ClosedRun run = runUntilClosed("", launch, true);
    close(fd);
    // GNU rm walks a tree deeper than any one path can name.
    EXPECT_EQ(std::system(("rm -rf '" + root.string() + "'").c_str()), 0);
    ASSERT_TRUE(run.window_seen) << run.err;
    EXPECT_EQ(run.exit_status, std::optional<int>(0)) << run.err;
    EXPECT_EQ(occurrences(run.err, "[WARNING] "), 0u) << run.err;
    // raylib's log warns of no model it could not read, load or find its way back from.
    EXPECT_EQ(occurrences(run.out, "WARNING: MODEL"), 0u) << run.out;
    EXPECT_EQ(occurrences(run.out, "WARNING: MESH"), 0u) << run.out;
    EXPECT_EQ(lastLine(run.err), "[GAME] GPA memory leak check: base.LeakCheck.ok") << run.err;
}

}  // namespace
