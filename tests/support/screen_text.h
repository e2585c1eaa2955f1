#pragma once
// What a screen shows, as text, for tests and tools that compare it.

#include <string>

#include "foundation/screen.h"

namespace vorn {

// The characters of a row (bytes of the code page), every column.
inline std::string row_text(const Screen& screen, int row) {
    std::string text(Screen::cols, ' ');
    for (int c = 1; c <= Screen::cols; ++c) text[c - 1] = static_cast<char>(screen.cell(row, c).ch);
    return text;
}

}  // namespace vorn
