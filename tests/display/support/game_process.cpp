#include "display/support/game_process.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

void sleepSeconds(double s) { std::this_thread::sleep_for(std::chrono::duration<double>(s)); }

GameProcess startGame(const std::string& working_dir) { return startGameWith(working_dir, GameLaunch{}); }

GameProcess startGameOn(const std::string& working_dir, const std::string& display) {
    GameLaunch launch;
    launch.display = display;
    launch.no_display = display.empty();
    return startGameWith(working_dir, launch);
}

// The user nobody, for a launch that must not pass permission checks as root does.
static bool dropToNobody() {
    const gid_t nobody_group = 65534;
    const uid_t nobody = 65534;
    return setgroups(0, nullptr) == 0 && setgid(nobody_group) == 0 && setuid(nobody) == 0;
}

GameProcess startGameWith(const std::string& working_dir, const GameLaunch& launch) {
    GameProcess game;
    char tmpl_err[] = "/tmp/vorlane-stderr-XXXXXX";
    char tmpl_out[] = "/tmp/vorlane-stdout-XXXXXX";
    int err_fd = mkstemp(tmpl_err);
    int out_fd = mkstemp(tmpl_out);
    game.stderr_path = tmpl_err;
    game.stdout_path = tmpl_out;
    int pipe_fds[2] = {-1, -1};
    if (launch.out == GameLaunch::Stream::pipe && pipe(pipe_fds) != 0) pipe_fds[0] = pipe_fds[1] = -1;
    const char* display = launch.no_display        ? nullptr
                          : launch.display.empty() ? std::getenv("DISPLAY")
                                                   : launch.display.c_str();
    pid_t pid = fork();
    if (pid == 0) {
        int null_fd = open("/dev/null", O_RDONLY);
        dup2(null_fd, STDIN_FILENO);
        dup2(launch.out == GameLaunch::Stream::pipe ? pipe_fds[1] : out_fd, STDOUT_FILENO);
        dup2(err_fd, STDERR_FILENO);
        if (launch.out == GameLaunch::Stream::closed) close(STDOUT_FILENO);
        if (launch.err == GameLaunch::Stream::closed) close(STDERR_FILENO);
        for (int fd : {null_fd, err_fd, out_fd, pipe_fds[0], pipe_fds[1]})
            if (fd > STDERR_FILENO) close(fd);
        bool entered = launch.working_dir_fd >= 0 ? fchdir(launch.working_dir_fd) == 0 : chdir(working_dir.c_str()) == 0;
        if (!entered) _exit(126);
        if (display == nullptr || *display == '\0') unsetenv("DISPLAY");
        else setenv("DISPLAY", display, 1);
        if (launch.unprivileged && geteuid() == 0 && !dropToNobody()) _exit(125);
        execl(VORLANE_BINARY, VORLANE_BINARY, static_cast<char*>(nullptr));
        _exit(127);
    }
    close(err_fd);
    close(out_fd);
    if (pipe_fds[1] >= 0) close(pipe_fds[1]);
    game.stdout_pipe = pipe_fds[0];
    game.pid = pid;
    return game;
}

void readLinesThenClose(GameProcess& game, int n) {
    if (game.stdout_pipe < 0) return;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int lines = 0;
    while (lines < n && std::chrono::steady_clock::now() < deadline) {
        pollfd p{game.stdout_pipe, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        char c = 0;
        if (read(game.stdout_pipe, &c, 1) != 1) break;
        lines += c == '\n';
    }
    close(game.stdout_pipe);
    game.stdout_pipe = -1;
}

// Depth-first search that tests the window itself before its children. It has to go below the top
// level because a window manager may put the game's window inside a frame of its own.
static std::optional<Window> findByTitle(Display* d, Window w, const char* title) {
    char* name = nullptr;
    if (XFetchName(d, w, &name) && name != nullptr) {
        bool match = std::strcmp(name, title) == 0;
        XFree(name);
        if (match) return w;
    }
    Window root, parent;
    Window* children = nullptr;
    unsigned n = 0;
    if (!XQueryTree(d, w, &root, &parent, &children, &n)) return std::nullopt;
    std::optional<Window> found;
    for (unsigned i = 0; i < n && !found; ++i) found = findByTitle(d, children[i], title);
    // The list of children is ours to free, whether or not the title was found.
    if (children) XFree(children);
    return found;
}

std::optional<WindowInfo> waitForGameWindow(double timeout_s) {
    // Connects to the display of the test process, so a game started on another display by
    // startGameOn is not found here.
    Display* d = XOpenDisplay(nullptr);
    if (d == nullptr) return std::nullopt;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_s);
    std::optional<WindowInfo> info;
    while (!info && std::chrono::steady_clock::now() < deadline) {
        if (auto w = findByTitle(d, DefaultRootWindow(d), "Vorlane game")) {
            XWindowAttributes attrs;
            // The title can be set before the window is on screen; IsViewable also requires its
            // ancestors to be mapped. Until then the loop keeps polling.
            if (XGetWindowAttributes(d, *w, &attrs) && attrs.map_state == IsViewable) {
                int x = 0, y = 0;
                Window child;
                // The attributes give a position relative to the parent, which may be a frame, so
                // the window's origin is translated to root coordinates instead.
                XTranslateCoordinates(d, *w, DefaultRootWindow(d), 0, 0, &x, &y, &child);
                info = WindowInfo{*w, x, y, static_cast<unsigned>(attrs.width),
                                  static_cast<unsigned>(attrs.height), "Vorlane game"};
                break;
            }
        }
        sleepSeconds(0.05);
    }
    XCloseDisplay(d);
    return info;
}

