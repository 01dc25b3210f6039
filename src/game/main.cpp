// Process start-up.

#include "game/program.h"

int main() {
    guardStandardStreams();
    return runProcess(GameOptions{});
}
