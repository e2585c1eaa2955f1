#include "foundation/number.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "foundation/failure.h"
#include "foundation/gcc_quirks.h"

namespace vorn {

namespace {

constexpr int kShownDigits = 7;

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}
// Blanks, tabs and line feeds: skipped before and after a number.
bool is_gap(char c) {
    return c == ' ' || c == '\t' || c == '\n';
}
// Inside a decimal number a carriage return is skipped as well.
bool is_inner_gap(char c) {
    return is_gap(c) || c == '\r';
}

std::size_t skip_gaps(std::string_view text, std::size_t pos) {
    while (pos < text.size() && is_gap(text[pos])) ++pos;
    return pos;
}

[[noreturn]] void overflow() {
    throw RunFailure(code::overflow, where::unknown);
}

// The digits of a &H or &O number, read directly after the prefix. Any length is taken; the
// value is the nearest Number, and a value beyond the Number range is an overflow.
Number scan_based(std::string_view text, std::size_t& pos, int bits_per_digit) {
    const unsigned base = 1u << bits_per_digit;
    unsigned __int128 value = 0;
    for (; pos < text.size(); ++pos) {
        const char c = text[pos];
        unsigned digit;
        if (is_digit(c)) {
            digit = static_cast<unsigned>(c - '0');
        } else if (c >= 'A' && c <= 'F') {
            digit = static_cast<unsigned>(c - 'A' + 10);
        } else if (c >= 'a' && c <= 'f') {
            digit = static_cast<unsigned>(c - 'a' + 10);
        } else {
            break;
        }
        if (digit >= base) break;
        // Another digit would pass 2 to the power 128, far beyond the Number range.
        if ((value >> (128 - bits_per_digit)) != 0) overflow();
        value = (value << bits_per_digit) | digit;
    }
    // From halfway above the largest Number on, the value would round to infinity.
    constexpr unsigned __int128 kFirstTooLarge = (static_cast<unsigned __int128>(0xFFFFFF) << 104) +
                                                 (static_cast<unsigned __int128>(1) << 103);
    if (value >= kFirstTooLarge) overflow();
    return static_cast<float>(value);
}

// A decimal number: sign, digits with one point, E or D exponent; blanks, tabs, line feeds
// and carriage returns inside it are skipped. `pos` ends after the last character that
// belongs to the number.
Number scan_decimal(std::string_view text, std::size_t& pos) {
    std::size_t at = pos;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        negative = text[at] == '-';
        pos = ++at;
    }

    std::string digits;  // significant digits of the mantissa, leading zeros dropped
    long scale = 0;      // the power of ten the digits are to be multiplied by
    bool any_digit = false;
    bool point = false;
    constexpr long kExponentCap = 1000000;  // far beyond any Number; keeps the sums small

    const auto skip_inner = [&] {
        while (at < text.size() && is_inner_gap(text[at])) ++at;
    };
    for (;;) {
        skip_inner();
        if (at >= text.size()) break;
        const char c = text[at];
        if (is_digit(c)) {
            any_digit = true;
            if (c != '0' || !digits.empty()) {
                if (digits.size() < 2 * kExponentCap) {
                    digits.push_back(c);
                    if (point) --scale;
                } else if (!point) {
                    ++scale;
                }
            } else if (point) {
                --scale;
            }
        } else if (c == '.' && !point) {
            point = true;
        } else {
            break;
        }
        pos = ++at;
    }

    long exponent = 0;
    if (any_digit && at < text.size() &&
        (text[at] == 'E' || text[at] == 'e' || text[at] == 'D' || text[at] == 'd')) {
        pos = ++at;
        skip_inner();
        bool exponent_negative = false;
        if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
            exponent_negative = text[at] == '-';
            pos = ++at;
        }
        for (;;) {
            skip_inner();
            if (at >= text.size() || !is_digit(text[at])) break;
            if (exponent < kExponentCap) exponent = exponent * 10 + (text[at] - '0');
            pos = ++at;
        }
        if (exponent_negative) exponent = -exponent;
    }

    if (digits.empty()) return 0;
    // Written without a decimal point, so the conversion does not depend on the locale.
    std::string literal = negative ? "-" : "";
    literal += digits;
    literal += 'e';
    literal += std::to_string(scale + exponent);
    const float value = std::strtof(literal.c_str(), nullptr);
    if (std::isinf(value)) overflow();
    return value;
}

}  // namespace

