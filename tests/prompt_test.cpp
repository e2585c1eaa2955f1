/*
 * Types scripted keys into the prompts and compares the returned answer with what is left on the
 * screen. Keys are queued on the device first, and the prompt then reads them through the console.
 * A script that ends without ENTER makes the prompt throw ScriptEnded, which lets a test look at
 * the screen in the middle of typing. Console and device live through a whole test, so cursor
 * position, rows and beeps carry over from one prompt to the next. The last test replaces the keys
 * with whole lines of input.
 */
#include "foundation/prompt.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "foundation/failure.h"
#include "support/screen_text.h"
#include "support/scripted_device.h"

namespace vorn {
namespace {

class Prompt : public ::testing::Test {
  protected:
    // Trailing blanks are cut, so a blank row gives an empty string: find_last_not_of then returns
    // npos, and npos + 1 wraps to 0. Checks where end blanks matter use row_text directly.
    std::string row(int r) const {
        std::string text = row_text(console.screen(), r);
        text.erase(text.find_last_not_of(' ') + 1);
        return text;
    }
    void keys(std::initializer_list<KeyCode> list) {
        for (KeyCode k : list) device.press(k);
    }
    static KeyCode ext(std::uint8_t scan) { return KeyCode::extended(scan); }
    int beeps() const { return static_cast<int>(device.beeps()); }

