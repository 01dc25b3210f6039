#pragma once
// A run of the real game binary driven by a fixed script of user steps, with an
// interface free of Xlib so that tests which also use raylib can drive it.

#include <optional>
#include <string>
#include <vector>

struct ScriptStep {
    enum class Kind { wait, xdotool, screenshot } kind;
    std::string text;      // xdotool arguments, or the screenshot's path
    double seconds = 0.0;  // for wait
};

struct ScriptedRun {
    bool window_seen = false;        // the window opened and "Starting the game" was printed
    std::optional<int> exit_status;  // after the close request; absent when it did not end
    std::string stderr_text;         // the game's whole standard error
    std::string stdout_text;         // raylib's log
};

// Starts the game in working_dir, runs the steps once it has started, then sends the
// window's close request and waits for the exit.
ScriptedRun runScriptedGame(const std::string& working_dir, const std::vector<ScriptStep>& steps);
