#pragma once
// The console as a model: an 80x25 grid of code-page cells with colours, a cursor and the
// rules of writing, wrapping and scrolling. No terminal is involved.
//
// Writing wraps late: a character that lands in column 80 leaves the row full ("pending")
// rather than moving the cursor on. The next character first performs the line end, and so
// does an explicit line end, once: a text of exactly 80 characters followed by a line end
// leaves no empty row. While a row is full, cursor_row and cursor_col already report where
// the next character will go, which is what a line end would give: column 1 of the next row,
// and row 24 after a full row 24 or 25, since those scroll (the scroll itself happens only
// when something is written).

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vorn {

struct Cell {
    std::uint8_t ch = ' ';
    std::uint8_t fg = 7;
    std::uint8_t bg = 0;
    friend bool operator==(const Cell&, const Cell&) = default;
};

class Screen {
  public:
    static constexpr int rows = 25;
    static constexpr int cols = 80;
    static constexpr int scrolling_rows = 24;  // rows 1 to 24 scroll; row 25 never does

    // Row 1..25, column 1..80; an omitted one stays (with a full row pending, an omitted row
    // is the next row: the pending line end is performed first). RunFailure 5 for any other
    // value, nothing changed.
    void locate(std::optional<int> row, std::optional<int> col,
                std::optional<bool> cursor_visible = std::nullopt);
    // Colours 0..15 for later output; RunFailure 5 otherwise.
    void set_color(int fg, int bg);
    // All rows blank in the current colours, cursor at 1,1.
    void clear();
    // A text longer than the columns left, with the cursor not at column 1, starts on the
    // next row; a character after column 80 goes to column 1 of the next row first. Every
    // byte is a glyph of the code page: control bytes are shown, never obeyed.
    void print_text(std::string_view text);
    // The text written from the cursor on as it stands, wrapping at column 80 but with no
    // line end put before it when it does not fit (a prompt text).
    void print_flowing(std::string_view text);
    void print_line(std::string_view text = {});
    // Column 1 of the next row; from row 24 or 25 rows 1 to 24 scroll up and the cursor
    // goes to row 24. Row 25 never scrolls. After a full row: just that one line end.
    void line_end();
    // Blanks up to the column; past it, a line end first. Columns outside 1..80: RunFailure 5.
    void tab_to(int col);
    // Performs a line end left pending by a full row, so that the cursor stands where
    // cursor_row and cursor_col say.
    void settle();

    // Where the next character goes (after a row filled to column 80: column 1 of the next).
    int cursor_row() const;
    int cursor_col() const;
    // True while a full row waits for its line end.
    bool row_full() const { return col_ > cols; }
    bool cursor_visible() const { return cursor_visible_; }
    int fg() const { return fg_; }
    int bg() const { return bg_; }

    const Cell& cell(int row, int col) const { return cells_[(row - 1) * cols + (col - 1)]; }
    // Bumped on every change, so a device can tell whether to redraw.
    std::uint64_t version() const { return version_; }

  private:
    void put(std::uint8_t ch);
    void scroll_up();

    std::array<Cell, rows * cols> cells_{};
    int row_ = 1, col_ = 1;  // col_ is 81 while the row is full: the next char wraps
    bool cursor_visible_ = true;
    std::uint8_t fg_ = 7, bg_ = 0;
    std::uint64_t version_ = 0;
};

}  // namespace vorn
