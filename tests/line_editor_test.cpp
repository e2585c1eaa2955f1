// The line editor on the scripted console: the quoted field, its limits and keys, and the
// navigation keys that make the viewer show other records.

#include "editor/line_editor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/viewer.h"
#include "support/editor_fixture.h"

namespace vorn::testing {
namespace {

// The cast keeps the byte value 205 where char is signed and ends at 127.
constexpr char kDouble = static_cast<char>(205);

class LineEditorTest : public EditorFixture {
  protected:
    // The field opens at row r, column c.
    void at_field(int r, int c) { console.locate(r, c); }
    // Plays the queued keys through edit_line, so a test queues them first. Returned means the
    // field was left; ScriptEnded means the keys ran out while it still waited for one.
    Outcome edit() {
        return run([&] { edit_line(editor); });
    }
    // Gives a braced list a type, since EXPECT_EQ can't deduce one from bare braces.
    std::vector<ToneRecord> tones(std::initializer_list<ToneRecord> list) { return list; }
};

TEST_F(LineEditorTest, TypedAnswerShownInQuotesAndReturnedAtColumnOne) {
    at_field(9, 20);
    device.type("Ab 1\r");
    ASSERT_EQ(edit(), Outcome::Returned);
    EXPECT_EQ(state.edit_result, "Ab 1");
    // Seven cells from column 20: the opening quote, four characters in 21 to 24, the closing
    // quote in 25 and a blank in 26.
    EXPECT_EQ(at(9, 20, 7), "\"Ab 1\" ");
    EXPECT_EQ(console.cursor_row(), 9);
    EXPECT_EQ(console.cursor_col(), 1);
    EXPECT_EQ(state.edit_max, 0);
    EXPECT_FALSE(console.screen().cursor_visible());
    EXPECT_TRUE(device.tones.empty());
}

TEST_F(LineEditorTest, EmptyFieldIsTwoQuotes) {
    at_field(9, 75);
    // With no key queued the script ends at the first read, so the screen holds the field as it
    // stands before any typing.
    EXPECT_EQ(edit(), Outcome::ScriptEnded);
    EXPECT_EQ(at(9, 75, 3), "\"\" ");
}

TEST_F(LineEditorTest, NoLimitMeansFortyCharacters) {
    at_field(10, 1);
    // The 41st x is refused with one tone and the field goes on, so the Enter behind it still
    // returns the first 40. Drawn, they take 40 cells, two quotes and a blank: 43.
    device.type(std::string(41, 'x') + "\r");
    ASSERT_EQ(edit(), Outcome::Returned);
    EXPECT_EQ(state.edit_result, std::string(40, 'x'));
    EXPECT_EQ(device.tones, tones({{100, 1}}));
    EXPECT_EQ(at(10, 1, 43), "\"" + std::string(40, 'x') + "\" ");
}

TEST_F(LineEditorTest, MenuLimitRefusesASecondCharacter) {
    state.edit_max = 1;
    at_field(9, 73);
    // The d fills the field; the m is refused with a tone and does not replace it.
    device.type("dm\r");
    ASSERT_EQ(edit(), Outcome::Returned);
    EXPECT_EQ(state.edit_result, "d");
    EXPECT_EQ(device.tones, tones({{100, 1}}));
}

// Both keys put in a whole text at once. Eleven characters arrive under a limit of 1 and then of
// 2, uncut and without a tone.
TEST_F(LineEditorTest, AltFAndCtrlFIgnoreTheLimit) {
    state.edit_max = 1;
    at_field(9, 60);
    device.press_ext(scan::alt_f);
    device.type("\r");
    ASSERT_EQ(edit(), Outcome::Returned);
    EXPECT_EQ(state.edit_result, "VORNLOOK.UP");
    EXPECT_EQ(at(9, 60, 13), "\"VORNLOOK.UP\"");

    state.edit_max = 2;
    state.search_data = "LONGER DATA";
    at_field(11, 1);
    // Byte 6 is Ctrl+F. The search text replaces the a typed before it and is not appended to it.
    device.type("a\x06\r");
    ASSERT_EQ(edit(), Outcome::Returned);
    EXPECT_EQ(state.edit_result, "LONGER DATA");
    EXPECT_TRUE(device.tones.empty());
}

TEST_F(LineEditorTest, AShorterFillLeavesTheOldAnswerBehindItsQuote) {
    state.search_data = "AB";
    at_field(9, 1);
    // The typed answer covers columns 1 to 8 with its quotes. The fill writes only four cells,
    // "AB" with its quotes in columns 1 to 4, so d, e, f and the old closing quote stay in 5 to 8.
    // The returned answer is still just AB.
    device.type("abcdef\x06\r");
    ASSERT_EQ(edit(), Outcome::Returned);
    EXPECT_EQ(state.edit_result, "AB");
    EXPECT_EQ(at(9, 1, 8), "\"AB\"def\"");
}

// Left removes the last character just as Backspace does; it does not move within the answer. ABC
// becomes AB and then A, with the closing quote in column 32 and blanks in 33 to 35. Backspace in
// an empty field does nothing and stays silent.
TEST_F(LineEditorTest, BackspaceAndLeftShortenWithTheThreeBlankErase) {
    at_field(9, 30);
    device.type("\b");  // nothing to remove
    device.type("ABC\b");
    device.press_ext(scan::left);
    device.type("\r");
    ASSERT_EQ(edit(), Outcome::Returned);
    EXPECT_EQ(state.edit_result, "A");
    EXPECT_EQ(at(9, 30, 6), "\"A\"   ");
    EXPECT_TRUE(device.tones.empty());
}

TEST_F(LineEditorTest, EnterInsistsOnTheRequiredLength) {
    state.edit_max = 3;
    state.edit_required_length = 3;
    at_field(9, 1);
    // The first Enter comes at two characters, so it sounds and the field keeps ab. The c makes
    // three and the second Enter is taken.
    device.type("ab\rc\r");
    ASSERT_EQ(edit(), Outcome::Returned);
    EXPECT_EQ(state.edit_result, "abc");
    EXPECT_EQ(device.tones, tones({{1000, 1}}));
    EXPECT_EQ(state.edit_required_length, 3);  // left for the caller
}

// The answer comes back empty although "AB" is still on the screen. A caller tells Esc from Enter
// in an empty field by the operation, which is set to Escape.
TEST_F(LineEditorTest, EscGivesAnEmptyAnswerAndLeavesTheField) {
    at_field(9, 10);
    device.type("AB\x1b");
    ASSERT_EQ(edit(), Outcome::Returned);
    EXPECT_EQ(state.edit_result, "");
    EXPECT_EQ(state.operation, OperationKind::Escape);
    EXPECT_EQ(at(9, 10, 4), "\"AB\"");
    EXPECT_EQ(console.cursor_col(), 1);
}

TEST_F(LineEditorTest, OnlyCharactersFrom32To255AreTyped) {
    at_field(9, 1);
    // Bytes 1 and 9 fall below 32 and are dropped; 127, 255 and the blank are kept. F1 and Del
    // arrive as extended keys and add nothing either.
    device.type(std::string("a") + char(1) + char(9) + char(127) + char(255) + " ");
    device.press_ext(scan::f1);
    device.press_ext(scan::del);
    device.type("\r");
    ASSERT_EQ(edit(), Outcome::Returned);
    EXPECT_EQ(state.edit_result, std::string("a") + char(127) + char(255) + " ");
}

// An answer that no longer fits after the opening quote is drawn on the next row; shortening
// it blanks what the shorter drawing leaves behind there.
TEST_F(LineEditorTest, EraseOfAnAnswerDrawnOnTheNextRow) {
    // Columns 76 to 80 hold five characters after the quote, so ten go to row 10 from column 1,
    // with the closing quote in column 11. After the Backspace that quote stands in column 10, and
    // column 11 has to be blanked or two quotes would show.
    at_field(9, 75);
    device.type("abcdefghij\b\r");
    ASSERT_EQ(edit(), Outcome::Returned);
    EXPECT_EQ(state.edit_result, "abcdefghi");
    EXPECT_EQ(at(9, 75, 6), "\"     ");
    EXPECT_EQ(at(10, 1, 12), "abcdefghi\"  ");
    EXPECT_EQ(console.cursor_row(), 10);
}

// Only the characters decide the row, not the closing quote. With 21 the answer stands on row 10;
// with 20 it fills columns 61 to 80 of row 9 and the quote alone wraps to row 10, where the rest
// of the longer drawing must be gone.
TEST_F(LineEditorTest, EraseThatBringsTheAnswerBackOnTheFieldRow) {
    at_field(9, 60);  // twenty columns after the quote
    device.type(std::string(21, 'x'));
    device.type("\b\r");
    ASSERT_EQ(edit(), Outcome::Returned);
    EXPECT_EQ(at(9, 60, 21), "\"" + std::string(20, 'x'));
    EXPECT_EQ(row(10), "\"" + std::string(79, ' '));
}

TEST_F(LineEditorTest, PleaseWaitNotice) {
    state.fg_color = 7;
    state.bg_color = 0;
    show_please_wait(editor);
    // The text has a blank on each side, so it covers columns 34 to 49.
    EXPECT_EQ(at(4, 34, 16), " Please wait... ");
    EXPECT_EQ(cell(4, 34).fg, 7);
    EXPECT_EQ(cell(4, 34).bg, 0);
}

// Navigation: a three-record input on show, the field below the status line.
class LineEditorNavigation : public LineEditorTest {
  protected:
    // The base SetUp runs first. The length 29 is the three records with their line ends: 7 + 15 +
    // 7. "Select: " takes columns 1 to 8, so the field opens at row 9, column 9, where the tests
    // look for it.
    void SetUp() override {
        LineEditorTest::SetUp();
        write_file("IN.1", "first\r\nsecond record\r\nthird\r\n");
        state.input_name = "IN.1";
        state.output_name = "OUT.2";
        state.file_length = 29;
        state.record_text = "first";
        console.locate(4, 1);
        show_record(editor);  // ends with the cursor on row 9
        console.print_text("Select: ");
    }
    // Thirteen columns are just the length of "second record"; the tests cut further for the
    // shorter records.
    std::string record_row() { return row(4).substr(0, 13); }
};

TEST_F(LineEditorNavigation, DownShowsTheNextRecordAndReturnsToTheField) {
    // The viewer redraws the screen in the middle of the edit, yet the x typed next must land in
    // the field at its old place.
    device.press_ext(scan::down);
    device.type("x\r");
    ASSERT_EQ(edit(), Outcome::Returned);
    EXPECT_EQ(state.record_number, 2);
    EXPECT_EQ(record_row(), "second record");
    EXPECT_EQ(row(3), std::string(80, kDouble));
    EXPECT_TRUE(device.tones.empty());
    EXPECT_EQ(state.edit_result, "x");
    EXPECT_EQ(at(9, 9, 3), "\"x\"");
}

TEST_F(LineEditorNavigation, DownPastTheLastRecordStaysOnItWithTheLastTone) {
    // The first two presses reach record 3 in silence; the third finds no further record, and the
    // one tone is its own.
    for (int i = 0; i < 3; ++i) device.press_ext(scan::down);
    device.type("\r");
    ASSERT_EQ(edit(), Outcome::Returned);
    EXPECT_EQ(state.record_number, 3);
    EXPECT_EQ(record_row().substr(0, 5), "third");
    EXPECT_EQ(state.arrow_hint, std::string(1, '\x18') + "  Arrow ");  // the last record's
    EXPECT_EQ(device.tones, tones({{100, 1}}));
}

// The 100 tone is the one Down gives when it can't go on; the 300 tone also sounds when Home or a
// jump shows record 1.
TEST_F(LineEditorNavigation, UpOnTheFirstRecordSoundsAndStillRedraws) {
    device.press_ext(scan::up);
    device.type("\r");
    ASSERT_EQ(edit(), Outcome::Returned);
    EXPECT_EQ(state.record_number, 1);
    EXPECT_EQ(device.tones, tones({{100, 1}, {300, 1}}));
}

TEST_F(LineEditorNavigation, HomeShowsTheFirstRecord) {
    device.press_ext(scan::down);
    device.press_ext(scan::down);
    device.press_ext(scan::home);
    device.type("\r");
    ASSERT_EQ(edit(), Outcome::Returned);
    EXPECT_EQ(state.record_number, 1);
    EXPECT_EQ(record_row().substr(0, 5), "first");
    // Neither Down adds a tone, so reaching the last record is silent and the 300 belongs to Home.
    EXPECT_EQ(device.tones, tones({{300, 1}}));
}

// A character typed before the navigation survives it, both in the answer and on the screen.
TEST_F(LineEditorNavigation, NavigationLeavesTheFieldAsDrawnAndEndsWhereTheViewerEnded) {
    device.type("a");
    device.press_ext(scan::down);
    device.type("\r");
    ASSERT_EQ(edit(), Outcome::Returned);
    EXPECT_EQ(state.edit_result, "a");
    EXPECT_EQ(at(9, 9, 3), "\"a\"");
    EXPECT_EQ(console.cursor_row(), 9);  // the viewer's drawing ended on the menu row
    EXPECT_EQ(console.cursor_col(), 1);
}

TEST_F(LineEditorNavigation, JumpAsksBelowTheFieldAndBlanksTheQuestion) {
    device.press_ext(scan::alt_j);
    // The first Enter ends the jump question, the second the field itself.
    device.type("2\r\r");
    ASSERT_EQ(edit(), Outcome::Returned);
    EXPECT_EQ(state.record_number, 2);
    EXPECT_EQ(record_row(), "second record");
    EXPECT_EQ(row(10).substr(0, 60), std::string(60, ' '));
    EXPECT_TRUE(device.tones.empty());
}

// The number is kept as the float 2.5, which is exact, so the comparison is too. The text shown is
// record 3, while the label on row 7 still says 2.5.
TEST_F(LineEditorNavigation, JumpToTwoAndAHalfStopsAtRecordThree) {
    device.press_ext(scan::alt_j);
    device.type("2.5\r\r");
    ASSERT_EQ(edit(), Outcome::Returned);
    EXPECT_EQ(state.record_number, 2.5f);
    EXPECT_EQ(record_row().substr(0, 5), "third");
    EXPECT_EQ(device.tones, tones({{100, 1}, {100, 1}}));
    EXPECT_EQ(at(7, 6, 20), "  This record # 2.5 ");
}

TEST_F(LineEditorNavigation, JumpToZeroOrBelowShowsRecordOne) {
    for (const char* answer : {"0\r", "-3\r"}) {
        // The pass before leaves its tone and record 1 behind. Without these resets the second
        // answer would start on the record it is meant to reach.
        device.tones.clear();
        state.record_number = 3;
        device.press_ext(scan::alt_j);
        device.type(answer);
        device.type("\r");
        ASSERT_EQ(edit(), Outcome::Returned);
        EXPECT_EQ(state.record_number, 1) << answer;
        EXPECT_EQ(device.tones, tones({{300, 1}})) << answer;
    }
}

// The question belongs one row below the field, and the screen has no row 26. The failure leaves
// edit_line as a RunFailure and does not turn into an answer.
TEST_F(LineEditorTest, JumpFromRowTwentyFiveIsAFailure) {
    at_field(25, 1);
    device.press_ext(scan::alt_j);
    try {
        edit_line(editor);
        FAIL() << "no failure";
    } catch (const RunFailure& failure) {
        EXPECT_EQ(failure.code, code::illegal_function_call);
    }
}

TEST_F(LineEditorNavigation, SeekFailureAbandonsTheField) {
    // SetUp has already shown record 1, so the missing file is noticed only when Down has to read
    // again. No Enter is queued: the failure itself ends the edit.
    std::filesystem::remove("IN.1");
    device.press_ext(scan::down);
    try {
        edit_line(editor);
        FAIL() << "no failure";
    } catch (const RunFailure& failure) {
        EXPECT_EQ(failure.code, code::file_not_found);
    }
}

}  // namespace
}  // namespace vorn::testing
