// libFuzzer entry: each input is one random level and motion, drawn from its
// bytes, through the player's physics. A fault prints its report and stops.

#include <cstdint>
#include <cstdio>

#include "level/physics_fuzz_cases.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    physics_fuzz::Draw draw = physics_fuzz::Draw::fromBytes(data, size);
    if (physics_fuzz::Fault fault = physics_fuzz::runCase(draw)) {
        std::fprintf(stderr, "physics fault: %s\n", fault->c_str());
        __builtin_trap();
    }
    return 0;
}
