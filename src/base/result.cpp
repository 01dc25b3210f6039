#include "base/result.h"

#include <cstdio>

namespace base {

const char* errorName(ErrorCode code) {
    switch (code) {
        case ErrorCode::OutOfMemory: return "OutOfMemory";
    }
    return "OutOfMemory";
}

std::string formatCallPath(const CallPath& path) {
    std::string out;
    char line[512];
    for (int i = 0; i < path.count; ++i) {
        const std::source_location& f = path.frames[i];
        std::snprintf(line, sizeof line, "  at %s (%s:%u)\n", f.function_name(), f.file_name(),
                      static_cast<unsigned>(f.line()));
        out += line;
    }
    if (path.truncated) out += "  ...\n";
    return out;
}

}  // namespace base
