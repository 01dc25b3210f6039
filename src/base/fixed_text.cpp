/*
 * Appends to caller-owned storage without allocating; size stays within the storage, and
 * truncated, once set, is not cleared here.
 */
#include "base/fixed_text.h"

#include <cstring>

namespace base {

void appendText(FixedText& out, std::string_view text) {
    size_t room = out.storage.size() - out.size;
    size_t n = text.size() < room ? text.size() : room;
    if (n > 0) std::memcpy(out.storage.data() + out.size, text.data(), n);
    out.size += n;
    if (n < text.size()) out.truncated = true;
}

void appendUnsigned(FixedText& out, uint64_t v) {
    // The largest 64-bit value has 20 digits. They are filled in from the end: 407 lands in the
    // last three places, and zero still gives one digit.
    char digits[20];
    size_t n = 0;
    do {
        digits[sizeof digits - 1 - n] = static_cast<char>('0' + v % 10);
        v /= 10;
        n += 1;
    } while (v != 0);
    if (n > out.storage.size() - out.size) {
        out.truncated = true;
        return;
    }
    appendText(out, std::string_view(digits + sizeof digits - n, n));
}

std::string_view textOf(const FixedText& out) { return std::string_view(out.storage.data(), out.size); }

}  // namespace base
