#pragma once
// One key as the program reads it: nothing, one character, or an extended key (a NUL
// followed by the scan code of the DOS keyboard).

#include <cstdint>

namespace vorn {

struct KeyCode {
    enum class Kind : std::uint8_t { None, Char, Extended };
    Kind kind = Kind::None;
    std::uint8_t code = 0;  // the character, or the scan code

    static constexpr KeyCode none() { return {}; }
    static constexpr KeyCode character(std::uint8_t c) { return {Kind::Char, c}; }
    static constexpr KeyCode extended(std::uint8_t scan) { return {Kind::Extended, scan}; }
    constexpr bool empty() const { return kind == Kind::None; }
    constexpr bool is_char(std::uint8_t c) const { return kind == Kind::Char && code == c; }
    constexpr bool is_ext(std::uint8_t scan) const {
        return kind == Kind::Extended && code == scan;
    }
    friend constexpr bool operator==(KeyCode, KeyCode) = default;
};

namespace key {
inline constexpr std::uint8_t ctrl_c = 3;
inline constexpr std::uint8_t ctrl_f = 6;
inline constexpr std::uint8_t backspace = 8;
inline constexpr std::uint8_t tab = 9;
inline constexpr std::uint8_t enter = 13;
inline constexpr std::uint8_t esc = 27;
}  // namespace key

// Scan codes of extended keys.
namespace scan {
inline constexpr std::uint8_t alt_q = 16, alt_w = 17, alt_e = 18, alt_r = 19, alt_t = 20,
                              alt_y = 21, alt_u = 22, alt_i = 23, alt_o = 24, alt_p = 25;
inline constexpr std::uint8_t alt_a = 30, alt_s = 31, alt_d = 32, alt_f = 33, alt_g = 34,
                              alt_h = 35, alt_j = 36, alt_k = 37, alt_l = 38;
inline constexpr std::uint8_t alt_z = 44, alt_x = 45, alt_c = 46, alt_v = 47, alt_b = 48,
                              alt_n = 49, alt_m = 50;
inline constexpr std::uint8_t f1 = 59, f10 = 68, f11 = 133, f12 = 134;
inline constexpr std::uint8_t home = 71, up = 72, page_up = 73, left = 75, right = 77, end = 79,
                              down = 80, page_down = 81, insert = 82, del = 83;
inline constexpr std::uint8_t ctrl_left = 115, ctrl_right = 116, ctrl_end = 117,
                              ctrl_page_down = 118, ctrl_home = 119, ctrl_page_up = 132;
}  // namespace scan

}  // namespace vorn
