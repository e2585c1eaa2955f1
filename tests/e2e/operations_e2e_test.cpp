// Whole passes of the operations through the real program in a terminal: the answers typed,
// the completion screen, and the exact bytes of every file written.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/cp437.h"
#include "support/pty_harness.h"

namespace {

using namespace vorn::e2e;

std::string lines(const std::vector<std::string>& records) {
    std::string bytes;
    for (const std::string& r : records) bytes += r + "\r\n";
    return bytes;
}

// A row of the program's own text (code-page bytes), padded to 80 columns, as shown.
std::string shown(std::string text) {
    text.resize(80, ' ');
    return vorn::cp437_to_utf8(text);
}

// The dialog refuses an input shorter than 80 bytes, so each input holds one long record.
const std::string kLong = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
const std::string kFiller(60, 'z');

// The bar as the completion leaves it, with the ENTER prompt over its middle.
std::string full_bar() {
    std::string bar = "   100% Completed: " + std::string(50, static_cast<char>(219));
    bar.replace(33, 21, "    press [ENTER]    ");
    return bar;
}

class OperationsE2E : public ::testing::Test {
  protected:
    // The dialog answered: input PARTS.SDF, output PARTS.1, the menu waiting for a choice.
    void start(const std::vector<std::string>& records) {
        dir.write("PARTS.SDF", lines(records));
        pty = std::make_unique<PtySession>(PtyOptions{.args = {"/S0"}, .working_dir = dir.path()});
        ASSERT_TRUE(pty->wait_for_text("Enter filename to be CUT  : ", 1, 1));
        pty->type("PARTS.SDF\r");
        ASSERT_TRUE(pty->wait_for_text("Enter filename to be made : ", 2, 1));
        pty->type("PARTS.1\r");
        ASSERT_TRUE(pty->wait_for_text("Select: "));
    }
    // ENTER on the completion: the next pass offers the output; Quit there makes nothing.
    void next_pass_and_quit() {
        pty->press(Key::Enter);
        ASSERT_TRUE(pty->wait_for_text("Enter filename to be CUT  : PARTS.1", 1, 1));
        pty->press(Key::Enter);
        ASSERT_TRUE(pty->wait_for_text("Enter filename to be made : PARTS.2", 2, 1));
        pty->press(Key::Enter);
        ASSERT_TRUE(pty->wait_for_text("Select: "));
        pty->type("Q\r");
        ended();
        EXPECT_FALSE(dir.exists("PARTS.2"));
    }
    void ended(int status = 0) {
        ASSERT_TRUE(pty->wait_for_exit());
        EXPECT_EQ(pty->exit_code(), status);
        EXPECT_TRUE(pty->terminal_restored());
    }

