/*
 * Formats an error and its call path using only stack storage and the caller's buffer, so it works
 * with memory exhausted. A full report needs up to 64 + 32 * 1024 = 32832 bytes; a smaller buffer
 * cuts it and sets its truncated flag.
 */
#include "base/result.h"

namespace base {

const char* errorName(ErrorCode code) {
    switch (code) {
        case ErrorCode::OutOfMemory: return "OutOfMemory";
    }
    return "OutOfMemory";
}

// One path line, cut to its capacity with "..." so that it still ends the line.
static void appendPathLine(FixedText& out, const std::source_location& f) {
    // Each line is built apart, so one very long function name cannot use up the room of later
    // frames.
    char storage[call_path_line_capacity];
    FixedText line{storage};
    appendText(line, "  at ");
    appendText(line, f.function_name());
    appendText(line, " (");
    appendText(line, f.file_name());
    appendText(line, ":");
    appendUnsigned(line, f.line());
    appendText(line, ")\n");
    if (line.truncated) {
        line.size = sizeof storage - 4;
        appendText(line, "...\n");
    }
    appendText(out, textOf(line));
}

void appendCallPath(FixedText& out, const CallPath& path) {
    for (int i = 0; i < path.count; ++i) appendPathLine(out, path.frames[i]);
    if (path.truncated) appendText(out, "  ...\n");
}

void appendErrorReport(FixedText& out, const Error& error) {
    appendText(out, "error: ");
    appendText(out, errorName(error.code));
    appendText(out, "\n");
    appendCallPath(out, error.path);
}

}  // namespace base
