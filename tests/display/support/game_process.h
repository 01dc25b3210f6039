#pragma once
// Drives the real game binary as a user would: starts it, finds its window,
// sends input through xdotool and the window manager's close message, and
// reads its standard error and exit status.

#include <sys/types.h>

#include <optional>
#include <string>

#include <X11/Xlib.h>

struct GameProcess {
    pid_t pid = -1;           // the game's process
    std::string stderr_path;  // where its standard error goes
    std::string stdout_path;  // where raylib's log goes
    int stdout_pipe = -1;     // the reading end, when its standard output is a pipe
    std::optional<int> exit_status;
};

// How the game is started: what its standard output and error are (its input is /dev/null), which user
// it runs as, and how it enters its working directory.
struct GameLaunch {
    enum class Stream : uint8_t { file, closed, pipe };  // pipe: standard output only
    Stream out = Stream::file;  // file: stdout_path
    Stream err = Stream::file;  // file: stderr_path
    std::string display;        // ":N"; empty for the test's own
    bool no_display = false;    // started without DISPLAY
    bool unprivileged = false;  // as the user nobody when the test runs as root
    int working_dir_fd = -1;    // entered with fchdir in place of the path, which may be too long for chdir
};

struct WindowInfo {
    Window id;
    int x, y;                 // position on the root window, pixels
    unsigned width, height;   // pixels
    std::string title;
};

// Starts the game binary in the given working directory on the display of the test.
GameProcess startGame(const std::string& working_dir);
// The same on the named display (":N"); an empty name starts it with no DISPLAY at all.
GameProcess startGameOn(const std::string& working_dir, const std::string& display);
// The same with the streams, user and working directory of the launch.
GameProcess startGameWith(const std::string& working_dir, const GameLaunch& launch);
// Reads lines from the game's standard output pipe until n have come (or 20 s
// passed), then closes the pipe, as a reader such as "head -n 2" does.
void readLinesThenClose(GameProcess& game, int n);
// Waits for the window titled "Vorlane game"; nullopt after the timeout.
std::optional<WindowInfo> waitForGameWindow(double timeout_s);
// Sends WM_DELETE_WINDOW, as the window's close button does.
void sendCloseRequest(Window window);
// Waits for the game to exit; its exit status, or nullopt after the timeout (then it is
// killed unless kill_on_timeout is false).
std::optional<int> waitForExit(GameProcess& game, double timeout_s, bool kill_on_timeout = true);
// The game's standard error so far.
std::string readStderr(const GameProcess& game);
// raylib's log on the game's standard output so far.
std::string readStdout(const GameProcess& game);
// Runs xdotool with the given arguments; true when it succeeded.
bool xdotool(const std::string& args);
// Saves a screenshot of the whole virtual screen as PNG.
bool screenshot(const std::string& path);
// Sleeps the given seconds.
void sleepSeconds(double s);
// Waits until stderr contains text; false after the timeout.
bool waitForStderr(const GameProcess& game, const std::string& text, double timeout_s);
// The last non-empty line of a text.
std::string lastLine(const std::string& text);
// Maps a small window of our own and gives it the input focus, so the game loses it.
// Returns a handle to pass to releaseFocusThief.
unsigned long stealFocus();
// Destroys the focus thief and gives the focus back to the window.
void returnFocus(unsigned long thief, Window window);
