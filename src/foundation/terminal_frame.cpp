#include "foundation/terminal_frame.h"

#include <array>

#include "foundation/cp437.h"

namespace vorn {

namespace {

// ---- Colours: the console's DOS numbers onto the terminal's ANSI palette.
constexpr std::array<int, 8> ansi_of_dos = {0, 4, 2, 6, 1, 5, 3, 7};

void append_color(std::string& out, int fg, int bg, bool monochrome) {
    out += "\x1b[";
    if (monochrome) {
        // No colours to show: bright text is bold, a lit background is reverse video, so a
        // highlighted field still stands out.
        out += "0";
        if (fg >= 8) out += ";1";
        if (bg != 0) out += ";7";
    } else {
        out += std::to_string(fg < 8 ? 30 + ansi_of_dos[fg] : 90 + ansi_of_dos[fg - 8]);
        out += ';';
        out += std::to_string(bg < 8 ? 40 + ansi_of_dos[bg] : 100 + ansi_of_dos[bg - 8]);
    }
    out += 'm';
}

void append_move(std::string& out, int row, int col) {
    out += "\x1b[";
    out += std::to_string(row);
    out += ';';
    out += std::to_string(col);
    out += 'H';
}

// A cell that shows no character.
bool blank(const Cell& cell) {
    return cell.ch == ' ' || cell.ch == 0 || cell.ch == 255;
}

}  // namespace

FrameEncoder::FrameEncoder(bool monochrome) : monochrome_(monochrome) {
    for (int b = 0; b < 256; ++b) {
        glyph_[b] = cp437_to_utf8(std::string(1, static_cast<char>(b)));
    }
}

void FrameEncoder::encode(std::string& out, const Screen& screen, const Screen* before) const {
    const bool all = before == nullptr;
    bool moved = false;
    if (all) {
        out += "\x1b[0m\x1b[?25l\x1b[H\x1b[2J";
        moved = true;
    }
    int pen_fg = -1, pen_bg = -1;
    int at_row = 0, at_col = 0;  // where the terminal's cursor stands, 0 when unknown
    for (int r = 1; r <= Screen::rows; ++r) {
        for (int c = 1; c <= Screen::cols; ++c) {
            const Cell& cell = screen.cell(r, c);
            if (!all && cell == before->cell(r, c)) continue;
            if (!moved) {
                out += "\x1b[?25l";  // no cursor flying over the screen while it is drawn
                moved = true;
            }
            if (at_row != r || at_col != c) append_move(out, r, c);
            if (cell.fg != pen_fg || cell.bg != pen_bg) {
                append_color(out, cell.fg, cell.bg, monochrome_);
                pen_fg = cell.fg;
                pen_bg = cell.bg;
            }
            out += glyph_[cell.ch];
            at_row = r;
            at_col = c + 1;
            if (at_col > Screen::cols) at_row = at_col = 0;  // the terminal may wrap or not
        }
    }
    // Everything drawn sets `moved`, so `before` is looked at only when there is one.
    const bool cursor_moved = moved || screen.cursor_row() != before->cursor_row() ||
                              screen.cursor_col() != before->cursor_col();
    if (cursor_moved) append_move(out, screen.cursor_row(), screen.cursor_col());
    if (cursor_moved || screen.cursor_visible() != before->cursor_visible()) {
        if (screen.cursor_visible()) {
            out += "\x1b[?25h";
        } else if (!moved) {
            out += "\x1b[?25l";
        }
    }
}

int last_text_row(const Screen& screen) {
    int last = 0;
    for (int r = 1; r <= Screen::rows; ++r) {
        for (int c = 1; c <= Screen::cols; ++c) {
            if (!blank(screen.cell(r, c))) last = r;
        }
    }
    return last;
}

std::string restore_bytes(bool drawn, int used_rows, int term_rows) {
    std::string bytes = "\x1b[0m\x1b[?25h";
    if (drawn) {
        // Column 1 below the last row the program used; a full terminal moves up a line.
        const int below = used_rows + 1;
        if (term_rows != 0 && below > term_rows) {
            append_move(bytes, term_rows, 1);
            bytes += "\r\n";
        } else {
            append_move(bytes, below, 1);
        }
    }
    return bytes;
}

}  // namespace vorn