    ScratchDir dir;
    std::unique_ptr<PtySession> pty;
};

TEST_F(OperationsE2E, DeleteCutsTheSameBytesOfEveryRecord) {
    const std::vector<std::string> input = {kLong, "ABCDEFGHIJ", "ABCDE", "ABC", ""};
    start(input);
    pty->type("D\r4\r3\r");
    ASSERT_TRUE(pty->wait_for_text("press [ENTER]", 25, 38));
    EXPECT_EQ(pty->row_text(24),
              shown(std::string(22, ' ') + "Changed 5 records. They are in: PARTS.1"));
    EXPECT_EQ(pty->row_text(25), shown(full_bar()));
    EXPECT_EQ(dir.read("PARTS.1"), lines({"ABC" + kLong.substr(6), "ABCGHIJ", "ABC", "ABC", ""}));
    EXPECT_EQ(dir.read("PARTS.SDF"), lines(input));
    next_pass_and_quit();
}

TEST_F(OperationsE2E, MoveToTheRightOfALaterByte) {
    start({kLong, "abcdefghij", "ABCD"});
    pty->type("M\r2\r2\rR\r7\r");
    ASSERT_TRUE(pty->wait_for_text("press [ENTER]", 25, 38));
    EXPECT_EQ(pty->row_text(24),
              shown(std::string(22, ' ') + "Changed 3 records. They are in: PARTS.1"));
    EXPECT_EQ(pty->row_text(25), shown(full_bar()));
    EXPECT_EQ(dir.read("PARTS.1"), lines({"ADEFGBC" + kLong.substr(7), "adefgbchij", "ADBC"}));
    next_pass_and_quit();
}

TEST_F(OperationsE2E, ChangeOfOneValueCountsTheRecordsChanged) {
    start({"ABCDEFGHIJ", "xxxxxxxxxx", "DEFDEFDEFD", kFiller});
    pty->type("C\rDEF\r");
    ASSERT_TRUE(pty->wait_for_text("that begins at position = "));
    pty->type("4\r");
    ASSERT_TRUE(pty->wait_for_text("Change to what DATA? "));
    pty->type("xyz\r");
    ASSERT_TRUE(pty->wait_for_text("press [ENTER]", 25, 38));
    EXPECT_EQ(pty->row_text(24),
              shown(std::string(15, ' ') + "Changed 2 of 4 records. They are in: PARTS.1"));
    EXPECT_EQ(pty->row_text(25), shown(full_bar()));
    EXPECT_EQ(dir.read("PARTS.1"), lines({"ABCxyzGHIJ", "xxxxxxxxxx", "xyzDEFDEFD", kFiller}));
    next_pass_and_quit();
}

TEST_F(OperationsE2E, ChangeByALookupFile) {
    const std::string table = "REM old codes and new codes\r\nA1,Z9\r\n\"B2\",\"Y8\"\r\n";
    dir.write("VORNLOOK.UP", table);
    start({"xxA1yy", "xxB2yy", "xxC3yy", "A1A1A1", "xxA", kFiller});
    pty->type("C\r");
    pty->alt('f');  // the default LOOKUP file name
    pty->type("\r3\r");
    ASSERT_TRUE(pty->wait_for_text("Change to what DATA? "));
    pty->alt('f');
    pty->type("\r");
    ASSERT_TRUE(pty->wait_for_text("press [ENTER]", 25, 38));
    EXPECT_EQ(pty->row_text(24),
              shown(std::string(15, ' ') + "Changed 3 of 6 records. They are in: PARTS.1"));
    EXPECT_EQ(dir.read("PARTS.1"), lines({"xxZ9yy", "xxY8yy", "xxC3yy", "A1Z9A1", "xxA", kFiller}));
    EXPECT_EQ(dir.read("VORNLOOK.UP"), table);
    next_pass_and_quit();
}

TEST_F(OperationsE2E, ALookupPairOfUnequalLengthsEndsWithoutAnOutput) {
    dir.write("VORNLOOK.UP", "A1,Z9\r\nB2,Y88\r\n");
    start({"xxA1yy", kFiller, kFiller});
    pty->type("C\r");
    pty->alt('f');
    pty->type("\r3\r");
    ASSERT_TRUE(pty->wait_for_text("Change to what DATA? "));
    pty->alt('f');
    pty->type("\r");
    ASSERT_TRUE(
        pty->wait_for_text("Lengths of the two parts in: VORNLOOK.UP are not equal.", 0, 1));
    EXPECT_TRUE(pty->wait_for_text("They must be.  Check item number# 2 , Ending program.", 0, 1));
    ended(1);  // a refusal
    EXPECT_FALSE(dir.exists("PARTS.1"));
}

TEST_F(OperationsE2E, FilterSplitsIntoTwoFilesAndReports) {
    start({"xxABxx", "ABAB", "zzzz", "xxAB", kFiller});
    pty->type("F\rAB\rs\r3\r");
    ASSERT_TRUE(pty->wait_for_text("Both files have a total of 5 records.", 0, 1));
    ended();
    const std::vector<std::string> report = {
        "The file: \"PARTS.SDF\" was tested for DATA: \"AB\"",
        "The DATA was to be in the position, bytes 3 to 4",
        "There were 2 records found.",
        "They are in file: \"PARTS.MET\"",
        "",
        "The file: \"PARTS.FAL\" contains the rest of the records.",
        " and it has 3 records in it.",
        "",
        "Both files have a total of 5 records.",
    };
    // The report starts on row 1 of the cleared screen; the terminal may move it up a row as
    // the program hands it back, and then its first row is only in what was written (where
    // the terminal skips the cells that already showed the right character).
    int top = 1;
    while (top <= 2 && pty->row_text(top) != shown(report[1])) ++top;
    ASSERT_LE(top, 2) << pty->screen_text();
    if (top == 2)
        EXPECT_EQ(pty->row_text(1), shown(report[0]));
    else
        for (const char* part : {"The file: \"PARTS.SDF\" was", "tested for DATA:", "\"AB\""})
            EXPECT_NE(pty->output().rfind(part), std::string::npos) << part;
    for (std::size_t i = 1; i < report.size(); ++i)
        EXPECT_EQ(pty->row_text(top + static_cast<int>(i) - 1), shown(report[i])) << "row " << i;
    EXPECT_EQ(dir.read("PARTS.MET"), lines({"xxABxx", "xxAB"}));
    EXPECT_EQ(dir.read("PARTS.FAL"), lines({"ABAB", "zzzz", kFiller}));
    EXPECT_FALSE(dir.exists("PARTS.1"));
}

}  // namespace
