#pragma once
// Every number the program computes, stores, shows or reads is one single-precision Number.
// These are pure: no console, no file.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vorn {

using Number = float;

// Sign position (blank or "-") and at most seven significant digits; no trailing blank.
std::string number_text(Number value);
// number_text followed by one blank: the form every printed number takes.
std::string format_number(Number value);
// A whole number held as an integer (failure code, location) in the form of format_number.
std::string format_integer(long value);

struct ScanResult {
    Number value = 0;
    std::size_t next = 0;  // index of the first character not consumed (0-based)
};
// Reads a number from text[start...]; raises RunFailure(6, unknown) beyond the float range.
ScanResult scan_number(std::string_view text, std::size_t start = 0);
// The value that scan_number reads from the start of the text.
Number number_value(std::string_view text);
// Nearest whole number, ties to even; RunFailure(6, unknown) outside -32768..32767.
std::int16_t round_to_integer(Number value);
// Largest whole number not above the value (toward minus infinity).
Number round_down(Number value);

}  // namespace vorn
