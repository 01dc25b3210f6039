#include "game/float_format.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "base/invariant.h"

size_t formatFixed5(float value, char* out) {
    size_t n = 0;
    if (std::signbit(value)) out[n++] = '-';
    if (std::isnan(value)) {
        std::memcpy(out + n, "nan", 3);
        return n + 3;
    }
    if (std::isinf(value)) {
        std::memcpy(out + n, "inf", 3);
        return n + 3;
    }

    // Shortest digits that read back as the same f32, as d.ddd e+x.
    char sci[32];
    auto [end, ec] = std::to_chars(sci, sci + sizeof sci, std::fabs(value), std::chars_format::scientific);
    base::invariant(ec == std::errc{}, "formatFixed5: to_chars failed");
    char digits[16];
    int digit_count = 0;
    const char* p = sci;
    for (; p < end && *p != 'e'; ++p) {
        if (*p != '.') digits[digit_count++] = *p;
    }
    int exponent = 0;
    std::from_chars(p + 1 + (p[1] == '+' ? 1 : 0), end, exponent);

    // digits[i] stands for the power exponent - i. Lay out the integer part
    // and the five decimals, then round on the first dropped digit.
    auto digitAt = [&](int i) -> int { return (i >= 0 && i < digit_count) ? digits[i] - '0' : 0; };
    int int_count = exponent >= 0 ? exponent + 1 : 1;
    int total = int_count + 5;
    char fixed[fixed5_max_len + 1];
    for (int k = 0; k < total; ++k) {
        int power = int_count - 1 - k;
        fixed[k + 1] = static_cast<char>('0' + digitAt(exponent - power));
    }
    fixed[0] = '0';  // room for a carry out of the top digit
    if (digitAt(exponent + 6) >= 5) {
        int k = total;
        while (fixed[k] == '9') fixed[k--] = '0';
        fixed[k] = static_cast<char>(fixed[k] + 1);
    }
    int first = fixed[0] == '0' ? 1 : 0;
    int whole = int_count + 1 - first;
    std::memcpy(out + n, fixed + first, static_cast<size_t>(whole));
    n += static_cast<size_t>(whole);
    out[n++] = '.';
    std::memcpy(out + n, fixed + int_count + 1, 5);
    return n + 5;
}