    // The console is built on the device, so the device has to be declared first; it is then also
    // destroyed last.
    ScriptedDevice device;
    Console console{device};
};

TEST_F(Prompt, LineKeepsTheAnswerAsTypedAndEndsTheRow) {
    console.locate(3, 1);
    console.print_text("Name: ");
    device.type("  a, \"b\"  \r");
    EXPECT_EQ(prompt_line(console, "File? "), "  a, \"b\"  ");
    EXPECT_EQ(row(3), "Name: File?   a, \"b\"");
    EXPECT_EQ(console.cursor_row(), 4);
    EXPECT_EQ(console.cursor_col(), 1);
    device.type("\r");
    EXPECT_EQ(prompt_line(console, ""), "");
    EXPECT_EQ(console.cursor_row(), 5);
}

TEST_F(Prompt, APromptTextIsWrittenAtTheCursorEvenWhenItDoesNotFit) {
    console.locate(2, 70);
    device.type("x\r");
    prompt_line(console, "a long question");
    // Columns 70 to 80 hold 11 characters of the question; its last four go on to row 3, with the
    // answer right behind them.
    EXPECT_EQ(row_text(console.screen(), 2).substr(69), "a long ques");
    EXPECT_EQ(row(3), "tionx");
}

TEST_F(Prompt, NumbersAreReadByTheScanAndRefusedWithAnythingAfterThem) {
    // Blanks are skipped even between digits, so "1 2" is 12, and an answer with no digits at all
    // counts as 0 and is not refused.
    const std::vector<std::pair<std::string, Number>> accepted = {
        {"12", 12}, {"12   ", 12}, {"1 2", 12}, {"", 0}, {"   ", 0}, {"-2.5", -2.5f}, {" 7", 7},
    };
    for (const auto& [typed, value] : accepted) {
        device.type(typed + "\r");
        EXPECT_EQ(prompt_number(console, "N"), value) << typed;
        EXPECT_EQ(device.keys_left(), 0u) << typed;
    }
    // The 5 is a second answer, reached when the first is refused. A scan that stopped quietly at
    // the first bad character would return 12 for "12abc" and leave the 5 unread.
    for (const std::string refused : {"12abc", "1,2", "1.2.3", "x"}) {
        device.type(refused + "\r5\r");
        EXPECT_EQ(prompt_number(console, "N"), 5) << refused;
    }
}

TEST_F(Prompt, ANumberBeyondTheRangeWritesOverflow) {
    // 1E39 lies above the largest single precision value, about 3.4E38. The range message comes
    // before the usual redo line, and both start on rows of their own although end_line is off.
    device.type("1E39\r3\r");
    EXPECT_EQ(prompt_number(console, "How many", {.question_mark = false, .end_line = false}), 3);
    EXPECT_EQ(row(1), "How many1E39");
    EXPECT_EQ(row(2), "Overflow");
    EXPECT_EQ(row(3), "Redo from start");
    EXPECT_EQ(row(4), "How many3");
}

TEST_F(Prompt, TheJumpQuestionShowsBothQuestionMarks) {
    // The question mark in the text belongs to the question; the prompt adds its own all the same.
    device.type("4\r");
    EXPECT_EQ(prompt_number(console, "Jump to what Record Number? "), 4);
    EXPECT_EQ(row(1), "Jump to what Record Number? ? 4");
    EXPECT_EQ(console.cursor_row(), 2);
}

TEST_F(Prompt, WordsAreReadByTheirRules) {
    // Without quotes, blanks at both ends are dropped and inner ones stay. Inside quotes, blanks
    // and commas are kept, and a missing closing quote is accepted.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"  yes  ", "yes"}, {"Yes Sir", "Yes Sir"}, {"", ""},           {"   ", ""},
        {"\"a,b\"", "a,b"}, {"  \" x \"  ", " x "}, {"\"open", "open"}, {"\"\"", ""},
    };
    for (const auto& [typed, word] : cases) {
        device.type(typed + "\r");
        EXPECT_EQ(prompt_word(console, "W"), word) << typed;
        EXPECT_EQ(device.keys_left(), 0u) << typed;  // accepted at the first try
    }
    // Refused are a comma outside quotes and text that follows a closing quote.
    for (const std::string refused : {"a,b", "\"ab\" c", ",", "\"a\",b"}) {
        device.type(refused + "\rok\r");
        EXPECT_EQ(prompt_word(console, "W"), "ok") << refused;
    }
}

TEST_F(Prompt, RedoFromStartRowsWithAndWithoutTheLineEnd) {
    // With the line end, ENTER has already moved to row 2 and the message starts one row further
    // down, which leaves row 2 empty. Without it, as below, the message follows on the next row.
    device.type("a,b\rok\r");
    prompt_word(console, "Q");
    EXPECT_EQ(row(1), "Q? a,b");
    EXPECT_EQ(row(2), "");
    EXPECT_EQ(row(3), "Redo from start");
    EXPECT_EQ(row(4), "Q? ok");
    EXPECT_EQ(console.cursor_row(), 5);

    console.clear_screen();
    device.type("a,b\rok\r");
    prompt_word(console, "Q", {.question_mark = false, .end_line = false});
    EXPECT_EQ(row(1), "Qa,b");
    EXPECT_EQ(row(2), "Redo from start");
    EXPECT_EQ(row(3), "Qok");
    EXPECT_EQ(console.cursor_row(), 3);
    EXPECT_EQ(console.cursor_col(), 4);
}

TEST_F(Prompt, WithoutALineEndTheNextOutputFollowsTheAnswer) {
    // Even when the cursor was moved back into the answer before ENTER.
    device.type("12");
    // Both Left keys put the cursor on the 1. Output that started there would overwrite the 12.
    keys({ext(scan::left), ext(scan::left), KeyCode::character('\r')});
    prompt_word(console, "     Start at what byte position....", {.end_line = false});
    console.print_text("   ....To what");
    EXPECT_EQ(row(1), "     Start at what byte position....? 12   ....To what");
}

TEST_F(Prompt, AnAnswerThatEndsAtColumn80LeavesNoEmptyRow) {
    // Three characters of question and 77 of answer fill the row exactly, so the cursor already
    // stands on row 2 when ENTER comes. Another line end would skip a row.
    device.type(std::string(77, 'x') + "\r");
    prompt_word(console, "Q");
    EXPECT_EQ(row(1), "Q? " + std::string(77, 'x'));
    EXPECT_EQ(console.cursor_row(), 2);
    EXPECT_EQ(console.cursor_col(), 1);
}

TEST_F(Prompt, TypingKeys) {
    const KeyCode left = ext(scan::left), right = ext(scan::right), home = ext(scan::home),
                  end = ext(scan::end), ins = ext(scan::insert), del = ext(scan::del),
                  cleft = ext(scan::ctrl_left), cright = ext(scan::ctrl_right),
                  cend = ext(scan::ctrl_end), bs = KeyCode::character(key::backspace),
                  tab = KeyCode::character(key::tab), esc = KeyCode::character(key::esc);
    auto c = [](char ch) { return KeyCode::character(static_cast<std::uint8_t>(ch)); };
    struct Case {
        const char* what;
        std::vector<KeyCode> keys;
        std::string answer;
    };
    // Typing replaces what is under the cursor until Ins is pressed; a second Ins, Left or Home
    // goes back to replacing. Letters and digits make a word for the Ctrl keys: from the end of
    // "a1-b  " Ctrl-Left stops on the b, since the hyphen separates. Tab goes to the next multiple
    // of 8, so "ab" gets six blanks, and in insert mode it pushes the text along. Backspace on the
    // first character deletes that character, as Del would.
    const std::vector<Case> cases = {
        {"replaces", {c('a'), c('b'), c('c'), left, left, c('X')}, "aXc"},
        {"inserts", {c('a'), c('b'), c('c'), left, left, ins, c('X'), c('Y')}, "aXYbc"},
        {"Ins again", {c('a'), c('b'), left, ins, ins, c('X')}, "aX"},
        {"Left ends insert", {c('a'), c('b'), c('c'), ins, left, left, c('X')}, "aXc"},
        {"Left at the start", {c('a'), home, left, c('X')}, "X"},
        {"Backspace", {c('a'), c('b'), c('c'), left, bs}, "ac"},
        {"Backspace at the start", {c('a'), c('b'), c('c'), home, bs}, "bc"},
        {"Backspace on nothing", {bs, c('a')}, "a"},
        {"Del", {c('a'), c('b'), c('c'), home, del}, "bc"},
        {"Del at the end", {c('a'), del}, "a"},
        {"Right", {c('a'), c('b'), home, right, c('X')}, "aX"},
        {"Right types a blank at the end", {c('a'), right, right, c('b')}, "a  b"},
        {"Ctrl-Left",
         {c('o'), c('n'), c('e'), c(' '), c('t'), c('w'), c('o'), cleft, c('X')},
         "one Xwo"},
        {"Ctrl-Left over blanks",
         {c('a'), c('1'), c('-'), c('b'), c(' '), c(' '), cleft, c('X')},
         "a1-X  "},
        {"Ctrl-Left twice", {c('a'), c('b'), c(' '), c('c'), cleft, cleft, c('X')}, "Xb c"},
        {"Ctrl-Right", {c('a'), c('b'), c('.'), c('c'), home, cright, c('X')}, "ab.X"},
        {"Ctrl-Right to the end", {c('a'), c(' '), c('b'), home, cright, cright, c('X')}, "a bX"},
        {"End", {c('a'), c('b'), home, end, c('c')}, "abc"},
        {"Home ends insert", {c('a'), c('b'), ins, home, c('X')}, "Xb"},
        {"Ctrl-End", {c('a'), c('b'), c('c'), c('d'), left, left, left, cend, c('X')}, "aX"},
        {"ESC", {c('a'), c('b'), esc, c('c')}, "c"},
        {"ESC ends insert", {c('a'), c('b'), ins, esc, c('c'), home, c('X')}, "X"},
        {"Tab", {c('a'), c('b'), tab, c('c')}, "ab      c"},
        {"Tab at a stop", {tab, tab, c('c')}, std::string(16, ' ') + "c"},
        {"Tab replaces", {c('a'), c('b'), c('c'), home, tab}, "        "},
        {"Tab inserts", {c('a'), c('b'), home, ins, tab}, "        ab"},
        {"Up and Down", {c('a'), ext(scan::up), ext(scan::down), c('b')}, "ab"},
        {"other keys", {c('a'), ext(scan::f1), ext(scan::page_up), c('\x06'), c('b')}, "ab"},
    };
    for (const Case& test : cases) {
        for (KeyCode k : test.keys) device.press(k);
        device.type("\r");
        EXPECT_EQ(prompt_line(console, ""), test.answer) << test.what;
    }
    // The count runs over the whole table, so keys with nothing to do, such as Left at the start
    // or Del at the end, must stay silent.
    EXPECT_EQ(beeps(), 5);  // Up, Down, F1, Page Up, Ctrl-F
}

TEST_F(Prompt, TheScreenIsRedrawnFromTheChangeAndLeftOversBlanked) {
    for (int r : {2, 3}) {
        console.locate(r, 1);
        console.print_text("........................");
    }
    console.locate(2, 1);
    device.type("abcdef");
    keys({ext(scan::home), ext(scan::del), ext(scan::right), ext(scan::right)});
    // Running out of keys leaves the row as the last key left it. Del shortened the answer by one,
    // so column 7, where the f stood, must be blanked, while the dots from column 8 on were never
    // part of the answer and stay.
    EXPECT_THROW(prompt_line(console, ">"), ScriptEnded);
    EXPECT_EQ(row_text(console.screen(), 2).substr(0, 10), ">bcdef ...");
    EXPECT_EQ(console.cursor_col(), 4);  // on the d

    console.locate(3, 1);
    device.type("abcdef");
    keys({ext(scan::home), ext(scan::right), ext(scan::right), ext(scan::ctrl_end)});
    EXPECT_THROW(prompt_line(console, ">"), ScriptEnded);
    EXPECT_EQ(row_text(console.screen(), 3).substr(0, 10), ">ab    ...");
    EXPECT_EQ(console.cursor_col(), 4);
}

TEST_F(Prompt, TheCursorIsShownWhileTypingAndLeftAsItWasAfter) {
    console.locate(1, 1, false);
    device.type("a");
    // The exception leaves the prompt in the middle of typing. The device still has the screen
    // with the cursor on, and the console must have gone back to the hidden cursor.
    EXPECT_THROW(prompt_line(console, "?"), ScriptEnded);
    ASSERT_TRUE(device.shown.has_value());
    EXPECT_TRUE(device.shown->cursor_visible());
    EXPECT_FALSE(console.screen().cursor_visible());
}

TEST_F(Prompt, AnAnswerRunsOnOverTheRowBoundaryAndTheKeysFollowIt) {
    console.locate(5, 70);
    device.type("0123456789");  // the answer starts at column 76
    for (int i = 0; i < 6; ++i) device.press(ext(scan::left));
    EXPECT_THROW(prompt_line(console, "Name: "), ScriptEnded);
    // Five digits fit in columns 76 to 80 and five go to row 6. Six steps left from behind the 9
    // end on the 4, back across the boundary.
    EXPECT_EQ(row_text(console.screen(), 5).substr(69), "Name: 01234");
    EXPECT_EQ(row(6), "56789");
    EXPECT_EQ(console.cursor_row(), 5);  // on the 4, at column 80
    EXPECT_EQ(console.cursor_col(), 80);

    console.clear_screen();
    console.locate(5, 70);
    device.type("0123456789");
    for (int i = 0; i < 6; ++i) device.press(ext(scan::left));
    device.press(ext(scan::ctrl_right));  // one word: to its end, on the next row
    device.press(ext(scan::left));
    device.type("y");
    device.press(ext(scan::ctrl_left));  // back over the boundary to the start
    device.type("x");
    EXPECT_THROW(prompt_line(console, "Name: "), ScriptEnded);
    EXPECT_EQ(row_text(console.screen(), 5).substr(69), "Name: x1234");
    EXPECT_EQ(row(6), "5678y");
    EXPECT_EQ(console.cursor_row(), 5);
    EXPECT_EQ(console.cursor_col(), 77);

    console.clear_screen();
    console.locate(5, 76);
    device.type("0123");
    device.press(ext(scan::right));  // a blank at the end, column 80
    device.press(ext(scan::right));  // and one more on the next row
    device.type("x");
    EXPECT_THROW(prompt_line(console, ""), ScriptEnded);
    EXPECT_EQ(row_text(console.screen(), 5).substr(75), "0123 ");
    EXPECT_EQ(row(6), " x");
    EXPECT_EQ(console.cursor_row(), 6);
    EXPECT_EQ(console.cursor_col(), 3);
}

TEST_F(Prompt, AnAnswerThatReachesRow25ScrollsRowsOneTo24) {
    console.locate(1, 1);
    console.print_text("top");
    console.locate(25, 1);
    console.print_text("bottom");
    console.locate(24, 70);
    // The question is empty, so "Q: " is part of the answer. Of its 13 characters 11 fit in
    // columns 70 to 80, and the last two need a new row.
    device.type("Q: 0123456789\r");
    EXPECT_EQ(prompt_line(console, ""), "Q: 0123456789");
    EXPECT_EQ(row(1), "");
    // The answer went on to row 24 with a scroll, and the line end after ENTER, from row 24,
    // scrolled once more.
    EXPECT_EQ(row_text(console.screen(), 22).substr(69), "Q: 01234567");
    EXPECT_EQ(row(23), "89");
    EXPECT_EQ(row(24), "");
    EXPECT_EQ(row(25), "bottom");
    EXPECT_EQ(console.cursor_row(), 24);
}

TEST_F(Prompt, OnRow25AnAnswerEndsWithTheRow) {
    console.locate(25, 75);
    // Columns 75 to 80 take six characters. The g has no cell left, so it beeps and is dropped,
    // and row 25 does not scroll.
    device.type("abcdefg\r");
    EXPECT_EQ(prompt_line(console, ""), "abcdef");
    EXPECT_EQ(beeps(), 1);
}

TEST_F(Prompt, The256thCharacterBeepsAndIsNotTaken) {
    // 255 characters are the limit. The b beeps at the end and the c beeps in insert mode, because
    // both would make the answer longer; the second Home ends insert mode, so the d can replace
    // the first a.
    device.type(std::string(255, 'a') + "b");
    device.press(ext(scan::home));
    device.press(ext(scan::insert));
    device.type("c");
    device.press(ext(scan::home));
    device.type("d\r");  // replacing still works
    EXPECT_EQ(prompt_line(console, ""), "d" + std::string(254, 'a'));
    EXPECT_EQ(beeps(), 2);
    EXPECT_EQ(device.tones.front(), (ToneRecord{0, 0}));
}

TEST_F(Prompt, CtrlCEndsTheProgram) {
    device.type("ab\x03");
    EXPECT_THROW(prompt_line(console, "?"), ProgramEnd);
}

// A console that reads whole lines (a batch run on standard input and output).
struct LineDevice : ScriptedDevice {
    bool reads_lines() const override { return true; }
    // An empty queue gives an empty line and does not throw as a finished key script does, so a
    // prompt after the last line gets an empty answer.
    std::string read_line() override {
        if (lines.empty()) return {};
        std::string line = lines.front();
        lines.pop_front();
        return line;
    }
    void text_written(std::string_view text, bool) override { out += text; }
    void line_ended() override { out += '\n'; }
    std::deque<std::string> lines;
    std::string out;
};

TEST(PromptLines, ALineOfInputIsTheTypedAnswer) {
    LineDevice device;
    Console console(device);
    // The first line is refused and the second is taken without its blanks and carriage return.
    // The lines read are not echoed, so out holds just questions, messages and line ends. The tab
    // after x fills up to column 8, which makes seven blanks.
    device.lines = {"a,b", "  ok  \r", "x\ty"};
    EXPECT_EQ(prompt_word(console, "Q"), "ok");
    EXPECT_EQ(device.out, "Q? \n\nRedo from start\nQ? \n");
    EXPECT_EQ(prompt_line(console, "L: "), "x       y");
    EXPECT_EQ(prompt_word(console, "E", {.question_mark = false, .end_line = false}), "");
    EXPECT_EQ(device.out, "Q? \n\nRedo from start\nQ? \nL: \nE");
    // A line that is too long is cut at 255 without a beep, unlike typed keys.
    device.lines = {std::string(300, 'z')};
    EXPECT_EQ(prompt_line(console, ""), std::string(255, 'z'));
    EXPECT_TRUE(device.tones.empty());
}

}  // namespace
}  // namespace vorn
