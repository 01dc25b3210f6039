#pragma once
// One message line to standard error: one write under the stream's lock, failures ignored.

#include <string_view>

namespace base {

// Writes text (a whole line, newline included) to standard error.
void printLine(std::string_view text);

}  // namespace base
