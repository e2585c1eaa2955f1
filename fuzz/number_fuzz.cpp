// Reading never crashes and ends inside the text; every printed Number reads back as a
// Number with the same seven-digit text, and as the very same Number when seven digits
// hold it exactly.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "check.h"
#include "foundation/failure.h"
#include "foundation/number.h"

using namespace vorn;

namespace {

using vorn::fuzzing::check;

void read_text(std::string_view text, std::size_t start) {
    try {
        const ScanResult result = scan_number(text, start);
        check(result.next <= text.size(), "the next position is inside the text");
        check(result.next >= std::min(start, text.size()),
              "the next position is not before the start");
        check(std::isfinite(result.value), "a finite value");
        if (start == 0) check(number_value(text) == result.value, "number_value agrees");
        // Whatever was read prints and reads back.
        (void)format_number(result.value);
    } catch (const RunFailure& failure) {
        check(failure.code == code::overflow && failure.location == where::unknown,
              "only an overflow, without a place");
    }
}

// The significant digits of a number's text.
std::string digits_of(std::string_view text) {
    std::string digits;
    for (const char c : text.substr(0, text.find('E'))) {
        if (c >= '0' && c <= '9' && (c != '0' || !digits.empty())) digits += c;
    }
    while (!digits.empty() && digits.back() == '0') digits.pop_back();
    return digits;
}

// Whether the exact decimal expansion of the value has at most seven significant digits.
bool seven_digits_hold(float value) {
    char buffer[200];
    std::snprintf(buffer, sizeof buffer, "%.120e", static_cast<double>(value));
    int digits = 0;
    for (const char* p = buffer; *p != 'e'; ++p) {
        if (*p < '0' || *p > '9') continue;
        if (digits++ >= 7 && *p != '0') return false;
    }
    return true;
}

void print_and_read_back(float value) {
    const std::string text = number_text(value);
    check(format_number(value) == text + " ", "format_number is the text and a blank");
    if (!std::isfinite(value)) return;
    const float back = number_value(text);
    // A power of ten can lie just above a step between Numbers that is wider than the
    // seventh digit below it: 1.00000006E+28 shows as 1E+28, which reads back as the Number
    // nearest to it, 9.99999944E+27, shown as 9.999999E+27. Every other text reads back as
    // a Number with the same text.
    const std::string again = number_text(back);
    check(again == text || (digits_of(text) == "1" && digits_of(again) == "9999999"),
          "the text reads back as a Number with the same text");
    if (seven_digits_hold(value)) check(back == value, "seven digits give the very Number");

    // The rounding to whole numbers agrees with the nearest-even rule wherever it succeeds.
    try {
        const int whole = round_to_integer(value);
        const double off = std::fabs(static_cast<double>(value) - whole);
        check(off <= 0.5, "round_to_integer is the nearest");
        if (off == 0.5) check(whole % 2 == 0, "ties go to even");
    } catch (const RunFailure& failure) {
        check(failure.code == code::overflow, "round_to_integer fails only by overflow");
        check(!(std::nearbyint(value) >= -32768 && std::nearbyint(value) <= 32767),
              "round_to_integer fails only outside the range");
    }
    const float down = round_down(value);
    // Next to a whole number down + 1 is exact; beyond 2 to the 24 every Number is whole.
    check(down <= value && (down == value || down + 1 > value) && down == std::floor(down),
          "round_down");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size >= 4) {
        std::uint32_t bits;
        std::memcpy(&bits, data, 4);
        float value;
        std::memcpy(&value, &bits, 4);
        print_and_read_back(value);
    }
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    read_text(text, 0);
    if (size > 0) read_text(text.substr(1), data[0] % 8);
    return 0;
}