// A window that is gone (the game ended or crashed) is the test's to find, not a reason for Xlib to end the test.
static int ignoreXError(Display*, XErrorEvent*) { return 0; }

void sendCloseRequest(Window window) {
    Display* d = XOpenDisplay(nullptr);
    if (d == nullptr) return;
    XSetErrorHandler(ignoreXError);
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = window;
    ev.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    ev.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, window, False, NoEventMask, &ev);
    XSync(d, False);
    XCloseDisplay(d);
}

std::optional<int> waitForExit(GameProcess& game, double timeout_s, bool kill_on_timeout) {
    // A child can be reaped just once, so a status already collected is answered from the record.
    if (game.exit_status) return game.exit_status;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_s);
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        pid_t r = waitpid(game.pid, &status, WNOHANG);
        if (r == game.pid) {
            // A death by signal is folded into the same number as a shell does it: SIGKILL, signal
            // 9, gives 128 + 9 = 137.
            game.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return game.exit_status;
        }
        sleepSeconds(0.05);
    }
    // The game is left running here, and a later call can go on waiting for it.
    if (!kill_on_timeout) return std::nullopt;
    kill(game.pid, SIGKILL);
    int status = 0;
    // Reaps the killed child so that it does not stay a zombie. The result is still nullopt, which
    // tells a timeout from an exit.
    waitpid(game.pid, &status, 0);
    return std::nullopt;
}

// The whole of a file.
static std::string readWhole(const std::string& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string readStderr(const GameProcess& game) { return readWhole(game.stderr_path); }

std::string readStdout(const GameProcess& game) { return readWhole(game.stdout_path); }

bool waitForStderr(const GameProcess& game, const std::string& text, double timeout_s) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_s);
    while (std::chrono::steady_clock::now() < deadline) {
        // The whole file is read afresh on each round, so text printed before the call counts too.
        if (readStderr(game).find(text) != std::string::npos) return true;
        sleepSeconds(0.05);
    }
    return false;
}

bool xdotool(const std::string& args) {
    std::string cmd = "xdotool " + args + " >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

bool screenshot(const std::string& path) {
    std::string cmd = "import -window root \"" + path + "\" >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

std::string lastLine(const std::string& text) {
    // For "a\nbc\n\n" end is 3, the 'c'; the newline before it is at 1, so start is 2 and the
    // length 3 - 2 + 1 = 2, giving "bc". A text that is empty or all newlines gives "".
    size_t end = text.find_last_not_of('\n');
    if (end == std::string::npos) return "";
    size_t start = text.rfind('\n', end);
    return text.substr(start == std::string::npos ? 0 : start + 1, end - (start == std::string::npos ? 0 : start + 1) + 1);
}

namespace {
Display* thief_display = nullptr;  // kept open while the thief window lives
}

unsigned long stealFocus() {
    thief_display = XOpenDisplay(nullptr);
    if (thief_display == nullptr) return 0;
    Window root = DefaultRootWindow(thief_display);
    Window w = XCreateSimpleWindow(thief_display, root, 1900, 1060, 10, 10, 0, 0, 0);
    XMapRaised(thief_display, w);
    XSync(thief_display, False);
    // X refuses the focus to a window that is not viewable, and a window manager may map it some
    // time after the request.
    sleepSeconds(0.2);
    XSetInputFocus(thief_display, w, RevertToParent, CurrentTime);
    XSync(thief_display, False);
    return w;
}

void returnFocus(unsigned long thief, Window window) {
    if (thief_display == nullptr) return;
    // The focus moves before the thief is destroyed; the other way round it would first revert to
    // the thief's parent.
    XSetInputFocus(thief_display, window, RevertToParent, CurrentTime);
    XDestroyWindow(thief_display, thief);
    XSync(thief_display, False);
    XCloseDisplay(thief_display);
    thief_display = nullptr;
}
