/*
 * The unlocked write is allowed because the lock is already held.
 */
#include "base/message.h"

#include <cstdio>

namespace base {

void printLine(std::string_view text) {
    flockfile(stderr);
    (void)fwrite_unlocked(text.data(), 1, text.size(), stderr);
    funlockfile(stderr);
}

}  // namespace base