VORN_NO_FALSE_RESTRICT_BEGIN
std::string number_text(Number value) {
    std::string text(1, std::signbit(value) && value != 0 ? '-' : ' ');
    if (value == 0) return text + "0";
    if (std::isnan(value)) return " NAN";
    if (std::isinf(value)) return text + "INF";

    // The decimal expansion to 16 significant digits, then rounded half up to seven.
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.15e", std::fabs(static_cast<double>(value)));
    std::string digits;
    const char* p = buffer;
    for (; *p != 'e'; ++p) {
        if (is_digit(*p)) digits.push_back(*p);
    }
    int exponent = std::atoi(p + 1);  // of the first digit
    const bool round_up = digits[kShownDigits] >= '5';
    digits.resize(kShownDigits);
    if (round_up) {
        int i = kShownDigits - 1;
        while (i >= 0 && digits[i] == '9') digits[i--] = '0';
        if (i >= 0) {
            ++digits[i];
        } else {
            digits.insert(digits.begin(), '1');
            digits.pop_back();
            ++exponent;
        }
    }
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

    const int n = static_cast<int>(digits.size());
    const int e = exponent - (n - 1);  // the magnitude is digits times ten to the power e
    if (n + e > kShownDigits || e < -kShownDigits) {
        text += digits[0];
        if (n > 1) text += "." + digits.substr(1);
        text += exponent < 0 ? "E-" : "E+";
        const int shown = std::abs(exponent);
        if (shown >= 100) text += static_cast<char>('0' + shown / 100);
        text += static_cast<char>('0' + shown / 10 % 10);
        text += static_cast<char>('0' + shown % 10);
    } else if (n + e <= 0) {
        text += "." + std::string(-(n + e), '0') + digits;
    } else if (e >= 0) {
        text += digits + std::string(e, '0');
    } else {
        text += digits.substr(0, n + e) + "." + digits.substr(n + e);
    }
    return text;
}
VORN_NO_FALSE_RESTRICT_END

std::string format_number(Number value) {
    return number_text(value) + " ";
}

std::string format_integer(long value) {
    std::string text(1, value < 0 ? '-' : ' ');
    // Through unsigned, so the most negative value has a magnitude too.
    const unsigned long magnitude =
        value < 0 ? 0ul - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
    return text + std::to_string(magnitude) + " ";
}

ScanResult scan_number(std::string_view text, std::size_t start) {
    std::size_t pos = skip_gaps(text, std::min(start, text.size()));
    Number value = 0;
    if (pos < text.size() && text[pos] == '&') {
        ++pos;
        int bits = 3;
        if (pos < text.size() && (text[pos] == 'H' || text[pos] == 'h')) {
            bits = 4;
            ++pos;
        } else if (pos < text.size() && (text[pos] == 'O' || text[pos] == 'o')) {
            ++pos;
        }
        value = scan_based(text, pos, bits);
    } else {
        value = scan_decimal(text, pos);
    }
    if (value == 0) value = 0;  // no minus zero
    return {value, skip_gaps(text, pos)};
}

Number number_value(std::string_view text) {
    return scan_number(text, 0).value;
}

namespace {

// Nearest whole number, a value exactly halfway going to the even neighbour.
double round_half_even(Number value) {
    const double v = value;
    const double below = std::floor(v);
    const double rest = v - below;
    if (rest > 0.5) return below + 1;
    if (rest < 0.5) return below;
    return std::fmod(below, 2.0) == 0 ? below : below + 1;
}

}  // namespace

std::int16_t round_to_integer(Number value) {
    const double r = round_half_even(value);
    if (!(r >= -32768 && r <= 32767)) overflow();  // NaN fails too
    return static_cast<std::int16_t>(r);
}

Number round_down(Number value) {
    return std::floor(value);
}

}  // namespace vorn
