/*
 * Draws the title box and plays a scripted demonstration inside it. show_title walks demo_script
 * once from front to back, writes the texts of each picture over the previous ones and calls
 * demo_wait after each picture. Nothing is cleared in between, so a text must be wide enough to
 * cover what it replaces. Enter or Esc ends the show early; both ways out set intro_done to 1.
 */
#include "editor/title.h"

#include <string>
#include <string_view>

#include "foundation/glyphs.h"

namespace vorn {

namespace {

// The box of the title screen: rows 9 to 15, columns 27 to 52.
constexpr int box_top = 9;
constexpr int box_left = 27;
// The inner size, without the borders: the right border stands in column 27 + 24 + 1 = 52 and the
// bottom one in row 9 + 5 + 1 = 15.
constexpr int box_width = 24;
constexpr int box_height = 5;

// Written in the box when the demonstration has run to its end (exactly 22 characters).
constexpr std::string_view credit_line = "  (c) the VORN authors";
// Printed from column 29, 22 characters end in column 50, which leaves one blank column to each
// border.
static_assert(credit_line.size() == 22);

constexpr std::string_view blanks_22 = "                      ";
// As wide as the sample record with its gap, ABC DEFG123, and used to wipe the row under it.
constexpr std::string_view blanks_11 = "           ";

// One write of a picture. The version line is built at run time from the program's version.
struct DemoWrite {
    // Entries must stand in rising order of this number, because show_title never goes back in the
    // script.
    int picture;
    int row;
    int col;
    std::string_view text;
    // When true, text is ignored; the default lets the other entries leave the field out.
    bool version_line = false;
};

// The demonstration, picture by picture: each picture's writes, then one wait. Pictures 13
// and 57 write nothing and only stand for another wait.
constexpr DemoWrite demo_script[] = {
    {1, 23, 23, "Press [ESC] or [ENTER] to end DEMO"},
    {1, 24, 25, "Press Any Other to Speed it up"},
    {1, 12, 34, "ABCDEFG123"},
    {2, 14, 29, "We'll use this record "},
    {3, 14, 29, "    for the DEMO      "},
    {4, 12, 29, "      .......123      "},
    {5, 14, 29, "   3 numbers: 1,2,3   "},
    {6, 14, 29, blanks_22},
    {7, 12, 29, "      ABCDEFG...      "},
    {8, 14, 29, " 7 letters, ABCDEFG   "},
    {9, 12, 29, "      ABCDEFG123      "},
    {10, 14, 29, " One record, 10 chrs "},
    {11, 12, 29, "      ABCDEFG123      "},
    {12, 14, 29, "Now we VORN up an SDF"},
    {14, 14, 29, " Move 123 to the left"},
    {15, 12, 34, "ABC DEFG123"},
    {16, 12, 34, "ABC DEFG 23"},
    {16, 13, 34, "        1  "},
    {17, 13, 34, "   1       "},
    {18, 13, 34, blanks_11},
    {18, 12, 34, "ABC1DEFG 23"},
    {19, 12, 34, "ABC1DEFG23 "},
    {20, 14, 29, "     and so on....   "},
    {21, 12, 34, "ABC1 DEFG23"},
    {22, 12, 34, "ABC12DEFG 3"},
    {23, 12, 34, "ABC12DEFG3 "},
    {24, 12, 34, "ABC12 DEFG3"},
    {25, 12, 34, "ABC123DEFG "},
    {26, 14, 29, " add spaces anywhere  "},
    {27, 12, 29, "     ABC 123DEFG--->  "},
    {28, 12, 29, "     ABC  123DEFG-->  "},
    {29, 12, 29, "     ABC   123DEFG->  "},
    {30, 14, 29, "   delete spaces      "},
    {31, 12, 29, "     ABC   123DEFG    "},
    {32, 12, 29, "     ABC  123DEFG <-  "},
    {33, 12, 29, "     ABC 123DEFG <--  "},
    {34, 12, 29, "     ABC123DEFG <---  "},
    {35, 14, 29, "change chrs into chrs "},
    {36, 14, 29, "  like 123 into 000   "},
    {37, 12, 29, "     ABC123DEFG       "},
    {38, 12, 29, "     ABC023DEFG       "},
    {39, 12, 29, "     ABC003DEFG       "},
    {40, 12, 29, "     ABC000DEFG       "},
    {41, 12, 29, "     ABC000DEFG       "},
    {42, 14, 29, "pad record at right-> "},
    {43, 12, 29, "     ABC000DEFG       "},
    {44, 12, 29, "     ABC000DEFG1      "},
    {45, 12, 29, "     ABC000DEFG11     "},
    {46, 12, 29, "     ABC000DEFG111    "},
    {47, 14, 29, "<-pad record at left  "},
    {48, 12, 29, "    1ABC000DEFG       "},
    {49, 12, 29, "   11ABC000DEFG       "},
    {50, 12, 29, "  111ABC000DEFG       "},
    {51, 14, 29, blanks_22},
    {52, 12, 29, " plus other features  "},
    {53, 13, 29, "that are described in "},
    {54, 14, 29, "the DOC file for you. "},
    {55, 12, 29, blanks_22},
    {55, 13, 29, blanks_22},
    {55, 14, 29, blanks_22},
    {56, 12, 32, {}, true},
};
// The last picture shown; an entry with a higher number would never be drawn.
constexpr int demo_pictures = 57;

}  // namespace

// The sizes are those of the inside, so the box takes two more rows and columns: 24 by 5 covers 26
// columns and 7 rows. The inside is written with spaces, which erases what stood there.
void draw_box(Console& console, int top_row, int left_col, int inner_width, int inner_height) {
    const std::string line(static_cast<std::size_t>(inner_width), glyph::double_line);
    const std::string inside(static_cast<std::size_t>(inner_width), ' ');
    const std::string side(1, glyph::double_upright);

    console.locate(top_row, left_col, false);
    console.print_text(std::string(1, glyph::box_top_left) + line + glyph::box_top_right);
    for (int i = 1; i <= inner_height; ++i) {
        console.locate(top_row + i, left_col);
        console.print_text(side + inside + side);
    }
    console.locate(top_row + inner_height + 1, left_col, false);
    console.print_text(std::string(1, glyph::box_bottom_left) + line + glyph::box_bottom_right);
}

// Waits at most pause_seconds. Enter and Esc stop the show, while another key merely cuts the wait
// short, as does the end of the time.
bool demo_wait(Editor& editor) {
    const KeyCode key = editor.console.wait_key_for(editor.state.pause_seconds);
    if (key.is_char(key::enter) || key.is_char(key::esc)) {
        editor.state.intro_done = 1;
        editor.console.locate(std::nullopt, 1);
        return false;
    }
    return true;
}

void print_spaced_name(Console& console) {
    console.print_text("\"");
    console.print_text("V O R N - S D F");
    console.print_text("\"");
}

void show_title(Editor& editor) {
    Console& console = editor.console;
    draw_box(console, box_top, box_left, box_width, box_height);
    // With its quotes the name is 17 characters long and fills columns 31 to 47 of the box's first
    // inner row.
    console.locate(10, 31, false);
    print_spaced_name(console);
    console.print_line();

    const DemoWrite* next = std::begin(demo_script);
    for (int picture = 1; picture <= demo_pictures; ++picture) {
        // The test for the end must come before next is read, as the script runs out before the
        // last picture. For picture 13 next already points at 14, so nothing is written and only
        // the wait remains.
        for (; next != std::end(demo_script) && next->picture == picture; ++next) {
            console.locate(next->row, next->col);
            if (next->version_line) {
                console.print_text("---- v " + editor.state.version_text + " ----");
            } else {
                console.print_text(next->text);
            }
        }
        // demo_wait has already set intro_done and moved the cursor, so nothing is left to do
        // here.
        if (!demo_wait(editor)) return;
    }

    console.locate(14, 29);
    console.print_line(credit_line);
    pause(editor);
    editor.state.intro_done = 1;
    console.locate(std::nullopt, 1);
}

}  // namespace vorn
