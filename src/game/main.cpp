// Process start-up: runs the game and turns its result into the exit status.

#include <string>

#include "base/message.h"
#include "game/program.h"

int main() {
    base::Status result = runGame(GameOptions{});
    if (result) return 0;
    std::string text = "error: ";
    text += base::errorName(result.error().code);
    text += "\n";
    text += base::formatCallPath(result.error().path);
    base::printLine(text);
    return 1;
}
