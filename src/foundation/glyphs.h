#pragma once
// The code-page glyphs the screens draw with, by name: the box of double lines, the blocks of
// the progress bar and the placeholder, the arrows of the viewer, the Filter's marks.

namespace vorn::glyph {

inline constexpr char box_top_left = static_cast<char>(201);      // ╔
inline constexpr char box_top_right = static_cast<char>(187);     // ╗
inline constexpr char box_bottom_left = static_cast<char>(200);   // ╚
inline constexpr char box_bottom_right = static_cast<char>(188);  // ╝
inline constexpr char double_line = static_cast<char>(205);       // ═
inline constexpr char double_upright = static_cast<char>(186);    // ║
inline constexpr char full_block = static_cast<char>(219);        // █
inline constexpr char light_shade = static_cast<char>(176);       // ░
inline constexpr char medium_shade = static_cast<char>(177);      // ▒
inline constexpr char up_arrow = static_cast<char>(24);           // ↑
inline constexpr char down_arrow = static_cast<char>(25);         // ↓
inline constexpr char small_square = static_cast<char>(254);      // ■
inline constexpr char middle_dot = static_cast<char>(250);        // ·

}  // namespace vorn::glyph
