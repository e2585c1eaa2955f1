#pragma once
// The bytes a terminal is sent for a frame: the grid at the top left in the terminal's ANSI
// colours (or bold and reverse video without colours), code page 437 in the terminal's
// character set (UTF-8 unless told otherwise), only the cells that changed; and the bytes that
// give the terminal back.

#include <array>
#include <string>

#include "foundation/screen.h"

namespace vorn {

class FrameEncoder {
  public:
    explicit FrameEncoder(bool monochrome = false);
    void set_monochrome(bool monochrome) { monochrome_ = monochrome; }
    // The bytes that show each code-page byte (one character each).
    void set_glyphs(const std::array<std::string, 256>& glyphs) { glyph_ = glyphs; }

    // Appends the bytes that turn a terminal showing `before` into one showing `screen`;
    // with no `before` the terminal is cleared and everything drawn.
    void encode(std::string& out, const Screen& screen, const Screen* before) const;

  private:
    bool monochrome_;
    std::array<std::string, 256> glyph_;
};

// The last row that shows a character, 0 when none. The colour of a blank cell does not
// count: the editor clears the screen in its own background, and the shell's prompt after the
// end should go right below the last text rather than scroll the last screen's first row away.
int last_text_row(const Screen& screen);

// The bytes that put the terminal back: colours and a shown cursor, then (when `drawn`) the
// cursor in column 1 below the `used_rows` the program drew on a terminal of `term_rows`
// (0 when unknown).
std::string restore_bytes(bool drawn, int used_rows, int term_rows);

}  // namespace vorn
