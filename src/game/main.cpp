// Process start-up.

#include "game/program.h"

int main() { return runProcess(GameOptions{}); }
