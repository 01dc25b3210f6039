/*
 * Plays a list of steps against a freshly started game and gathers how it ended. The steps and the
 * close request happen only if the window appeared and the start message was printed.
 */
#include "display/support/scripted_game.h"

#include "display/support/game_process.h"

ScriptedRun runScriptedGame(const std::string& working_dir, const std::vector<ScriptStep>& steps) {
    ScriptedRun run;
    GameProcess game = startGame(working_dir);
    auto window = waitForGameWindow(20.0);
    run.window_seen = window.has_value() && waitForStderr(game, "Starting the game\n", 20.0);
    if (run.window_seen) {
        for (const ScriptStep& step : steps) {
            switch (step.kind) {
                case ScriptStep::Kind::wait: sleepSeconds(step.seconds); break;
                case ScriptStep::Kind::xdotool: xdotool(step.text); break;
                case ScriptStep::Kind::screenshot: screenshot(step.text); break;
            }
        }
        sendCloseRequest(window->id);
    }
    // Without a close request this normally runs into the timeout, which kills the game. The
    // output is read afterwards, when the game has stopped writing.
    run.exit_status = waitForExit(game, 20.0);
    run.stderr_text = readStderr(game);
    run.stdout_text = readStdout(game);
    return run;
}
