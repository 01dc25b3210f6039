#pragma once
// Xvfb servers that a test starts for itself, beside the one it runs on
// (tests/with_xvfb.sh): one per worker that runs the game at the same time, or
// one without the GLX extension. Kept apart from the Xlib helpers, whose header
// clashes with raylib's.

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

struct VirtualDisplay {
    pid_t pid = -1;
    std::string name;  // ":N", for DISPLAY
};

// Starts Xvfb at 1920 x 1080 x 24 with the extra arguments on a free display number;
// nullopt when it did not come up.
std::optional<VirtualDisplay> startVirtualDisplay(const std::vector<std::string>& extra_args = {});
// Stops the server and waits for it.
void stopVirtualDisplay(VirtualDisplay& display);
