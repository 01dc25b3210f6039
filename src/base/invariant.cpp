/*
 * Reports the message and its source position, then aborts, so destructors and exit handlers do
 * not run.
 */
#include "base/invariant.h"

#include <cstdio>
#include <cstdlib>

namespace base {

void invariantFailed(const char* message, std::source_location where) {
    std::fprintf(stderr, "invariant broken: %s (%s:%u in %s)\n", message, where.file_name(),
                 static_cast<unsigned>(where.line()), where.function_name());
    std::abort();
}

}  // namespace base
