/*
 * Drives a Screen of 25 rows and 80 columns through its printing, cursor and colour calls and
 * reads back cells, row texts and the cursor. Much of it turns on the full row: once column 80 is
 * written the cursor already reports column 1 of the next row, but the row's own line end is still
 * owed, and a line end that follows settles it without leaving an empty row. Scrolling moves rows
 * 1 to 24 and leaves row 25 in place. Values out of range throw RunFailure and leave the cursor
 * and colours as they were.
 */
#include "foundation/screen.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/failure.h"
#include "support/screen_text.h"

namespace vorn {
namespace {

std::string blanks(std::size_t n) {
    return std::string(n, ' ');
}

// The row as written, blanks on the right trimmed.
std::string trimmed(const Screen& s, int row) {
    std::string text = row_text(s, row);
    // For a row of blanks find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole text
    // is erased.
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

// Rows and columns count from 1. The defaulted comparison is what EXPECT_EQ uses.
struct Pos {
    int row, col;
    friend bool operator==(const Pos&, const Pos&) = default;
};
Pos where_next(const Screen& s) {
    return {s.cursor_row(), s.cursor_col()};
}

TEST(Screen, EightyCharactersFromColumnOneLeaveTheCursorOnTheNextRow) {
    Screen s;
    s.print_text(std::string(80, 'x'));
    EXPECT_EQ(where_next(s), (Pos{2, 1}));
    EXPECT_TRUE(s.row_full());
    EXPECT_EQ(trimmed(s, 2), "");
    // The next character goes exactly where the cursor said.
    s.print_text("y");
    EXPECT_EQ(trimmed(s, 2), "y");
    EXPECT_EQ(where_next(s), (Pos{2, 2}));
}

TEST(Screen, TextThatDoesNotFitStartsOnTheNextRow) {
    Screen s;
    // From column 70 there are 80 - 70 + 1 = 11 columns left. Twenty characters do not fit, so the
    // whole text moves to row 6 and none of it is split off onto row 5.
    s.locate(5, 70);
    s.print_text(std::string(20, 'a'));
    EXPECT_EQ(trimmed(s, 5), "");
    EXPECT_EQ(trimmed(s, 6), std::string(20, 'a'));
    EXPECT_EQ(where_next(s), (Pos{6, 21}));

    // Exactly the columns left fits; at column 1 a long text just wraps.
    s.locate(8, 70);
    s.print_text(std::string(11, 'b'));
    // The offset 69 is column 70, as the string counts from 0.
    EXPECT_EQ(row_text(s, 8).substr(69), std::string(11, 'b'));
    s.locate(10, 1);
    s.print_text(std::string(100, 'c'));
    EXPECT_EQ(trimmed(s, 10), std::string(80, 'c'));
    EXPECT_EQ(trimmed(s, 11), std::string(20, 'c'));
}

TEST(Screen, AFullRowCountsAsColumnOneForTheFitRule) {
    Screen s;
    s.print_text(std::string(80, 'x'));
    s.print_text(std::string(30, 'y'));  // no extra line end: straight onto row 2
    EXPECT_EQ(trimmed(s, 2), std::string(30, 'y'));
    EXPECT_EQ(trimmed(s, 3), "");
}

TEST(Screen, PrintLineOfAFullRowLeavesNoEmptyRow) {
    // A record row, a ruler row, a separator of 80 characters and the status line below it.
    Screen s;
    s.locate(4, 1);
    s.print_text(std::string(80, 'r'));
    // The ruler comes in pieces of 9 + 7 * 10 + 1 = 80 characters and fills row 5 exactly, after
    // the record has filled row 4.
    s.print_text("123456789");
    for (int i = 0; i < 7; ++i) s.print_text("1234567890");
    s.print_text("0");
    s.print_line(std::string(80, '\xcd'));
    // The separator filled row 6, and the line end of print_line is that row's own, so the cursor
    // stands on row 7 and not on row 8.
    EXPECT_EQ(where_next(s), (Pos{7, 1}));
    s.tab_to(6);
    s.print_line("status");
    EXPECT_EQ(trimmed(s, 4), std::string(80, 'r'));
    EXPECT_EQ(trimmed(s, 6), std::string(80, '\xcd'));
    EXPECT_EQ(trimmed(s, 7), blanks(5) + "status");
    EXPECT_EQ(where_next(s), (Pos{8, 1}));
    // A line end of its own after a full row is that row's line end too.
    Screen t;
    t.print_text(std::string(80, 'x'));
    // This line end only settles the full row 1. The next one is an ordinary line end and moves
    // from row 2 to row 3.
    t.line_end();
    EXPECT_EQ(where_next(t), (Pos{2, 1}));
    t.line_end();
    EXPECT_EQ(where_next(t), (Pos{3, 1}));
}

TEST(Screen, LineEndsFromTheBottomRowsScrollRowsOneTo24) {
    Screen s;
    // Each row carries its own number, so that a scroll shows as numbers out of place.
    for (int r = 1; r <= 25; ++r) {
        s.locate(r, 1);
        s.print_text("row" + std::to_string(r));
    }
    s.locate(23, 5);
    s.line_end();  // no scroll yet
    EXPECT_EQ(where_next(s), (Pos{24, 1}));
    EXPECT_EQ(trimmed(s, 1), "row1");
    s.line_end();  // from row 24
    EXPECT_EQ(where_next(s), (Pos{24, 1}));
    EXPECT_EQ(trimmed(s, 1), "row2");
    EXPECT_EQ(trimmed(s, 23), "row24");
    EXPECT_EQ(trimmed(s, 24), "");
    EXPECT_EQ(trimmed(s, 25), "row25");  // row 25 never scrolls
    s.locate(25, 1);
    // The "X" replaces the first letter of "row25" before the line end scrolls the rows above for
    // the second time, hence "row3" on top and "Xow25" at the bottom.
    s.print_line("X");  // from row 25: rows 1-24 scroll, cursor to row 24
    EXPECT_EQ(where_next(s), (Pos{24, 1}));
    EXPECT_EQ(trimmed(s, 1), "row3");
    EXPECT_EQ(trimmed(s, 25), "Xow25");
}

TEST(Screen, TheNewBottomRowIsBlankInTheCurrentColours) {
    Screen s;
    s.set_color(14, 1);
    s.locate(24, 1);
    s.line_end();
    EXPECT_EQ(s.cell(24, 1), (Cell{' ', 14, 1}));
    EXPECT_EQ(s.cell(24, 80), (Cell{' ', 14, 1}));
    // This cell came up from row 24 with the scroll and keeps the colours it had. Only the fresh
    // row takes the current ones.
    EXPECT_EQ(s.cell(23, 1), (Cell{' ', 7, 0}));
    EXPECT_EQ(s.cell(25, 1), (Cell{' ', 7, 0}));
}

TEST(Screen, AFullBottomRowReportsRow24AndScrollsOnlyWhenWrittenOn) {
    for (int bottom : {24, 25}) {
        Screen s;
        s.locate(1, 1);
        s.print_text("top");
        s.locate(bottom, 1);
        s.print_text(std::string(80, 'z'));
        // A full row 24 and a full row 25 both report row 24, since that is where the next
        // character lands after the scroll.
        EXPECT_EQ(where_next(s), (Pos{24, 1})) << bottom;
        EXPECT_EQ(trimmed(s, 1), "top") << bottom;  // nothing has moved yet
        s.print_text("n");
        EXPECT_EQ(trimmed(s, 1), "") << bottom;
        EXPECT_EQ(trimmed(s, 24), "n") << bottom;
        // The scroll put off until now carries a full row 24 up to row 23, while a full row 25
        // stays where it is.
        EXPECT_EQ(trimmed(s, bottom == 24 ? 23 : 25), std::string(80, 'z')) << bottom;
    }
}

TEST(Screen, LocateChecksItsRangeAndKeepsWhatIsOmitted) {
    Screen s;
    s.locate(3, 7);
    s.locate(std::nullopt, 9);
    EXPECT_EQ(where_next(s), (Pos{3, 9}));
    s.locate(5, std::nullopt, false);
    EXPECT_EQ(where_next(s), (Pos{5, 9}));
    EXPECT_FALSE(s.cursor_visible());
    // Leaving out the third argument keeps the cursor hidden as the call before it set it.
    s.locate(std::nullopt, std::nullopt);
    EXPECT_FALSE(s.cursor_visible());
    // Each pair breaks one bound only, so neither check can stand in for the other. Rows run from
    // 1 to 25 and columns from 1 to 80.
    for (auto [row, col] : {std::pair{0, 1}, {26, 1}, {1, 0}, {1, 81}, {-1, 5}}) {
        try {
            s.locate(row, col);
            ADD_FAILURE() << row << "," << col;
        } catch (const RunFailure& f) {
            EXPECT_EQ(f.code, 5);
            EXPECT_EQ(f.location, where::console_locate);
        }
    }
    EXPECT_EQ(where_next(s), (Pos{5, 9}));
    EXPECT_THROW(s.locate(std::nullopt, 81), RunFailure);
}

TEST(Screen, LocateOnAFullRowMeasuresFromTheNextRow) {
    Screen s;
    s.locate(10, 1);
    s.print_text(std::string(80, 'x'));
    // An omitted value is taken from the reported position. After a full row 10 that is row 11,
    // column 1, so the row left out here becomes 11 and the column left out below becomes 1.
    s.locate(std::nullopt, 5);
    EXPECT_EQ(where_next(s), (Pos{11, 5}));
    s.locate(10, 1);
    s.print_text(std::string(80, 'x'));
    s.locate(3, std::nullopt);
    EXPECT_EQ(where_next(s), (Pos{3, 1}));
}

TEST(Screen, ColoursAreCheckedAndUsedForLaterOutput) {
    Screen s;
    s.set_color(15, 4);
    s.print_text("a");
    EXPECT_EQ(s.cell(1, 1), (Cell{'a', 15, 4}));
    // One colour of each pair is valid, so both are shown to be checked on their own.
    for (auto [fg, bg] : {std::pair{16, 0}, {0, 16}, {-1, 0}, {0, -1}}) {
        try {
            s.set_color(fg, bg);
            ADD_FAILURE() << fg << "," << bg;
        } catch (const RunFailure& f) {
            EXPECT_EQ(f.code, 5);
            EXPECT_EQ(f.location, where::console_color);
        }
    }
    EXPECT_EQ(s.fg(), 15);
    EXPECT_EQ(s.bg(), 4);
    // Clearing paints even row 25 in the current colours and sends the cursor home.
    s.clear();
    EXPECT_EQ(s.cell(25, 80), (Cell{' ', 15, 4}));
    EXPECT_EQ(where_next(s), (Pos{1, 1}));
}

TEST(Screen, TabToWritesBlanksOrStartsANewRow) {
    Screen s;
    s.set_color(2, 3);
    s.print_text("ab");
    // Writes blanks in columns 3 to 5, in the current colours, and stops before column 6.
    s.tab_to(6);
    EXPECT_EQ(where_next(s), (Pos{1, 6}));
    EXPECT_EQ(s.cell(1, 5), (Cell{' ', 2, 3}));
    s.tab_to(6);  // already there
    EXPECT_EQ(where_next(s), (Pos{1, 6}));
    // Column 3 lies behind the cursor, so a new row is begun and its columns 1 and 2 are filled
    // with blanks.
    s.tab_to(3);  // past it
    EXPECT_EQ(where_next(s), (Pos{2, 3}));
    EXPECT_EQ(s.cell(2, 1), (Cell{' ', 2, 3}));
    s.locate(4, 1);
    s.print_text(std::string(80, 'x'));
    s.tab_to(17);  // a full row stands at column 1 of the next
    EXPECT_EQ(where_next(s), (Pos{5, 17}));
    s.locate(7, 1);
    s.print_text(std::string(80, 'x'));
    // The full row already counts as column 1, so nothing is written and its line end stays owed.
    // The print_line below settles it and ends on row 8, not row 9.
    s.tab_to(1);
    s.print_line();
    EXPECT_EQ(where_next(s), (Pos{8, 1}));
    EXPECT_THROW(s.tab_to(0), RunFailure);
    EXPECT_THROW(s.tab_to(81), RunFailure);
}

TEST(Screen, ControlBytesAreGlyphsAndChangesBumpTheVersion) {
    Screen s;
    const auto before = s.version();
    // All four bytes take a cell each: the carriage return and line feed do not move the cursor to
    // another row, and it ends in column 5.
    s.print_text(std::string("\r\n\a\x1b", 4));
    EXPECT_EQ(row_text(s, 1).substr(0, 4), std::string("\r\n\a\x1b", 4));
    EXPECT_EQ(where_next(s), (Pos{1, 5}));
    EXPECT_GT(s.version(), before);
}

}  // namespace
}  // namespace vorn
