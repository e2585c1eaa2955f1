/*
 * Keeps a grid of coloured cells and a cursor, and applies the rules for wrapping and scrolling.
 * Printing goes through put, which first performs the line end a full row still owes; line_end
 * moves down or scrolls. Changes to cells or cursor raise version_, while set_color alone does
 * not.
 */
#include "foundation/screen.h"

#include <algorithm>

#include "foundation/failure.h"

namespace vorn {

void Screen::locate(std::optional<int> row, std::optional<int> col,
                    std::optional<bool> cursor_visible) {
    if ((row && (*row < 1 || *row > rows)) || (col && (*col < 1 || *col > cols)))
        throw RunFailure(code::illegal_function_call, where::console_locate);
    if (row || col) {
        // With a row given, a pending line end is dropped rather than performed, so nothing
        // scrolls.
        if (!row) settle();
        row_ = row.value_or(row_);
        // A full row has its next character at column 1.
        col_ = col.value_or(row_full() ? 1 : col_);
    }
    if (cursor_visible) cursor_visible_ = *cursor_visible;
    ++version_;
}

void Screen::set_color(int fg, int bg) {
    if (fg < 0 || fg > 15 || bg < 0 || bg > 15)
        throw RunFailure(code::illegal_function_call, where::console_color);
    fg_ = static_cast<std::uint8_t>(fg);
    bg_ = static_cast<std::uint8_t>(bg);
}

void Screen::clear() {
    cells_.fill(Cell{' ', fg_, bg_});
    row_ = col_ = 1;
    ++version_;
}

// Leaves version_ to its callers, which raise it once for a whole run of characters.
void Screen::put(std::uint8_t ch) {
    if (row_full()) line_end();
    cells_[(row_ - 1) * cols + (col_ - 1)] = Cell{ch, fg_, bg_};
    ++col_;
}

void Screen::print_text(std::string_view text) {
    // A full row counts as column 1 here: its first character starts the next row anyway.
    const int left = row_full() ? cols : cols - col_ + 1;
    if (static_cast<int>(text.size()) > left && col_ != 1 && !row_full()) line_end();
    print_flowing(text);
}

void Screen::print_flowing(std::string_view text) {
    for (unsigned char c : text) put(c);
    if (!text.empty()) ++version_;
}

void Screen::print_line(std::string_view text) {
    print_text(text);
    line_end();
}

void Screen::scroll_up() {
    // The ranges overlap, which std::copy allows here because the destination starts before the
    // source.
    std::copy(cells_.begin() + cols, cells_.begin() + scrolling_rows * cols, cells_.begin());
    std::fill(cells_.begin() + (scrolling_rows - 1) * cols, cells_.begin() + scrolling_rows * cols,
              Cell{' ', fg_, bg_});
}

void Screen::line_end() {
    if (row_ >= scrolling_rows) {
        scroll_up();
        row_ = scrolling_rows;
    } else {
        ++row_;
    }
    col_ = 1;
    ++version_;
}

void Screen::settle() {
    if (row_full()) line_end();
}

void Screen::tab_to(int col) {
    if (col < 1 || col > cols) throw RunFailure(code::illegal_function_call, where::console_locate);
    if (cursor_col() == col) return;  // also on a full row: column 1 is where it stands
    if (cursor_col() > col) line_end();
    // On a full row col_ is 81, so without this the loop below would write no blanks. After the
    // line end above it does nothing.
    settle();
    while (col_ < col) put(' ');
    ++version_;
}

int Screen::cursor_row() const {
    if (!row_full()) return row_;
    return row_ >= scrolling_rows ? scrolling_rows : row_ + 1;
}

int Screen::cursor_col() const {
    return row_full() ? 1 : col_;
}

}  // namespace vorn
