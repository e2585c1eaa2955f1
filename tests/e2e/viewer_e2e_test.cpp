// One pass of the real program in a terminal: the dialog, browsing the input from the menu
// field, and a Delete answered to its end, the screen checked row by row.

#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "foundation/cp437.h"
#include "support/pty_harness.h"

namespace {

using namespace vorn::e2e;

// A row of the program's own text (code-page bytes), padded to 80 columns, as the terminal
// shows it.
std::string shown(std::string text) {
    text.resize(80, ' ');
    return vorn::cp437_to_utf8(text);
}

const std::string kDouble(80, static_cast<char>(205));

std::string ruler() {
    std::string row;
    for (int g = 1; g <= 8; ++g) row += "123456789" + std::to_string(g % 10);
    return row;
}

// Five records of 33 bytes: 175 bytes in all.
const std::vector<std::string> kRecords = {
    "P00001Steel hex bolt M6 BOLT 0.45", "P00002Brass wing nut M4 NUTS 0.30",
    "P00003Nylon washer M8   WASH 0.05", "P00004Zinc wood screw M5 SCRW 0.12",
    "P00005Alloy dowel pin M3 PINS 0.20"};

std::string record_row(const std::string& record) {
    std::string row = record;
    row.resize(80, static_cast<char>(219));
    return row;
}

std::string status(int number, const std::string& hint) {
    return "       This record # " + std::to_string(number) + " has " +
           std::to_string(kRecords[0].size()) + " bytes.  Use " + hint + " to view another   ";
}

TEST(ViewerE2E, OnePassFromTheDialogThroughBrowsingToADelete) {
    ScratchDir dir;
    std::string input;
    for (const auto& r : kRecords) input += r + "\r\n";
    dir.write("PARTS.SDF", input);

    PtySession pty({.working_dir = dir.path()});
    ASSERT_TRUE(pty.wait_for_text("V O R N"));
    pty.press(Key::Enter);  // the demonstration stops
    ASSERT_TRUE(pty.wait_for_text("Enter filename to be CUT  : ", 1, 1));
    pty.type("PARTS.SDF\r");
    ASSERT_TRUE(pty.wait_for_text("Enter filename to be made : ", 2, 1));
    pty.type("PARTS.1\r");

    // The first record, its ruler and status line, and the menu.
    const std::string first_hint = std::string(" ") + char(25) + " Arrow ";
    const std::string middle_hint = std::string() + char(24) + char(25) + " Arrows";
    ASSERT_TRUE(pty.wait_for_text(vorn::cp437_to_utf8(status(1, first_hint)), 7, 1));
    EXPECT_EQ(pty.row_text(4), shown(record_row(kRecords[0])));
    EXPECT_TRUE(dir.exists("PARTS.1"));

    // Browsing while the menu answer is open: down twice, up once.
    pty.press(Key::Down);
    ASSERT_TRUE(pty.wait_for_text("This record # 2 ", 7, 8));
    pty.press(Key::Down);
    ASSERT_TRUE(pty.wait_for_text("This record # 3 ", 7, 8));
    pty.press(Key::Up);
    ASSERT_TRUE(pty.wait_for_text("This record # 2 ", 7, 8));

    pty.type("d\r");
    ASSERT_TRUE(pty.wait_for_text("Where to start the Delete? (Include the byte) ", 10, 1));
    pty.type("7\r");
    ASSERT_TRUE(pty.wait_for_text("How many bytes, including byte 7 ,to CUT out? ", 11, 1));
    pty.type("6\r");
    ASSERT_TRUE(pty.wait_for_text("press [ENTER]", 25, 38));

    const std::string header = "\"V O R N - S D F\"  Version 2.0";
    EXPECT_EQ(pty.text_at(1, 51, 30), header);
    EXPECT_EQ(pty.cell(1, 51).fg, 1);  // reverse: blue on white
    EXPECT_EQ(pty.cell(1, 51).bg, 15);
    EXPECT_EQ(pty.row_text(3), shown(kDouble));
    EXPECT_EQ(pty.row_text(4), shown(record_row(kRecords[1])));
    EXPECT_EQ(pty.row_text(5), shown(ruler()));
    EXPECT_EQ(pty.row_text(6), shown(kDouble));
    EXPECT_EQ(pty.row_text(7), shown(status(2, middle_hint)));
    EXPECT_EQ(pty.row_text(8), shown(""));
    EXPECT_EQ(pty.row_text(9),
              shown("Delete, Move, Left/Right Pad, Filter, Change, Insert, and Quit.  Select: "
                    "\"d\""));
    EXPECT_EQ(pty.row_text(10), shown("Where to start the Delete? (Include the byte) 7"));
    EXPECT_EQ(pty.row_text(11), shown("How many bytes, including byte 7 ,to CUT out? 6"));
    for (int r = 12; r <= 23; ++r) EXPECT_EQ(pty.row_text(r), shown("")) << "row " << r;
    EXPECT_EQ(pty.row_text(24),
              shown(std::string(22, ' ') + "Changed 5 records. They are in: PARTS.1"));
    std::string bar = "   100% Completed: " + std::string(50, static_cast<char>(219));
    bar.replace(33, 21, "    press [ENTER]    ");
    EXPECT_EQ(pty.row_text(25), shown(bar));

    std::string expected;
    for (const auto& r : kRecords) expected += r.substr(0, 6) + r.substr(12) + "\r\n";
    EXPECT_EQ(dir.read("PARTS.1"), expected);

    pty.ctrl('c');
    ASSERT_TRUE(pty.wait_for_exit());
    EXPECT_EQ(pty.term_signal(), SIGINT);
}

}  // namespace
